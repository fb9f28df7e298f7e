#pragma once

#include "hostbridge/plugin/WavHeader.h"

#include <cstdint>
#include <cstdio>

// Reads the samples of the file that Import Back puts in place of the
// selection, window by window, through a fixed buffer (no copy of the whole
// file). Converts by format and bits per sample:
//   integer 8 bits     (unsigned byte - 128) * 2^-7
//   integer 16 bits    signed value * 2^-15
//   integer 24 bits    signed value * 2^-23
//   integer 32 bits    signed value * 2^-31
//   float 32 bits      as stored
//   float 64 bits      rounded to 32 bits
// A sample past the data chunk or the file's end reads as 0, except in
// 32-bit float files, where the output takes the input's sample. Any other
// pair reads nothing and the outputs take the input.
class SampleReader
{
public:
    // Starts reading at the stream's position (the first sample), at most
    // dataBytes bytes. The stream stays the caller's.
    void start(FILE* file, const WavFormat& format, int64_t dataBytes);

    // Reads the next frameCount frames of the file's channels; channel c
    // goes to outputs[c] for c below outputCount (at most the file's
    // channels), the others are read and dropped. inputs holds the
    // selection's samples of the same window, one buffer per output at
    // least; an output may be its input's buffer.
    void read(float* const outputs[], int outputCount, int32_t frameCount, const float* const inputs[]);

private:
    enum class Encoding { None, Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };

    template <Encoding E>
    static float sampleAt(const unsigned char* bytes);
    template <Encoding E>
    void decode(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount);
    void decodeAny(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount);
    void fillUnread(float* const outputs[], int outputCount, int32_t frameCount, const float* const inputs[]);

    static constexpr size_t kChunkBytes = 65536;

    FILE* m_file = nullptr;
    Encoding m_encoding = Encoding::None;
    int m_bytesPerSample = 0;
    int m_channelCount = 0;
    int64_t m_dataLeft = 0;
    // Where the next decoded sample goes within the current window.
    int32_t m_frame = 0;
    int m_channel = 0;
    // Room past the chunk for the last 24-bit sample's four-byte load.
    unsigned char m_chunk[kChunkBytes + 8] = {};
};
