#pragma once

#include "pluginapi/SpectralMarker.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

// How the Spectral Marker tool shows markers and regions as control points
// and changes them by their corners. Times in samples, frequencies in Hz. A
// record whose width or height is above 0 is a region covering time .. time
// + width and freq .. freq + height; any other record is a point marker.
namespace MarkerShapes {

// The kind of a control point (stored as int beside the point).
enum CornerKind : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

bool isRegion(const SpectralMarker& marker);

// The control points of one marker and what they stand for.
struct Points
{
    QList<QPointF>* points = nullptr; // the host's list
    QHash<int, int>* pointMarker = nullptr; // point index -> marker index
    QHash<int, int>* pointKind = nullptr;   // point index -> CornerKind
};

// Appends the points of `marker` (index `index`): a region's bottom-left,
// bottom-right, top-right and top-left corners, a point marker's one point
// (of kind BottomLeft). Returns the index of the last point appended.
int appendPoints(const Points& points, const SpectralMarker& marker, int index);

// The region after dragging its corner of `kind` to (x, y): the opposite
// corner stays, and the region is normalised to a start at its lower time
// and frequency, a width of at least 1 sample and a height of at least 0,
// so a corner dragged across the opposite edge flips it.
SpectralMarker dragCorner(const SpectralMarker& region, int kind, double x, double y);

// One more than the largest number n among the descriptions that start
// with `prefix` (compared without regard to case) followed by n, a base-10
// integer with blanks around it allowed (the text from index 6 on, the
// blank that ends the prefix included); a rest that is no such number, or a
// negative one, counts as 0. Counted in 64 bits and held at the 64-bit limit,
// since descriptions come from project files.
qint64 nextNumber(const SpectralMarkerList& markers, const QString& prefix);

} // namespace MarkerShapes
