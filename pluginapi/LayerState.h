#pragma once

#include "pluginapi/LayerPtr.h"

// The saved state of one layer for one undo step: what the step overwrote
// and what it wrote, with the layer's extent before and after. Copies share
// the two layers.
struct LayerState
{
    LayerPtr backup;  // samples before the step over [backupStart, +backupLength)
    LayerPtr current; // samples the step wrote over [start, +length)
    qint64 backupStart = 0;
    qint64 backupLength = 0;
    qint64 start = 0;
    qint64 length = 0;

    bool isEmpty() const { return !backup && !current && backupLength <= 0 && length <= 0; }
};
