#pragma once

// A tool plug-in of the staged tree, readied as the main window readies it,
// over a stereo project published through the project tabs with the tool
// chosen, for the tool benchmarks. run() takes a pointer record as the edit
// manager does: execute, then the commit that writes the changed frames
// back. Qt's pool is held to one thread so that records time alike.
// Included by benchmarks only (needs the edit manager and the test
// fixtures).

#include "app/PluginUtilities.h"
#include "bench/support/SignalFixtures.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "tests/support/TestProject.h"

#include "pluginapi/IToolPlugin.h"

#include <QCursor>
#include <QPainterPath>
#include <QPluginLoader>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace TestSupport {

class ToolBench
{
public:
    // `layers` are the layers' interleaved stereo samples, named "A", "B"
    // and so on; the first is the active layer.
    ToolBench(const QString& pluginPath, const std::vector<std::vector<float>>& layers) : m_loader(pluginPath)
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        tool = qobject_cast<IToolPlugin*>(m_loader.instance());
        fillPluginUtilities(tool);
        tool->initialize(QString(), nullptr);

        history = std::make_unique<HistoryModel>();
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestProject>(stereo());
        for (size_t i = 0; i < layers.size(); ++i)
            this->layers.push_back(project->addLayer(QString(QChar('A' + int(i))), layers[i]));
        project->root().setActiveLayer(this->layers.front());
        project->chooseTool(tool);
        project->publish();
    }

    void run(MouseEvent& event)
    {
        QCursor cursor;
        QPainterPath drawing;
        ControlPointList points;
        tool->execute(&event, &cursor, &drawing, &points, -1);
        manager->commit(QString(), QIcon());
    }

private:
    QPluginLoader m_loader;

public:
    IToolPlugin* tool = nullptr;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestProject> project;
    std::vector<LayerPtr> layers;
};

} // namespace TestSupport
