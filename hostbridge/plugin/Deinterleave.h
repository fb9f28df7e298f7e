#pragma once

#include <cstdint>

// Copies frameCount frames of channelCount (1 to 8) interleaved channels
// into one buffer per channel: channels[c][i] = interleaved[i * channelCount + c].
// Allocates nothing; safe on the audio thread.
void deinterleave(const float* interleaved, int channelCount, int32_t frameCount, float* const* channels);
