/*
 * Computes navigation positions from a layer root and a marker list and keeps no state between
 * calls. markerTimes() and timeEvents() gather times in any order and pass them through
 * sortedUnique(); nextPosition() and previousPosition() depend on that order for their binary
 * searches.
 */
#include "display/ProjectNavigation.h"

#include "core/LayerRoot.h"

#include "pluginapi/ILayer.h"

#include <algorithm>

namespace ProjectNavigation {

namespace {

QVector<qint64> sortedUnique(QVector<qint64> positions)
{
    std::sort(positions.begin(), positions.end());
    // std::unique drops adjacent repeats only, so the sort has to come first.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

void appendMarkerTimes(const MarkerList& markers, QVector<qint64>& positions)
{
    for (const Marker& marker : markers) {
        positions << marker.position;
        // A region at 100 of length 50 gives 100 and 150; a plain marker gives one position.
        if (marker.length >= 1)
            positions << marker.position + marker.length;
    }
}

} // namespace

Range projectRange(const LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    if (!project)
        return {};
    const Range range = project->range(false);
    // The end comes from the unclipped start: -100 with length 300 gives {0, 200}.
    const qint64 start = qMax<qint64>(0, range.start);
    const qint64 end = range.start + range.length;
    if (start >= end)
        return {};
    return {start, end - start};
}

qint64 clampToProject(qint64 position, const Range& project)
{
    return qMax(project.start, qMin(position, project.end()));
}

QVector<qint64> markerTimes(const MarkerList& markers)
{
    QVector<qint64> positions;
    appendMarkerTimes(markers, positions);
    return sortedUnique(positions);
}

QVector<qint64> timeEvents(const LayerRoot& root, const MarkerList& markers)
{
    QVector<qint64> positions;
    appendMarkerTimes(markers, positions);
    if (const LayerPtr project = root.layer(LayerRoot::Project)) {
        const QList<LayerPtr> layers = project->children(2);
        for (const LayerPtr& layer : layers) {
            const Range range = layer->range(false);
            if (range.length >= 1)
                positions << range.start << range.end();
        }
    }
    if (const LayerPtr selection = root.layer(LayerRoot::Selection)) {
        const Range range = selection->range(false);
        positions << range.start << range.end();
    }
    return sortedUnique(positions);
}

qint64 nextPosition(const QVector<qint64>& positions, qint64 position)
{
    // upper_bound passes over an entry equal to `position`, so repeated steps move on: in {10,
    // 20}, 10 leads to 20.
    const auto found = std::upper_bound(positions.begin(), positions.end(), position);
    return found == positions.end() ? position : *found;
}

qint64 previousPosition(const QVector<qint64>& positions, qint64 position)
{
    // The entry before the first one not below `position` is strictly lower: in {10, 20}, 20 leads
    // to 10.
    const auto found = std::lower_bound(positions.begin(), positions.end(), position);
    return found == positions.begin() ? position : *(found - 1);
}

QList<LayerPtr> activationList(const LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    return project ? project->children(1) : QList<LayerPtr>();
}

} // namespace ProjectNavigation
