/*
 * Fits a requested area to the project in a fixed order: turn it around, grow it, lock it, test
 * for overlap, cut it and grow it back. Each step relies on the one before, as locking needs the
 * grown length and cutting needs an overlap. The amplitude range goes through a similar but
 * separate sequence, without project bounds.
 */
#include "panels/VisibleRanges.h"

#include "display/VisibleSpan.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Whether [start, start + length) meets [boundStart, boundStart + boundLength).
bool meets(double start, double length, double boundStart, double boundLength)
{
    // Written as negations so that a NaN length is refused along with zero and negative ones.
    if (!(length > 0.0) || !(boundLength > 0.0))
        return false;
    const double end = start + length;
    const double boundEnd = boundStart + boundLength;
    // The first half accepts a start on the lower bound even when the length is so small that the
    // end rounds onto the start.
    return (boundStart <= start && start < boundEnd) || (end > boundStart && start < boundEnd);
}

// The common part of two spans.
void intersect(double& start, double& length, double boundStart, double boundLength)
{
    // Both edges are worked out before start is overwritten, because the upper one needs the old
    // start.
    const double from = qMax(start, boundStart);
    const double to = qMin(start + length, boundStart + boundLength);
    start = from;
    length = qMax(0.0, to - from);
}

// A zero length is left alone, so that meets() refuses it and fitted() returns the whole bounds.
void growPositive(double& length, double minimum)
{
    if (length > 0.0 && length < minimum)
        length = minimum;
}

// A span cut to the bounds that came out shorter than `minimum` (or empty,
// where its end rounded onto its start) grown back to it, slid inside the
// bounds.
void growInside(double& start, double& length, double minimum, double boundStart, double boundLength)
{
    if (length >= minimum)
        return;
    // With a minimum of 1 and bounds from 0 to 10, a cut span from 9.5 to 10 becomes 9 to 10.
    length = std::min(minimum, boundLength);
    start = std::max(boundStart, std::min(start, boundStart + boundLength - length));
}

} // namespace

Area VisibleRanges::normalised(const Area& area)
{
    Area result = area;
    // A time of 10 with a length of -4 becomes 6 with a length of 4.
    result.time = qMin(area.time, area.time + area.timeLength);
    result.frequency = qMin(area.frequency, area.frequency + area.frequencyLength);
    result.timeLength = std::fabs(area.timeLength);
    result.frequencyLength = std::fabs(area.frequencyLength);
    return result;
}

Area VisibleRanges::fitted(const Area& area, const Area& bounds, bool lockBottom, bool complex,
                           double minimumFrequencyLength)
{
    Area result = normalised(area);
    growPositive(result.timeLength, VisibleSpan::MinimumTimeLength);
    growPositive(result.frequencyLength, minimumFrequencyLength);
    // Comes after the growth, since the centred start is half the final length: a length of 48000
    // starts at -24000.
    if (lockBottom)
        result.frequency = complex ? -result.frequencyLength / 2.0 : 0.0;
    if (!meets(result.time, result.timeLength, bounds.time, bounds.timeLength)
        || !meets(result.frequency, result.frequencyLength, bounds.frequency, bounds.frequencyLength))
        return bounds;
    intersect(result.time, result.timeLength, bounds.time, bounds.timeLength);
    intersect(result.frequency, result.frequencyLength, bounds.frequency, bounds.frequencyLength);
    growInside(result.time, result.timeLength, VisibleSpan::MinimumTimeLength, bounds.time, bounds.timeLength);
    growInside(result.frequency, result.frequencyLength, minimumFrequencyLength, bounds.frequency,
               bounds.frequencyLength);
    return result;
}

FRange VisibleRanges::fittedPower(const FRange& power, bool lockCentre)
{
    FRange result = power;
    // Here length is the upper edge, not a width. A reversed or empty range is passed over and
    // left to the last test.
    if (result.length > result.start && result.length - result.start < VisibleSpan::MinimumPowerLength)
        result.length = result.start + VisibleSpan::MinimumPowerLength;
    if (lockCentre) {
        // Moving both edges keeps the width: -0.2 to 1 shifts by -0.4 to -0.6 to 0.6.
        const double shift = -(result.start + result.length) / 2.0;
        result.start += shift;
        result.length += shift;
    }
    // Tested last, and as a negation, so that NaN edges also end as -1 to 1.
    if (!(result.length > result.start))
        result = FRange{-1.0, 1.0};
    return result;
}
