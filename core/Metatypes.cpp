/*
 * Gives each living layer a number that stays the same for its lifetime, and registers the value
 * types with Qt's meta-object system. Streaming a layer pointer writes this number in place of the
 * layer. The numbers come from one process-wide registry, whose mutex is held for the whole
 * lookup.
 */
#include "core/Metatypes.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QWeakPointer>

namespace {

struct SerialEntry
{
    QWeakPointer<ILayer> layer;
    quint64 serial = 0;
};

// Keyed by address but checked through the weak pointer, so a layer created
// at the address of a destroyed one gets a serial of its own.
struct SerialRegistry
{
    QMutex mutex;
    QHash<const ILayer*, SerialEntry> entries;
    quint64 lastSerial = 0;
    int pruneAt = 64;
};

SerialRegistry& serialRegistry()
{
    static SerialRegistry registry;
    return registry;
}

void pruneExpired(SerialRegistry& registry)
{
    for (auto it = registry.entries.begin(); it != registry.entries.end();) {
        if (it->layer.isNull())
            it = registry.entries.erase(it);
        else
            ++it;
    }
    // Doubling spreads the cost of the full scan over many insertions: 100 survivors put the next
    // one at 200 entries, 20 leave it at 64.
    registry.pruneAt = qMax(64, registry.entries.size() * 2);
}

} // namespace

quint64 layerSerial(const LayerPtr& layer)
{
    // 0 stands for null alone, as the counter is raised before its first use.
    if (!layer)
        return 0;
    SerialRegistry& registry = serialRegistry();
    QMutexLocker locker(&registry.mutex);
    SerialEntry& entry = registry.entries[layer.data()];
    // A serial of 0 marks an entry that operator[] has just created.
    if (entry.serial != 0 && entry.layer.toStrongRef() == layer)
        return entry.serial;
    entry.layer = layer;
    entry.serial = ++registry.lastSerial;
    // Copied out first, so that the reference into the hash is not used after pruning erases
    // entries.
    const quint64 serial = entry.serial;
    if (registry.entries.size() >= registry.pruneAt)
        pruneExpired(registry);
    return serial;
}

QDataStream& operator<<(QDataStream& stream, const LayerPtr& layer)
{
    return stream << layerSerial(layer);
}

// Reads the number only to move the stream past it; the result is always a null pointer, since a
// serial does not lead back to its layer.
QDataStream& operator>>(QDataStream& stream, LayerPtr& layer)
{
    quint64 serial = 0;
    stream >> serial;
    layer.reset();
    return stream;
}

void registerMetatypes()
{
    qRegisterMetaType<SamplingFormat>("SamplingFormat");
    qRegisterMetaType<ChannelsMode>("ChannelsMode");
    qRegisterMetaType<Range>("Range");
    qRegisterMetaType<Area>("Area");
    qRegisterMetaType<MouseEvent>("MouseEvent");
    qRegisterMetaType<Matrix>("Matrix");
    qRegisterMetaType<ILayer*>("ILayer*");
    qRegisterMetaType<LayerPtr>("LayerPtr");
    qRegisterMetaTypeStreamOperators<LayerPtr>("LayerPtr");
}
