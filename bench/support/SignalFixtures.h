#pragma once

// Sampling formats and seeded noise shared by the benchmarks and the tests.
// Needs only the plug-in value types.

#include "pluginapi/SamplingFormat.h"

#include <QtGlobal>

#include <random>
#include <vector>

namespace TestSupport {

// An audio format with every field given.
inline SamplingFormat audioFormat(double rate, int channels, qint64 mask, int sampleType = SamplingFormat::Real)
{
    SamplingFormat format;
    format.sampleType = sampleType;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = mask;
    return format;
}

// An audio format whose channels take the lowest mask bits.
inline SamplingFormat makeFormat(int channels, int sampleType = SamplingFormat::Real, double rate = 48000.0)
{
    return audioFormat(rate, channels, (qint64(1) << channels) - 1, sampleType);
}

// The stereo format of the tests and benchmarks: front left and right.
inline SamplingFormat stereo(double rate = 48000.0, qint64 mask = 0x3, int sampleType = SamplingFormat::Real)
{
    return audioFormat(rate, 2, mask, sampleType);
}

// `count` floats drawn evenly from [low, high), the same for the same seed.
inline std::vector<float> randomFloats(size_t count, unsigned seed, float low = -0.5f, float high = 0.5f)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(count);
    for (float& v : values)
        v = value(generator);
    return values;
}

} // namespace TestSupport
