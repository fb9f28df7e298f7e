#pragma once

#include <cstdio>

// The temporary WAV file through which Edit and Send hand audio to the
// editor and take it back. It lies in a folder of its own inside the
// temporary folder (PluginState's wavPath), which only this user may enter,
// so no other user can read the audio, replace the file or plant a link.

// Creates the file anew for reading and writing ("w+b"). The folder is made
// 0700 when missing; it must be a real folder (not a link) owned by this
// user, and is set to 0700. A file of the name is removed and a new one is
// created exclusively with mode 0600, never through a link. Null when any of
// that fails; the stream and its descriptor are closed on exec.
FILE* createTemporaryWav(const char* path);

// Opens the file for reading ("rb"). Null when the folder is not a real
// folder of this user's that only this user may write, or the file is
// missing, a link, or not a regular file.
FILE* openTemporaryWav(const char* path);
