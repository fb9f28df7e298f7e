#include "display/HeldLayerStorage.h"

HeldLayerStorage::HeldLayerStorage(const Layer* layer, int sampleType)
{
    if (!layer)
        return;
    m_read.emplace(*layer, sampleType);
    // Held only when it lets the reads through: a reader that asked the
    // layer under it could wait behind a writer that waits for the hold.
    if (m_read->allowsStoredReadWithPreview())
        m_layer = layer;
    else
        m_read.reset();
}
