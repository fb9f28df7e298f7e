#include "display/SpectralTextureTransform.h"

#include "core/Layer.h"
#include "core/RunnableScratch.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
#include "display/HeldLayerStorage.h"
#include "pluginapi/ILayer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr quint32 ExponentBits = 0x7f800000u;

// NaN and infinities (every exponent bit set) become 0. Four values at a
// time: it runs over every shift array.
void zeroNonFinite(float* values, qint64 count)
{
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi32(int(ExponentBits));
    for (; count - i >= 4; i += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), _mm_andnot_si128(nonFinite, bits));
    }
#endif
    for (; i < count; ++i) {
        quint32 bits;
        std::memcpy(&bits, values + i, sizeof bits);
        if ((bits & ExponentBits) == ExponentBits)
            values[i] = 0.0f;
    }
}

// What one pass over a frame's samples finds, after turning NaN and
// infinities into 0: whether every sample is +0 or -0, and the largest bit
// pattern without the sign (which orders finite floats by magnitude).
struct SampleScan
{
    bool silent = true;
    quint32 largest = 0;

    void add(const SampleScan& part)
    {
        silent = silent && part.silent;
        largest = std::max(largest, part.largest);
    }
};

// Scans `count` samples of `floatsPerSample` floats (1 or 2), sample i at
// source[i * stride], and in the same pass writes them times the window
// into `windowed` and, when `kept` is given, writes them there one after
// the other: the frame is read once before its transform. `spread` is
// stride / floatsPerSample when it is 1 or 2, which have a four-lane path
// (a spread-out read leaves the last samples to the one-by-one tail, so
// that it never reads past the last sample's frame); 0 for any other.
template <int floatsPerSample, int spread>
SampleScan scanSamples(const float* source, qint64 stride, float* kept, const float* window, float* windowed,
                       int count)
{
    const qint64 floats = qint64(count) * floatsPerSample;
    quint32 largest = 0;
    qint64 i = 0;
#if defined(__SSE2__)
    if constexpr (spread > 0) {
        const __m128i exponent = _mm_set1_epi32(int(ExponentBits));
        const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
        // The sizes are finite once the non-finite values are gone, so a
        // float maximum orders them.
        __m128 lanes = _mm_setzero_ps();
        const auto group = [&](qint64 at) {
            __m128 raw;
            if constexpr (spread == 1) {
                raw = _mm_loadu_ps(source + at);
            } else {
                // Every other sample of two frame blocks: one channel.
                const __m128 a = _mm_loadu_ps(source + 2 * at);
                const __m128 b = _mm_loadu_ps(source + 2 * at + 4);
                raw = floatsPerSample == 1 ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                           : _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
            }
            __m128i bits = _mm_castps_si128(raw);
            const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
            bits = _mm_andnot_si128(nonFinite, bits);
            // Kept for the time and derivative windows.
            if (kept)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(kept + at), bits);
            lanes = _mm_max_ps(lanes, _mm_castsi128_ps(_mm_and_si128(bits, magnitude)));
            __m128 weights;
            if constexpr (floatsPerSample == 1) {
                weights = _mm_loadu_ps(window + at);
            } else {
                // Two complex samples: each window value weights both parts.
                const __m128 pair =
                    _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + at / 2)));
                weights = _mm_unpacklo_ps(pair, pair);
            }
            _mm_storeu_ps(windowed + at, _mm_mul_ps(_mm_castsi128_ps(bits), weights));
        };
        // The groups of four values that the four-lane path takes. A frame
        // is usually cold in memory, and reading it as four streams at once
        // lets the memory system fetch from four places together: each
        // value is still scanned once, and the largest does not depend on
        // the order.
        const qint64 groups = floats >= 4 + (spread - 1) ? (floats - 4 - (spread - 1)) / 4 + 1 : 0;
        const qint64 perStream = groups / 4;
        for (qint64 g = 0; g < perStream; ++g) {
            for (qint64 stream = 0; stream < 4; ++stream)
                group((stream * perStream + g) * 4);
        }
        for (qint64 g = 4 * perStream; g < groups; ++g)
            group(g * 4);
        i = groups * 4;
        quint32 lane[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), _mm_castps_si128(lanes));
        for (const quint32 value : lane)
            largest = std::max(largest, value);
    }
#endif
    for (; i < floats; ++i) {
        quint32 bits;
        std::memcpy(&bits, source + (i / floatsPerSample) * stride + i % floatsPerSample, sizeof bits);
        if ((bits & ExponentBits) == ExponentBits)
            bits = 0;
        largest = std::max(largest, bits & 0x7fffffffu);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (kept)
            kept[i] = value;
        windowed[i] = value * window[i / floatsPerSample];
    }
    return {largest == 0, largest};
}

template <int floatsPerSample>
SampleScan scanAndWindow(const float* source, qint64 stride, float* kept, const float* window, float* windowed,
                         int count)
{
    if (stride == floatsPerSample)
        return scanSamples<floatsPerSample, 1>(source, stride, kept, window, windowed, count);
    if (stride == 2 * floatsPerSample)
        return scanSamples<floatsPerSample, 2>(source, stride, kept, window, windowed, count);
    return scanSamples<floatsPerSample, 0>(source, stride, kept, window, windowed, count);
}

// scanAndWindow() over the `size` samples of a frame from `start`, straight
// from a held layer's storage: the same values as over the layer's reading
// of them, without the copy and without asking the layer for every frame.
// Samples beside the stored ones read as +0. False for a frame without
// stored samples, or a channel the layer no longer has: silence.
template <int floatsPerSample>
bool scanHeldFrame(const Layer& held, qint64 start, int channel, float* kept, const float* window, float* windowed,
                   int size, SampleScan& scan)
{
    static const float zeros[2] = {0.0f, 0.0f};
    bool stored = false;
    const auto visit = [&](const float* from, qint64 frameFloats, qint64 offset, qint64 count) {
        const auto part = [&](const float* source, qint64 stride, int first, int samples) {
            if (samples > 0)
                scan.add(scanAndWindow<floatsPerSample>(source, stride, kept ? kept + first * floatsPerSample : nullptr,
                                                        window + first, windowed + first * floatsPerSample, samples));
        };
        const int first = int(offset);
        const int n = int(count);
        scan = SampleScan();
        part(zeros, 0, 0, first);
        part(from, frameFloats, first, n);
        part(zeros, 0, first + n, size - first - n);
        stored = n > 0;
    };
    return held.visitHeldChannel(Range{start, size}, channel, visit) && stored;
}

// Below this magnitude no weighted sum of a frame's samples overflows, so
// the spectra of such a frame are finite.
bool spectraAreFinite(quint32 largestBits)
{
    float largest;
    std::memcpy(&largest, &largestBits, sizeof largest);
    return largest < 1e30f;
}

void applyWindow(float* dst, const float* samples, const float* window, int count)
{
    multiplyFloats(dst, samples, window, count);
}

void applyWindow(Complex* dst, const float* samples, const float* window, int count)
{
    multiplyComplexByFloats(dst, reinterpret_cast<const Complex*>(samples), window, count);
}

float* asFloats(float* samples) { return samples; }
float* asFloats(Complex* samples) { return reinterpret_cast<float*>(samples); }

} // namespace

template <typename T>
SpectralTextureTransform<T>::SpectralTextureTransform(const Transform* transform, ILayer* layer, qint64 start,
                                                      int channel, const float* timeSharpen,
                                                      const float* freqSharpen, std::atomic<qint64>* transforms)
    : m_transform(transform),
      m_layer(layer),
      m_start(start),
      m_channel(channel),
      m_timeSharpen(timeSharpen),
      m_freqSharpen(freqSharpen),
      m_transforms(transforms)
{
}

template <typename T>
void SpectralTextureTransform<T>::moveTo(qint64 start)
{
    m_start = start;
    m_magnitudesDone = false;
    m_timeShiftsDone = false;
    m_freqShiftsDone = false;
}

template <typename T>
void SpectralTextureTransform<T>::run()
{
    const bool timeWanted = *m_timeSharpen > 0.0f && !m_timeShiftsDone;
    const bool freqWanted = *m_freqSharpen > 0.0f && !m_freqShiftsDone;
    if (m_magnitudesDone && !timeWanted && !freqWanted)
        return;
    const int bins = m_transform->binCount();
    if (!m_magnitudesDone)
        m_magnitudes.resize(bins);
    if (timeWanted)
        m_timeShifts.resize(bins + 1);
    if (freqWanted)
        m_freqShifts.resize(bins + 1);
    if (!analyse(timeWanted, freqWanted))
        silence(timeWanted, freqWanted);
}

template <typename T>
bool SpectralTextureTransform<T>::analyse(bool timeWanted, bool freqWanted)
{
    constexpr bool real = std::is_same_v<T, float>;
    const int size = m_transform->size;
    const int length = m_transform->length();
    if (!m_transform->hasPlan() || size < 1 || length < size || m_transform->isReal() != real)
        return false;

    constexpr int floatsPerSample = real ? 1 : 2;
    const int bins = m_transform->binCount();
    const RunnableScratch::Frame<T> scratch = RunnableScratch::forThisThread().frame<T>(size, length, bins);
    T* centre = scratch.windowed + (length - size) / 2;
    const float* window = m_transform->analysisWindow().data;
    SampleScan scan;
    if (const Layer* held = HeldLayerStorage::onThisThread(m_layer)) {
        // The samples themselves are kept only for the shifts' windows.
        float* kept = timeWanted || freqWanted ? scratch.samples : nullptr;
        if (!scanHeldFrame<floatsPerSample>(*held, m_start, m_channel, kept, window, asFloats(centre), size, scan))
            return false;
    } else {
        if (!readFrame(scratch.samples, size))
            return false;
        scan = scanAndWindow<floatsPerSample>(scratch.samples, floatsPerSample, scratch.samples, window,
                                              asFloats(centre), size);
    }
    if (scan.silent)
        return false;
    m_transform->forward(asFloats(scratch.windowed), scratch.spectrum);
    countTransform();
    if (!m_magnitudesDone) {
        complexMagnitude(m_magnitudes.data, scratch.spectrum, bins);
        if (!spectraAreFinite(scan.largest))
            zeroNonFinite(m_magnitudes.data, bins);
        m_magnitudesDone = true;
    }
    // The element after the last bin serves the last bin's upper neighbour
    // in the sharpening: none for a real spectrum, the first bin for a
    // complex one, whose frequencies wrap around.
    if (timeWanted) {
        applyWindow(centre, scratch.samples, m_transform->timeWeightedWindow().data, size);
        m_transform->forward(asFloats(scratch.windowed), scratch.timeSpectrum);
        countTransform();
        timeReassignment(m_timeShifts.data, scratch.timeSpectrum, scratch.spectrum, m_magnitudes.data, bins);
        zeroNonFinite(m_timeShifts.data, bins);
        m_timeShifts[bins] = real ? 0.0f : m_timeShifts[0];
        m_timeShiftsDone = true;
    }
    if (freqWanted) {
        applyWindow(centre, scratch.samples, m_transform->derivativeWindow().data, size);
        m_transform->forward(asFloats(scratch.windowed), scratch.derivativeSpectrum);
        countTransform();
        frequencyReassignment(m_freqShifts.data, scratch.derivativeSpectrum, scratch.spectrum, m_magnitudes.data,
                              bins);
        zeroNonFinite(m_freqShifts.data, bins);
        m_freqShifts[bins] = real ? 0.0f : m_freqShifts[0];
        m_freqShiftsDone = true;
    }
    return true;
}

// The frame's samples through the layer's reading, with the preview; false
// when the frame has nothing to read.
template <typename T>
bool SpectralTextureTransform<T>::readFrame(float* samples, int size) const
{
    // A layer converted to the other sample type would deliver samples of
    // another width; its frames read as silence until the view cleans up.
    if (m_layer->format().sampleType != (std::is_same_v<T, float> ? 1 : 2))
        return false;
    const Range range = m_layer->range(true);
    if (range.length <= 0 || m_start >= range.start + range.length || range.start >= m_start + size)
        return false;
    m_layer->readSamples(samples, Range{m_start, size}, m_channel, true, true, 1.0f);
    return true;
}

template <typename T>
void SpectralTextureTransform<T>::silence(bool timeWanted, bool freqWanted)
{
    if (!m_magnitudesDone) {
        zeroFloats(m_magnitudes.data, m_magnitudes.count);
        m_magnitudesDone = true;
    }
    if (timeWanted) {
        zeroFloats(m_timeShifts.data, m_timeShifts.count);
        m_timeShiftsDone = true;
    }
    if (freqWanted) {
        zeroFloats(m_freqShifts.data, m_freqShifts.count);
        m_freqShiftsDone = true;
    }
}

template <typename T>
void SpectralTextureTransform<T>::countTransform()
{
    if (m_transforms)
        m_transforms->fetch_add(1, std::memory_order_relaxed);
}

template class SpectralTextureTransform<float>;
template class SpectralTextureTransform<Complex>;

std::unique_ptr<ISpectralTextureTransform> createSpectralTextureTransform(
    const Transform* transform, ILayer* layer, qint64 start, int channel, const float* timeSharpen,
    const float* freqSharpen, std::atomic<qint64>* transforms)
{
    if (transform->isReal())
        return std::make_unique<SpectralTextureTransform<float>>(transform, layer, start, channel, timeSharpen,
                                                                 freqSharpen, transforms);
    return std::make_unique<SpectralTextureTransform<Complex>>(transform, layer, start, channel, timeSharpen,
                                                               freqSharpen, transforms);
}
