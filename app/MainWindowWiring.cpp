/*
 * Joins the window's actions to the objects that carry them out, and leads those objects' state
 * signals back to enable or disable the same actions. Most connections name signal and slot as
 * strings on a plain QObject, so a renamed slot still compiles and fails only at run time. The
 * four methods that take an object ignore a null one. They should run once per object, since a
 * repeated connection would run its slot twice per trigger. Plug-ins are reached through
 * m_pluginLoaders, which has to be filled before the data and device managers are connected.
 */
#include "app/MainWindow.h"
#include "project/ProjectTabs.h"

#include "engine/DataManager.h"
#include "engine/DeviceManager.h"
#include "engine/HistoryModel.h"
#include "panels/ChannelsPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LayersPanel.h"

#include "pluginapi/IFilePlugin.h"
#include "pluginapi/IProcessPlugin.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QMetaObject>
#include <QPluginLoader>

#include <utility>

namespace {

using Command = std::pair<QAction*, const char*>;

// Each action's triggered() to a slot named by its signature; the
// framework logs a receiver that lacks one and makes the others.
void connectCommands(const std::initializer_list<Command>& commands, QObject* receiver,
                     const char* signal = SIGNAL(triggered()))
{
    for (const Command& command : commands)
        QObject::connect(command.first, signal, receiver, command.second);
}

// The signal has to carry a bool, which goes straight to setEnabled(). Connecting sets nothing by
// itself: an action keeps its initial state until the sender first emits.
void connectEnabling(QObject* sender, const char* signal, const std::initializer_list<QAction*>& actions)
{
    for (QAction* action : actions)
        QObject::connect(sender, signal, action, SLOT(setEnabled(bool)));
}

// The cast asks the plug-in's meta-object for the interface. A null instance, which a loader
// returns when its library cannot be loaded, gives false, so the loops below need no null check of
// their own.
bool isTool(QObject* instance)
{
    return qobject_cast<IToolPlugin*>(instance) != nullptr;
}

// Independent of isTool(): an instance that implements both interfaces passes both tests and gets
// both sets of connections.
bool isProcess(QObject* instance)
{
    return qobject_cast<IProcessPlugin*>(instance) != nullptr;
}

} // namespace

// Turning the member into a QObject pointer needs the full class definition, which is included
// here.
QObject* MainWindow::layersPanelObject() const
{
    return m_layersPanel;
}

QObject* MainWindow::projectTabsObject() const
{
    return m_projectTabs;
}

// Covers the members whose classes are known here, so these connections use member pointers and
// are checked by the compiler. A part that does not exist is skipped with its connections.
void MainWindow::makeOwnConnections()
{
    const MainWindowActions& a = m_actions;
    // The tabs are the context object, so the connection ends when they are destroyed. The lambda
    // reads m_projectTabs when the signal arrives, not now.
    if (m_channelsPanel && m_projectTabs)
        connect(m_channelsPanel, &ChannelsPanel::formatRequested, m_projectTabs, [this] { m_projectTabs->format(); });
    if (m_historyModel) {
        connect(a.undo, &QAction::triggered, m_historyModel, &HistoryModel::undo);
        connect(a.redo, &QAction::triggered, m_historyModel, &HistoryModel::redo);
        // The way back: the model reports whether a step is available, and the action follows it.
        connect(m_historyModel, &HistoryModel::undoEnabled, a.undo, &QAction::setEnabled);
        connect(m_historyModel, &HistoryModel::redoEnabled, a.redo, &QAction::setEnabled);
    }
    if (m_historyPanel) {
        connect(m_historyPanel, &HistoryPanel::duplicateProjectRequested, this, [this] {
            // The hook is tested on each request rather than at connection time, so it may be set
            // after this method has run, and an unset hook makes the request do nothing.
            if (m_projectHooks.duplicateProject)
                m_projectHooks.duplicateProject();
        });
    }
}

void MainWindow::connectLayersPanel(QObject* panel)
{
    if (!panel)
        return;
    const MainWindowActions& a = m_actions;
    // All of these act on the panel without arguments; the panel itself has to know which layer is
    // active.
    connectCommands({{a.newLayer, SLOT(newLayer())},
                     {a.newGroup, SLOT(newGroup())},
                     {a.duplicateLayer, SLOT(duplicateActive())},
                     {a.deleteLayer, SLOT(deleteActive())},
                     {a.rename, SLOT(rename())},
                     {a.group, SLOT(groupActive())},
                     {a.ungroup, SLOT(ungroupActive())},
                     {a.statistics, SLOT(stats())},
                     {a.mergeDown, SLOT(mergeDownActive())},
                     {a.mergeVisible, SLOT(mergeVisible())},
                     {a.mergeAll, SLOT(mergeAll())}},
                    panel);
}

void MainWindow::connectProjectTabs(QObject* tabs)
{
    if (!tabs)
        return;
    const MainWindowActions& a = m_actions;
    // Copy and copyFromAll are also connected in connectDataManager(). Qt runs the slots of one
    // signal in the order they were connected, so the order in which the two methods are called
    // decides whether saveClipboardFormat() runs before or after the copy itself.
    connectCommands({{a.newProject, SLOT(newProject())},
                     {a.open, SLOT(open())},
                     {a.importLayer, SLOT(importLayer())},
                     {a.exportProject, SLOT(exportProject())},
                     {a.updateHostFile, SLOT(exportProjectBack())},
                     {a.saveProject, SLOT(save())},
                     {a.saveProjectAs, SLOT(saveAs())},
                     {a.generateReport, SLOT(generateReport())},
                     {a.closeProject, SLOT(close())},
                     {a.closeAll, SLOT(closeAll())},
                     {a.copy, SLOT(saveClipboardFormat())},
                     {a.copyFromAll, SLOT(saveClipboardFormat())},
                     {a.format, SLOT(format())},
                     {a.duplicateTo, SLOT(duplicateTo())},
                     {a.duplicateProject, SLOT(duplicateProject())}},
                    tabs);

    connect(tabs, SIGNAL(recentFileUpdated(QString)), this, SLOT(updateRecentFileActions(QString)));
    // A project that came from a workstation host can be sent back, and
    // keeps its format.
    connect(tabs, SIGNAL(exportBackEnabled(bool)), a.updateHostFile, SLOT(setEnabled(bool)));
    // The same flag is used inverted: exportBackEnabled(true) enables updateHostFile and disables
    // format, and false does the reverse.
    connect(tabs, SIGNAL(exportBackEnabled(bool)), a.format, SLOT(setDisabled(bool)));
    // Being direct, the new text is on the action before the emit returns.
    connect(tabs, SIGNAL(exportBackTextUpdated(QString)), this, SLOT(setUpdateHostFileText(QString)),
            Qt::DirectConnection);
    // The sender reads the picture once the call returns.
    connect(tabs, SIGNAL(channelsCaptureRequested(QPixmap&)), this, SLOT(captureChannels(QPixmap&)),
            Qt::DirectConnection);

    // Taken once: the list is complete since the plug-ins were loaded.
    if (!QMetaObject::invokeMethod(tabs, "setFilePlugins", Qt::DirectConnection,
                                   Q_ARG(QList<IFilePlugin*>, m_filePlugins)))
        qWarning().noquote() << "the project tabs take no file plug-ins";
}

void MainWindow::connectDataManager(DataManager* manager)
{
    if (!manager)
        return;
    const MainWindowActions& a = m_actions;
    const MainWindowBars& b = m_bars;
    // Copy and copyFromAll reach the manager here and the project tabs in connectProjectTabs();
    // one trigger runs both slots.
    connectCommands({{a.del, SLOT(del())},
                     {a.heal, SLOT(heal())},
                     {a.healHorizontal, SLOT(healHorizontal())},
                     {a.healVertical, SLOT(healVertical())},
                     {a.cut, SLOT(cut())},
                     {a.copy, SLOT(copy())},
                     {a.copyFromAll, SLOT(copyFromAll())},
                     {a.paste, SLOT(paste())},
                     {a.pasteToNew, SLOT(pasteToNew())},
                     {a.selectAll, SLOT(selectAll())},
                     {a.deselect, SLOT(deselect())},
                     {a.reselect, SLOT(reselect())},
                     {a.invertSelection, SLOT(invertSelection())}},
                    manager);
    // These name the signal with its bool argument. A slot may take fewer arguments than its
    // signal sends, so the checked state is dropped and the slots are called as the others are.
    connectCommands({{a.expandSelection, SLOT(expandSelection())},
                     {a.contractSelection, SLOT(contractSelection())},
                     {a.smoothSelection, SLOT(smoothSelection())},
                     {a.sharpenSelection, SLOT(sharpenSelection())}},
                    manager, SIGNAL(triggered(bool)));
    connectCommands({{a.transform, SLOT(transformNumeric())},
                     {a.insertTime, SLOT(insertTime())},
                     {a.deleteTime, SLOT(deleteTime())},
                     {a.cropTime, SLOT(cropTime())},
                     {a.editTimeMarkers, SLOT(editMarkers())},
                     {a.editSpectralMarkers, SLOT(editSpectralMarkers())},
                     {a.information, SLOT(editMetaData())}},
                    manager);

    // The selection signal drives two lists, this one and the longer one below. An action that
    // needs a selection belongs in just one of them.
    connectEnabling(manager, SIGNAL(selectionEnabled(bool)), {a.cut, a.copy, a.copyFromAll});
    // Pasting depends on the clipboard alone, so it stays possible without a selection.
    connectEnabling(manager, SIGNAL(clipboardEnabled(bool)), {a.paste, a.pasteToNew});
    connectEnabling(manager, SIGNAL(selectionEnabled(bool)),
                    {a.del, b.healMenuAction, b.healButtonAction, a.heal, a.healHorizontal, a.healVertical,
                     a.transform, a.deselect, a.invertSelection, b.modifySelectionMenuAction, a.expandSelection,
                     a.contractSelection, a.smoothSelection, a.sharpenSelection, a.addTimeRegion});
    // Reselect follows the stored earlier selection, not the current one: deselecting disables the
    // actions above, while this one waits for its own signal.
    connectEnabling(manager, SIGNAL(selectionBackupEnabled(bool)), {a.reselect});
    // A stop the edit manager asks for takes the road of the Stop action.
    connect(manager, SIGNAL(stopRequested()), a.stop, SIGNAL(triggered()));

    // Plug-ins are wired once, for the loaders present now; one added to the list later would stay
    // unconnected. Calling instance() again returns the same root object, so
    // connectDeviceManager() wires the same plug-ins.
    for (QPluginLoader* loader : qAsConst(m_pluginLoaders)) {
        QObject* instance = loader->instance();
        // A tool asks for a new run while it handles an event (a key that
        // changed its setting): the run waits until that has returned.
        if (isTool(instance))
            connect(instance, SIGNAL(requestMouseEvent()), manager, SLOT(executeTool()), Qt::QueuedConnection);
        // The connection type is left to Qt, so within one thread previewProcess() has finished
        // before the plug-in's emit returns, unlike the queued tool request above.
        if (isProcess(instance))
            connect(instance, SIGNAL(previewToggled()), manager, SLOT(previewProcess()));
    }
}

void MainWindow::connectDeviceManager(DeviceManager* manager)
{
    if (!manager)
        return;
    const MainWindowActions& a = m_actions;
    // Stop also arrives here from the data manager, whose stopRequested() is relayed through the
    // action's triggered() signal. That relay emits the signal directly, so it works even while
    // the action is disabled.
    connectCommands({{a.stop, SLOT(triggerStop())}, {a.play, SLOT(triggerPlay())}, {a.record, SLOT(triggerRecord())}},
                    manager);
    for (QPluginLoader* loader : qAsConst(m_pluginLoaders)) {
        QObject* instance = loader->instance();
        // Tools and plug-ins that failed to load are left out; only processes follow the
        // transport.
        if (!isProcess(instance))
            continue;
        // The data manager listens to the same signal with previewProcess(). The two slots run in
        // the order in which the managers were connected.
        connect(instance, SIGNAL(previewToggled()), manager, SLOT(togglePreviewOrStop()));
        // Every start and stop reaches the process, plain playback too.
        connect(manager, SIGNAL(started(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)), instance,
                SIGNAL(previewStarted()));
        // A signal may be the target of a connection: the manager's signal makes the process emit
        // its own. The pointers that started() carries are dropped, because previewStarted() takes
        // no arguments.
        connect(manager, SIGNAL(stopped()), instance, SIGNAL(previewStopped()));
    }
}

// Reached by its name from connectProjectTabs(), so a change of name or parameter type has to be
// made in that string as well.
void MainWindow::setUpdateHostFileText(const QString& text)
{
    m_actions.updateHostFile->setText(text);
}
