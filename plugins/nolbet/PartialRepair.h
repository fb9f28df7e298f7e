#pragma once

#include "plugins/nolbet/PeakEstimate.h"

#include <QtGlobal>

class ISpectralBuffer;
struct WindowTableLayout;

// The synthetic partial that bridges a damaged stretch of a steady tone in
// one channel: from the peak measured in the start frame to the peak
// measured in the end frame its bin position and amplitude run linearly,
// and its phase advances frame by frame with the bin position, the track
// shifted as a whole by the fraction of a cycle that lands it on the phase
// measured at the end.
//
// Each frame from the start toward the end (the end frame excluded) gets,
// in the 6R + 1 bins around the track, the partial S shaped by the window's
// spectrum, written into the preview as S - g x E, with E the layer's bin
// there and g = min(|S| / |E|, 1): adding the preview to the layer replaces
// the bins the partial outweighs and shrinks the others by its magnitude.
//
// Not thread-safe; runs on the caller's thread.
class PartialRepair
{
public:
    // `transformSize`, `overlap` and `zeroPadding` above 0; `kernel` usable
    // (see usableKernelTable).
    PartialRepair(const WindowTableLayout& kernel, int transformSize, int overlap, int zeroPadding);

    // Writes the repair of `channel` between the two frames into `preview`,
    // reading the layer's bins from `active`. Nothing is written when the
    // frames are the same, or when a measured value is not finite or the
    // track leaves the bins -N x R .. N x R. Returns whether it wrote.
    bool repair(ISpectralBuffer& active, ISpectralBuffer& preview, int channel, int startFrame,
                const PeakEstimate& start, int endFrame, const PeakEstimate& end) const;

    // The start bin of the track shifted so that the phase advance from
    // `start` over `frames` frames (of direction `direction`, +1 or -1)
    // reaches `end`'s phase; the start bin itself when the advance predicted
    // is below 1e-6 cycles.
    float correctedStartBin(const PeakEstimate& start, const PeakEstimate& end, qint64 frames,
                            int direction) const;

private:
    // Phase advance from one frame to the next at the bin `bin`.
    float advancedPhase(float phase, float bin, int direction) const;
    bool onTrack(float bin) const;

    const WindowTableLayout& m_kernel;
    int m_transformSize;
    int m_zeroPadding;
    float m_hopsPerCycle; // R x overlap: one bin of phase advance per hop
};
