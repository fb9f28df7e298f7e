/*
 * Tests how the main window joins its actions and plug-ins to the layers panel, the project tabs,
 * the data manager and the device manager. Most tests call wireStandIns, which builds a window,
 * cuts its actions and plug-ins off from its own managers and tabs, and connects recording
 * receivers instead. Triggering an action or emitting a signal then leaves lines in one shared
 * log, whose content and order are compared. The other tests build a local window and watch the
 * real managers through the probe log, an event recorder and signal spies. Either way, prepare
 * must set up the plug-in tree and settings before the window is constructed.
 */
#include "app/MainWindow.h"

#include "core/Layer.h"
#include "engine/DataManager.h"
#include "engine/DeviceManager.h"
#include "engine/HistoryModel.h"
#include "panels/HistoryPanel.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/support/TestProject.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/IFilePlugin.h"
#include "pluginapi/IProcessPlugin.h"

#include <QAction>
#include <QPluginLoader>
#include <QtTest>

#include <functional>
#include <memory>

using namespace WindowTestSupport;

namespace {

// Sets a dynamic property on the application object. An invalid QVariant removes the property
// instead, which prepare uses to empty the probe log.
void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

// The layers panel as the window wires it: its slots by name.
class LayersStandIn : public QObject
{
    Q_OBJECT

public:
    // The log is borrowed, not owned, and has to outlive this object; the same list is shared with
    // the other recorders so that calls to different receivers keep their relative order.
    explicit LayersStandIn(QStringList* log) : m_log(log) {}

public slots:
    // The names and signatures are the contract here: lookup by name happens at run time, so
    // renaming a slot still compiles but leaves its action without a receiver.
    void newLayer() { add("newLayer"); }
    void newGroup() { add("newGroup"); }
    void groupActive() { add("groupActive"); }
    void ungroupActive() { add("ungroupActive"); }
    void duplicateActive() { add("duplicateActive"); }
    void deleteActive() { add("deleteActive"); }
    void rename() { add("rename"); }
    void stats() { add("stats"); }
    void zoom() { add("zoom"); }
    void mergeDownActive() { add("mergeDownActive"); }
    void mergeGroupActive() { add("mergeGroupActive"); }
    void mergeVisible() { add("mergeVisible"); }
    void mergeAll() { add("mergeAll"); }

private:
    // The prefix names the receiver, so newLayer gives "layers newLayer" and cannot be mistaken
    // for a call to the tabs or a manager.
    void add(const char* slot) { *m_log << QStringLiteral("layers ") + slot; }
    QStringList* m_log;
};

// The project tabs as the window wires them: slots, signals and the file
// plug-ins handed over.
class TabsStandIn : public QObject
{
    Q_OBJECT

public:
    explicit TabsStandIn(QStringList* log) : m_log(log) {}

    // Gains one element per call, so a test can tell a single handover from a repeated one as well
    // as check the list itself.
    QList<QList<IFilePlugin*>> filePluginsGiven;

    // Q_INVOKABLE puts the method in the meta-object, where it can be found by name although it is
    // not a slot.
    Q_INVOKABLE void setFilePlugins(QList<IFilePlugin*> plugins) { filePluginsGiven << plugins; }

public slots:
    bool newProject() { return add("newProject"); }
    bool open() { return add("open"); }
    bool save() { return add("save"); }
    bool saveAs() { return add("saveAs"); }
    bool importLayer() { return add("importLayer"); }
    bool exportProject() { return add("exportProject"); }
    bool exportProjectBack() { return add("exportProjectBack"); }
    bool generateReport() { return add("generateReport"); }
    bool format() { return add("format"); }
    bool duplicateTo() { return add("duplicateTo"); }
    bool duplicateProject() { return add("duplicateProject"); }
    bool close() { return add("close"); }
    bool closeAll() { return add("closeAll"); }
    void saveClipboardFormat() { add("saveClipboardFormat"); }

signals:
    void recentFileUpdated(QString path);
    void exportBackEnabled(bool enabled);
    void exportBackTextUpdated(QString text);
    void channelsCaptureRequested(QPixmap& picture);

private:
    // Returns true so that the slots that answer bool report success after logging.
    bool add(const char* slot)
    {
        *m_log << QStringLiteral("tabs ") + slot;
        return true;
    }
    QStringList* m_log;
};

// An edit manager whose slots only record their calls: connections by
// signature find these before the manager's own.
class EditRecorder : public DataManager
{
    Q_OBJECT

public:
    // Only the log is passed in; the DeviceManager and DataManager recorders default-construct
    // their base, so the inherited signals can be emitted by the tests.
    explicit EditRecorder(QStringList* log) : m_log(log) {}

public slots:
    void del() { add("del"); }
    void heal() { add("heal"); }
    void healHorizontal() { add("healHorizontal"); }
    void healVertical() { add("healVertical"); }
    void cut() { add("cut"); }
    void copy() { add("copy"); }
    void copyFromAll() { add("copyFromAll"); }
    void paste() { add("paste"); }
    void pasteToNew() { add("pasteToNew"); }
    void selectAll() { add("selectAll"); }
    void deselect() { add("deselect"); }
    void reselect() { add("reselect"); }
    void invertSelection() { add("invertSelection"); }
    void expandSelection() { add("expandSelection"); }
    void contractSelection() { add("contractSelection"); }
    void smoothSelection() { add("smoothSelection"); }
    void sharpenSelection() { add("sharpenSelection"); }
    void transformNumeric() { add("transformNumeric"); }
    void insertTime() { add("insertTime"); }
    void deleteTime() { add("deleteTime"); }
    void cropTime() { add("cropTime"); }
    void editMarkers() { add("editMarkers"); }
    void editSpectralMarkers() { add("editSpectralMarkers"); }
    void editMetaData() { add("editMetaData"); }
    void previewProcess() { add("previewProcess"); }
    void executeTool() { add("executeTool"); }

private:
    // Records the call and nothing more, so no project, layer or selection is needed for a command
    // to be observed.
    void add(const char* slot) { *m_log << QStringLiteral("edit ") + slot; }
    QStringList* m_log;
};

// Does for the transport what EditRecorder does for editing: the four slots hide the inherited
// ones from a lookup by signature. The started and stopped signals are still the inherited ones,
// and pluginRequests emits them from here.
class TransportRecorder : public DeviceManager
{
    Q_OBJECT

public:
    explicit TransportRecorder(QStringList* log) : m_log(log) {}

public slots:
    void triggerStop() { add("triggerStop"); }
    void triggerPlay() { add("triggerPlay"); }
    void triggerRecord() { add("triggerRecord"); }
    void togglePreviewOrStop() { add("togglePreviewOrStop"); }

private:
    void add(const char* slot) { *m_log << QStringLiteral("transport ") + slot; }
    QStringList* m_log;
};

// Finds a plug-in's root object by the first part of its file name, whether or not the window
// accepted it after loading. That is how the tests reach birch, which is missing from
// toolPlugins(). Returns null when no loader matches, so callers check the result.
QObject* pluginNamed(const MainWindow& window, const QString& name)
{
    for (QPluginLoader* loader : window.pluginLoaders()) {
        // The underscore makes the whole first part match: "amber" finds "amber_tool_gSelect" but
        // would not find a file starting with "amberlight_".
        if (QFileInfo(loader->fileName()).completeBaseName().startsWith(name + QLatin1Char('_')))
            return loader->instance();
    }
    return nullptr;
}

using Member = QAction* MainWindowActions::*;

// One row of the command table. The action is held as a pointer to member, so the table can exist
// before any window does and be applied to a new window for each row.
struct CommandCase
{
    const char* name;
    Member action;
    // The complete log expected after one trigger, in call order; a surplus call fails the row
    // just as a missing one does.
    QStringList calls;
};

// Built once on first use and then shared by commands_data and commands, which is what lets a row
// number from the first be used as an index in the second.
const std::vector<CommandCase>& commandCases()
{
    using A = MainWindowActions;
    // The two copy commands expect two calls each, with the tabs first. Qt runs directly connected
    // slots in the order they were connected, and wireStandIns connects the tabs before the edit
    // manager.
    static const std::vector<CommandCase> cases{
        {"New Layer", &A::newLayer, {"layers newLayer"}},
        {"New Group", &A::newGroup, {"layers newGroup"}},
        {"Layer Duplicate", &A::duplicateLayer, {"layers duplicateActive"}},
        {"Layer Delete", &A::deleteLayer, {"layers deleteActive"}},
        {"Rename", &A::rename, {"layers rename"}},
        {"Group", &A::group, {"layers groupActive"}},
        {"Ungroup", &A::ungroup, {"layers ungroupActive"}},
        {"Statistics", &A::statistics, {"layers stats"}},
        {"Merge Down", &A::mergeDown, {"layers mergeDownActive"}},
        {"Merge Visible", &A::mergeVisible, {"layers mergeVisible"}},
        {"Merge All", &A::mergeAll, {"layers mergeAll"}},
        {"New Project", &A::newProject, {"tabs newProject"}},
        {"Open", &A::open, {"tabs open"}},
        {"Import", &A::importLayer, {"tabs importLayer"}},
        {"Export", &A::exportProject, {"tabs exportProject"}},
        {"Update Host File", &A::updateHostFile, {"tabs exportProjectBack"}},
        {"Save Project", &A::saveProject, {"tabs save"}},
        {"Save Project As", &A::saveProjectAs, {"tabs saveAs"}},
        {"Generate Report", &A::generateReport, {"tabs generateReport"}},
        {"Close Project", &A::closeProject, {"tabs close"}},
        {"Close All", &A::closeAll, {"tabs closeAll"}},
        {"Format", &A::format, {"tabs format"}},
        {"Duplicate To", &A::duplicateTo, {"tabs duplicateTo"}},
        {"Project Duplicate", &A::duplicateProject, {"tabs duplicateProject"}},
        {"Copy", &A::copy, {"tabs saveClipboardFormat", "edit copy"}},
        {"Copy from All Layers", &A::copyFromAll, {"tabs saveClipboardFormat", "edit copyFromAll"}},
        {"Edit Delete", &A::del, {"edit del"}},
        {"Heal", &A::heal, {"edit heal"}},
        {"Heal Horizontally", &A::healHorizontal, {"edit healHorizontal"}},
        {"Heal Vertically", &A::healVertical, {"edit healVertical"}},
        {"Cut", &A::cut, {"edit cut"}},
        {"Paste", &A::paste, {"edit paste"}},
        {"Paste to New Layer", &A::pasteToNew, {"edit pasteToNew"}},
        {"Select All", &A::selectAll, {"edit selectAll"}},
        {"Deselect", &A::deselect, {"edit deselect"}},
        {"Reselect", &A::reselect, {"edit reselect"}},
        {"Invert Selection", &A::invertSelection, {"edit invertSelection"}},
        {"Expand", &A::expandSelection, {"edit expandSelection"}},
        {"Contract", &A::contractSelection, {"edit contractSelection"}},
        {"Smooth", &A::smoothSelection, {"edit smoothSelection"}},
        {"Sharpen", &A::sharpenSelection, {"edit sharpenSelection"}},
        {"Transform", &A::transform, {"edit transformNumeric"}},
        {"Insert Time", &A::insertTime, {"edit insertTime"}},
        {"Delete Time", &A::deleteTime, {"edit deleteTime"}},
        {"Crop Time", &A::cropTime, {"edit cropTime"}},
        {"Time Markers and Regions", &A::editTimeMarkers, {"edit editMarkers"}},
        {"Spectral Markers and Regions", &A::editSpectralMarkers, {"edit editSpectralMarkers"}},
        {"Information", &A::information, {"edit editMetaData"}},
        {"Stop", &A::stop, {"transport triggerStop"}},
        {"Play", &A::play, {"transport triggerPlay"}},
        {"Record", &A::record, {"transport triggerRecord"}},
    };
    return cases;
}

// The enabled state of every action of the window, its submenu and tool-bar
// entries included.
QHash<QAction*, bool> enabledStates(const MainWindow& window)
{
    // Keyed by the action's address, so two snapshots can be compared only while the same window
    // is alive.
    QHash<QAction*, bool> states;
    // findChildren searches recursively by default, so actions owned by menus and bars below the
    // window are found too.
    for (QAction* action : window.findChildren<QAction*>())
        states.insert(action, action->isEnabled());
    return states;
}

// Gives the actions whose enabled state differs from the earlier snapshot, in either direction:
// switching on and switching off both count.
QSet<QAction*> changedSince(const QHash<QAction*, bool>& before, const MainWindow& window)
{
    QSet<QAction*> changed;
    const QHash<QAction*, bool> now = enabledStates(window);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        // An action absent from the earlier snapshot reads as false there, so a newly created one
        // counts as changed only if it is enabled.
        if (before.value(it.key()) != it.value())
            changed.insert(it.key());
    }
    return changed;
}

} // namespace

// The four connect operations against stand-ins and recorders that carry
// the receivers' signatures, and the real transport and undo history driven
// through the window's actions.
class TestWindowWiring : public QObject
{
    Q_OBJECT

private:
    // Stays in place when cleanup destroys the window, and is replaced by the next prepare, so the
    // plug-in files outlast the window that loaded them.
    std::unique_ptr<PluginTree> m_tree;
    // Set by wireStandIns only; tests of the real managers use a local window and leave this null.
    std::unique_ptr<MainWindow> m_window;
    // Declared before the recorders that point to it, so it is destroyed after them.
    QStringList m_log;
    std::unique_ptr<LayersStandIn> m_layers;
    std::unique_ptr<TabsStandIn> m_tabs;
    std::unique_ptr<EditRecorder> m_edit;
    std::unique_ptr<TransportRecorder> m_transport;

    // Gives a test a new plug-in tree holding the named entries, with the settings pointing at it.
    // It has to run before a window is constructed, since the window has its plug-ins loaded once
    // its constructor returns.
    void prepare(const QStringList& entries)
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        // Removes what an earlier test's plug-ins logged, as the application object lives through
        // the whole run.
        setApp("probelog", QVariant());
        for (const QString& entry : entries)
            QVERIFY2(m_tree->add(entry, KORVANE_HOSTPROBE), qPrintable(entry));
    }

    // A window whose commands reach only the stand-ins and recorders, wired
    // in the constructor's order.
    void wireStandIns()
    {
        // All five entries are added from the same probe library, so the file name is what sets
        // them apart. Amber and delta end up as working tools, birch as a tool that refuses to
        // initialise, cedar and delta as processes, and echo as the one file plug-in.
        prepare({"Tools/amber_tool_gSelect", "Tools/birch_tool_fail_gSelect", "Process/cedar_process_aHalve",
                 "Tools/delta_tool_process_gSelect", "Files/echo_file"});
        m_window = std::make_unique<MainWindow>();
        // The window's own managers and project tabs give way to the stand-ins.
        QObject* managers[] = {m_window->dataManager(), m_window->deviceManager(), m_window->projectTabs()};
        // Collects the far ends of the connections to cut: the window's actions and the plug-in
        // instances.
        QList<QObject*> others;
        for (QAction* action : m_window->findChildren<QAction*>())
            others << action;
        for (QPluginLoader* loader : m_window->pluginLoaders())
            others << loader->instance();
        for (QObject* manager : managers) {
            for (QObject* other : qAsConst(others)) {
                // Null for both signal and method cuts everything from the one object to the
                // other. Both directions are needed: actions and plug-ins call the managers, and
                // the managers' signals switch actions and inform plug-ins. Connections between
                // other pairs stay, so an action still works inside the window.
                QObject::disconnect(other, nullptr, manager, nullptr);
                QObject::disconnect(manager, nullptr, other, nullptr);
            }
        }
        // Starts the log empty before the recorders receive its address.
        m_log.clear();
        m_layers = std::make_unique<LayersStandIn>(&m_log);
        m_tabs = std::make_unique<TabsStandIn>(&m_log);
        m_edit = std::make_unique<EditRecorder>(&m_log);
        m_transport = std::make_unique<TransportRecorder>(&m_log);
        m_window->connectLayersPanel(m_layers.get());
        // The tabs must come before the edit manager, and the edit manager before the transport:
        // the expected logs for the copy commands and for previewToggled depend on this order.
        m_window->connectProjectTabs(m_tabs.get());
        m_window->connectDataManager(m_edit.get());
        m_window->connectDeviceManager(m_transport.get());
    }

private slots:
    // Registers the compiled-in resources by hand, which Qt requires when they are linked from a
    // static library. Runs once, before the first test.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // Runs after each test and each data row. The receivers go first, and Qt drops their
    // connections as they are destroyed, so nothing the window emits while closing can reach them.
    // After a test with a local window the pointers are null and the resets do nothing.
    void cleanup()
    {
        m_transport.reset();
        m_edit.reset();
        m_tabs.reset();
        m_layers.reset();
        m_window.reset();
    }

    // The column carries the row's index rather than the action, because a pointer to member has
    // no metatype declared here to serve as test data.
    void commands_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < commandCases().size(); ++i)
            QTest::newRow(commandCases()[i].name) << int(i);
    }

    // Each row gets its own window and log, so no command sees state left by another.
    void commands()
    {
        QFETCH(int, row);
        const CommandCase& entry = commandCases()[size_t(row)];
        wireStandIns();
        (m_window->actions().*(entry.action))->trigger();
        // Compares the whole list: "Cut" must give exactly "edit cut", while "Copy" must give
        // "tabs saveClipboardFormat" followed by "edit copy".
        QCOMPARE(m_log, entry.calls);
    }

    // The number indexes both emitters and flipped in the test, so the three lists have to be kept
    // in the same order.
    void enabling_data()
    {
        QTest::addColumn<int>("signal"); // 0 selection, 1 clipboard, 2 selection backup, 3 export back
        QTest::newRow("selection") << 0;
        QTest::newRow("clipboard") << 1;
        QTest::newRow("selection backup") << 2;
        QTest::newRow("export back") << 3;
    }

    // Each enabling signal flips exactly its actions, and flips them back.
    void enabling()
    {
        QFETCH(int, signal);
        wireStandIns();
        const MainWindowActions& a = m_window->actions();
        const MainWindowBars& b = m_window->bars();
        // The signals are emitted on the recorders themselves, standing for the managers and tabs
        // that would report the change.
        const std::function<void(bool)> emitters[] = {
            [this](bool on) { emit m_edit->selectionEnabled(on); },
            [this](bool on) { emit m_edit->clipboardEnabled(on); },
            [this](bool on) { emit m_edit->selectionBackupEnabled(on); },
            [this](bool on) { emit m_tabs->exportBackEnabled(on); },
        };
        // The exact set for each signal. Menu and button entries from the bars are listed beside
        // the plain actions because the snapshot covers them as well; leaving one out makes the
        // comparison fail.
        const QList<QSet<QAction*>> flipped{
            {a.cut, a.copy, a.copyFromAll, a.del, b.healMenuAction, b.healButtonAction, a.heal, a.healHorizontal,
             a.healVertical, a.transform, a.deselect, a.invertSelection, b.modifySelectionMenuAction,
             a.expandSelection, a.contractSelection, a.smoothSelection, a.sharpenSelection, a.addTimeRegion},
            {a.paste, a.pasteToNew},
            {a.reselect},
            // A project that can go back to its host keeps its format.
            {a.updateHostFile, a.format},
        };
        // Brings the actions to a known state first, so the snapshot does not depend on how a new
        // window starts out.
        emitters[signal](true);
        const QHash<QAction*, bool> before = enabledStates(*m_window);
        emitters[signal](false);
        // Only the fact of a change is compared, not its direction, so updateHostFile and format
        // may move opposite ways and still both belong to the set.
        QCOMPARE(changedSince(before, *m_window), flipped.at(signal));
        emitters[signal](true);
        // Compared with the same snapshot as before: an empty set means that all actions are back
        // where they were.
        QCOMPARE(changedSince(before, *m_window), QSet<QAction*>());
    }

    // The log alone would look the same if the request went straight to the transport; the spy on
    // the stop action proves that it passed through the action, and once only.
    void stopRequestTakesTheStopAction()
    {
        wireStandIns();
        QSignalSpy stops(m_window->actions().stop, &QAction::triggered);
        emit m_edit->stopRequested();
        QCOMPARE(m_log, QStringList{"transport triggerStop"});
        QCOMPARE(stops.size(), 1);
    }

    // Every instance's requests reach the managers by the identifiers it
    // answers, initialised or not; a tool's request runs once the current
    // event has been handled.
    void pluginRequests()
    {
        wireStandIns();
        // Looked up by file name because toolPlugins() leaves birch out, although its requests
        // must still be served.
        QObject* amber = pluginNamed(*m_window, "amber");
        QObject* birch = pluginNamed(*m_window, "birch");
        QObject* cedar = pluginNamed(*m_window, "cedar");
        QObject* delta = pluginNamed(*m_window, "delta");
        QVERIFY(amber && birch && cedar && delta);
        QCOMPARE(m_window->toolPlugins().size(), 2); // birch's initialize refused

        // Cedar is asked too, but as a process without the tool interface it must add nothing:
        // four calls, three expected lines.
        for (QObject* tool : {amber, birch, delta, cedar})
            QVERIFY(QMetaObject::invokeMethod(tool, "requestMouseEvent"));
        // Nothing may have run yet, which shows that the requests are queued rather than called
        // directly.
        QVERIFY(m_log.isEmpty());
        // Delivers the queued calls now, without an event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_log, QStringList({"edit executeTool", "edit executeTool", "edit executeTool"}));

        m_log.clear();
        // Unlike the tool request, this takes effect at once. Cedar and delta each give a
        // previewProcess line followed by a transport line, while amber, a tool only, gives none.
        for (QObject* process : {amber, cedar, delta})
            QVERIFY(QMetaObject::invokeMethod(process, "previewToggled"));
        QCOMPARE(m_log, QStringList({"edit previewProcess", "transport togglePreviewOrStop", "edit previewProcess",
                                     "transport togglePreviewOrStop"}));

        // The string form of the signals is needed because the plug-ins are known here only as
        // QObject pointers.
        QSignalSpy cedarStarted(cedar, SIGNAL(previewStarted()));
        QSignalSpy deltaStopped(delta, SIGNAL(previewStopped()));
        QSignalSpy amberStarted(amber, SIGNAL(previewStarted()));
        // The arguments can be null because the test only counts the signals passed on to the
        // plug-ins.
        emit m_transport->started(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        emit m_transport->stopped();
        QCOMPARE(cedarStarted.size(), 1);
        QCOMPARE(deltaStopped.size(), 1);
        // The transport's state is passed to processes only, so the plain tool hears nothing.
        QCOMPARE(amberStarted.size(), 0);
    }

    void projectTabsSignals()
    {
        wireStandIns();
        // The size check catches a second handover; the next one checks that the list is the
        // window's own, holding echo alone.
        QCOMPARE(m_tabs->filePluginsGiven.size(), 1);
        QCOMPARE(m_tabs->filePluginsGiven.first(), m_window->filePlugins());
        QCOMPARE(m_window->filePlugins().size(), 1);
        // The text is taken over unchanged, including the ampersand that marks the menu shortcut.
        emit m_tabs->exportBackTextUpdated(QStringLiteral("&Update Song.wav"));
        QCOMPARE(m_window->actions().updateHostFile->text(), QStringLiteral("&Update Song.wav"));
    }

    // The real tool request runs whatever tool is active, after the event.
    void toolRequestRunsTheActiveTool()
    {
        prepare({"Tools/amber_tool_gSelect", "Tools/birch_tool_fail_gSelect"});
        MainWindow window;
        // Birch refuses to initialise, so the first tool in the list is amber, which becomes the
        // active one.
        IEvent::send(nullptr, ToolPluginActivate, window.toolPlugins().first(), nullptr);
        // Remembers how many runs are already logged, so that any caused by the activation are
        // left out of the final comparison.
        const int runs = probeLog("run ").size();
        // The inactive birch makes the request, yet the log must show amber: a request means "run
        // the active tool", not "run me".
        QVERIFY(QMetaObject::invokeMethod(pluginNamed(window, "birch"), "requestMouseEvent"));
        QCOMPARE(probeLog("run ").size(), runs);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probeLog("run ").mid(runs), QStringList{"amber"});
    }

    // The transport's commands, its stop request and a process preview go
    // through the window's actions to the real transport.
    void transport()
    {
        prepare({});
        QVERIFY(m_tree->add("Devices/fixturedevice", KORVANE_FIXTURE_DEVICE));
        QVERIFY(m_tree->add("Process/fixtureprocess", KORVANE_FIXTURE_PROCESS_PLUGIN));
        // Selects the device interface by name and so must be set before the window is
        // constructed.
        setApp("deviceapi", "Fixture");
        MainWindow window;
        const MainWindowActions& a = window.actions();
        DeviceManager* transport = window.deviceManager();
        TestSupport::TestProject project(TestSupport::stereo(1000.0));
        const LayerPtr layer = project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 1000, 50.0));
        // The active layer becomes the target of the recording checked below.
        project.root().setActiveLayer(layer);
        project.publish();
        // Created after the project is published, so it hears only what the transport commands
        // cause.
        EventRecorder recorder;

        a.play->trigger();
        QVERIFY(transport->isRunning());
        emit window.dataManager()->stopRequested();
        QVERIFY(!transport->isRunning());
        a.record->trigger();
        QCOMPARE(transport->recordTarget(), layer);
        a.stop->trigger();
        // Playing and stopping on request add nothing to the history; the finished recording adds
        // the single entry.
        QCOMPARE(recorder.historyNames, QStringList{"Record"});

        // Found by interface rather than by name; it is the one process plug-in in this tree.
        QObject* process = nullptr;
        for (QPluginLoader* loader : window.pluginLoaders()) {
            if (qobject_cast<IProcessPlugin*>(loader->instance()))
                process = loader->instance();
        }
        QVERIFY(process);
        const LayerPtr selection = project.root().layer(LayerRoot::Selection);
        // 400 values make 200 stereo frames, matching the length in Range{100, 200}, which starts
        // at frame 100.
        const std::vector<float> selected(400, 0.25f);
        QVERIFY(selection->writeSamples(selected.data(), Range{100, 200}, -1, true));
        QSignalSpy started(process, SIGNAL(previewStarted()));
        QSignalSpy stopped(process, SIGNAL(previewStopped()));
        // The first toggle starts a timed playback with the selection layer as its source, the
        // second one stops it.
        QVERIFY(QMetaObject::invokeMethod(process, "previewToggled"));
        QVERIFY(transport->isTimedActive());
        QCOMPARE(transport->timedSource(), selection);
        QVERIFY(QMetaObject::invokeMethod(process, "previewToggled"));
        QVERIFY(!transport->isTimedActive());
        // Plain playback reaches the process too.
        a.play->trigger();
        a.stop->trigger();
        // One start and one stop come from the preview and one of each from plain playback. The
        // earlier play and record came before the spies and are not counted.
        QCOMPARE(started.size(), 2);
        QCOMPARE(stopped.size(), 2);
    }

    // Follows undo and redo from a new project through one recorded step, checking both the
    // actions' enabled state and the current row of the history.
    void undoHistory()
    {
        prepare({});
        MainWindow window;
        const MainWindowActions& a = window.actions();
        HistoryModel* history = window.historyPanel()->model();
        TestSupport::TestProject project(TestSupport::stereo(1000.0));
        project.publish();
        QVERIFY(!a.undo->isEnabled());
        QVERIFY(!a.redo->isEnabled());
        // The change is sent first and the history entry after it, so the step named "m1" has the
        // marker in it.
        IEvent::send(nullptr, MarkerListChange, MarkerList{Marker(1, Range{100, 0}, QStringLiteral("m1"))}, nullptr);
        IEvent::send(nullptr, HistoryRecord, HistoryEntry(QStringLiteral("m1")), nullptr);
        QVERIFY(a.undo->isEnabled());
        QVERIFY(!a.redo->isEnabled());
        a.undo->trigger();
        // Row 0 is the state before the marker and row 1 the recorded step, so undo has nothing
        // left at row 0 and redo returns to row 1.
        QCOMPARE(history->currentRow(), 0);
        QVERIFY(!a.undo->isEnabled());
        QVERIFY(a.redo->isEnabled());
        a.redo->trigger();
        QCOMPARE(history->currentRow(), 1);

        // The history's duplicate request goes to the project tabs once they exist.
        emit window.historyPanel()->duplicateProjectRequested();
        // The request sent just above comes before the hook is installed and must pass without
        // effect, so the final count of 1 belongs to the second request alone.
        int duplicates = 0;
        window.projectHooks().duplicateProject = [&duplicates] { return ++duplicates > 0; };
        emit window.historyPanel()->duplicateProjectRequested();
        QCOMPARE(duplicates, 1);
    }
};

// The window needs a widget application, which this macro creates when the widgets module is in
// use.
QTEST_MAIN(TestWindowWiring)
#include "tst_windowwiring.moc"
