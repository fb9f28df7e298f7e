#pragma once

// The display's numeric settings, read by name from the application
// properties at every call (so a changed setting counts from its next use),
// with the shipped defaults when a property is missing. A value that is
// unreadable or outside its range is corrected as each function says, and
// the correction is logged as a warning once per property and value.
//
// GUI thread only (the application's properties are not read elsewhere).
class DisplayProperties
{
public:
    // "maxtexsize": the frame and column slots of the texture threads. A
    // power of two in [256, 65536], default 4096; a number in between is
    // rounded down to a power of two, one outside is clamped.
    static int maxTextureSize();
    // "maxdisplace": the largest 3-D displacement per axis, in pixels; at
    // least 1 (smaller numbers give 1), default 128.
    static int maxDisplacement();
    // "mintransformsize": the overview bar's smallest visible length in
    // samples; at least 1, default 32.
    static int minTransformSize();
    // "waveformdisplay": the waveform pane's share of a channel row, 0 to 1
    // as SettingsBounds reads it, default 0.15.
    static float waveformDisplay();
    // "waveformluminosity": the level of the waveform bars, 0 to 1 as
    // SettingsBounds reads it, default 0.5.
    static float waveformLuminosity();
    // "invertwheelaxes": which wheel axis zooms which view axis; default true.
    static bool invertWheelAxes();
};
