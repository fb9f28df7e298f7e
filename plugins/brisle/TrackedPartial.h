#pragma once

#include "pluginapi/Range.h"

#include <vector>

// The partial followed during a stroke with "Lock to clicked frequency": for
// each channel, the centre bin found in each frame of `frames`. It starts at
// the pressed frame and grows toward the pointer while the stroke goes on;
// the next press replaces it. Empty while nothing is locked.
struct TrackedPartial
{
    std::vector<std::vector<int>> bins; // [channel][frame - frames.start]
    Range frames;                       // start frame and length in frames

    bool contains(qint64 frame) const { return frame >= frames.start && frame < frames.end(); }

    void clear()
    {
        bins.clear();
        frames = Range{};
    }
};
