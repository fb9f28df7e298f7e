/*
 * Lowers the magnitude of a layer's bins by that of the selection's bins at the same frame,
 * channel and index. run() turns the sample span into an inclusive range of frames and prefetches
 * it in both buffers. For each frame and channel it then reduces the selection to magnitudes,
 * scales the layer's bins in place and hands them back with setSpectrum(). The layer is flushed
 * once, after the last frame.
 */
#include "engine/SpectralSubtraction.h"

#include "core/Transform.h"

#include "pluginapi/ISpectralBuffer.h"

#include <QBitArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

float magnitude(Complex value)
{
    return std::sqrt(value.re * value.re + value.im * value.im);
}

} // namespace

SpectralSubtraction::SpectralSubtraction(const Transform& transform) : m_transform(transform)
{
}

void SpectralSubtraction::run(ISpectralBuffer& layer, ISpectralBuffer& selection, Range span, int channels,
                              const QBitArray& prefetched) const
{
    const qint64 first = m_transform.frameOf(span.start);
    const qint64 last = m_transform.frameOf(span.start + span.length);
    // Both ends belong to the range, hence the + 1: frames 10 to 14 make 5.
    selection.prefetch(int(first), int(last - first + 1), prefetched);
    layer.prefetch(int(first), int(last - first + 1), prefetched);

    const int bins = m_transform.binCount();
    // At least one element keeps data() non-null; the layer's call below passes nullptr to work on
    // the returned pointer instead.
    std::vector<Complex> x(size_t(std::max(bins, 1)));
    std::vector<float> selected(size_t(std::max(bins, 1)));
    for (qint64 i = first; i <= last; ++i) {
        for (int c = 0; c < channels; ++c) {
            selection.spectrum(int(i), c, x.data());
            for (int j = 0; j < bins; ++j)
                selected[size_t(j)] = magnitude(x[size_t(j)]);
            Complex* y = layer.spectrum(int(i), c, nullptr);
            // Every bin, the negative frequencies of complex frames included.
            for (int j = 0; j < bins; ++j) {
                const float length = magnitude(y[j]);
                // Guards the division below; a NaN magnitude fails the test too and ends as 0.
                if (length > 0.0f) {
                    // One real gain for both parts keeps the phase. With |L| = 5 and |S| = 2 it is
                    // 3 / 5 = 0.6; with |S| = 7 it is 0, where a negative gain would flip the
                    // bin's sign.
                    const float gain = std::max(length - selected[size_t(j)], 0.0f) / length;
                    y[j].re *= gain;
                    y[j].im *= gain;
                } else {
                    y[j] = Complex();
                }
            }
            layer.setSpectrum(int(i), c, y);
        }
    }
    layer.flush();
}
