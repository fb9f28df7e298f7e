#pragma once

// A project published through the program's own project tabs, for the tests
// and benchmarks of the parts that follow the published project (edit
// manager, tools, panels): its state is filled first, then the tab is added,
// which publishes it; later changes of the state are published again.

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "project/ProjectTabs.h"
#include "tests/support/ProjectDefaults.h"

#include "pluginapi/ILayer.h"

#include <QColor>

#include <cmath>
#include <vector>

namespace TestSupport {

// Interleaved frames of a sine per channel (channel c at frequency
// (c + 1) × baseHz), amplitude 0.5.
inline std::vector<float> sineFrames(const SamplingFormat& format, qint64 frames, double baseHz)
{
    std::vector<float> samples(size_t(frames * format.channels));
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            const double phase = 2.0 * M_PI * (c + 1) * baseHz * double(i) / format.sampleRate;
            samples[size_t(i * format.channels + c)] = float(0.5 * std::sin(phase));
        }
    }
    return samples;
}

class TestProject
{
public:
    // A project of `format` with the shipped defaults (those the test has
    // not set itself) and one history step, "New", as a new project starts.
    explicit TestProject(const SamplingFormat& format)
    {
        setProjectDefaults(true);
        m_pending = m_tabs.newProjectState();
        m_pending.setFormat(format);
        m_pending.history.append(HistoryEntry(QStringLiteral("New"), QIcon()));
    }

    // Closes the tabs without a question: a test's project is modified or a
    // host's, and no one is there to answer.
    ~TestProject()
    {
        for (int tab = m_tabs.count() - 1; tab >= 0; --tab)
            m_tabs.close(tab, true);
    }
    TestProject(const TestProject&) = delete;
    TestProject& operator=(const TestProject&) = delete;

    ProjectTabs& tabs() { return m_tabs; }
    // The project's state: the tab's once it was published.
    ProjectState& state() { return m_tabs.count() > 0 ? m_tabs.projects()[0] : m_pending; }
    LayerRoot& root() { return state().layerRoot; }
    SamplingFormat& format() { return state().format; }

    // A plain layer with backup under "Project", holding `samples`
    // (interleaved, format.channels values a frame) from sample 0.
    LayerPtr addLayer(const QString& name, const std::vector<float>& samples)
    {
        const SamplingFormat projectFormat = format();
        LayerPtr layer =
            Layer::create(projectFormat, name, true, false, 1, 1.0f, QColor(Qt::white), 0, QString(), false, true);
        const qint64 frames = qint64(samples.size()) / projectFormat.floatsPerFrame();
        for (int channel = 0; channel < projectFormat.channels; ++channel) {
            std::vector<float> one(static_cast<size_t>(frames));
            for (qint64 i = 0; i < frames; ++i)
                one[size_t(i)] = samples[size_t(i * projectFormat.channels + channel)];
            layer->writeSamples(one.data(), Range{0, frames}, channel, true);
        }
        layer->resetChanges(0);
        root().layer(LayerRoot::Project)->appendChild(layer, false);
        return layer;
    }

    // Makes the layer active and announces it.
    void activate(const LayerPtr& layer)
    {
        root().setActiveLayer(layer);
        IEvent::send(nullptr, LayerActivate, layer, nullptr);
    }

    // The tool chosen last, which publishing sends after the project: a
    // tool plug-in (null: none), or one of the tool ids ToolNoneActivate to
    // ToolScaleActivate.
    void chooseTool(IToolPlugin* plugin)
    {
        if (plugin)
            m_tabs.onToolPluginActivate(ToolPluginActivate, plugin);
        else
            chooseTool(ToolNoneActivate);
    }
    void chooseTool(int toolEvent) { m_tabs.onToolActivate(toolEvent, 0); }

    // Publishes the state: the first time by adding its tab, with the
    // visible area of its layers when none was set.
    void publish()
    {
        if (m_tabs.count() > 0) {
            m_tabs.postProject(state());
            return;
        }
        if (m_pending.area == Area())
            m_pending.area = m_pending.layerRoot.layer(LayerRoot::Project)->area(false).clippedFrom(0.0);
        m_tabs.addProject(m_pending);
    }

    // Closes the project's tab: the tabs publish that no project is open.
    void publishEmpty() { m_tabs.removeProject(0); }

private:
    ProjectTabs m_tabs;
    ProjectState m_pending;
};

} // namespace TestSupport
