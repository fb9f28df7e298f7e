/*
 * Locates a spectral peak by climbing bin by bin to a local maximum, then refines its position and
 * magnitude with a parabola.
 */
#include "plugins/nolbet/PeakEstimate.h"

#include "pluginapi/ISpectralBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

float power(const Complex& value)
{
    return value.re * value.re + value.im * value.im;
}

} // namespace

PeakEstimate PeakEstimate::at(ISpectralBuffer& buffer, int frame, int channel, int k0)
{
    const auto powerAt = [&](int bin) { return power(buffer.bin(frame, channel, bin)); };
    int kp = k0;
    float here = powerAt(kp);
    // Only a strictly greater power moves on, so a plateau or silence ends the climb. After a step
    // up the bin below is weaker, and the downward loop does nothing.
    for (float next = powerAt(kp + 1); next > here; next = powerAt(kp + 1)) {
        ++kp;
        here = next;
    }
    for (float previous = powerAt(kp - 1); previous > here; previous = powerAt(kp - 1)) {
        --kp;
        here = previous;
    }

    const Complex peak = buffer.bin(frame, channel, kp);
    const float a = std::sqrt(powerAt(kp + 1));
    const float b = std::sqrt(power(peak));
    const float u = std::sqrt(powerAt(kp - 1));

    // The parabola is h x² + slope x + b around kp. Magnitudes 1, 4, 3 give h = -2 and slope = 1,
    // so the offset is 0.25 and the magnitude 4.125.
    const float h = (u - 2.0f * b + a) * 0.5f;
    const float slope = h + b - u;
    float offset = 0.0f;
    if (h > 0.0f) {
        // No maximum between the neighbours: toward the stronger one.
        offset = u > a ? -1.0f : 1.0f;
    } else {
        offset = std::clamp(-(slope / (2.0f * h + 1e-12f)), -1.0f, 1.0f);
    }

    PeakEstimate estimate;
    estimate.bin = float(kp) + offset;
    estimate.magnitude = (offset * h) * offset + offset * slope + b;
    estimate.phase = float(double(std::atan2(peak.im, peak.re)) - double(kp) * M_PI);
    return estimate;
}
