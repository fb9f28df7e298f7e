/*
 * Turns the data of an opened WAV file into separate float channels, one window per read call.
 * start picks the encoding once; read then loads chunks, decodeAny sends each to the decode made
 * for that encoding, and fillUnread completes what the file did not supply. m_frame and m_channel
 * mark the place within the window and tell fillUnread where to begin, while m_dataLeft and the
 * stream position run on from window to window, so windows must be read in order.
 */
#include "hostbridge/plugin/SampleReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Each scale is one over the format's largest negative magnitude, so full negative scale becomes
// -1: -32768 / 32768 for 16 bits.
constexpr float kScale7 = 1.0f / 128.0f;
constexpr float kScale15 = 1.0f / 32768.0f;
constexpr float kScale23 = 1.0f / 8388608.0f;
constexpr float kScale31 = 1.0f / 2147483648.0f;

} // namespace

void SampleReader::start(FILE* file, const WavFormat& format, int64_t dataBytes)
{
    m_file = file;
    m_channelCount = format.channelCount;
    // A negative size counts as no data.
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
    // Zero for Encoding::None, which read tests before it divides by this.
    m_bytesPerSample = m_encoding == Encoding::None ? 0 : format.bitsPerSample / 8;
}

template <SampleReader::Encoding E>
float SampleReader::sampleAt(const unsigned char* bytes)
{
    if constexpr (E == Encoding::Pcm8) {
        // Byte 0 gives -1, 128 gives 0 and 255 gives 0.9921875.
        return float(int(bytes[0]) - 128) * kScale7;
    } else if constexpr (E == Encoding::Pcm16) {
        int16_t sample;
        // memcpy because the sample may lie at an address not aligned for its type.
        memcpy(&sample, bytes, 2);
        return float(sample) * kScale15;
    } else if constexpr (E == Encoding::Pcm24) {
        // One load of four bytes (the chunk has room past its end); the
        // sample's top byte carries the sign: shift it into bit 31, then back.
        uint32_t bits;
        // With the low byte first, bytes 00 00 80 load as 0x800000 in the lower 24 bits. The left
        // shift drops the foreign fourth byte and gives 0x80000000; shifting back gives -8388608,
        // which scales to -1.
        memcpy(&bits, bytes, 4);
        return float(int32_t(bits << 8) >> 8) * kScale23;
    } else if constexpr (E == Encoding::Pcm32) {
        int32_t sample;
        memcpy(&sample, bytes, 4);
        return float(sample) * kScale31;
    } else if constexpr (E == Encoding::Float32) {
        float sample;
        memcpy(&sample, bytes, 4);
        return sample;
    } else {
        double sample;
        memcpy(&sample, bytes, 8);
        return float(sample);
    }
}

template <SampleReader::Encoding E>
void SampleReader::decode(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount)
{
    constexpr int bytesPerSample = E == Encoding::Pcm8 ? 1 : E == Encoding::Pcm16 ? 2 : E == Encoding::Pcm24 ? 3
        : E == Encoding::Float64 ? 8 : 4;
    // Whole frames channel by channel: each output is written in one run,
    // which the compiler can keep tight.
    if (m_channel == 0) {
        // For 7 samples of a stereo file this gives 3 whole frames; the loop further down takes
        // the last sample and leaves m_frame 3 higher and m_channel at 1.
        const int64_t frames = sampleCount / m_channelCount;
        const size_t frameBytes = size_t(bytesPerSample) * size_t(m_channelCount);
        for (int c = 0; c < outputCount; ++c) {
            float* target = outputs[c] + m_frame;
            const unsigned char* source = bytes + size_t(c) * bytesPerSample;
            for (int64_t i = 0; i < frames; ++i)
                target[i] = sampleAt<E>(source + size_t(i) * frameBytes);
        }
        m_frame += int32_t(frames);
        bytes += size_t(frames) * frameBytes;
        sampleCount -= frames * m_channelCount;
    }
    // A frame cut by the end of the data.
    for (int64_t k = 0; k < sampleCount; ++k, bytes += bytesPerSample) {
        // Channels without an output are still stepped over, to keep the position in step with the
        // file.
        if (m_channel < outputCount)
            outputs[m_channel][m_frame] = sampleAt<E>(bytes);
        if (++m_channel == m_channelCount) {
            m_channel = 0;
            ++m_frame;
        }
    }
}

void SampleReader::decodeAny(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount)
{
    // Chosen once per chunk, so the sample loops carry no test of the encoding.
    switch (m_encoding) {
    case Encoding::Pcm8: decode<Encoding::Pcm8>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::Pcm16: decode<Encoding::Pcm16>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::Pcm24: decode<Encoding::Pcm24>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::Pcm32: decode<Encoding::Pcm32>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::Float32: decode<Encoding::Float32>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::Float64: decode<Encoding::Float64>(bytes, sampleCount, outputs, outputCount); break;
    case Encoding::None: break;
    }
}

void SampleReader::read(float* const outputs[], int outputCount, int32_t frameCount, const float* const inputs[])
{
    if (frameCount <= 0)
        return;
    // The position counts within this window only, so each call starts again at its first frame.
    m_frame = 0;
    m_channel = 0;
    if (m_encoding != Encoding::None && m_file) {
        int64_t samplesLeft = int64_t(frameCount) * m_channelCount;
        // Whole frames per chunk, so only the data's end can cut one.
        const int64_t chunkSamples = int64_t(kChunkBytes / size_t(m_bytesPerSample * m_channelCount)) * m_channelCount;
        // Leftover bytes too few for one sample are not read.
        while (samplesLeft > 0 && m_dataLeft >= m_bytesPerSample) {
            // Six channels of 24 bits take 18 bytes per frame, so a chunk holds 3640 frames, or
            // 21840 samples.
            const int64_t wanted = std::min<int64_t>({ samplesLeft, chunkSamples, m_dataLeft / m_bytesPerSample });
            const size_t got = fread(m_chunk, size_t(m_bytesPerSample), size_t(wanted), m_file);
            decodeAny(m_chunk, int64_t(got), outputs, outputCount);
            samplesLeft -= int64_t(got);
            m_dataLeft -= int64_t(got) * m_bytesPerSample;
            // Zero ends this loop and keeps later windows from reading the stream again.
            if (int64_t(got) < wanted)
                m_dataLeft = 0; // the file ended early or can't be read
        }
    }
    // Needed even when nothing was read: the position is then still frame 0, channel 0, and the
    // whole window is filled.
    fillUnread(outputs, outputCount, frameCount, inputs);
}

void SampleReader::fillUnread(float* const outputs[], int outputCount, int32_t frameCount, const float* const inputs[])
{
    const bool keepInput = m_encoding == Encoding::Float32 || m_encoding == Encoding::None;
    // After a full read m_frame equals frameCount and nothing is touched. Stopped at frame 3,
    // channel 1, the fill starts at frame 4 for channel 0 and at frame 3 for the others.
    for (int c = 0; c < outputCount && m_frame < frameCount; ++c) {
        // The frame the reading stopped in is done for the channels before it.
        const int32_t from = c < m_channel ? m_frame + 1 : m_frame;
        if (from >= frameCount)
            continue;
        const size_t count = size_t(frameCount - from);
        if (!keepInput)
            memset(outputs[c] + from, 0, count * sizeof(float));
        else if (outputs[c] != inputs[c])
            memmove(outputs[c] + from, inputs[c] + from, count * sizeof(float));
    }
}
