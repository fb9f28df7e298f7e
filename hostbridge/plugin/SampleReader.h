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
// 32-bit float files, where the output keeps what it held. Any other pair
// reads nothing and leaves the outputs as they are.
class SampleReader
{
public:
    // Starts reading at the stream's position (the first sample), at most
    // dataBytes bytes. The stream stays the caller's.
    void start(FILE* file, const WavFormat& format, int64_t dataBytes);

    // Reads the next frameCount frames of the file's channelCount channels;
    // channel c goes to outputs[c] for c below outputCount, the others are
    // read and dropped.
    void read(float* const outputs[], int outputCount, int32_t frameCount);

private:
    enum class Encoding { None, Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64 };

    template <Encoding E>
    void decode(const unsigned char* bytes, int64_t sampleCount, float* const outputs[], int outputCount);
    void fillUnread(float* const outputs[], int outputCount, int32_t frameCount);

    static constexpr size_t kChunkBytes = 65536;

    FILE* m_file = nullptr;
    Encoding m_encoding = Encoding::None;
    int m_bytesPerSample = 0;
    int m_channelCount = 0;
    int64_t m_dataLeft = 0;
    // Where the next decoded sample goes within the current window.
    int32_t m_frame = 0;
    int m_channel = 0;
    unsigned char m_chunk[kChunkBytes];
};
