#pragma once

#include <cstdint>

// The WAVE speaker mask of a stem format; 0 for a format the Bridge does
// not register.
int32_t StemFormatToChannelMask(int32_t stemFormat);

// The usual WAVE speaker mask for 1 to 8 channels; 0 for any other count.
// The fallback when a stem format is unknown.
int32_t ChannelCountToChannelMask(int32_t channelCount);
