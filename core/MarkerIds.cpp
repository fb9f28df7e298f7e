/*
 * Finds the new id in one pass over the list, and builds a set to search for a gap only when the
 * largest int is taken.
 */
#include "core/MarkerIds.h"

#include <QSet>

#include <algorithm>
#include <limits>

int nextMarkerId(const QList<int>& ids)
{
    int largest = 0;
    for (int id : ids)
        largest = std::max(largest, id);
    if (largest < std::numeric_limits<int>::max())
        return largest + 1;
    // With ids 1, 2 and 2147483647 the search passes 1 and 2 and gives 3.
    const QSet<int> taken(ids.begin(), ids.end());
    int id = 1;
    while (taken.contains(id))
        ++id;
    return id;
}

int nextMarkerId(const MarkerList& markers)
{
    QList<int> ids;
    ids.reserve(markers.size());
    for (const Marker& marker : markers)
        ids.append(marker.id);
    return nextMarkerId(ids);
}
