/*
 * Drives a DataManager through the events the program sends it, with a tool and a process plug-in
 * loaded from fixture libraries, and checks the samples, buffers, history steps, locks and
 * announcements that follow. The plug-ins stay loaded for the whole run, while init() and
 * cleanup() give each test its own manager, project and recorder. A test usually prepares project
 * state, calls publish() to hand it to the manager and empty the recorder, and then sends events
 * or calls the manager directly. The outcome is read from the recorder, signal spies, the layer's
 * samples and probes that run inside plug-in calls.
 */
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "core/LayerGroup.h"

#include "tests/support/EditTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/support/TestProject.h"
#include "core/SpectralBuffer.h"
#include "app/PluginUtilities.h"

#include "pluginapi/IData.h"
#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/IFilePlugin.h"
#include "pluginapi/ILayer.h"
#include "pluginapi/IProcessPlugin.h"
#include "pluginapi/IToolPlugin.h"
#include "pluginapi/WindowType.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Length of layer "A". The pointer times used below go up to 6400, so they lie well inside its
// samples.
const qint64 Frames = 24000;

// The last position is set equal to the current one, so a record describes a change of pressure on
// the spot. Pressure 1 is pressed, 0 is the release and -1 means no press: a stroke starts with
// (t, 1, -1), ends with (t, 0, 1), and a hover is (t, -1, -1).
MouseEvent pointer(double time, float pressure, float lastPressure)
{
    MouseEvent event;
    event.time = time;
    event.freq = 1000.0;
    event.pressure = pressure;
    event.lastTime = time;
    event.lastFreq = 1000.0;
    event.lastPressure = lastPressure;
    return event;
}

// Returns a copy, so a result taken before an edit stays as it was and can be compared with one
// taken after it.
std::vector<float> readAll(const LayerPtr& layer, int channel)
{
    return edittest::readChannel(layer, layer->range(false), channel);
}

using edittest::largestDifference;
using edittest::loadPlugin;
using TestSupport::stereo;

} // namespace

// Records, from inside a plug-in call, whether other threads could read.
class LockProbe : public QObject
{
    Q_OBJECT

public:
    // One entry for each check(), in call order; false means the data lock was held at that
    // moment.
    QList<bool> lockFree;

public slots:
    // Relies on a direct call: the default connection between objects of one thread runs this
    // inside the emit, while the plug-in's call is still going on. A queued connection would look
    // at the lock too late.
    void check() { lockFree.append(dataLockFreeForReaders()); }
};

// Records, from inside a process run, the manager's busy flag and the lock,
// and moves the pointer.
class BusyProbe : public QObject
{
    Q_OBJECT

public:
    // The manager is borrowed and has to outlive the probe.
    explicit BusyProbe(const DataManager* manager) : m_manager(manager) {}
    // Each check() adds one entry to both lists, so equal indexes describe the same moment.
    QList<bool> busy;
    QList<bool> lockFree;

public slots:
    void check()
    {
        busy.append(m_manager->isBusy());
        lockFree.append(dataLockFreeForReaders());
        // A pointer record during the run must not start the tool.
        IEvent::send(nullptr, MousePositionChange, MouseEvent(), nullptr);
    }

private:
    const DataManager* m_manager;
};

// A device root class as a device plug-in declares it: the interface's
// slots and signals made real, so the program can connect them by signature.
class TestDevice : public IDevicePlugin
{
    Q_OBJECT
    Q_INTERFACES(IDevicePlugin)

public:
    bool initialize(QString, QWidget*) override { return true; }
    QString name() const override { return QStringLiteral("Test Device"); }
    QStringList apis() const override { return {QStringLiteral("Test")}; }
    void setupSettings(QString, QString, QString, QWidget*) override {}
    void resetSettings(QWidget*) override {}
    void applySettings(QWidget*) override {}
    // The result goes into the caller's structure. Q_INVOKABLE makes the method reachable by name
    // although it is not a slot.
    Q_INVOKABLE void getDevices(QString, Devices* devices) override
    {
        devices->inputs = QStringList{QStringLiteral("in")};
    }

public slots:
    void open(QString, QString, QString, SamplingFormat) override {}
    void start(qint64*, ILayer**, ILayer**, Range*, float*, bool*, ChannelsMode*) override {}
    void stop() override {}
    void close() override {}

signals:
    // moc writes the bodies of these two. As they override the interface's virtual functions, a
    // call through an IDevicePlugin pointer emits the signal of this class.
    void timeUpdated() override;
    void errorOccured(int code, QString message) override;
};

// Qt Test runs the private slots in the order of declaration: initTestCase() once at the start,
// then init() and cleanup() around each test and each data row.
class TestDataManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pluginsAnswerTheirOwnIdentifier();
    void deviceInterfaceConnectsBySignature();
    void parentWidgetIsTheWidgetParent();
    void strokeHoldsWriteLockAndQueuesItsEvents();
    void requestedRunDeliversWhileLockIsHeld();
    void choosingToolRunsItOnce();
    // A _data function fills the table first; the test of the same name then runs once for each
    // row, with init() and cleanup() around it.
    void stepNaming_data();
    void stepNaming();
    void processRun_data();
    void processRun();
    void pluginDataAfterRefresh();
    void displayAreaAloneUpdatesArea();
    void markersChangedInPlaceAreAnnounced();
    void commitDropsSpectraOfGroupsAbove();
    void emptyGroupEditsAreSteps();
    void activationMovesMemoryLimit();
    void layerRootChangeDropsBuffersOfLeavers();
    void formatChangeDropsBackupAndEmptyFormatClipboard();
    void directEditThenStrokeMatchesFreshAnalysis();
    void refusedStrokeIsUndoneAndToldAtItsEnd();
    void refusedProcessRecordsNoStep();
    void buffersPairOnlyATransformThatSuitsTheSamples();

private:
    void publish(IToolPlugin* tool);
    void stroke(double time);

    // The root objects belong to the loaded libraries, so m_tool, m_process and m_processObject
    // are borrowed and are not deleted here. The same instances serve all tests, so a property set
    // on them outlasts the test unless it is reset.
    QPluginLoader m_toolLoader{QStringLiteral(KORVANE_FIXTURE_TOOL_PLUGIN)};
    QPluginLoader m_processLoader{QStringLiteral(KORVANE_FIXTURE_PROCESS_PLUGIN)};
    IToolPlugin* m_tool = nullptr;
    IProcessPlugin* m_process = nullptr;
    QObject* m_processObject = nullptr;

    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
    // Layer "A" of the current project, made its active layer by init().
    LayerPtr m_layer;
};

void TestDataManager::initTestCase()
{
    // Both properties are in place before init() builds the first manager.
    // activationMovesMemoryLimit() counts on the limit of 300.
    qApp->setProperty("sessionpath", QDir::tempPath());
    qApp->setProperty("maxbuffersizemb", 300);
    m_tool = loadPlugin<IToolPlugin>(m_toolLoader);
    // A failure here makes Qt Test skip the test functions, so they can use both plug-ins without
    // checking for null.
    QVERIFY2(m_tool, qPrintable(m_toolLoader.errorString()));
    m_process = loadPlugin<IProcessPlugin>(m_processLoader);
    QVERIFY2(m_process, qPrintable(m_processLoader.errorString()));
    m_processObject = m_processLoader.instance();
    // The button's text is also the name the history steps of a stroke are expected to carry.
    QCOMPARE(m_tool->toolButton()->defaultAction()->text(), QStringLiteral("Fixture Gain"));
}

void TestDataManager::init()
{
    // The tool object is shared, so settings such as "result" or "frames" must not leak from the
    // previous test into this one.
    QMetaObject::invokeMethod(m_tool, "resetSettings");
    m_tool->setProperty("renameMarker", QString());

    // Registration order is delivery order: the manager first, as in the
    // program, and the recorder after it so that it sees what is queued.
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(stereo());
    m_recorder = std::make_unique<EventRecorder>();
    // 375 Hz falls exactly on a bin of a 4096-point transform at 48 kHz: 48000 / 4096 = 11.71875
    // Hz per bin, and 32 of them make 375.
    m_layer = m_project->addLayer(QStringLiteral("A"), TestSupport::sineFrames(stereo(), Frames, 375.0));
    m_project->root().setActiveLayer(m_layer);
    // Queued, so a run the tool asks for starts only when the event loop turns and not inside the
    // tool's own call. The connection ends with the manager, so each init() has to make it again.
    connect(m_tool, SIGNAL(requestMouseEvent()), m_manager.get(), SLOT(executeTool()), Qt::QueuedConnection);
}

// Takes things down from the outside in: the recorder, the manager, the project, and last the
// test's own reference to the layer. directEditThenStrokeMatchesFreshAnalysis() also calls it
// halfway, so it has to leave a state from which init() can start again.
void TestDataManager::cleanup()
{
    // The responders set by the tests capture a local list by reference, so none may stay behind
    // once the test function has returned.
    Prompt::setResponder({});
    m_recorder.reset();
    m_manager.reset();
    m_project.reset();
    m_layer.reset();
}

void TestDataManager::pluginsAnswerTheirOwnIdentifier()
{
    QObject* toolRoot = m_toolLoader.instance();
    QCOMPARE(m_toolLoader.metaData().value("IID").toString(), QStringLiteral("com.Application.IToolPlugin"));
    QCOMPARE(m_toolLoader.metaData().value("className").toString(), QStringLiteral("ToolPlugin"));
    QCOMPARE(m_processLoader.metaData().value("IID").toString(), QStringLiteral("com.Application.IProcessPlugin"));
    QCOMPARE(m_processLoader.metaData().value("className").toString(), QStringLiteral("ProcessPlugin"));
    // qobject_cast goes by the interface identifier. Two interfaces with the same one would let
    // the program take one kind of plug-in for another, so each cast to a foreign interface has to
    // give null.
    QVERIFY(!qobject_cast<IFilePlugin*>(toolRoot) && !qobject_cast<IDevicePlugin*>(toolRoot));
    QVERIFY(!qobject_cast<IProcessPlugin*>(toolRoot));
    QVERIFY(!qobject_cast<IFilePlugin*>(m_processObject) && !qobject_cast<IDevicePlugin*>(m_processObject));
    QVERIFY(!qobject_cast<IToolPlugin*>(m_processObject));

    // Every entry of the function table was written.
    for (const IUtil* table : {static_cast<const IUtil*>(m_tool), static_cast<const IUtil*>(m_process)}) {
        // Reads the IUtil part of the plug-in as a plain array of pointers. This holds only while
        // IUtil consists of pointers alone; a member of another kind would upset both the count
        // and the null check.
        const auto* entries = reinterpret_cast<void* const*>(table);
        for (size_t i = 0; i < sizeof(IUtil) / sizeof(void*); ++i)
            QVERIFY2(entries[i], qPrintable(QString::number(i)));
    }
}

void TestDataManager::deviceInterfaceConnectsBySignature()
{
    TestDevice device;
    QObject* root = &device;
    // The cast by identifier has to arrive at the same address as the one the compiler makes.
    QCOMPARE(qobject_cast<IDevicePlugin*>(root), static_cast<IDevicePlugin*>(&device));
    QVERIFY(!qobject_cast<IToolPlugin*>(root));
    const QMetaObject* meta = device.metaObject();
    // indexOfSlot() compares text and gives -1 when nothing matches, so the signatures must be in
    // normalized form: no spaces and no argument names.
    for (const char* slot : {"open(QString,QString,QString,SamplingFormat)",
                             "start(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)", "stop()", "close()"})
        QVERIFY2(meta->indexOfSlot(slot) >= 0, slot);
    QVERIFY(meta->indexOfSignal("timeUpdated()") >= 0);
    QVERIFY(meta->indexOfSignal("errorOccured(int,QString)") >= 0);

    Devices devices;
    // The direct connection makes the call before invokeMethod() returns, so the structure is
    // already filled when it is compared.
    QVERIFY(QMetaObject::invokeMethod(root, "getDevices", Qt::DirectConnection, Q_ARG(QString, "Test"),
                                      Q_ARG(Devices*, &devices)));
    QCOMPARE(devices.inputs, QStringList{QStringLiteral("in")});
}

void TestDataManager::parentWidgetIsTheWidgetParent()
{
    QWidget window;
    QObject plain;
    // Declared after their parents and therefore destroyed before them. In the opposite order a
    // parent would delete a child that lives on the stack.
    DataManager underWindow(&window);
    DataManager underObject(&plain);
    QCOMPARE(parentWidgetOf(&underWindow), &window);
    QCOMPARE(parentWidgetOf(&underObject), static_cast<QWidget*>(nullptr));
    QCOMPARE(parentWidgetOf(nullptr), static_cast<QWidget*>(nullptr));
    QCOMPARE(underWindow.metaObject()->className(), "DataManager");
    // qt_metacast() returns a void pointer, and casting that back adjusts nothing. The comparison
    // therefore fails unless the pointer already refers to the IEvent part of the object.
    QCOMPARE(static_cast<IEvent*>(underWindow.qt_metacast("IEvent")), static_cast<IEvent*>(&underWindow));
}

// Project state that the manager should start from is set before this call. The recorder is
// emptied last, so later counts cover only what the test itself causes. A null tool leaves the
// project without a plug-in tool.
void TestDataManager::publish(IToolPlugin* tool)
{
    m_project->chooseTool(tool);
    m_project->publish();
    m_recorder->clear();
}

// A press followed by the release that ends the stroke.
void TestDataManager::stroke(double time)
{
    // Pressure goes from -1 to 1 and then from 1 to 0. Each of the two records runs the chosen
    // tool once.
    IEvent::send(nullptr, MousePositionChange, pointer(time, 1.0f, -1.0f), nullptr);
    IEvent::send(nullptr, MousePositionChange, pointer(time, 0.0f, 1.0f), nullptr);
}

// Looks at one stroke from two sides: the probe samples the lock inside each run, where it must be
// held, and the recorder samples it at delivery, where it must be free again.
void TestDataManager::strokeHoldsWriteLockAndQueuesItsEvents()
{
    publish(m_tool);
    LockProbe probe;
    connect(m_tool, SIGNAL(executed(bool)), &probe, SLOT(check()));
    m_recorder->lockProbeIds = {LayerContentChange, HistoryRecord, MouseCursorChange, MouseDrawingChange,
                                ControlPointListChange};
    const auto before = readAll(m_layer, 0);

    stroke(4096.0);

    // Two entries, one for the press and one for the release.
    QCOMPARE(probe.lockFree, (QList<bool>{false, false}));
    // Shows that the runs really wrote samples; a stroke that did nothing would prove little about
    // the lock.
    QVERIFY(largestDifference(before, readAll(m_layer, 0)) > 0.01f);
    // Each run's events follow the whole delivery of its pointer record and
    // arrive with the write lock released.
    QCOMPARE(m_recorder->ids.first(), int(MousePositionChange));
    // indexOf() gives -1 for a missing id and 0 for the first, so this asks that the change was
    // announced, and after the pointer record.
    QVERIFY(m_recorder->ids.indexOf(LayerContentChange) > 0);
    // An empty list contains no false either, so the next check needs at least one entry to mean
    // something.
    QVERIFY(!m_recorder->lockFreeAtDelivery.isEmpty());
    QVERIFY(!m_recorder->lockFreeAtDelivery.contains(false));
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Fixture Gain")});
    QCOMPARE(m_recorder->lastCursor.shape(), Qt::CrossCursor);
    QCOMPARE(m_recorder->lastControlPoints, ControlPointList{QPointF(4096.0, 1000.0)});
}

// The counterpart of the stroke test: a run the tool asks for itself has its events delivered
// while the lock is still held, and the lock is free again once the run is over.
void TestDataManager::requestedRunDeliversWhileLockIsHeld()
{
    publish(m_tool);
    // Leaves the stroke open and gives the manager a pointer record for the requested run to use.
    // The events of this first run are cleared below.
    IEvent::send(nullptr, MousePositionChange, pointer(2048.0, 1.0f, -1.0f), nullptr);
    // Another component's cursor: the tool's own differs from it again.
    IEvent::send(nullptr, MouseCursorChange, QCursor(Qt::ArrowCursor), nullptr);
    m_recorder->clear();
    m_recorder->lockProbeIds = {LayerContentChange, MouseCursorChange};
    QSignalSpy executed(m_tool, SIGNAL(executed(bool)));

    QMetaObject::invokeMethod(m_tool, "requestRun");
    // wait() turns the event loop for up to 10 seconds and counts only signals emitted meanwhile.
    // A run made directly inside requestRun would be missed and the wait would time out.
    QVERIFY(executed.wait(10000));

    QCOMPARE(m_recorder->count(LayerContentChange), 1);
    QCOMPARE(m_recorder->count(MouseCursorChange), 1);
    // One entry for the content change and one for the cursor, both with the lock held.
    QCOMPARE(m_recorder->lockFreeAtDelivery, (QList<bool>{false, false}));
    QVERIFY(dataLockFreeForReaders());
}

void TestDataManager::choosingToolRunsItOnce()
{
    publish(nullptr);
    // A hover record sent while no tool is chosen. The manager keeps it, and the control point at
    // 1024 below shows that the tool's first run was given it.
    IEvent::send(nullptr, MousePositionChange, pointer(1024.0, -1.0f, -1.0f), nullptr);
    QSignalSpy executed(m_tool, SIGNAL(executed(bool)));
    // A project with a format is published with the time cursor.
    QCOMPARE(m_manager->mode(), int(ToolTimeCursorActivate));
    QCOMPARE(executed.count(), 0);

    IEvent::send(nullptr, ToolPluginActivate, m_tool, nullptr);

    // Already 1 when send() returns: choosing the tool runs it at once, without waiting for the
    // event loop or for a pointer record.
    QCOMPARE(executed.count(), 1);
    QCOMPARE(m_manager->tool(), m_tool);
    QCOMPARE(m_recorder->lastControlPoints, ControlPointList{QPointF(1024.0, 1000.0)});

    // Another tool mode runs nothing.
    IEvent::send(nullptr, ToolMoveActivate, 0, nullptr);
    // Even a press, which would run a chosen tool, leaves the count at 1.
    IEvent::send(nullptr, MousePositionChange, pointer(1024.0, 1.0f, -1.0f), nullptr);
    QCOMPARE(executed.count(), 1);
    QVERIFY(!m_manager->tool());
}

void TestDataManager::stepNaming_data()
{
    QTest::addColumn<QString>("strokeResult"); // empty: no stroke
    QTest::addColumn<QString>("laterResult");  // empty: no later run
    // Number of history records expected. A step needs changed data and a run that asks for a
    // step, but not in the same run: "never" then "always" gives 1, because the later run records
    // the stroke's change, while "always" alone gives 0, because nothing has changed.
    QTest::addColumn<int>("steps");

    QTest::newRow("release ends the step") << "release" << "" << 1;
    QTest::newRow("false records nothing") << "never" << "" << 0;
    QTest::newRow("unnamed change joins next named step") << "never" << "always" << 1;
    QTest::newRow("named run without change records nothing") << "" << "always" << 0;
}

void TestDataManager::stepNaming()
{
    QFETCH(QString, strokeResult);
    QFETCH(QString, laterResult);
    QFETCH(int, steps);
    publish(m_tool);

    if (!strokeResult.isEmpty()) {
        m_tool->setProperty("result", strokeResult);
        stroke(4096.0);
        // The samples change in each row with a stroke, also where no step is recorded, so a count
        // of 0 steps does not come from a tool that did nothing.
        QVERIFY(m_recorder->count(LayerContentChange) > 0);
    }
    if (!laterResult.isEmpty()) {
        // A hover change runs the tool with the last record, not pressed.
        m_tool->setProperty("result", laterResult);
        IEvent::send(nullptr, ControlPointHoverChange, 0, nullptr);
    }

    QCOMPARE(m_recorder->historyNames.size(), steps);
    for (const QString& name : qAsConst(m_recorder->historyNames))
        QCOMPARE(name, QStringLiteral("Fixture Gain"));
}

void TestDataManager::processRun_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("steps");
    // Kept apart from the steps because neither implies the other: "Halve Quietly" changes samples
    // without a step, and "Append Marker" makes a step without touching samples.
    QTest::addColumn<bool>("contentChanged");

    QTest::newRow("change reported") << "Halve" << QStringList{"Halve"} << true;
    QTest::newRow("change not reported") << "Halve Quietly" << QStringList() << true;
    QTest::newRow("nothing") << "Nothing" << QStringList() << false;
    QTest::newRow("marker appended in place") << "Append Marker" << QStringList{"Append Marker"} << false;
}

void TestDataManager::processRun()
{
    QFETCH(QString, action);
    QFETCH(QStringList, steps);
    QFETCH(bool, contentChanged);
    // A tool is chosen as well, so that the events of the process run would have something to
    // start if the busy flag did not hold it back.
    publish(m_tool);
    QSignalSpy stop(m_manager.get(), &DataManager::stopRequested);
    BusyProbe probe(m_manager.get());
    connect(m_processObject, SIGNAL(executed(QString)), &probe, SLOT(check()));
    QSignalSpy toolRuns(m_tool, SIGNAL(executed(bool)));

    // Invoked through the meta-object, as a queued action could.
    QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "executeProcess", Q_ARG(IProcessPlugin*, m_process),
                                      Q_ARG(QString, action)));

    // Expected in each row, also where the process does nothing.
    QCOMPARE(stop.count(), 1);
    QCOMPARE(probe.busy, QList<bool>{true});
    // Unlike a tool's stroke, a process run leaves the data readable for other threads at this
    // point; the busy flag is what marks the run.
    QCOMPARE(probe.lockFree, QList<bool>{true});
    QCOMPARE(toolRuns.count(), 0); // the tool's refresh events ran no tool
    QVERIFY(!m_manager->isBusy());
    QCOMPARE(m_recorder->historyNames, steps);
    QCOMPARE(m_recorder->count(LayerContentChange) > 0, contentChanged);
    disconnect(m_processObject, nullptr, &probe, nullptr);
}

void TestDataManager::pluginDataAfterRefresh()
{
    // Set before publish(), so that the refresh it causes has these values to copy into the
    // plug-in.
    m_project->state().transportPosition = 777;
    m_project->state().markers = {Marker(1, Range{10, 0}, QStringLiteral("m"))};
    publish(m_tool);
    // A reference to the tool's own data, not a copy, so the comparisons after later events see
    // what those events refreshed.
    const IData& data = *m_tool;

    QCOMPARE(data.format, stereo());
    QCOMPARE(data.channelsMode, m_project->state().channelsMode);
    QCOMPARE(data.transformSettings.type, 1);
    QCOMPARE(data.transformSettings.window, int(WindowType::BlackmanHarris));
    QCOMPARE(data.transformSettings.size, 2048);
    QCOMPARE(data.transformSettings.overlap, 8);
    QCOMPARE(data.transformSettings.zeroPadding, 2);
    QVERIFY(data.cumulativeWindow && data.windowSpectrum);
    QCOMPARE(data.displayArea, m_project->state().area);
    QCOMPARE(data.activeLayer, m_layer.data());
    QCOMPARE(data.activeBuffer, static_cast<ISpectralBuffer*>(m_manager->buffer(m_layer)));
    QVERIFY(data.activeBuffer);
    // Positions 0 to 4 hold the five fixed layers checked below, so the first layer added to the
    // project is number 5.
    QCOMPARE(const_cast<IData&>(data).layerRoot.layer(5), m_layer.data());
    const QList<LayerPtr> all = m_project->root().allLayers();
    QCOMPARE(data.spectralBuffers.size(), all.size());
    for (const LayerPtr& layer : all)
        QCOMPARE(data.spectralBuffers.value(layer.data()), static_cast<ISpectralBuffer*>(m_manager->buffer(layer)));
    // The order in both arrays has to match the positions in the layer root: project 0, temporary
    // 1, selection preview 2, selection 3, active preview 4.
    const ILayer* fixed[] = {data.projectLayer, data.temporaryLayer, data.selectionPreviewLayer, data.selectionLayer,
                             data.activePreviewLayer};
    const ISpectralBuffer* fixedBuffers[] = {data.projectBuffer, data.temporaryBuffer, data.selectionPreviewBuffer,
                                             data.selectionBuffer, data.activePreviewBuffer};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(fixed[i], m_project->root().layer(i).data());
        QCOMPARE(fixedBuffers[i], static_cast<ISpectralBuffer*>(m_manager->buffer(m_project->root().layer(i))));
        // Two null pointers would also compare equal, so the buffer's existence is checked
        // separately.
        QVERIFY(fixedBuffers[i]);
    }
    QCOMPARE(*data.markers, m_project->state().markers);
    QCOMPARE(data.transportPosition, qint64(777));

    // The transport position alone refreshes nothing; an activation does.
    IEvent::send(nullptr, TransportPositionChange, qint64(1234), nullptr);
    QCOMPARE(data.transportPosition, qint64(777));
    // The root is changed first and the event sent after it, because the event only announces a
    // change that has already been made.
    m_project->root().setActiveLayer(LayerPtr());
    IEvent::send(nullptr, LayerActivate, LayerPtr(), nullptr);
    QCOMPARE(data.activeLayer, static_cast<ILayer*>(nullptr));
    QCOMPARE(data.activeBuffer, static_cast<ISpectralBuffer*>(nullptr));
    // The value sent earlier was kept by the manager and reaches the plug-in with this refresh.
    QCOMPARE(data.transportPosition, qint64(1234));
}

void TestDataManager::displayAreaAloneUpdatesArea()
{
    publish(m_tool);
    m_tool->format.channels = 99; // a mark that only a full refresh overwrites
    const Area area{100.0, 50.0, 2000.0, 8000.0};

    IEvent::send(nullptr, DisplayAreaChange, area, nullptr);
    QCOMPARE(m_tool->displayArea, area);
    QCOMPARE(m_tool->format.channels, 99);

    // The mode sent is the one already in force; the event alone is enough for a full refresh,
    // which replaces the 99 with the 2 channels of the stereo format.
    IEvent::send(nullptr, ChannelsModeChange, m_project->state().channelsMode, nullptr);
    QCOMPARE(m_tool->format.channels, 2);
}

void TestDataManager::markersChangedInPlaceAreAnnounced()
{
    m_project->state().markers = {Marker(1, Range{10, 0}, QStringLiteral("one"))};
    publish(m_tool);
    m_tool->setProperty("renameMarker", QStringLiteral("renamed"));
    m_tool->setProperty("frames", 0);

    stroke(4096.0);

    // The stroke runs the tool twice, yet the renamed list is announced once: a list equal to the
    // one last published is not sent again.
    QCOMPARE(m_recorder->count(MarkerListChange), 1);
    QCOMPARE(m_recorder->markerLists.last().first().description, QStringLiteral("renamed"));
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Fixture Gain")});

    // Without a tool the published list follows only at a commit: an equal
    // list from elsewhere is not announced again, a different one is.
    IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
    m_recorder->clear();
    IEvent::send(nullptr, MarkerListChange, MarkerList{Marker(1, Range{10, 0}, QStringLiteral("renamed"))}, nullptr);
    m_manager->previewProcess();
    QCOMPARE(m_recorder->count(MarkerListChange), 1); // only the outside post itself
    IEvent::send(nullptr, MarkerListChange, MarkerList(), nullptr);
    m_manager->previewProcess();
    // One from the first outside post, one from the empty list posted just now, and one from the
    // manager, because the project still holds the renamed marker and so differs from that empty
    // list.
    QCOMPARE(m_recorder->count(MarkerListChange), 3);
    // previewProcess() may announce the markers, but it records no step.
    QVERIFY(m_recorder->historyNames.isEmpty());
}

// The "Project" mix of a stroked layer is analysed afresh after the commit.
void TestDataManager::commitDropsSpectraOfGroupsAbove()
{
    publish(m_tool);
    const LayerPtr project = m_project->root().layer(0);
    // The same buffer object is used before and after the stroke, so it has to survive the commit;
    // only the frames in it are dropped.
    SpectralBuffer* mix = m_manager->buffer(project);
    // Frames are 2048 / 8 = 256 samples apart, so frame 16 belongs to sample 4096, where the
    // stroke is made.
    const int frame = 16;
    const int bin = 32; // 375 Hz at 48 kHz, 4096 points
    // Reading the bin also brings the frame into the buffer, so a commit that dropped nothing
    // would give this old value again below. The sum of both absolute parts serves as a simple
    // measure of size.
    const float before = std::abs(mix->bin(frame, 0, bin).re) + std::abs(mix->bin(frame, 0, bin).im);

    stroke(frame * 256.0);

    // A buffer with the same layer and transform but no earlier frames gives the reference value.
    SpectralBuffer fresh;
    fresh.setLayer(project);
    fresh.setTransform(&m_project->state().transform);
    const Complex expected = fresh.bin(frame, 0, bin);
    const Complex cached = mix->bin(frame, 0, bin);
    QCOMPARE(cached.re, expected.re);
    QCOMPARE(cached.im, expected.im);
    // Without a clear drop in level the two comparisons above could pass on a mix that never
    // changed.
    QVERIFY(std::abs(expected.re) + std::abs(expected.im) < 0.75f * before);
}

// Adding or removing a group that holds nothing is a step of its own:
// recorded by the commit (and so backed up) and undone like any other.
void TestDataManager::emptyGroupEditsAreSteps()
{
    // Registered before the project is published, as the main window does.
    HistoryModel history;
    publish(nullptr);
    const LayerPtr project = m_project->root().layer(LayerRoot::Project);
    const LayerPtr group =
        LayerGroup::create(stereo(), QStringLiteral("G"), true, false, 1, 1.0f, QColor(Qt::green), true, true);
    QVERIFY(project->appendChild(group, true));
    // The group was added to the tree directly, so it is this call that turns the edit into a
    // step.
    m_manager->commit(QStringLiteral("Add Group"), QIcon());
    QVERIFY(project->removeChild(group, 2));
    m_manager->commit(QStringLiteral("Remove Layer"), QIcon());
    QCOMPARE(m_recorder->historyNames, (QStringList{"Add Group", "Remove Layer"}));

    // Two steps back and one forward: the first undo brings the removed group back, the second
    // takes out the added one, and the redo adds it again. The test's own reference keeps the
    // group alive while it is outside the tree.
    history.undo();
    QVERIFY(project->contains(group, 0));
    history.undo();
    QVERIFY(!project->contains(group, 0));
    history.redo();
    QVERIFY(project->contains(group, 0));
}

void TestDataManager::activationMovesMemoryLimit()
{
    const LayerPtr second = m_project->addLayer(QStringLiteral("B"), TestSupport::sineFrames(stereo(), 4096, 500.0));
    publish(nullptr);

    // Activated first so that the second activation has a large buffer to take back.
    m_project->activate(m_layer);
    m_project->activate(second);

    // The layer that is no longer active keeps only 2 slots.
    QCOMPARE(m_manager->buffer(m_layer)->slotCount(), 2);
    // 300 MB at 2048 samples, overlap 8, zero padding 2: 6144 frames fit.
    QCOMPARE(m_manager->buffer(second)->slotCount(), 4096);
    QCOMPARE(m_manager->buffer(m_project->root().layer(3))->slotCount(), 4096);
}

void TestDataManager::layerRootChangeDropsBuffersOfLeavers()
{
    const LayerPtr second = m_project->addLayer(QStringLiteral("B"), TestSupport::sineFrames(stereo(), 4096, 500.0));
    publish(nullptr);
    QVERIFY(m_manager->buffer(second));

    const LayerPtr project = m_project->root().layer(0);
    QVERIFY(project->removeChild(second, 0));
    IEvent::send(nullptr, LayerRootChange, m_project->root(), nullptr);
    // The test still holds the layer itself, so what ended here is the manager's buffer and not
    // the layer.
    QVERIFY(!m_manager->buffer(second));
    QVERIFY(m_manager->buffer(m_layer));

    // A group's content change completes the buffers.
    QVERIFY(project->appendChild(second, false));
    IEvent::send(nullptr, LayerContentChange, LayerRange{project, 0, 0}, nullptr);
    QVERIFY(m_manager->buffer(second));
}

void TestDataManager::formatChangeDropsBackupAndEmptyFormatClipboard()
{
    publish(nullptr);
    QSignalSpy backup(m_manager.get(), &DataManager::selectionBackupEnabled);
    QSignalSpy selection(m_manager.get(), &DataManager::selectionEnabled);
    QSignalSpy clipboard(m_manager.get(), &DataManager::clipboardEnabled);
    const LayerPtr selectionLayer = m_project->root().layer(3);
    const std::vector<float> ones(256, 1.0f);
    selectionLayer->writeSamples(ones.data(), Range{0, 256}, 0, true);
    // The write bypassed the manager, so its modified range is taken and dropped here; the event
    // below announces the change instead.
    selectionLayer->takeModifiedRange();

    IEvent::send(nullptr, LayerContentChange, LayerRange{selectionLayer, 0, 256}, nullptr);
    QVERIFY(m_manager->selectionBackup());
    // Looks at the latest emission, however many came before it.
    QCOMPARE(backup.takeLast().at(0).toBool(), true);
    QCOMPARE(selection.takeLast().at(0).toBool(), true);

    // The format is the one already in use; its announcement alone ends the selection backup. The
    // clipboard stays untouched, as the format is not empty.
    IEvent::send(nullptr, SamplingFormatChange, stereo(), nullptr);
    QVERIFY(!m_manager->selectionBackup());
    QCOMPARE(backup.takeLast().at(0).toBool(), false);
    QCOMPARE(clipboard.count(), 0);

    // No project left: an empty project is published.
    m_layer.reset();
    m_project->publishEmpty();
    QCOMPARE(clipboard.count(), 1);
    QCOMPARE(clipboard.takeLast().at(0).toBool(), false);
    // The empty project brings its own layer root, so its project layer is a different object. The
    // manager has a buffer for the new one and none left for the old selection layer.
    QVERIFY(m_recorder->lastLayerRoot.layer(0) != m_project->root().layer(0));
    QVERIFY(m_manager->buffer(m_recorder->lastLayerRoot.layer(0)));
    QVERIFY(!m_manager->buffer(selectionLayer));
}

// A layer written directly (here a plug-in inserting time) must not keep
// frames analysed from its old samples: the next stroke would write "new
// minus stale" into it, a ghost of the old audio.
void TestDataManager::directEditThenStrokeMatchesFreshAnalysis()
{
    m_processObject->setProperty("insertStart", 0);
    m_processObject->setProperty("insertLength", 1000);
    m_tool->setProperty("frames", 16);

    publish(m_tool);
    // Leaves analysed frames around 6000 in the buffer. The second stroke is 400 samples further
    // on, less than one window of 2048, so it meets some of the same frames; by then the insertion
    // has moved old sample 5400 to 6400.
    stroke(6000.0);
    m_manager->executeProcess(m_process, QStringLiteral("Insert Time"));
    stroke(6400.0);
    // Copied out because cleanup() below destroys the layer.
    const auto edited0 = readAll(m_layer, 0);
    const auto edited1 = readAll(m_layer, 1);

    // The same edits with a manager whose buffers start from the inserted
    // samples.
    cleanup();
    init();
    // init() has reset the tool, so the property has to be set again.
    m_tool->setProperty("frames", 16);
    publish(m_tool);
    stroke(6000.0);
    // The manager goes before the samples move, and its buffers with it, so no analysed frame can
    // survive the insertion.
    m_manager.reset();
    m_layer->insertTime(Range{0, 1000});
    m_layer->takeModifiedRange();
    // This manager is registered after the recorder and is not connected to the tool's request
    // signal. Neither matters here, since the strokes come as pointer events and only samples are
    // compared.
    m_manager = std::make_unique<DataManager>();
    publish(m_tool);
    stroke(6400.0);

    // The two runs reach the samples by different routes, so a small rounding difference is
    // allowed.
    QVERIFY(largestDifference(edited0, readAll(m_layer, 0)) < 1e-5f);
    QVERIFY(largestDifference(edited1, readAll(m_layer, 1)) < 1e-5f);
}

// A real transform's frames cannot hold complex samples nor the reverse: a
// buffer gets the project's transform only while it suits its layer.
// A write that storage refuses in the middle of a stroke (a full disk; here
// a file size limit) undoes the stroke at once: the rest of it goes to no
// tool, its end shows one box naming the system's reason, and no step is
// recorded. With the space back, the next stroke is made.
void TestDataManager::refusedStrokeIsUndoneAndToldAtItsEnd()
{
    publish(m_tool);
    const auto left = readAll(m_layer, 0);
    const auto right = readAll(m_layer, 1);
    const bool modified = m_project->state().modified;
    QList<Prompt::Request> boxes;
    // Answers each box in place of a user and keeps it for the checks. It captures the list by
    // reference, and cleanup() removes it.
    Prompt::setResponder([&](const Prompt::Request& request) {
        boxes << request;
        return QMessageBox::Ok;
    });
    QSignalSpy runs(m_tool, SIGNAL(executed(bool)));

    {
        // The limit ends with this block, which is how the space comes back for the last stroke.
        const TestSupport::FileSizeLimit full(16 * 1024);
        // Without a working limit the writes would succeed and the test would examine an ordinary
        // stroke.
        QVERIFY(full.isOk());
        IEvent::send(nullptr, MousePositionChange, pointer(4096.0, 1.0f, -1.0f), nullptr);
        // The press has already been refused, but nothing is shown while the pointer is still
        // down.
        QCOMPARE(boxes.size(), 0);
        IEvent::send(nullptr, MousePositionChange, pointer(6144.0, 1.0f, 1.0f), nullptr);
        IEvent::send(nullptr, MousePositionChange, pointer(6144.0, 0.0f, 1.0f), nullptr);
    }

    // Only the press reached the tool; the move and the release of the refused stroke did not.
    QCOMPARE(runs.count(), 1);
    // Compared exactly, without a tolerance: undoing has to restore each sample as it was.
    QCOMPARE(readAll(m_layer, 0), left);
    QCOMPARE(readAll(m_layer, 1), right);
    QCOMPARE(m_recorder->historyNames, QStringList());
    QCOMPARE(m_project->state().modified, modified);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Fixture Gain Not Done"));
    // EFBIG is the error a write beyond a file size limit reports.
    QVERIFY2(boxes.first().text.contains(qt_error_string(EFBIG)), qPrintable(boxes.first().text));

    stroke(4096.0);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Fixture Gain")});
    QVERIFY(largestDifference(left, readAll(m_layer, 0)) > 0.01f);
    // Still the box from the refused stroke; the successful one adds none.
    QCOMPARE(boxes.size(), 1);
}

// A process whose writes storage refuses changes nothing and records no
// step; one box says why.
void TestDataManager::refusedProcessRecordsNoStep()
{
    publish(m_tool);
    const auto left = readAll(m_layer, 0);
    const auto right = readAll(m_layer, 1);
    QList<Prompt::Request> boxes;
    Prompt::setResponder([&](const Prompt::Request& request) {
        boxes << request;
        return QMessageBox::Ok;
    });

    {
        const TestSupport::FileSizeLimit full(16 * 1024);
        QVERIFY(full.isOk());
        // A true result only says that the call was made, not that the process succeeded. The
        // refusal shows in the box and in the missing step.
        QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "executeProcess", Q_ARG(IProcessPlugin*, m_process),
                                          Q_ARG(QString, QStringLiteral("Halve"))));
    }

    QCOMPARE(readAll(m_layer, 0), left);
    QCOMPARE(readAll(m_layer, 1), right);
    QCOMPARE(m_recorder->historyNames, QStringList());
    QCOMPARE(boxes.size(), 1);
    // The title names the action that was run, as the stroke's box names the tool.
    QCOMPARE(boxes.first().title, QStringLiteral("Halve Not Done"));
    QVERIFY2(boxes.first().text.contains(qt_error_string(EFBIG)), qPrintable(boxes.first().text));
}

// Walks through both ways in which transform and samples can disagree: first the transform changes
// under real samples, then the samples change under a real transform. Each time the buffer loses
// its transform and its slots, and gets them back once the two agree.
void TestDataManager::buffersPairOnlyATransformThatSuitsTheSamples()
{
    publish(nullptr);
    // The pointer is kept throughout, so the manager has to change this buffer in place and not
    // replace it.
    SpectralBuffer* buffer = m_manager->buffer(m_layer);
    QVERIFY(buffer->slotCount() > 0);

    // Only the type varies; size, overlap and zero padding stay the same, so a change in the slots
    // comes from the type alone.
    auto sendTransform = [](int type) {
        IEvent::send(nullptr, TransformChange, Transform(type, int(WindowType::BlackmanHarris), 2048, 8, 2), nullptr);
    };
    sendTransform(SamplingFormat::Complex);
    QVERIFY(!buffer->transform());
    QCOMPARE(buffer->slotCount(), 0);
    sendTransform(SamplingFormat::Real);
    QVERIFY(buffer->transform());
    QVERIFY(buffer->slotCount() > 0);

    // The project converted to complex samples while the transform is still real.
    SamplingFormat complex = stereo();
    complex.sampleType = SamplingFormat::Complex;
    // The samples are converted before the event goes out, so the manager finds complex samples
    // while it still holds the real transform.
    m_project->root().convertFormat(complex, Matrix(2, 2), nullptr);
    IEvent::send(nullptr, SamplingFormatChange, complex, nullptr);
    QVERIFY(!buffer->transform());
    QCOMPARE(buffer->slotCount(), 0);
    sendTransform(SamplingFormat::Complex);
    QVERIFY(buffer->slotCount() > 0);
    // Slots alone do not show that analysis works again; a value other than zero does.
    QVERIFY(buffer->bin(20, 0, 30).re != 0.0f);
}

// Supplies main() with the application object that the widgets in these tests need. The moc output
// is included below because the Q_OBJECT classes are declared in a source file.
QTEST_MAIN(TestDataManager)
#include "tst_datamanager.moc"
