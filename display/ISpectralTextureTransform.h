#pragma once

#include "pluginapi/ArrayTemplate.h"

#include <QRunnable>

// One short-time frame of a spectrogram texture thread: its magnitudes and,
// when sharpening asks for them, its time and frequency reassignment shifts.
// Cached by the thread between passes (auto-delete off); run() computes only
// what is missing for the pass's sharpening factors, so a frame computed once
// is reused without a transform.
//
// After run(): magnitudes() holds the bin count values (N*R/2 + 1 for a real
// transform, N*R for a complex one, in DFT order); each shift array that its
// factor asked for holds bin count + 1 values, the last being 0 for a real
// transform and a copy of the first for a complex one (a complex frequency
// axis wraps around). Time shifts are in hops (positive: the bin's energy
// lies after the frame centre), frequency shifts in bins of the N*R-point
// transform. A frame without signal has zero magnitudes and zero shifts. The
// has...() queries say whether an array is computed.
//
// A frame that leaves the cache is kept for another frame (moveTo): its
// arrays are reused, and nothing counts as computed until it runs again.
//
// Threads: run() and moveTo() on a pool thread, never two at once; the
// queries only after the batch that ran it has finished.
class ISpectralTextureTransform : public QRunnable
{
public:
    ISpectralTextureTransform() { setAutoDelete(false); }

    // Becomes the frame whose first sample is `start`, with nothing computed.
    virtual void moveTo(qint64 start) = 0;

    virtual const ArrayTemplate<float>& magnitudes() const = 0;
    virtual const ArrayTemplate<float>& timeShifts() const = 0;
    virtual const ArrayTemplate<float>& freqShifts() const = 0;
    virtual bool hasMagnitudes() const = 0;
    virtual bool hasTimeShifts() const = 0;
    virtual bool hasFreqShifts() const = 0;
};
