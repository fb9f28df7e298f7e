#pragma once

#include "pluginapi/Marker.h"
#include "pluginapi/Range.h"
#include "pluginapi/SpectralMarker.h"

// How the marker lists of a project and of an audio file meet at import and
// export: scaled at a change of sample rate, merged into a project's lists,
// and cut to an exported range.
class MarkerTransfer
{
public:
    // Positions and lengths times `ratio` (new rate / old rate), to the
    // nearest sample with halves away from zero.
    static void scale(MarkerList& markers, double ratio);
    // Time, frequency, width and height times `ratio`.
    static void scale(SpectralMarkerList& markers, double ratio);

    // Appends each file marker whose position and length differ from those
    // of every marker already in `project` (those appended here included),
    // numbered from the project's highest id + 1 (0 for an empty list).
    static void merge(MarkerList& project, const MarkerList& file);
    // Appends each spectral marker whose time, frequency, width and height
    // differ from those of every one already in `project`.
    static void merge(SpectralMarkerList& project, const SpectralMarkerList& file);

    // The regions (length 1 or more) lying wholly inside a non-empty
    // `range`, with positions relative to its start; points never pass.
    static MarkerList inRange(const MarkerList& markers, Range range);
    // The spectral markers whose sample cover, floor(time) to
    // ceil(time + width), is at least one sample long and lies wholly inside
    // a non-empty `range`, with times relative to its start.
    static SpectralMarkerList inRange(const SpectralMarkerList& markers, Range range);

private:
    MarkerTransfer() = delete;
};
