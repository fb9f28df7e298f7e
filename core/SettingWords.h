#pragma once

#include "pluginapi/WindowType.h"

#include <QString>

// Words of the settings turned into values and back.

// The channels type of a format for a "channelstype" word, compared without
// regard to case: "audio" 0, "ecg" 1, anything else 2 (generic channels).
int channelsTypeFromString(const QString& word);

// The sample type for a "sampletype" word: "complex" in any letter case is
// complex samples (2), every other word real samples (1).
int sampleTypeFromWord(const QString& word);

// The window for a setting word such as "defaultwindow", compared without
// regard to case: "kaiser-15", "blackman-harris", "blackman", "hann",
// "hamming", "bartlett"; any other word (a prefix too) gives Rectangle.
WindowType windowTypeFromName(const QString& word);

// The display name of a window ("Kaiser-15" ... "Bartlett"); any value
// outside the list gives "Rectangle".
QString windowTypeName(WindowType type);
