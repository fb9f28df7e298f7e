#include "engine/LayerTransform.h"

#include "core/Layer.h"
#include "core/Transform.h"
#include "engine/BinOrder.h"
#include "pluginapi/Rounding.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double Tiny = 1e-12;

float magnitude(Complex value)
{
    return std::sqrt(value.re * value.re + value.im * value.im);
}

// The per-frame work of the rebuild for one channel: finds the peak
// regions of the source's magnitudes, gives every bin its region's shift and
// phase, and builds the target spectrum from the rotated, shifted bins with
// the magnitudes spread linearly between the two nearest target bins.
class PeakShifter
{
public:
    PeakShifter(const BinOrder& order, int channels, float binFactor, float binOffset, float phaseStep)
        : m_order(order),
          m_last(order.count - 1),
          m_binFactor(binFactor),
          m_binOffset(binOffset),
          m_phaseStep(phaseStep),
          m_phases(size_t(channels) * size_t(order.count), 0.0f),
          m_magnitude(size_t(order.count)),
          m_shift(size_t(order.count)),
          m_newMagnitude(size_t(order.count))
    {
    }

    // Adds the moved source spectrum `x` into `y` (both in storage order).
    void run(int channel, const Complex* x, Complex* y)
    {
        float* phase = m_phases.data() + size_t(channel) * size_t(m_order.count);
        std::fill(m_magnitude.begin(), m_magnitude.end(), 0.0f);
        std::fill(m_shift.begin(), m_shift.end(), 0.0f);
        std::fill(m_newMagnitude.begin(), m_newMagnitude.end(), 0.0f);
        for (int p = 0; p <= m_last; ++p)
            m_magnitude[size_t(p)] = magnitude(x[at(p)]);
        if (m_last < 2)
            return;

        regionPass(phase, 1, m_last - 1, 1);
        regionPass(phase, m_last - 1, 1, -1);
        m_shift[0] = m_shift[1];
        phase[0] = phase[1];
        m_shift[size_t(m_last)] = m_shift[size_t(m_last - 1)];
        phase[m_last] = phase[m_last - 1];

        for (int p = 0; p <= m_last; ++p) {
            const float s = m_shift[size_t(p)];
            const float n = std::floor(s);
            const float f = s - n;
            const qint64 t = p + qint64(n);
            if (t >= 0 && t + 1 <= m_last) {
                m_newMagnitude[size_t(t)] += (1.0f - f) * m_magnitude[size_t(p)];
                m_newMagnitude[size_t(t + 1)] += f * m_magnitude[size_t(p)];
            }
        }

        // The bins of one peak region share an angle: the sine and cosine are
        // recomputed only when it changes.
        float cachedAngle = 0.0f;
        float cosine = 1.0f;
        float sine = 0.0f;
        for (int p = 0; p <= m_last; ++p) {
            const qint64 n = nearestShift(p);
            const float angle = phase[p] + float(n) * float(M_PI);
            if (angle != cachedAngle) {
                cachedAngle = angle;
                cosine = std::cos(angle);
                sine = std::sin(angle);
            }
            const qint64 t = p + n;
            if (t < 0 || t > m_last)
                continue;
            const Complex source = x[at(p)];
            Complex& target = y[at(int(t))];
            target.re += source.re * cosine - source.im * sine;
            target.im += source.re * sine + source.im * cosine;
        }
        for (int p = 0; p <= m_last; ++p) {
            const qint64 t = p + nearestShift(p);
            if (t < 0 || t > m_last)
                continue;
            Complex& target = y[at(int(t))];
            const float length = magnitude(target);
            const float gain = length > 0.0f ? m_newMagnitude[size_t(t)] / length : 0.0f;
            target.re *= gain;
            target.im *= gain;
        }

        // Wrapped, so that long runs keep the precision of the phases.
        for (int p = 0; p <= m_last; ++p)
            phase[p] = float(std::remainder(double(phase[p]) + double(m_shift[size_t(p)]) * m_phaseStep, 2.0 * M_PI));
    }

private:
    size_t at(int position) const { return size_t(m_order.index[size_t(position)]); }
    qint64 nearestShift(int p) const { return qint64(std::floor(m_shift[size_t(p)] + 0.5f)); }

    // One pass over the positions from `begin` to `end`: a peak sets the
    // shift of its fractional position and takes its phase; every bin after
    // it up to the next valley (that included) takes both.
    void regionPass(float* phase, int begin, int end, int step)
    {
        float d = 0.0f;
        float p0 = 0.0f;
        float g = 0.0f;
        for (int p = begin; step > 0 ? p <= end : p >= end; p += step) {
            const float a = m_magnitude[size_t(p - 1)];
            const float m = m_magnitude[size_t(p)];
            const float z = m_magnitude[size_t(p + 1)];
            if (m > a && m > z) {
                g = m;
                const float curvature = a - 2.0f * m + z;
                float delta = float(0.5 * (a - z) / (double(curvature) + Tiny));
                delta = std::max(-1.0f, std::min(1.0f, delta));
                if (curvature / 2.0f > 0.0f)
                    delta = a > z ? -1.0f : 1.0f;
                const float q = float(p - m_order.zero) + delta;
                d = q * m_binFactor + m_binOffset - q;
                p0 = phase[p];
            }
            if (g > 0.0f) {
                m_shift[size_t(p)] = d;
                phase[p] = p0;
            }
            if (m < a && m < z) {
                d = 0.0f;
                p0 = 0.0f;
                g = 0.0f;
            }
        }
    }

    const BinOrder& m_order;
    int m_last;
    float m_binFactor;
    float m_binOffset;
    double m_phaseStep;
    std::vector<float> m_phases; // channel by channel, in frequency order
    std::vector<float> m_magnitude;
    std::vector<float> m_shift;
    std::vector<float> m_newMagnitude;
};

// A time offset that counts: at most MaxTimeOffset either way, none for NaN.
double saturatedTimeOffset(double samples)
{
    if (std::isnan(samples))
        return 0.0;
    const double limit = double(LayerTransform::MaxTimeOffset);
    return std::clamp(samples, -limit, limit);
}

// Beyond the sample rate every bin has left the spectrum: a larger offset
// moves nothing differently.
double saturatedFreqOffset(double hz, double sampleRate)
{
    if (std::isnan(hz))
        return 0.0;
    const double limit = std::abs(sampleRate);
    return std::clamp(hz, -limit, limit);
}

} // namespace

LayerTransform::LayerTransform(const Transform& transform, double sampleRate, int channels)
    : m_transform(transform), m_sampleRate(sampleRate), m_channels(channels)
{
}

bool LayerTransform::run(const LayerPtr& source, ISpectralBuffer& sourceBuffer, const LayerPtr& target,
                         ISpectralBuffer& targetBuffer, const ToolTransform& move, qint64 origin,
                         const Progress& progress) const
{
    const double timeOffset = saturatedTimeOffset(move.timeOffset);
    const double freqOffset = saturatedFreqOffset(move.freqOffset, m_sampleRate);
    const float timeScale = move.timeScale;
    const float freqScale = move.freqScale;
    if (timeOffset != 0.0 && freqOffset == 0.0 && timeScale == 1.0f && freqScale == 1.0f) {
        targetBuffer.dropAll();
        target->copyAllFrom(source);
        target->moveBy(qint64(timeOffset));
        return true;
    }
    // Without a transform there are no frames to rebuild the target from.
    const int hop = m_transform.hop();
    if (!m_transform.hasPlan() || hop < 1 || m_transform.zeroPadding < 1)
        return false;

    const Range sourceRange = source->range(false);
    targetBuffer.clear();
    target->setRange(sourceRange);

    LayerPtr keptSource;
    if (timeScale > 1.0f) {
        keptSource = Layer::createCopy(source, false);
        sourceBuffer.dropAll();
        source->resample(timeScale);
    }

    const int size = m_transform.size;
    const int padding = m_transform.zeroPadding;
    const float binFactor = freqScale * timeScale;
    const float binOffset = float((freqOffset / (m_sampleRate * 0.5)) * (padding * size * 0.5));
    const qint64 frameShift = m_transform.frameOf(qint64(timeOffset));
    const float phaseStep = float(2.0 * M_PI / (double(padding) * m_transform.overlap));
    const BinOrder order(m_transform);
    const int channels = std::min(m_channels, source->format().channels);
    PeakShifter shifter(order, std::max(channels, 0), binFactor, binOffset, phaseStep);
    std::vector<Complex> x(size_t(order.count));

    const qint64 firstFrame = m_transform.frameOf(sourceRange.start);
    const qint64 lastFrame = m_transform.frameOf(sourceRange.start + sourceRange.length);
    if (progress)
        progress(firstFrame, firstFrame, lastFrame);
    auto endFrame = [&] {
        const Range now = source->range(false);
        return m_transform.frameOf(now.start + now.length);
    };
    for (qint64 i = firstFrame; i <= endFrame(); ++i) {
        if (i % 500 == 0 && progress)
            progress(i, firstFrame, lastFrame);
        for (int c = 0; c < channels; ++c) {
            sourceBuffer.spectrum(int(i), c, x.data());
            // The target was emptied: each of its frames is built from
            // nothing. What its analysis finds there was written back by
            // frames before it, once they outnumbered its buffer's slots.
            Complex* y = targetBuffer.spectrum(int(i + frameShift), c, nullptr);
            std::fill(y, y + order.count, Complex());
            shifter.run(c, x.data(), y);
            targetBuffer.setSpectrum(int(i + frameShift), c, y);
        }
    }
    targetBuffer.flush();

    if (keptSource) {
        source->copyAllFrom(keptSource);
        sourceBuffer.dropAll();
    }
    // Moved before it is shortened: the move marks the whole extent it had
    // and the one it takes as changed, while resampling marks nothing, so
    // the views also redraw the tail the shortening drops.
    target->moveBy(origin + roundHalfUp(double(sourceRange.start - origin) * timeScale) - sourceRange.start);
    if (timeScale < 1.0f) {
        targetBuffer.dropAll();
        target->resample(timeScale);
    }
    return true;
}
