#pragma once

// The project the edit-manager tests work on: the fixture tool, the undo
// model, the manager, a project published through the project tabs with one
// signal layer "A" active, and recorders of the bus. A test class inherits it next to QObject and
// calls loadFixtureTool() from initTestCase(), buildProject() at the start
// of each case and tearDownProject() from cleanup().

#include "engine/DataManager.h"
#include "tests/support/EditTestSupport.h"
#include "tests/fixtures/EventRecorder.h"
#include "engine/HistoryModel.h"
#include "tests/support/TestProject.h"
#include "core/Transform.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QDir>
#include <QPluginLoader>
#include <QtTest>

#include <memory>
#include <optional>

namespace edittest {

class EditFixture
{
public:
    // How buildProject() differs from case to case.
    struct Setup
    {
        SamplingFormat::SampleType type = SamplingFormat::Real;
        qint64 frames = 24000;
        // Seed of the layer's noise.
        quint32 seed = 7;
        // Replaces the project's default transform.
        std::optional<Transform> transform;
        // The project's tool is the fixture tool, so that strokes reach it.
        bool attachTool = false;
        // Record the transport positions in m_positions.
        bool probePositions = false;
    };

protected:
    // Session settings and the fixture tool, once per test executable.
    void loadFixtureTool()
    {
        qApp->setProperty("sessionpath", QDir::tempPath());
        qApp->setProperty("maxbuffersizemb", 300);
        m_tool = loadTool(m_toolLoader);
        QVERIFY2(m_tool, qPrintable(m_toolLoader.errorString()));
    }

    // The undo history registers first and the manager next, as the main
    // window builds them; the project follows.
    void buildProject(const Setup& setup)
    {
        const SamplingFormat format = stereo(48000.0, 0x3, setup.type);
        m_history = std::make_unique<HistoryModel>();
        m_manager = std::make_unique<DataManager>();
        m_project = std::make_unique<TestSupport::TestProject>(format);
        if (setup.transform)
            m_project->state().transform = *setup.transform;
        m_recorder = std::make_unique<EventRecorder>();
        if (setup.probePositions)
            m_positions = std::make_unique<PositionProbe>();
        m_layer = makeSignalLayer(format, QStringLiteral("A"), setup.frames, setup.seed);
        root().layer(LayerRoot::Project)->appendChild(m_layer, false);
        // The tree as opened is what undoing goes back to.
        root().layer(LayerRoot::Project)->resetBackup();
        root().setActiveLayer(m_layer);
        if (setup.attachTool)
            m_project->chooseTool(m_tool);
        m_project->publish();
        m_recorder->clear();
        if (m_positions)
            m_positions->positions.clear();
        // A message box no test expects must not wait for a person.
        Prompt::setResponder([](const Prompt::Request&) { return QMessageBox::Ok; });
    }

    void tearDownProject()
    {
        Prompt::setResponder({});
        m_positions.reset();
        m_recorder.reset();
        m_manager.reset();
        m_history.reset();
        m_project.reset();
        m_layer.reset();
    }

    LayerRoot& root() { return m_project->root(); }
    LayerPtr selection() { return root().layer(LayerRoot::Selection); }

    QPluginLoader m_toolLoader{QStringLiteral(KORVANE_FIXTURE_TOOL_PLUGIN)};
    IToolPlugin* m_tool = nullptr;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
    std::unique_ptr<PositionProbe> m_positions;
    LayerPtr m_layer;
};

} // namespace edittest
