#pragma once

#include <QtGlobal>

// Converts between float samples and the sample encodings of WAV files:
// integer PCM of 8 (unsigned, offset 128), 16, 24 and 32 bits, IEEE float of
// 32 and 64 bits, and 8-bit A-law and mu-law (decoding only). All encoded
// values are little-endian. Stateless apart from its encoding; any thread.
class WavSampleCodec
{
public:
    enum Encoding { Invalid, Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, ALaw, MuLaw };

    // The format tags of the "fmt " chunk.
    static constexpr quint16 TagPcm = 1;
    static constexpr quint16 TagFloat = 3;
    static constexpr quint16 TagALaw = 6;
    static constexpr quint16 TagMuLaw = 7;
    static constexpr quint16 TagExtensible = 0xFFFE;

    WavSampleCodec() = default;
    explicit WavSampleCodec(Encoding encoding);

    // The codec for a format tag and bits per sample as a file states them;
    // invalid for any other combination.
    static WavSampleCodec forTag(quint16 tag, int bits);
    // The codec the writer uses: PCM 8/16/24/32 or float 32/64; else invalid.
    static WavSampleCodec forWriting(bool isFloat, int bits);

    bool isValid() const { return m_encoding != Invalid; }
    bool canEncode() const { return isValid() && m_encoding != ALaw && m_encoding != MuLaw; }
    Encoding encoding() const { return m_encoding; }
    int bits() const;
    int bytesPerSample() const { return bits() / 8; }
    quint16 tag() const;

    // Encodes count samples into count * bytesPerSample() bytes. Integer
    // encodings clamp to their full scale (1.0 gives the largest positive
    // code, never a wrap to the negative end); NaN encodes as 0.
    void encode(const float* source, qint64 count, char* destination) const;

    // Decodes frames from blocks of blockAlign bytes, each holding channels
    // samples at its start, into frames * channels floats.
    // Requires blockAlign >= channels * bytesPerSample().
    void decode(const char* source, qint64 frames, int channels, int blockAlign, float* destination) const;

private:
    Encoding m_encoding = Invalid;
};
