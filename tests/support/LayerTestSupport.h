#pragma once

// Small fixtures shared by the layer and history tests.

#include "Layer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <cmath>

namespace LayerTest {

inline SamplingFormat makeFormat(int channels, int sampleType = SamplingFormat::Real, double rate = 48000.0)
{
    SamplingFormat format;
    format.sampleType = sampleType;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = (qint64(1) << channels) - 1;
    return format;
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
    LayerPtr layer = Layer::create(format, QStringLiteral("layer"), true, false, 1, 1.0f, Qt::red, range.start,
                                   QString(), false, withBackup);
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

inline int sampleFileCount(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("layer(*).pcm")}, QDir::Files).size();
}

// Points "sessionpath" at a fresh folder for the lifetime of the object.
struct SessionFolderFixture
{
    QTemporaryDir dir;
    SessionFolderFixture() { qApp->setProperty("sessionpath", dir.path()); }
    ~SessionFolderFixture() { qApp->setProperty("sessionpath", QVariant()); }
    QString path() const { return dir.path(); }
};

} // namespace LayerTest

