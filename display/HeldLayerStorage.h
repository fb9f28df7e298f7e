#pragma once

#include "core/Layer.h"

#include <optional>

// A texture pass's hold of a plain layer's storage around one batch, taken
// on the texture thread: when the layer lets its storage be read straight
// with the preview (Layer::StoredRead: the identity display, no preview,
// samples of `sampleType`), the batch's pool threads read it through
// Layer::visitHeldChannel() without meeting on the layer's lock for every
// frame or column, and must ask the layer nothing else, which could wait
// for a writer that waits for the hold. Otherwise nothing is held, and they
// read through the layer as usual.
class HeldLayerStorage
{
public:
    // `layer` may be null (a layer of another kind): nothing is held.
    HeldLayerStorage(const Layer* layer, int sampleType);

    // The layer whose storage is held, or null.
    const Layer* layer() const { return m_layer; }

private:
    std::optional<Layer::StoredRead> m_read;
    const Layer* m_layer = nullptr;
};
