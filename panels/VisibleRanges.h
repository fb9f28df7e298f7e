#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/Range.h"

// How the Display panel keeps a typed visible area and waveform amplitude
// range inside what the project can show. Pure functions.
namespace VisibleRanges {

// Negative lengths turned around: the area then runs from the smaller to the
// larger edge on each axis.
Area normalised(const Area& area);

// The visible area for `area` (normalised first) within `bounds`, the
// project's area from time 0 on. With `lockBottom` the frequency range starts
// at 0 for real samples and is centred on 0 for complex ones (`complex`),
// as the views lock it. An area that overlaps the bounds on both axes is cut
// to them; one that misses them on either axis, or a bounds that is empty,
// gives the bounds themselves (the whole project).
Area fitted(const Area& area, const Area& bounds, bool lockBottom, bool complex);

// The waveform amplitude range (lowest in start, highest in length): with
// `lockCentre` shifted to be centred on 0; one whose highest is not above
// its lowest becomes -1 to 1.
FRange fittedPower(const FRange& power, bool lockCentre);

} // namespace VisibleRanges
