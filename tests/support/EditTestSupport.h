#pragma once

// Helpers shared by the edit-manager tests: a synthetic project, sample
// snapshots, a recorder of the transport position, and answers for message
// boxes and modal dialogs.

#include "engine/DataManager.h"
#include "core/IEvent.h"
#include "core/Layer.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestSupport.h"
#include "app/PluginUtilities.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPluginLoader>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace edittest {

// One channel at the mono position of the mask.
inline SamplingFormat monoFormat(SamplingFormat::SampleType type = SamplingFormat::Real)
{
    return TestSupport::audioFormat(48000.0, 1, 4, type);
}

// A plain layer with backup, `frames` long from sample 0: per channel a
// 1 kHz sine (for complex samples a rotating phasor, so that positive and
// negative frequencies differ) plus seeded noise.
inline LayerPtr makeSignalLayer(const SamplingFormat& format, const QString& name, qint64 frames, quint32 seed)
{
    LayerPtr layer = Layer::create(format, name, true, false, 1, 1.0f, QColor(Qt::white), 0, QString(), false, true);
    QRandomGenerator random(seed);
    const int type = format.sampleType;
    for (int channel = 0; channel < format.channels; ++channel) {
        std::vector<float> values(static_cast<size_t>(frames * type));
        for (qint64 i = 0; i < frames; ++i) {
            const double phase = 2.0 * M_PI * 1000.0 * double(i) / format.sampleRate + channel;
            values[size_t(i * type)] = float(0.5 * std::cos(phase) + 0.05 * (random.generateDouble() - 0.5));
            if (type == 2)
                values[size_t(i * type + 1)] =
                    float(0.3 * std::sin(phase) + 0.05 * (random.generateDouble() - 0.5));
        }
        layer->writeSamples(values.data(), Range{0, frames}, channel, true);
    }
    layer->resetChanges(0);
    return layer;
}

// Every float of the layer's range, all channels.
inline std::vector<float> samplesOf(const LayerPtr& layer, Range range = Range{-1, -1})
{
    if (range.length < 0)
        range = layer->range(false);
    std::vector<float> samples(static_cast<size_t>(range.length * layer->format().floatsPerFrame()));
    layer->readSamples(samples.data(), range, -1, true, false, 1.0f);
    return samples;
}

// One channel of the layer's frames over `range`; a complex layer gives
// re, im pairs.
inline std::vector<float> readChannel(const LayerPtr& layer, Range range, int channel = 0)
{
    std::vector<float> samples(static_cast<size_t>(range.length * layer->format().sampleType));
    layer->readSamples(samples.data(), range, channel, true, false, 1.0f);
    return samples;
}

inline double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float value : samples)
        sum += double(value) * value;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

inline float largestValue(const std::vector<float>& a)
{
    float largest = 0.0f;
    for (float value : a)
        largest = std::max(largest, std::abs(value));
    return largest;
}

// The project's layers and the Selection, compared bit for bit.
struct Snapshot
{
    QList<LayerPtr> layers;
    QList<QString> names;
    QList<Range> ranges;
    QList<std::vector<float>> samples;

    static Snapshot of(const LayerRoot& root)
    {
        Snapshot snapshot;
        QList<LayerPtr> layers = root.layer(LayerRoot::Project)->children(2);
        layers.append(root.layer(LayerRoot::Selection));
        for (const LayerPtr& layer : layers) {
            snapshot.layers << layer;
            snapshot.names << layer->name();
            snapshot.ranges << layer->range(false);
            snapshot.samples << (layer->isGroup() ? std::vector<float>() : samplesOf(layer));
        }
        return snapshot;
    }

    bool operator==(const Snapshot& other) const
    {
        if (layers != other.layers || names != other.names || ranges != other.ranges)
            return false;
        for (int i = 0; i < samples.size(); ++i) {
            const auto& a = samples[i];
            const auto& b = other.samples[i];
            if (a.size() != b.size())
                return false;
            // An empty vector (a group, an empty layer) may hold no buffer at all.
            if (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0)
                return false;
        }
        return true;
    }
};

// Keeps the transport position that the bus announces.
class PositionProbe : public IEvent
{
public:
    PositionProbe() : IEvent(QStringLiteral("PositionProbe")) {}
    void onTransportPositionChange(int id, const qint64& position) override
    {
        if (id == TransportPositionChange)
            positions << position;
    }
    QList<qint64> positions;
};

using TestSupport::ModalAnswer;
using TestSupport::PromptRecorder;
using TestSupport::stereo;

// Loads a fixture plug-in and readies it as the main window does: the IUtil
// table first, then initialize.
template <typename Interface>
Interface* loadPlugin(QPluginLoader& loader)
{
    auto* plugin = qobject_cast<Interface*>(loader.instance());
    if (!plugin)
        return nullptr;
    fillPluginUtilities(plugin);
    if (!plugin->initialize(QFileInfo(loader.fileName()).absolutePath(), nullptr))
        return nullptr;
    return plugin;
}

inline IToolPlugin* loadTool(QPluginLoader& loader)
{
    return loadPlugin<IToolPlugin>(loader);
}

// A press at `time` and the release that ends the stroke.
inline void stroke(double time)
{
    MouseEvent event;
    event.time = time;
    event.freq = 1000.0;
    event.lastTime = time;
    event.lastFreq = 1000.0;
    event.pressure = 1.0f;
    event.lastPressure = -1.0f;
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    event.pressure = 0.0f;
    event.lastPressure = 1.0f;
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
}

} // namespace edittest
