#pragma once

struct IUtil;

// Writes the 34 program functions into a plug-in's table, entry 0 first: the
// vector kernels, the channel helpers, the format and remix dialogs, the
// resampler factories and the WAV readers and writers. The plug-in host calls
// it before a plug-in's initialize, so a plug-in may use the table there.
void fillPluginUtilities(IUtil* table);
