#pragma once

#include "pluginapi/LayerPtr.h"
#include "pluginapi/Marker.h"
#include "pluginapi/Range.h"

#include <QList>
#include <QVector>

class LayerRoot;

// The positions that the display's keyboard commands move the transport
// between, read from a project's layer root and time markers. All ranges
// are without preview. GUI thread only.
namespace ProjectNavigation {

// The Project group's range from sample 0 on: start max(0, start), end
// start + length; {0, 0} when nothing of it lies at or after 0.
Range projectRange(const LayerRoot& root);
// `position` inside the project range; its end is a valid position.
qint64 clampToProject(qint64 position, const Range& project);

// Each marker's position and a region's end; sorted, without repeats.
QVector<qint64> markerTimes(const MarkerList& markers);
// The marker times, the start and end of every non-empty layer and group
// below Project at any depth, and the Selection's start and end (also when
// it is empty); sorted, without repeats.
QVector<qint64> timeEvents(const LayerRoot& root, const MarkerList& markers);

// The first position above `position`, or the last below it, in a sorted
// list; `position` itself when there is none.
qint64 nextPosition(const QVector<qint64>& positions, qint64 position);
qint64 previousPosition(const QVector<qint64>& positions, qint64 position);

// The layers that activation steps through: Project's children, each open
// group followed by its own list.
QList<LayerPtr> activationList(const LayerRoot& root);

} // namespace ProjectNavigation
