#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/LayerPtr.h"

#include <QSize>

#include <vector>

// One spectrogram tile that a SpectralTexture hands to its view: one float
// per pixel, column by column (the `size.height()` rows of column 0 first),
// row 0 at the lowest frequency of `area`. Time runs along the columns.
//
// The record owns its values and a counted reference to the layer. Once
// queued it belongs to the thread's tile queue; whoever takes it out of the
// queue deletes it. An empty tile has no values, the size (-1, -1), a zero
// area and filtering 0: the layer has nothing to show there.
struct SpectralTextureData
{
    LayerPtr layer;
    Area area;                   // time and time length in samples, frequency and its length in Hz
    QSize size{-1, -1};          // width = columns (time), height = rows (frequency)
    int filtering = 0;           // Convert::Filtering of the pass; Raw asks for nearest sampling
    std::vector<float> data;     // width x height values, or none for an empty tile

    bool isEmpty() const { return data.empty(); }
};
