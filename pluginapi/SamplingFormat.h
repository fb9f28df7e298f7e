#pragma once

#include "pluginapi/Rounding.h"

#include <QByteArray>
#include <QDebug>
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

    // Samples in `seconds` at this rate, halves away from zero.
    qint64 samplesFromSeconds(double seconds) const { return roundHalfAwayFromZero(seconds * sampleRate); }

    bool operator==(const SamplingFormat& other) const
    {
        return sampleType == other.sampleType && sampleRate == other.sampleRate
            && channelsType == other.channelsType && channels == other.channels
            && channelsMask == other.channelsMask;
    }
    bool operator!=(const SamplingFormat& other) const { return !(*this == other); }
};

// "SamplingFormat(Real, 48000Hz, Audio, 2 channel(s), mapping: 11)": the
// channel mask in binary digits.
inline QDebug operator<<(QDebug debug, const SamplingFormat& format)
{
    const QDebugStateSaver saver(debug);
    const char* type = format.sampleType == SamplingFormat::Complex ? "Complex" : "Real";
    const char* channels = format.channelsType == SamplingFormat::Audio ? "Audio"
                         : format.channelsType == SamplingFormat::Ecg   ? "ECG"
                                                                        : "Generic";
    debug.nospace() << "SamplingFormat(" << type << ", " << format.sampleRate << "Hz, " << channels << ", "
                    << format.channels << " channel(s), mapping: "
                    << QByteArray::number(quint64(format.channelsMask), 2).constData() << ")";
    return debug;
}
