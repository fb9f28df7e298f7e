/*
 * Converts between marker records and the control points that stand for them. Appending points
 * records, for each, its marker and its corner kind; a later drag passes that kind back to say
 * which two edges move. The functions keep no state of their own, so the caller holds the lists
 * and must keep them in step.
 */
#include "plugins/lumbeth/MarkerShapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace MarkerShapes {

bool isRegion(const SpectralMarker& marker)
{
    return marker.width > 0.0 || marker.height > 0.0;
}

int appendPoints(const Points& points, const SpectralMarker& marker, int index)
{
    // The point's index is the list size before the append, so both tables must be filled from
    // this same value.
    const auto append = [&](double time, double freq, int kind) {
        const int point = points.points->size();
        points.points->append(QPointF(time, freq));
        points.pointMarker->insert(point, index);
        points.pointKind->insert(point, kind);
        return point;
    };
    if (!isRegion(marker))
        return append(marker.time, marker.freq, BottomLeft);
    const double right = marker.time + marker.width;
    const double top = marker.freq + marker.height;
    append(marker.time, marker.freq, BottomLeft);
    append(right, marker.freq, BottomRight);
    append(right, top, TopRight);
    return append(marker.time, top, TopLeft);
}

SpectralMarker dragCorner(const SpectralMarker& region, int kind, double x, double y)
{
    double t = region.time;
    double f = region.freq;
    double w = region.width;
    double h = region.height;
    switch (kind) {
    case BottomLeft:
        // The size is taken from the old start before that is overwritten. Dragging the left edge
        // of 100..150 to 170 gives w = 50 - 70 = -20 and t = 170, which the return turns into
        // 150..170.
        w = w - (x - t);
        t = x;
        h = h - (y - f);
        f = y;
        break;
    case BottomRight:
        w = x - t;
        h = h - (y - f);
        f = y;
        break;
    case TopLeft:
        w = w - (x - t);
        t = x;
        h = y - f;
        break;
    case TopRight:
        w = x - t;
        h = y - f;
        break;
    default:
        break;
    }
    // The minimum width of 1 also keeps a region dragged flat a region, since a record with no
    // width and no height counts as a point marker.
    return SpectralMarker(std::min(t, t + w), std::min(f, f + h), std::max(std::fabs(w), 1.0), std::fabs(h),
                          region.description);
}

qint64 nextNumber(const SpectralMarkerList& markers, const QString& prefix)
{
    qint64 largest = 0;
    for (const SpectralMarker& marker : markers) {
        if (!marker.description.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const qint64 number = marker.description.mid(6).trimmed().toLongLong(&ok, 10);
        if (ok)
            largest = std::max(largest, number);
    }
    // Adding 1 to the largest 64-bit value would be signed overflow, which is undefined.
    return largest < std::numeric_limits<qint64>::max() ? largest + 1 : largest;
}

} // namespace MarkerShapes
