#pragma once

// Small helpers shared by the tests and the benchmarks: sampling formats,
// seeded noise and float comparison. Needs only the plug-in value types.

#include "pluginapi/SamplingFormat.h"

#include <QtGlobal>

#include <cmath>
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

inline SamplingFormat stereo(double rate = 48000.0, qint64 mask = 0x3)
{
    return audioFormat(rate, 2, mask);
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

inline bool fuzzyEqual(double actual, double expected, double tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

} // namespace TestSupport
