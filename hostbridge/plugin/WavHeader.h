#pragma once

#include "hostbridge/sdk/Results.h"

#include <cstdint>
#include <cstdio>

// The RIFF/WAVE header of the file exchanged with the editor, little-endian.
//
// Written by the analysis: 32-bit float samples, interleaved frame by frame,
// after one of two headers. The float form (format tag 3, a format chunk of
// 18 bytes, samples at offset 46) when there are at most 2 channels and the
// channel mask is 3 or 4; otherwise the extensible form (format tag 0xFFFE,
// a format chunk of 40 bytes with the mask and the float sub-format, samples
// at offset 68).
//
// Read back by Import Back: any file whose first chunk is "fmt ", in either
// form or plain, followed by further chunks and a "data" chunk.

constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatFloat = 3;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;

// The largest file a 32-bit RIFF size can describe, in bytes.
constexpr int64_t kLargestWavFile = int64_t(UINT32_MAX) + 8;

struct WavFormat
{
    uint16_t formatTag = 0;     // for an extensible file, the first two bytes of its sub-format
    uint16_t channelCount = 0;
    int32_t sampleRate = 0;     // Hz
    uint16_t blockAlign = 0;    // bytes per frame as the file states it
    uint16_t bitsPerSample = 0;
    uint32_t channelMask = 0;   // 0 unless the file is extensible
};

// Bytes before the first sample of the header writeWavHeader writes.
int32_t wavHeaderSize(uint16_t channelCount, uint32_t channelMask);

// Writes the header for 32-bit float samples at the stream's position, with
// the provisional sizes (RIFF size for an empty file, data size 0). False
// when the write fails.
bool writeWavHeader(FILE* file, int32_t sampleRate, uint16_t channelCount, uint32_t channelMask);

// Completes a header written by writeWavHeader once all samples follow it:
// the RIFF size from the stream's end, and the size of the "data" chunk
// found by walking the chunks. False when the file is larger than a WAV file
// can be, or has no "data" chunk, or a write fails.
bool finishWavHeader(FILE* file);

// Reads the header of a file from its start, checking every size against
// what the file holds. On success the stream stands at the first sample and
// dataBytes holds the sample bytes that follow (the data chunk's size,
// limited to the file's end). Returns
//   kResultBadWavHeader     no "RIFF", a first chunk other than "fmt ", a
//                           format chunk too short for its form, or no
//                           "data" chunk
//   kResultWrongWavFormat   a format other than integer PCM or IEEE float,
//                           zero channels or block align, or a channel
//                           count other than expectedChannels
HostResult readWavHeader(FILE* file, int32_t expectedChannels, WavFormat& format, int64_t& dataBytes);
