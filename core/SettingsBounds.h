#pragma once

// The numbers of the settings file that the display and new projects start
// from, each bounded to what the control that edits it (on the Preferences
// page) accepts:
//   "defaultlowdb"     -200 to 200 (dB; the field does not clamp), and
//                      below "defaulthighdb", shipped -90
//   "defaulthighdb"    -200 to 200 (dB; nor does this one), above
//                      "defaultlowdb", shipped -18
//   "defaultgamma"     0.25 to 1 (the brightness curve -1 to 1 as
//                      2^(curve - 1)), shipped 0.5
//   "defaultsharpness" 0 to 1 (0 to 100 %), shipped 0
//   "waveformdisplay"  0 to 1 (0 to 100 %), shipped 0.15
//   "waveformluminosity" 0 to 1 (0 to 100 %), shipped 0.5
// and the counts of the System page, each clamped as its field clamps:
//   "maxsessiondays"   0 to 30 days of sessions kept, shipped 7
//   "maxlogs"          0 to 30 log files kept, shipped 20
//   "maxrecentprojects" 1 to 16 entries of the recent list, shipped 8
//   "maxhistory"       5 to 100 undo steps, shipped 24
//   "wysiwyglimit"     1e6 to 1e7 samples (1 to 10 M), shipped 2e6
// and the formats a project is proposed or limited to:
//   "maxsamplerate"    1 Hz to 2^31 - 1 Hz (the 32-bit rate of a project
//                      file; a larger limit is clamped to it), shipped 192000
//   "defaultsamplerate" 1 Hz to 2^31 - 1 Hz, shipped 48000
//   "maxchannels"      1 to 64 (clamped), shipped 12
//   "defaultchannels"  1 to 64 (clamped), shipped 1
//   "defaultprojectsizems" 0 to 1e7 ms (clamped), shipped 10000
// and the engine's:
//   "maxbuffersizemb"  0 to the machine's physical memory in megabytes (at
//                      most 2^31 - 1) per spectral buffer: a larger limit is
//                      clamped to it, a negative number counts as
//                      unreadable; shipped 300
//   "previousnewpositionms" 0 to 3600000 ms (clamped), shipped 200
// Every reader of these keys reads them here, so the panels, the
// Preferences pages, the views and a new project see the same value.
//
// A finite number outside the bounds is clamped to the nearer end where the
// control clamps (gamma, sharpness, the shares, the counts), and to the top
// where a limit exceeds what the program can use (the buffer and rate
// limits); a value that is no number, is not finite, or lies outside the
// bounds otherwise (the amplitudes, the rate of a new project, a negative
// limit) gives the shipped value ("defaultsettings" when it reads, else the
// value above). An amplitude pair whose top is not above its bottom gives
// both shipped values. Each correction is logged as a warning, once per key
// and value (once per pair for the amplitudes). Values are read from the
// application properties at every call, from any thread.
namespace SettingsBounds {

// Whether `key` is one of the bounded numbers above.
bool isBounded(const char* key);

// The bounded value of `key`; 0 for a key that is not bounded here.
double number(const char* key);

// number() rounded to the nearest whole number, for the counts.
int count(const char* key);

} // namespace SettingsBounds
