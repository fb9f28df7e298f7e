/*
 * Bridges two measured peaks of a tone with a synthetic partial, written as a difference to the
 * layer's bins. repair takes its first bin from correctedStartBin, which runs the phase over the
 * same number of frames beforehand. Both loops must step the bin first and the phase second, or
 * the prediction no longer fits the track that is written. The range checks come before the first
 * write, so a refused repair leaves the preview untouched. The kernel table is held by reference
 * and must outlive the object.
 */
#include "plugins/nolbet/PartialRepair.h"

#include "plugins/nolbet/WindowKernel.h"

#include "pluginapi/ISpectralBuffer.h"

#include <cmath>

namespace {

constexpr double TwoPi = 2.0 * M_PI;

float magnitude(float re, float im)
{
    return std::sqrt(re * re + im * im);
}

bool finite(const PeakEstimate& peak)
{
    return std::isfinite(peak.bin) && std::isfinite(peak.magnitude) && std::isfinite(peak.phase);
}

} // namespace

PartialRepair::PartialRepair(const WindowTableLayout& kernel, int transformSize, int overlap, int zeroPadding)
    : m_kernel(kernel), m_transformSize(transformSize), m_zeroPadding(zeroPadding),
      m_hopsPerCycle(float(zeroPadding * overlap))
{
}

float PartialRepair::advancedPhase(float phase, float bin, int direction) const
{
    // Bin 10 with zero padding 2 and overlap 4 advances by 10 / 8 = 1.25 cycles a frame, and by
    // -1.25 toward earlier frames. The phase is not wrapped.
    return float(double(phase) + double(float(direction) * bin) * TwoPi / double(m_hopsPerCycle));
}

bool PartialRepair::onTrack(float bin) const
{
    const float limit = float(qint64(m_transformSize) * m_zeroPadding);
    return std::isfinite(bin) && std::fabs(bin) <= limit;
}

float PartialRepair::correctedStartBin(const PeakEstimate& start, const PeakEstimate& end, qint64 frames,
                                       int direction) const
{
    const float binStep = (end.bin - start.bin) / float(frames);
    float bin = start.bin;
    float phase = start.phase;
    for (qint64 step = 0; step < frames; ++step) {
        bin += binStep;
        phase = advancedPhase(phase, bin, direction);
    }
    const float cycles = float(double(phase - start.phase) / TwoPi);
    // Without a predicted advance the track cannot be scaled onto the end phase.
    if (!(std::fabs(cycles) >= 1e-6f))
        return start.bin;
    // Whole cycles do not change a phase, so only the fraction from 0 up to 1 is made up. A level
    // track at bin 100 over 10 frames, with 8 hops per cycle, predicts 125 cycles; if 0.25 is
    // missing, the start moves by 100 x 0.25 / 125 = 0.2 bins.
    const double missing = double(end.phase - phase) / TwoPi;
    const float needed = float(missing - std::floor(missing)) + cycles;
    const double middle = double(start.bin + end.bin) * 0.5;
    return float(middle * double(needed / cycles) - middle) + start.bin;
}

bool PartialRepair::repair(ISpectralBuffer& active, ISpectralBuffer& preview, int channel, int startFrame,
                           const PeakEstimate& start, int endFrame, const PeakEstimate& end) const
{
    if (startFrame == endFrame || !finite(start) || !finite(end))
        return false;
    const int direction = startFrame < endFrame ? 1 : -1;
    const qint64 frames = std::abs(qint64(endFrame) - startFrame);
    const float binStep = (end.bin - start.bin) / float(frames);
    const float amplitudeStep = (end.magnitude - start.magnitude) / float(frames);
    const float firstBin = correctedStartBin(start, end, frames, direction);
    // The whole track lies between its two ends, shifted like its start.
    if (!onTrack(start.bin) || !onTrack(end.bin) || !onTrack(firstBin) || !onTrack(firstBin + (end.bin - start.bin)))
        return false;

    const int reach = 3 * m_zeroPadding;
    float bin = firstBin;
    float amplitude = start.magnitude;
    float phase = start.phase;
    for (qint64 step = 0; step < frames; ++step) {
        const int frame = int(startFrame + step * direction);
        const int nearest = int(std::floor(bin + 0.5f));
        for (int k = -reach; k <= reach; ++k) {
            const int bn = nearest + k;
            const float v = float(bn) - bin;
            // Adds back, for this bin, the multiple of pi that PeakEstimate::at took off for the
            // peak bin.
            const float theta = float(double(phase) + double(bn) * M_PI);
            const float kernel = windowKernel(m_kernel, v);
            const Complex e = active.bin(frame, channel, bn);
            const Complex s{std::cos(theta) * kernel * amplitude, std::sin(theta) * kernel * amplitude};
            const float ratio = magnitude(s.re, s.im) / magnitude(e.re, e.im);
            // 0 / 0 gives NaN, which fails the comparison and so yields 1. With |S| = 2 and |E| =
            // 5, g is 0.4 and 0.6 x E stays beside S.
            const float g = ratio < 1.0f ? ratio : 1.0f;
            preview.setBin(frame, channel, bn, Complex{s.re - g * e.re, s.im - g * e.im});
        }
        bin += binStep;
        amplitude += amplitudeStep;
        phase = advancedPhase(phase, bin, direction);
    }
    return true;
}
