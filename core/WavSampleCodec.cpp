/*
 * Turns float samples into the bytes of a WAV data chunk and back. A codec is picked by format tag
 * and bit depth, and its encoding then selects one branch in encode or decode. Encoding runs over
 * a flat list of samples, with 16 and 24 bits sharing a block-wise loop; decoding walks frame by
 * frame, so that padding inside a block is skipped. The A-law and mu-law tables are the only
 * shared state: each is built on first use and only read afterwards.
 */
#include "core/WavSampleCodec.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Integer PCM truncates toward zero; values at or beyond full scale take the
// end codes, since a cast of 1.0 * 2^(bits-1) would wrap to the most negative
// code (or, for 32 bits, overflow).
inline qint32 truncateClamped(double value, double fullScale)
{
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    if (value >= fullScale)
        return qint32(fullScale - 1.0);
    if (value <= -fullScale)
        return qint32(-fullScale);
    return qint32(value);
}

// Integer PCM of up to 24 bits in float arithmetic (exact there), over runs
// of fixed length so that the compiler vectorises the conversion; pack
// stores each converted value. NaN gives 0, the ends clamp, the rest truncates.
template <typename Pack>
void encodeRuns(const float* source, qint64 count, float fullScale, Pack pack)
{
    constexpr int Run = 256;
    float padded[Run];
    qint32 values[Run];
    for (qint64 begin = 0; begin < count; begin += Run) {
        const int run = int(qMin<qint64>(Run, count - begin));
        const float* from = source + begin;
        // The conversion loop below has a fixed length, so a short last run is copied and filled
        // up with zeros to avoid reading past the source. With 300 samples the second run holds 44
        // real values and 212 zeros, and only the 44 are packed.
        if (run < Run) {
            std::copy(from, from + run, padded);
            std::fill(padded + run, padded + Run, 0.0f);
            from = padded;
        }
        for (int i = 0; i < Run; ++i) {
            // The argument order matters: std::max and std::min return their first argument when a
            // comparison with NaN fails, so NaN survives to the self-comparison on the next line,
            // which turns it into 0.
            float v = std::min(std::max(from[i] * fullScale, -fullScale), fullScale - 1.0f);
            v = v == v ? v : 0.0f;
            values[i] = qint32(v);
        }
        for (int i = 0; i < run; ++i)
            pack(begin + i, values[i]);
    }
}

inline quint8 encodePcm8(float x)
{
    // Unlike the wider formats this one rounds. The first bound keeps huge inputs within the range
    // of qRound, the second limits the code: 1.0 gives 128, then 127, stored as 255; 0.0 is stored
    // as 128 and -1.0 as 0.
    const double v = std::isnan(x) ? 0.0 : qBound(-129.0, double(x) * 128.0, 128.0);
    return quint8(qBound(-128, qRound(v), 127) + 128);
}

// A-law as G.711 expands it: the even bits are inverted, the top bit set
// means positive; segment e and mantissa m give the middle of their step,
// m * 16 + 8 for e = 0 and (m * 16 + 264) * 2^(e - 1) above, in 16-bit units.
std::array<float, 256> makeALawTable()
{
    std::array<float, 256> table {};
    for (int m = 0; m < 256; ++m) {
        // XOR with 5 here and on the mantissa undoes the inverted bits. For 0x2A, e is 7 and the
        // mantissa 15, so t = 248 and u = (248 + 256) << 6 = 32256; the top bit is clear, giving
        // -32256.
        const int e = ((m >> 4) & 7) ^ 5;
        const int t = (((m & 0xF) ^ 5) << 4) + 8;
        const int u = e == 0 ? t : (t + 256) << (e - 1);
        table[size_t(m)] = float(qint16((m & 0x80) ? u : -u)) / 32768.0f;
    }
    return table;
}

std::array<float, 256> makeMuLawTable()
{
    // The start of each segment, 132 * (2^s - 1). Codes are stored inverted, so 0x80 has s = 7 and
    // mantissa 15: 15 << 10 plus 16764 gives +32124, while 0xFF gives 0.
    static const int offsets[8] = { 0, 132, 396, 924, 1980, 4092, 8316, 16764 };
    std::array<float, 256> table {};
    for (int m = 0; m < 256; ++m) {
        const int s = ((m >> 4) & 7) ^ 7;
        const int u = ((~m & 0xF) << (s + 3)) + offsets[s];
        table[size_t(m)] = float(qint16((m & 0x80) ? u : -u)) / 32768.0f;
    }
    return table;
}

const std::array<float, 256>& aLawTable()
{
    // Initialisation of a local static is thread-safe, so concurrent first calls build the table
    // once.
    static const std::array<float, 256> table = makeALawTable();
    return table;
}

const std::array<float, 256>& muLawTable()
{
    static const std::array<float, 256> table = makeMuLawTable();
    return table;
}

// Input advances by blockAlign, output by channels, so the floats come out packed. Two 24-bit
// channels in 8-byte blocks are read at offsets 0 and 3, and bytes 6 and 7 are skipped.
template <typename Decode>
void decodeFrames(const char* source, qint64 frames, int channels, int blockAlign, int bytes, float* destination,
                  Decode decodeOne)
{
    for (qint64 f = 0; f < frames; ++f) {
        const uchar* block = reinterpret_cast<const uchar*>(source) + f * blockAlign;
        float* out = destination + f * channels;
        for (int c = 0; c < channels; ++c)
            out[c] = decodeOne(block + c * bytes);
    }
}

} // namespace

WavSampleCodec::WavSampleCodec(Encoding encoding) : m_encoding(encoding)
{
}

WavSampleCodec WavSampleCodec::forTag(quint16 tag, int bits)
{
    switch (tag) {
    case TagPcm:
        switch (bits) {
        case 8: return WavSampleCodec(Pcm8);
        case 16: return WavSampleCodec(Pcm16);
        case 24: return WavSampleCodec(Pcm24);
        case 32: return WavSampleCodec(Pcm32);
        default: return WavSampleCodec();
        }
    case TagFloat:
        if (bits == 32)
            return WavSampleCodec(Float32);
        if (bits == 64)
            return WavSampleCodec(Float64);
        return WavSampleCodec();
    case TagALaw:
        return bits == 8 ? WavSampleCodec(ALaw) : WavSampleCodec();
    case TagMuLaw:
        return bits == 8 ? WavSampleCodec(MuLaw) : WavSampleCodec();
    // TagExtensible ends here too, so a caller has to pass the actual format tag taken from the
    // extension.
    default:
        return WavSampleCodec();
    }
}

WavSampleCodec WavSampleCodec::forWriting(bool isFloat, int bits)
{
    // Only these two tags are passed on, so a valid result can always encode.
    return forTag(isFloat ? TagFloat : TagPcm, bits);
}

int WavSampleCodec::bits() const
{
    switch (m_encoding) {
    case Pcm8:
    case ALaw:
    case MuLaw:
        return 8;
    case Pcm16:
        return 16;
    case Pcm24:
        return 24;
    case Pcm32:
    case Float32:
        return 32;
    case Float64:
        return 64;
    case Invalid:
        break;
    }
    return 0;
}

quint16 WavSampleCodec::tag() const
{
    switch (m_encoding) {
    case Float32:
    case Float64:
        return TagFloat;
    case ALaw:
        return TagALaw;
    case MuLaw:
        return TagMuLaw;
    case Invalid:
        return 0;
    default:
        return TagPcm;
    }
}

void WavSampleCodec::encode(const float* source, qint64 count, char* destination) const
{
    uchar* out = reinterpret_cast<uchar*>(destination);
    switch (m_encoding) {
    case Pcm8:
        for (qint64 i = 0; i < count; ++i)
            out[i] = encodePcm8(source[i]);
        break;
    case Pcm16:
        // The scale is the one decode divides by. Being a power of two it loses nothing, so 16-bit
        // and 24-bit codes survive decoding and encoding unchanged.
        encodeRuns(source, count, 32768.0f, [out](qint64 i, qint32 v) { qToLittleEndian(qint16(v), out + 2 * i); });
        break;
    case Pcm24:
        encodeRuns(source, count, 8388608.0f, [out](qint64 i, qint32 v) {
            out[3 * i] = uchar(v);
            out[3 * i + 1] = uchar(v >> 8);
            out[3 * i + 2] = uchar(v >> 16);
        });
        break;
    case Pcm32:
        // Done in double because a float cannot hold the largest code, 2147483647.
        for (qint64 i = 0; i < count; ++i)
            qToLittleEndian(truncateClamped(double(source[i]) * 2147483648.0, 2147483648.0), out + 4 * i);
        break;
    case Float32:
        // Float samples keep their bits: values beyond full scale and NaN are neither clamped nor
        // replaced.
        for (qint64 i = 0; i < count; ++i) {
            quint32 word;
            std::memcpy(&word, source + i, 4);
            qToLittleEndian(word, out + 4 * i);
        }
        break;
    case Float64:
        for (qint64 i = 0; i < count; ++i) {
            const double value = source[i];
            quint64 word;
            std::memcpy(&word, &value, 8);
            qToLittleEndian(word, out + 8 * i);
        }
        break;
    case ALaw:
    case MuLaw:
    case Invalid:
        // Callers check canEncode() first; no bytes are written for these encodings.
        Q_ASSERT(false);
        break;
    }
}

void WavSampleCodec::decode(const char* source, qint64 frames, int channels, int blockAlign,
                            float* destination) const
{
    Q_ASSERT(blockAlign >= channels * bytesPerSample());
    const int bytes = bytesPerSample();
    switch (m_encoding) {
    case Pcm8:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination,
                     [](const uchar* p) { return float(int(*p) - 128) * (1.0f / 128.0f); });
        break;
    case Pcm16:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination,
                     [](const uchar* p) { return float(qFromLittleEndian<qint16>(p)) * (1.0f / 32768.0f); });
        break;
    case Pcm24:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination, [](const uchar* p) {
            // The three bytes form an unsigned value, so codes from 0x800000 up need 2^24
            // subtracted to become negative: 0xFFFFFF gives -1 and 0x800000 gives -8388608, which
            // decodes to -1.0.
            const qint32 v = qint32(quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16);
            return float(v < 0x800000 ? v : v - 0x1000000) * (1.0f / 8388608.0f);
        });
        break;
    case Pcm32:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination, [](const uchar* p) {
            return float(double(qFromLittleEndian<qint32>(p)) * (1.0 / 2147483648.0));
        });
        break;
    case Float32:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination, [](const uchar* p) {
            const quint32 word = qFromLittleEndian<quint32>(p);
            float value;
            std::memcpy(&value, &word, 4);
            return value;
        });
        break;
    case Float64:
        decodeFrames(source, frames, channels, blockAlign, bytes, destination, [](const uchar* p) {
            const quint64 word = qFromLittleEndian<quint64>(p);
            double value;
            std::memcpy(&value, &word, 8);
            return float(value);
        });
        break;
    case ALaw: {
        const std::array<float, 256>& table = aLawTable();
        decodeFrames(source, frames, channels, blockAlign, bytes, destination,
                     [&table](const uchar* p) { return table[*p]; });
        break;
    }
    case MuLaw: {
        const std::array<float, 256>& table = muLawTable();
        decodeFrames(source, frames, channels, blockAlign, bytes, destination,
                     [&table](const uchar* p) { return table[*p]; });
        break;
    }
    case Invalid:
        Q_ASSERT(false);
        break;
    }
}
