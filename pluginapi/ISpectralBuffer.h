#pragma once

#include "pluginapi/Complex.h"

#include <QBitArray>

// The editable short-time spectrum of one layer, as plug-ins see it.
//
// A frame and channel name one cached spectrum: frame f is centred on sample
// f * hop of the layer (see the transform's frame convention). Bins run from
// 0 to N*R/2 for real layers and from -N*R/2 to N*R/2 for complex ones (a
// negative bin k is stored at k + N*R). Changes reach the layer's samples at
// the next flush().
//
// The order of the virtual operations is part of the binary contract with
// the separately built plug-ins: never reorder, insert or remove one.
// Not thread-safe: called from one thread at a time.
class ISpectralBuffer
{
public:
    // The bin's value; 0 outside the frame's bins.
    virtual Complex bin(int frame, int channel, int bin) = 0;
    // Stores a value (ignored outside the frame's bins) and marks the frame changed.
    virtual void setBin(int frame, int channel, int bin, Complex value) = 0;
    // With a destination other than the frame's own spectrum: copies the whole
    // spectrum into it and returns null. Otherwise returns the frame's own
    // spectrum, valid until the frame is evicted; after changing it in place,
    // call setSpectrum() with that pointer.
    virtual Complex* spectrum(int frame, int channel, Complex* destination) = 0;
    // Copies a whole spectrum in (unless source is null or the frame's own)
    // and marks the frame changed.
    virtual void setSpectrum(int frame, int channel, const Complex* source) = 0;
    // Analyses up to count frames from `frame` on, in parallel, for the channels set.
    virtual void prefetch(int frame, int count, QBitArray channels) = 0;
    // Drops every cached frame and empties the layer.
    virtual void clear() = 0;
    // Writes every changed frame back into the layer.
    virtual void flush() = 0;
    // Writes back and then forgets every cached frame.
    virtual void dropAll() = 0;
    virtual ~ISpectralBuffer() = default;

protected:
    ISpectralBuffer() = default;
    ISpectralBuffer(const ISpectralBuffer&) = delete;
    ISpectralBuffer& operator=(const ISpectralBuffer&) = delete;
};
