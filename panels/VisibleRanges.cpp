#include "panels/VisibleRanges.h"

#include <QtGlobal>

#include <cmath>

namespace {

// Whether [start, start + length) meets [boundStart, boundStart + boundLength).
bool meets(double start, double length, double boundStart, double boundLength)
{
    if (!(length > 0.0) || !(boundLength > 0.0))
        return false;
    const double end = start + length;
    const double boundEnd = boundStart + boundLength;
    return (boundStart <= start && start < boundEnd) || (end > boundStart && start < boundEnd);
}

// The common part of two spans; false when it is empty.
bool intersect(double& start, double& length, double boundStart, double boundLength)
{
    const double from = qMax(start, boundStart);
    const double to = qMin(start + length, boundStart + boundLength);
    start = from;
    length = to - from;
    return length > 0.0;
}

} // namespace

Area VisibleRanges::normalised(const Area& area)
{
    Area result = area;
    result.time = qMin(area.time, area.time + area.timeLength);
    result.frequency = qMin(area.frequency, area.frequency + area.frequencyLength);
    result.timeLength = std::fabs(area.timeLength);
    result.frequencyLength = std::fabs(area.frequencyLength);
    return result;
}

Area VisibleRanges::fitted(const Area& area, const Area& bounds, bool lockBottom, bool complex)
{
    Area result = normalised(area);
    if (lockBottom)
        result.frequency = complex ? -result.frequencyLength / 2.0 : 0.0;
    if (!meets(result.time, result.timeLength, bounds.time, bounds.timeLength)
        || !meets(result.frequency, result.frequencyLength, bounds.frequency, bounds.frequencyLength))
        return bounds;
    if (!intersect(result.time, result.timeLength, bounds.time, bounds.timeLength)
        || !intersect(result.frequency, result.frequencyLength, bounds.frequency, bounds.frequencyLength))
        return Area();
    return result;
}

FRange VisibleRanges::fittedPower(const FRange& power, bool lockCentre)
{
    FRange result = power;
    if (lockCentre) {
        const double shift = -(result.start + result.length) / 2.0;
        result.start += shift;
        result.length += shift;
    }
    if (!(result.length > result.start))
        result = FRange{-1.0, 1.0};
    return result;
}
