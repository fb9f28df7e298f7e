/*
 * Keeps zooms and visible areas from shrinking below a useful minimum on each axis. The length
 * functions work out that minimum for frequency, in Hz or on a warped scale; zoomFactor() applies
 * a minimum before a zoom and widened() repairs an area afterwards.
 */
#include "display/VisibleSpan.h"

#include "core/Convert.h"
#include "core/TransformSettings.h"

#include <algorithm>
#include <cmath>

namespace {

void widenAxis(double& start, double& length, double minimum, double boundStart, double boundLength)
{
    // Written as a negation so that a NaN length is left alone too, along with zero and negative
    // ones.
    if (!(length > 0.0) || length >= minimum)
        return;
    const double centre = start + length / 2.0;
    length = boundLength > 0.0 ? std::min(minimum, boundLength) : minimum;
    start = centre - length / 2.0;
    // A span from 0.2 of length 0.2 with minimum 1 is centred on 0.3 and would start at -0.2;
    // bounds from 0 slide it to 0. The length was capped to the bounds first, so the slid span
    // fits.
    if (boundLength > 0.0)
        start = std::max(boundStart, std::min(start, boundStart + boundLength - length));
}

} // namespace

double VisibleSpan::minimumFrequencyLength(double sampleRate, const TransformSettings& transform)
{
    const int length = transform.length();
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || length < 1)
        return 1.0;
    // For example, 48000 Hz with a length of 4096 gives 11.71875 Hz.
    return sampleRate / length;
}

double VisibleSpan::minimumWarpedLength(const Convert& convert, double warpedBottom, double minimumHz)
{
    const double bottom = convert.unwarpFrequency(warpedBottom);
    // The step is added in Hz and warped back, because on a nonlinear scale the same bin covers a
    // different length at each position.
    const double length = convert.warpFrequency(bottom + minimumHz) - warpedBottom;
    // A scale that cannot tell the bin's ends apart there leaves the span
    // as it is.
    return std::isfinite(length) && length > 0.0 ? length : 0.0;
}

double VisibleSpan::zoomFactor(double factor, double length, double minimum)
{
    if (!(factor < 1.0) || !(length > 0.0))
        return factor;
    // Factor 0.5 on a length of 3 with minimum 2 becomes 2/3, which lands on 2. A length of 1 is
    // already below that minimum, so the factor becomes 1 and the span stays.
    return std::max(factor, std::min(1.0, minimum / length));
}

Area VisibleSpan::widened(const Area& area, const Area& bounds, double minimumFrequencyLength)
{
    Area result = area;
    widenAxis(result.time, result.timeLength, MinimumTimeLength, bounds.time, bounds.timeLength);
    widenAxis(result.frequency, result.frequencyLength, minimumFrequencyLength, bounds.frequency,
              bounds.frequencyLength);
    return result;
}
