#pragma once

#include "pluginapi/Area.h"

class Convert;
struct TransformSettings;

// The narrowest positive spans the views show, so that no visible range is
// too thin to draw, or vanishes where its end rounds onto its start. Zero
// spans are left alone: they mean an empty project or no range at all.
// Pure functions.
namespace VisibleSpan {

// One sample of time.
constexpr double MinimumTimeLength = 1.0;
// The smallest step of the Display panel's waveform amplitude fields.
constexpr double MinimumPowerLength = 0.01;

// One frequency bin of `transform` at `sampleRate` (Hz); 1 Hz while either
// is unknown.
double minimumFrequencyLength(double sampleRate, const TransformSettings& transform);

// One bin of `minimumHz` as a span of the frequency scale of `convert`, from
// the warped frequency `warpedBottom` up: a zoom of a warped area no
// narrower than this shows at least the bin.
double minimumWarpedLength(const Convert& convert, double warpedBottom, double minimumHz);

// The factor a zoom scales a span of `length` by: `factor`, but a zoom in
// stops where the span reaches `minimum` (and never widens a span that is
// already narrower).
double zoomFactor(double factor, double length, double minimum);

// `area` with each positive length below its axis's minimum widened to it
// about its centre, then slid inside `bounds` on that axis (the bounds'
// length where they are shorter; an empty axis of the bounds is no limit).
Area widened(const Area& area, const Area& bounds, double minimumFrequencyLength);

} // namespace VisibleSpan
