/*
 * Splits interleaved audio into separate channel buffers, choosing at run time among copies whose
 * stride is fixed at compile time.
 */
#include "hostbridge/plugin/Deinterleave.h"

#include <cstring>

namespace {

// A constant stride lets the compiler turn each channel's loop into
// shuffles instead of single strided loads.
template <int Channels>
void deinterleaveFixed(const float* interleaved, int32_t frameCount, float* const* channels)
{
    for (int c = 0; c < Channels; ++c) {
        float* target = channels[c];
        // Starting c samples in, steps of Channels stay on one channel: for stereo, channel 1
        // reads samples 1, 3, 5.
        const float* source = interleaved + c;
        for (int32_t i = 0; i < frameCount; ++i)
            target[i] = source[i * Channels];
    }
}

} // namespace

void deinterleave(const float* interleaved, int channelCount, int32_t frameCount, float* const* channels)
{
    // A negative count would become a huge size in the mono memcpy.
    if (frameCount <= 0)
        return;
    switch (channelCount) {
    // A single channel is already contiguous, so one block copy does it.
    case 1: memcpy(channels[0], interleaved, size_t(frameCount) * sizeof(float)); break;
    case 2: deinterleaveFixed<2>(interleaved, frameCount, channels); break;
    case 3: deinterleaveFixed<3>(interleaved, frameCount, channels); break;
    case 4: deinterleaveFixed<4>(interleaved, frameCount, channels); break;
    case 5: deinterleaveFixed<5>(interleaved, frameCount, channels); break;
    case 6: deinterleaveFixed<6>(interleaved, frameCount, channels); break;
    case 7: deinterleaveFixed<7>(interleaved, frameCount, channels); break;
    case 8: deinterleaveFixed<8>(interleaved, frameCount, channels); break;
    // Any other channel count leaves the buffers untouched.
    default: break;
    }
}
