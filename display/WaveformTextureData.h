#pragma once

#include "pluginapi/LayerPtr.h"

#include <QVector4D>

#include <vector>

// One waveform row that a WaveformTexture hands to its view: one texel per
// display column (or `supersampling` texels per column when zoomed in with
// cubic filtering), left to right. A texel holds the column's minimum and
// maximum: (min, max, 0, 0) for a real layer, (min real, max real,
// min imaginary, max imaginary) for a complex one. Every component is finite.
//
// The record owns its texels and a counted reference to the layer. Once
// queued it belongs to the thread's row queue; whoever takes it out of the
// queue deletes it. An empty row has start 0, length 0, width 0 and no
// texels: the layer has nothing to show in the requested span.
struct WaveformTextureData
{
    LayerPtr layer;
    double start = 0.0;  // sample position of the left edge of texel 0
    double length = 0.0; // samples covered by the whole row
    int width = 0;       // number of texels
    std::vector<QVector4D> texels;

    bool isEmpty() const { return texels.empty(); }
};
