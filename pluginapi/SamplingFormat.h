#pragma once

#include <QtGlobal>

// The format of a project and of every layer in it.
struct SamplingFormat
{
    enum SampleType : qint32 { Real = 1, Complex = 2 };
    enum ChannelsType : qint32 { Audio = 0, Ecg = 1, Generic = 2 };

    qint32 sampleType = Real;   // 1 real, 2 complex (two floats per sample)
    double sampleRate = 0.0;    // samples per second
    qint32 channelsType = Audio;
    qint32 channels = 0;
    qint64 channelsMask = 0;    // one bit per channel position present

    // Floats in one frame: channels values of one (real) or two (complex) floats.
    int floatsPerFrame() const { return channels * sampleType; }

    bool operator==(const SamplingFormat& other) const
    {
        return sampleType == other.sampleType && sampleRate == other.sampleRate
            && channelsType == other.channelsType && channels == other.channels
            && channelsMask == other.channelsMask;
    }
    bool operator!=(const SamplingFormat& other) const { return !(*this == other); }
};
