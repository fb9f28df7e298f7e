#pragma once

#include "pluginapi/Range.h"

class ISpectralBuffer;
class QBitArray;
class Transform;

// Takes a selection's sound out of a layer: in every frame and bin that the
// selection's span covers (the negative frequencies of complex frames
// included), the layer keeps max(|L| - |S|, 0) with its own phase, and 0
// where it is silent. The buffers must use `transform`; none is owned. GUI
// thread (the buffers').
class SpectralSubtraction
{
public:
    explicit SpectralSubtraction(const Transform& transform);

    // Rewrites the layer's frames over `span` for `channels` channels and
    // flushes its buffer; the frames of the channels set in `prefetched` are
    // analysed ahead, in parallel.
    void run(ISpectralBuffer& layer, ISpectralBuffer& selection, Range span, int channels,
             const QBitArray& prefetched) const;

private:
    const Transform& m_transform;
};
