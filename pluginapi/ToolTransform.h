#pragma once

// A move or scale of the active layer or selection: the payload of
// ToolTransformChange and ToolTransformDone. Laid out like a layer's display
// offset and scale, which it is copied into.
struct ToolTransform
{
    double timeOffset = 0.0; // samples
    double freqOffset = 0.0; // Hz
    float timeScale = 1.0f;  // 1 = none
    float freqScale = 1.0f;  // 1 = none

    bool operator==(const ToolTransform& o) const
    {
        return timeOffset == o.timeOffset && freqOffset == o.freqOffset && timeScale == o.timeScale
            && freqScale == o.freqScale;
    }
    bool operator!=(const ToolTransform& o) const { return !(*this == o); }
};
