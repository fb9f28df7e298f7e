#pragma once

#include "core/Layer.h"

#include <optional>

class ILayer;

// A texture pass's hold of a plain layer's storage on one thread, around
// one run of frames or columns: when the layer lets its storage be read
// straight with the preview (Layer::StoredRead: the identity display, no
// preview, samples of `sampleType`), the thread reads it through
// Layer::visitHeldChannel() without meeting the pass's other threads on the
// layer's lock for every frame or column, and must ask the layer nothing
// else, which could wait for a writer that waits for the hold. Otherwise
// nothing is held, and the thread reads through the layer as usual.
//
// Threads: made and destroyed on the thread that reads, which holds at most
// one at a time.
class HeldLayerStorage
{
public:
    // `layer` may be null (a layer of another kind): nothing is held.
    HeldLayerStorage(const Layer* layer, int sampleType);
    ~HeldLayerStorage();
    HeldLayerStorage(const HeldLayerStorage&) = delete;
    HeldLayerStorage& operator=(const HeldLayerStorage&) = delete;

    // The plain layer that is `layer` when the calling thread holds its
    // storage now, else null.
    static const Layer* onThisThread(const ILayer* layer);

private:
    std::optional<Layer::StoredRead> m_read;
};
