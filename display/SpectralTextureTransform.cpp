#include "display/SpectralTextureTransform.h"

#include "core/RunnableScratch.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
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
    bool silent;
    quint32 largest;
};

// Scans `count` samples of `floatsPerSample` floats (1 or 2) and, in the
// same pass, writes them times the window into `windowed`: the frame is
// read once before its transform.
template <int floatsPerSample>
SampleScan scanAndWindow(float* samples, const float* window, float* windowed, int count)
{
    const qint64 floats = qint64(count) * floatsPerSample;
    quint32 largest = 0;
    qint64 i = 0;
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi32(int(ExponentBits));
    const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
    // The sizes are finite once the non-finite values are gone, so a float
    // maximum orders them.
    __m128 lanes = _mm_setzero_ps();
    for (; floats - i >= 4; i += 4) {
        __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
        bits = _mm_andnot_si128(nonFinite, bits);
        // Kept for the time and derivative windows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), bits);
        lanes = _mm_max_ps(lanes, _mm_castsi128_ps(_mm_and_si128(bits, magnitude)));
        __m128 weights;
        if constexpr (floatsPerSample == 1) {
            weights = _mm_loadu_ps(window + i);
        } else {
            // Two complex samples: each window value weights both parts.
            const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(window + i / 2)));
            weights = _mm_unpacklo_ps(pair, pair);
        }
        _mm_storeu_ps(windowed + i, _mm_mul_ps(_mm_castsi128_ps(bits), weights));
    }
    quint32 lane[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), _mm_castps_si128(lanes));
    for (const quint32 value : lane)
        largest = std::max(largest, value);
#endif
    for (; i < floats; ++i) {
        quint32 bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        if ((bits & ExponentBits) == ExponentBits) {
            bits = 0;
            samples[i] = 0.0f;
        }
        largest = std::max(largest, bits & 0x7fffffffu);
        windowed[i] = samples[i] * window[i / floatsPerSample];
    }
    return {largest == 0, largest};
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
    // A layer converted to the other sample type would deliver samples of
    // another width; its frames read as silence until the view cleans up.
    if (m_layer->format().sampleType != (real ? 1 : 2))
        return false;
    const Range range = m_layer->range(true);
    if (range.length <= 0 || m_start >= range.start + range.length || range.start >= m_start + size)
        return false;

    const int bins = m_transform->binCount();
    const RunnableScratch::Frame<T> scratch = RunnableScratch::forThisThread().frame<T>(size, length, bins);
    m_layer->readSamples(scratch.samples, Range{m_start, size}, m_channel, true, true, 1.0f);
    T* centre = scratch.windowed + (length - size) / 2;
    const SampleScan scan = scanAndWindow<real ? 1 : 2>(scratch.samples, m_transform->analysisWindow().data,
                                                         asFloats(centre), size);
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
