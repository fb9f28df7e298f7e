#include "display/SpectralTextureTransform.h"

#include "core/RunnableScratch.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
#include "pluginapi/ILayer.h"

#include <cstring>
#include <type_traits>

namespace {

// NaN and infinities become 0; written on the bit patterns so that the
// compiler can vectorise it.
void zeroNonFinite(float* values, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        quint32 bits;
        std::memcpy(&bits, values + i, sizeof bits);
        bits &= (bits & 0x7f800000u) == 0x7f800000u ? 0u : ~0u;
        std::memcpy(values + i, &bits, sizeof bits);
    }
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
    zeroNonFinite(scratch.samples, qint64(size) * (real ? 1 : 2));
    if (m_transform->isSilent(scratch.samples))
        return false;

    T* centre = scratch.windowed + (length - size) / 2;
    applyWindow(centre, scratch.samples, m_transform->analysisWindow().data, size);
    m_transform->forward(asFloats(scratch.windowed), scratch.spectrum);
    countTransform();
    if (!m_magnitudesDone) {
        complexMagnitude(m_magnitudes.data, scratch.spectrum, bins);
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
