#include "hostbridge/plugin/SampleReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kScale7 = 1.0f / 128.0f;
constexpr float kScale15 = 1.0f / 32768.0f;
constexpr float kScale23 = 1.0f / 8388608.0f;
constexpr float kScale31 = 1.0f / 2147483648.0f;

} // namespace

void SampleReader::start(FILE* file, const WavFormat& format, int64_t dataBytes)
{
    m_file = file;
    m_channelCount = format.channelCount;
    m_dataLeft = std::max<int64_t>(0, dataBytes);
    m_encoding = Encoding::None;
    if (format.formatTag == kWavFormatPcm) {
        switch (format.bitsPerSample) {
        case 8: m_encoding = Encoding::Pcm8; break;
        case 16: m_encoding = Encoding::Pcm16; break;
        case 24: m_encoding = Encoding::Pcm24; break;
        case 32: m_encoding = Encoding::Pcm32; break;
        default: break;
        }
    } else if (format.formatTag == kWavFormatFloat) {
        if (format.bitsPerSample == 32)
            m_encoding = Encoding::Float32;
        else if (format.bitsPerSample == 64)
            m_encoding = Encoding::Float64;
    }
    m_bytesPerSample = m_encoding == Encoding::None ? 0 : format.bitsPerSample / 8;
}

template <SampleReader::Encoding E>
void SampleReader::decode(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount)
{
    for (int64_t k = 0; k < sampleCount; ++k) {
        float value = 0.0f;
        if constexpr (E == Encoding::Pcm8) {
            value = float(int(bytes[0]) - 128) * kScale7;
        } else if constexpr (E == Encoding::Pcm16) {
            int16_t sample;
            memcpy(&sample, bytes, 2);
            value = float(sample) * kScale15;
        } else if constexpr (E == Encoding::Pcm24) {
            // The top byte carries the sign: shift it into bit 31, then back.
            const int32_t sample = int32_t(uint32_t(bytes[0]) << 8 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 24) >> 8;
            value = float(sample) * kScale23;
        } else if constexpr (E == Encoding::Pcm32) {
            int32_t sample;
            memcpy(&sample, bytes, 4);
            value = float(sample) * kScale31;
        } else if constexpr (E == Encoding::Float32) {
            memcpy(&value, bytes, 4);
        } else if constexpr (E == Encoding::Float64) {
            double sample;
            memcpy(&sample, bytes, 8);
            value = float(sample);
        }
        bytes += m_bytesPerSample;
        if (m_channel < outputCount)
            outputs[m_channel][m_frame] = value;
        if (++m_channel == m_channelCount) {
            m_channel = 0;
            ++m_frame;
        }
    }
}

void SampleReader::read(float* const outputs[], int outputCount, int32_t frameCount)
{
    if (m_encoding == Encoding::None || !m_file || frameCount <= 0)
        return;
    m_frame = 0;
    m_channel = 0;
    int64_t samplesLeft = int64_t(frameCount) * m_channelCount;
    const size_t chunkSamples = kChunkBytes / size_t(m_bytesPerSample);
    while (samplesLeft > 0 && m_dataLeft >= m_bytesPerSample) {
        const int64_t wanted = std::min<int64_t>({ samplesLeft, int64_t(chunkSamples), m_dataLeft / m_bytesPerSample });
        const size_t got = fread(m_chunk, size_t(m_bytesPerSample), size_t(wanted), m_file);
        switch (m_encoding) {
        case Encoding::Pcm8: decode<Encoding::Pcm8>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::Pcm16: decode<Encoding::Pcm16>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::Pcm24: decode<Encoding::Pcm24>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::Pcm32: decode<Encoding::Pcm32>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::Float32: decode<Encoding::Float32>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::Float64: decode<Encoding::Float64>(m_chunk, int64_t(got), outputs, outputCount); break;
        case Encoding::None: break;
        }
        samplesLeft -= int64_t(got);
        m_dataLeft -= int64_t(got) * m_bytesPerSample;
        if (int64_t(got) < wanted)
            m_dataLeft = 0; // the file ended early or can't be read
    }
    fillUnread(outputs, outputCount, frameCount);
}

void SampleReader::fillUnread(float* const outputs[], int outputCount, int32_t frameCount)
{
    if (m_encoding == Encoding::Float32)
        return;
    for (; m_frame < frameCount; ++m_frame) {
        for (; m_channel < m_channelCount; ++m_channel) {
            if (m_channel < outputCount)
                outputs[m_channel][m_frame] = 0.0f;
        }
        m_channel = 0;
    }
}
