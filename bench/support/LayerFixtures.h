#pragma once

// Fixtures shared by the layer tests and benchmarks: layers and groups of
// the program, known contents, and a private session folder. Needs the core.

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "bench/support/SignalFixtures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cmath>

namespace TestSupport {

// A plain layer with no samples, starting at `start`.
inline LayerPtr newLayer(const SamplingFormat& format, qint64 start = 0, bool withBackup = true,
                         const QString& name = QStringLiteral("layer"))
{
    return Layer::create(format, name, true, false, 1, 1.0f, Qt::red, start, QString(), false, withBackup);
}

inline LayerPtr newGroup(const SamplingFormat& format, const QString& name = QStringLiteral("group"), bool open = true,
                         bool withBackup = true)
{
    return LayerGroup::create(format, name, true, false, 1, 1.0f, Qt::blue, open, withBackup);
}

// A recognisable value for float i of the frame at `position`.
inline float pattern(qint64 position, int i)
{
    return float(position % 100000) * 8.0f + float(i) + 0.5f;
}

inline QVector<float> patternFrames(Range range, int floatsPerFrame)
{
    QVector<float> values(int(range.length * floatsPerFrame));
    for (qint64 k = 0; k < range.length; ++k)
        for (int i = 0; i < floatsPerFrame; ++i)
            values[int(k * floatsPerFrame + i)] = pattern(range.start + k, i);
    return values;
}

// A layer filled with pattern() over `range`, with no pending change and a
// fresh backup period.
inline LayerPtr makeLayer(const SamplingFormat& format, Range range, bool withBackup)
{
    LayerPtr layer = newLayer(format, range.start, withBackup);
    if (!range.isEmpty())
        layer->writeSamples(patternFrames(range, format.floatsPerFrame()).constData(), range, -1, true);
    layer->resetChanges(0);
    return layer;
}

// Every stored frame (all channels) over the layer's own range.
inline QVector<float> frames(const LayerPtr& layer, Range range)
{
    QVector<float> values(int(qMax<qint64>(0, range.length) * layer->format().floatsPerFrame()));
    layer->readSamples(values.data(), range, -1, true, false, 1.0f);
    return values;
}

inline QVector<float> frames(const LayerPtr& layer)
{
    return frames(layer, layer->range(false));
}

// The range and the bytes of every frame, for bit-exact comparisons. The
// start of an empty layer means nothing and is left out.
inline QByteArray fingerprint(const LayerPtr& layer)
{
    Range range = layer->range(false);
    if (range.isEmpty())
        range = {};
    const QVector<float> values = frames(layer);
    QCryptographicHash hash(QCryptographicHash::Md4);
    hash.addData(reinterpret_cast<const char*>(&range.start), sizeof(range.start));
    hash.addData(reinterpret_cast<const char*>(&range.length), sizeof(range.length));
    hash.addData(reinterpret_cast<const char*>(values.constData()), int(values.size() * sizeof(float)));
    return hash.result();
}

inline Layer* plain(const LayerPtr& layer)
{
    return static_cast<Layer*>(layer.data());
}

// The layers' names in order, "null" for a null pointer.
inline QStringList names(const QList<LayerPtr>& layers)
{
    QStringList list;
    for (const LayerPtr& layer : layers)
        list.append(layer ? layer->name() : QStringLiteral("null"));
    return list;
}

inline int sampleFileCount(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("layer(*).pcm")}, QDir::Files).size();
}

// Points "sessionpath" at a fresh folder for the lifetime of the object.
struct SessionFolderFixture
{
    QTemporaryDir dir;
    SessionFolderFixture() { QCoreApplication::instance()->setProperty("sessionpath", dir.path()); }
    ~SessionFolderFixture() { QCoreApplication::instance()->setProperty("sessionpath", QVariant()); }
    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
};

} // namespace TestSupport

