#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/Range.h"

// How the Display panel keeps a typed visible area and waveform amplitude
// range inside what the project can show, no narrower than the views show
// (see VisibleSpan). Pure functions.
namespace VisibleRanges {

// Negative lengths turned around: the area then runs from the smaller to the
// larger edge on each axis.
Area normalised(const Area& area);

// The visible area for `area` (normalised first) within `bounds`, the
// project's area from time 0 on. A positive length shorter than its axis's
// minimum (VisibleSpan::MinimumTimeLength, `minimumFrequencyLength`) grows
// to it from its start. With `lockBottom` the frequency range starts at 0
// for real samples and is centred on 0 for complex ones (`complex`), as the
// views lock it. An area that overlaps the bounds on both axes is cut to
// them, and a cut left shorter than the minimum grows back to it inside the
// bounds (or to the bounds' length when they are shorter); one that misses
// them on either axis, or a bounds that is empty, gives the bounds
// themselves (the whole project).
Area fitted(const Area& area, const Area& bounds, bool lockBottom, bool complex, double minimumFrequencyLength);

// The waveform amplitude range (lowest in start, highest in length): a
// positive span below VisibleSpan::MinimumPowerLength grows to it from its
// lowest; with `lockCentre` it is then shifted to be centred on 0; one whose
// highest is not above its lowest becomes -1 to 1.
FRange fittedPower(const FRange& power, bool lockCentre);

} // namespace VisibleRanges
