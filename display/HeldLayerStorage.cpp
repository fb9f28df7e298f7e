#include "display/HeldLayerStorage.h"

namespace {

thread_local const Layer* t_held = nullptr;

} // namespace

HeldLayerStorage::HeldLayerStorage(const Layer* layer, int sampleType)
{
    if (!layer)
        return;
    m_read.emplace(*layer, sampleType);
    // Held only when it lets the reads through: a reader that asked the
    // layer under it could wait behind a writer that waits for the hold.
    if (m_read->allowsStoredReadWithPreview())
        t_held = layer;
    else
        m_read.reset();
}

HeldLayerStorage::~HeldLayerStorage()
{
    if (m_read)
        t_held = nullptr;
}

const Layer* HeldLayerStorage::onThisThread(const ILayer* layer)
{
    return t_held && static_cast<const ILayer*>(t_held) == layer ? t_held : nullptr;
}
