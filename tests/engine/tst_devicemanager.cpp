/*
 * Exercises a DeviceManager against a fixture device plug-in, covering playback, recording, timed
 * runs, scrolling and device binding. For each test, init() builds a project, a Probe on the event
 * bus and a transport bound to the plug-in, and publish() sends the starting settings. A test then
 * posts events or calls a trigger method, lets the device run blocks through step(), and compares
 * the transport's state, the Probe's lists and the device's snapshot(). The device normally lives
 * in its own thread, so command() decides how to reach it, and deadlines follow m_now instead of
 * real time.
 */
#include "engine/DeviceManager.h"
#include "core/HistoryEntry.h"
#include "core/IEvent.h"
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerRoot.h"
#include "core/Metatypes.h"
#include "widgets/Prompt.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/IDevicePlugin.h"

#include <QColor>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Positions count frames, so a run from 100 stands at 356 after one block. A stereo buffer for one
// block needs Block * 2 = 512 floats.
const int Block = 256; // the fixture device's default block

// Writes the same value to each float of the range; the buffer is sized by floatsPerFrame(), so a
// 100-frame stereo range takes 200 floats. The modified range is taken and dropped at the end, so
// that set-up data is not left pending as a change when the test starts.
void fill(const LayerPtr& layer, Range range, float value)
{
    const std::vector<float> frames(size_t(range.length * layer->format().floatsPerFrame()), value);
    QVERIFY(layer->writeSamples(frames.data(), range, -1, true));
    layer->takeModifiedRange();
}

// Returns a null pointer if Layer::create fails, which callers check directly or through
// appendChild. A range of length 0 gives a layer without samples, placed at range.start.
LayerPtr makeLayer(const SamplingFormat& format, const QString& name, Range range, float value = 0.5f)
{
    LayerPtr layer = Layer::create(format, name, true, false, 1, 1.0f, QColor(Qt::white), range.start, QString(),
                                   false, true);
    if (layer && range.length > 0)
        fill(layer, range, value);
    return layer;
}

} // namespace

// Stands in for the rest of the program on the bus: publishes the project
// and the transport settings and records what the transport sends.
class Probe : public QObject, public IEvent
{
    Q_OBJECT

public:
    Probe() : IEvent(QStringLiteral("Probe")) {}

    // Delivery is synchronous: tests read the transport's new state straight after a post. The
    // probe names itself as sender, and the tests count on its own posts not coming back into its
    // lists; the scrub test, for one, posts a position and then expects `positions` to be empty.
    template <typename T>
    void post(int id, const T& payload) { IEvent::send(this, id, payload, this); }

    // Cleared at the end of publish() together with `areas`, so what a test finds here was sent
    // after set-up.
    QList<qint64> positions;
    QList<Area> areas;
    QStringList historyNames;
    QList<LayerRange> contentChanges;

    void onTransportPositionChange(int id, const qint64& position) override
    {
        // Other ids can carry a qint64 as well, so the check keeps `positions` and positionSeen
        // tied to the main cursor's broadcasts.
        if (id == TransportPositionChange) {
            positions.append(position);
            emit positionSeen();
        }
    }
    void onDisplayAreaChange(int, const Area& area) override { areas.append(area); }
    void onHistoryRecord(int, const HistoryEntry& entry) override { historyNames.append(entry.name()); }
    void onLayerContentChange(int, const LayerRange& range) override { contentChanges.append(range); }

signals:
    // Gives a QSignalSpy something to wait on when the device runs freely and step() is not
    // setting the pace.
    void positionSeen();
};

// A process plug-in's preview signals, connected as the main window does.
class PreviewPlugin : public QObject
{
    Q_OBJECT

signals:
    void previewToggled();
    void previewStarted();
    void previewStopped();
};

class TestDeviceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void play_data();
    void play();
    void recordStopRecordsStepAndClearsTarget();
    void recordFollowsActivation();
    void retargetedLayersLiveUntilStop();
    void recordingIntoGroupOrEarlierLayerIsKept();
    void channelModeChangeDuringRun();
    void recordRefusals_data();
    void recordRefusals();
    void deviceErrors_data();
    void deviceErrors();
    void volume_data();
    void volume();
    void scrubEndsAtFirstUpdatePastDeadline();
    void scrubIgnoredWhilePlayingOrDisabled();
    void preview_data();
    void preview();
    void previewRefusedWithoutUsableFormat();
    void stopWhileIdleReturnsToStart();
    void selectionFollow();
    void loopChangeWhileRunning();
    void pageScrollingAndUserScroll();
    void formatChangeClosesAndReopens();
    void deviceBindingAndConnections();
    void stopBlocksUntilDeviceLetGo();
    void deviceMovedAfterBindingIsStoppedInItsThread();
    void deviceWhoseThreadEndedIsStoppedAndClosed();
    void channelModeAndVolumeChangeDuringFreeRun();
    void recordingWhileStepsAreTakenAndTheGroupChanges();
    void stopRecentresView_data();
    void stopRecentresView();
    void processPluginPreview();

private:
    void publish();
    void step(int blocks);
    QVariantMap snapshot();
    void command(const QString& name, const QVariant& first = QVariant(), const QVariant& second = QVariant());

    SamplingFormat m_format;
    std::unique_ptr<LayerRoot> m_root;
    LayerPtr m_layer;
    std::unique_ptr<Probe> m_probe;
    std::unique_ptr<DeviceManager> m_transport;
    std::unique_ptr<QPluginLoader> m_loader;
    // Not owned here: the object belongs to the loaded plug-in and goes away when m_loader unloads
    // it, so cleanup() clears this pointer first.
    IDevicePlugin* m_device = nullptr;
    // The transport's clock in milliseconds. It moves only when a test changes it, which makes a
    // deadline exact to the millisecond.
    qint64 m_now = 1000;
};

// Builds the fixture afresh for each test function and each data row. Counters such as "starts"
// and "opens" are compared with absolute numbers in several tests, so they rely on the plug-in
// instance being new each time.
void TestDeviceManager::init()
{
    // At 1000 Hz one frame lasts one millisecond, so frame counts and deadlines can be compared
    // without conversion.
    m_format = TestSupport::stereo(1000.0);
    m_root = std::make_unique<LayerRoot>(m_format);
    m_layer = makeLayer(m_format, QStringLiteral("A"), {0, 1000});
    QVERIFY(m_layer);
    QVERIFY(m_root->layer(0)->appendChild(m_layer, false));
    m_root->setActiveLayer(m_layer);

    m_probe = std::make_unique<Probe>();
    m_transport = std::make_unique<DeviceManager>();
    m_now = 1000;
    // The lambda reads m_now at each call, so a later change to the member is seen without setting
    // the clock again.
    m_transport->setClock([this] { return m_now; });

    m_loader = std::make_unique<QPluginLoader>(QStringLiteral(KORVANE_FIXTURE_DEVICE_PLUGIN));
    m_device = qobject_cast<IDevicePlugin*>(m_loader->instance());
    QVERIFY2(m_device, qPrintable(m_loader->errorString()));
    QVERIFY(m_device->initialize(QString(), nullptr));
    // The device is bound before any format is known. Publishing the format afterwards is what
    // leads to the single open that deviceBindingAndConnections() expects.
    m_transport->setDevice(m_device, QStringLiteral("Fixture"), QStringLiteral("Fixture In"),
                           QStringLiteral("Fixture Out"));
    publish();
}

// Takes the fixture down from user to used: the transport goes before the plug-in it points to,
// and the layers go last because the transport and the probe's lists may still refer to them.
void TestDeviceManager::cleanup()
{
    // The device counts calls that arrive from a thread it does not live in, so every test that
    // ends here with a device also checks the transport's threading.
    if (m_device)
        QCOMPARE(snapshot().value("violations").toInt(), 0);
    // recordRefusals() installs a responder that captures a local list by reference; it must not
    // outlive that test.
    Prompt::setResponder({});
    m_transport.reset();
    m_probe.reset();
    m_device = nullptr;
    if (m_loader)
        m_loader->unload();
    m_loader.reset();
    m_layer.reset();
    m_root.reset();
}

// Sends the state a running program would have announced already: format, channels, project, view
// and transport settings. Looping and return-to-start are off, scrubbing and page scrolling are
// on. The view is 2000 frames wide, so the short runs of most tests never leave it and cause no
// scrolling.
void TestDeviceManager::publish()
{
    m_probe->post(SamplingFormatChange, m_format);
    m_probe->post(ChannelsModeChange, ChannelsMode(m_format.channels, true, false, true));
    m_probe->post(LayerRootChange, *m_root);
    m_probe->post(LayerActivate, m_root->layer(5));
    m_probe->post(DisplayAreaChange, Area{0.0, 0.0, 2000.0, 500.0});
    m_probe->post(TransportPositionChange, qint64(0));
    m_probe->post(TransportVolumedBChange, 0.0f);
    m_probe->post(TransportLoopEnable, false);
    m_probe->post(TransportReturnOnStop, false);
    m_probe->post(TransportScrubbingEnable, true);
    m_probe->post(TransportPageScrollActivate, 0);
    m_probe->positions.clear();
    m_probe->areas.clear();
}

// Hands the device one command and waits until its thread has run it.
void TestDeviceManager::command(const QString& name, const QVariant& first, const QVariant& second)
{
    // The request is only handed over here, in the calling thread; the device acts on it in
    // perform(), which is why perform() alone needs a connection type.
    QVERIFY(QMetaObject::invokeMethod(m_device, "request", Qt::DirectConnection, Q_ARG(QString, name),
                                      Q_ARG(QVariant, first), Q_ARG(QVariant, second)));
    // A thread that has ended runs no queued call: the command runs here.
    QThread* const home = m_device->thread();
    // A blocking queued call to an object in the calling thread would deadlock, and one to a
    // thread that has finished would wait for ever. Only a device in another, running thread gets
    // the blocking call, which returns once the command is done.
    const Qt::ConnectionType type = home == QThread::currentThread() || !home->isRunning()
        ? Qt::DirectConnection
        : Qt::BlockingQueuedConnection;
    QVERIFY(QMetaObject::invokeMethod(m_device, "perform", type));
}

// One block at a time, each followed by the transport's update, so the
// device never runs ahead of what the test checks.
void TestDeviceManager::step(int blocks)
{
    for (int i = 0; i < blocks; ++i) {
        command(QStringLiteral("step"), 1);
        // The transport's update arrives as a queued event in this thread, so without this call
        // position() and the end-of-source and deadline checks would lag behind the block just
        // run.
        QCoreApplication::processEvents();
    }
}

// Lets the device handle what was queued for it, then reads its counters
// here (under the device's own mutex, which orders this thread after it).
QVariantMap TestDeviceManager::snapshot()
{
    // Zero blocks means no audio runs, but the blocking call lines up behind the starts, stops and
    // opens already queued for the device. When it returns they have taken effect, so the counters
    // read next are current.
    command(QStringLiteral("step"), 0);
    QVariantMap result;
    QMetaObject::invokeMethod(m_device, "snapshot", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, result));
    return result;
}

// Each row names the layer's range, the settings and the number of blocks, then the state expected
// after the triggers and after the blocks. A Range is start and length, so {600, 1000} ends at
// 1600.
void TestDeviceManager::play_data()
{
    QTest::addColumn<Range>("layerRange");
    QTest::addColumn<Range>("selection");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<bool>("returnToStart");
    QTest::addColumn<qint64>("startPosition");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("source");
    QTest::addColumn<Range>("playRange");
    QTest::addColumn<bool>("running");
    QTest::addColumn<qint64>("position");

    QTest::newRow("no selection plays the project")
        << Range{0, 1000} << Range{} << false << false << qint64(0) << 2 << "Project" << Range{} << true
        << qint64(2 * Block);
    QTest::newRow("a selection plays the selection")
        << Range{0, 1000} << Range{100, 600} << false << false << qint64(100) << 1 << "Selection" << Range{}
        << true << qint64(100 + Block);
    // The cursor is put at the source's start, not a block past it: the first block covers 0 to
    // 256, still short of 600, so the expected position is 600 and not 856.
    QTest::newRow("position before the source moves to its start")
        << Range{600, 1000} << Range{} << false << false << qint64(0) << 1 << "Project" << Range{} << true
        << qint64(600);
    // The layer covers -100 to 400, and the part before 0 is cut, leaving {0, 400}. The blocks
    // take the cursor to 256, then to 512, which is past 400 and wraps to 0, then to 256 again.
    QTest::newRow("loop range clipped at 0")
        << Range{-100, 500} << Range{} << true << false << qint64(0) << 3 << "Project" << Range{0, 400} << true
        << qint64(Block);
    // The layer covers -1000 to -500, so nothing is left after clipping. The play range is empty,
    // the run starts without a loop, and the first update at 256 finds the source already over.
    QTest::newRow("loop range wholly before 0")
        << Range{-1000, 500} << Range{} << true << false << qint64(0) << 1 << "Project" << Range{} << false
        << qint64(Block);
    // The selection ends at 300. From 100 the first block reaches 356 and wraps to 100, and the
    // second does the same. The wrap goes to the loop's start and does not carry over the 56
    // frames of overshoot.
    QTest::newRow("loop prefers the selection")
        << Range{0, 1000} << Range{100, 200} << true << false << qint64(100) << 2 << "Selection"
        << Range{100, 200} << true << qint64(100);
    // The end is noticed at block granularity: 512 is still before 600, 768 is past it, and the
    // cursor stays at 768 instead of being pulled back to 600.
    QTest::newRow("end of source stops")
        << Range{0, 600} << Range{} << false << false << qint64(0) << 3 << "Project" << Range{} << false
        << qint64(3 * Block);
    // From 100 two blocks reach 612, past the end at 600, and the stop puts the cursor back at the
    // 100 it started from.
    QTest::newRow("end of source returns to start")
        << Range{0, 600} << Range{} << false << true << qint64(100) << 2 << "Project" << Range{} << false
        << qint64(100);
}

void TestDeviceManager::play()
{
    QFETCH(Range, layerRange);
    QFETCH(Range, selection);
    QFETCH(bool, loop);
    QFETCH(bool, returnToStart);
    QFETCH(qint64, startPosition);
    QFETCH(int, blocks);
    QFETCH(QString, source);
    QFETCH(Range, playRange);
    QFETCH(bool, running);
    QFETCH(qint64, position);

    // The default layer has to go first, or its range {0, 1000} would widen the project's range
    // and hide the row's own.
    m_root->layer(0)->removeChild(m_layer, 0);
    LayerPtr layer = makeLayer(m_format, QStringLiteral("B"), layerRange);
    QVERIFY(m_root->layer(0)->appendChild(layer, false));
    if (selection.length > 0)
        fill(m_root->layer(3), selection, 0.25f);
    m_probe->post(TransportLoopEnable, loop);
    m_probe->post(TransportReturnOnStop, returnToStart);
    // Posting a position while idle also sets the start position, which the return-to-start row
    // gets back to.
    m_probe->post(TransportPositionChange, startPosition);

    m_transport->triggerPlay();
    QVERIFY(m_transport->isRunning());
    QCOMPARE(m_transport->playbackSource()->name(), source);
    QCOMPARE(m_transport->playRange(), playRange);
    step(blocks);
    // The device still reports the source it last played, so this holds for rows whose run has
    // already ended.
    QCOMPARE(snapshot().value("source").toString(), source);
    QCOMPARE(m_transport->isRunning(), running);
    QCOMPARE(m_transport->position(), position);
    QCOMPARE(snapshot().value("running").toBool(), running);
    if (!running)
        QVERIFY(!m_transport->playbackSource());
}

// The device records the constant 0.25 while the layer was filled with 0.5, so reading 0.25 back
// proves that the samples came from the device. The run covers frames 100 to 612, and the stop
// makes exactly one history entry of it.
void TestDeviceManager::recordStopRecordsStepAndClearsTarget()
{
    m_probe->post(TransportPositionChange, qint64(100));
    m_transport->triggerRecord();
    QVERIFY(m_transport->isRunning());
    QCOMPARE(m_transport->recordTarget(), m_layer);
    QVERIFY(!m_transport->playbackSource());
    step(2);
    QCOMPARE(snapshot().value("target").toString(), QStringLiteral("A"));
    QVERIFY(!m_probe->contentChanges.isEmpty());
    QCOMPARE(m_probe->contentChanges.last().layer, m_layer);

    m_transport->triggerStop();
    QCOMPARE(m_probe->historyNames, QStringList{QStringLiteral("Record")});
    QVERIFY(!m_transport->recordTarget());
    QCOMPARE(m_transport->position(), qint64(100 + 2 * Block)); // return to start is off

    // Two blocks of two interleaved channels: 2 * 256 * 2 = 1024 floats.
    std::vector<float> recorded(size_t(2 * Block * 2));
    m_layer->readSamples(recorded.data(), {100, 2 * Block}, -1, true, false, 1.0f);
    for (float value : recorded)
        QCOMPARE(value, 0.25f);

    // A following play only plays.
    m_transport->triggerPlay();
    step(1);
    QCOMPARE(snapshot().value("target").toString(), QString());
    QCOMPARE(snapshot().value("source").toString(), QStringLiteral("Project"));
}

// Activating another layer during a recording redirects it without a restart. Both steps are made
// as the program would make them: the root's active layer changes, then the bus hears of it.
void TestDeviceManager::recordFollowsActivation()
{
    LayerPtr other = makeLayer(m_format, QStringLiteral("B"), {0, 1000});
    QVERIFY(m_root->layer(0)->appendChild(other, false));
    m_transport->triggerRecord();
    step(1);
    m_root->setActiveLayer(other);
    m_probe->post(LayerActivate, other);
    QCOMPARE(m_transport->recordTarget(), other);
    step(1);
    QCOMPARE(snapshot().value("target").toString(), QStringLiteral("B"));
    m_transport->triggerStop();
}

// Checks the lifetime rule for record targets: a layer the device has been given stays alive until
// the stop, even after the project, the test and the current target have all let go of it.
// Releasing it at the retarget could leave the device writing through a dead address.
void TestDeviceManager::retargetedLayersLiveUntilStop()
{
    LayerPtr other = makeLayer(m_format, QStringLiteral("B"), {0, 1000});
    QVERIFY(m_root->layer(0)->appendChild(other, false));
    m_root->setActiveLayer(other);
    m_probe->post(LayerActivate, other);
    m_transport->triggerRecord();
    step(1);

    // The layer leaves the project while the device may still hold its address.
    const QWeakPointer<ILayer> watched = other;
    QVERIFY(m_root->layer(0)->removeChild(other, 0));
    m_root->setActiveLayer(m_layer);
    m_probe->post(LayerActivate, m_layer);
    other.reset();
    // The recorded changes name their layer and would keep B alive themselves, so they are dropped
    // before the weak pointer is relied on.
    m_probe->contentChanges.clear();
    QVERIFY(!watched.isNull());
    step(1);
    QCOMPARE(snapshot().value("target").toString(), QStringLiteral("A"));
    QVERIFY(!watched.isNull());
    m_transport->triggerStop();
    QVERIFY(watched.isNull());
}

// Two cases where recorded data could go missing: a block written to A whose update has not been
// handled when the target moves to B, and the activation of a group, which must leave B as the
// target. The blocks land at 0 in A, then at 256 and 512 in B.
void TestDeviceManager::recordingIntoGroupOrEarlierLayerIsKept()
{
    LayerPtr other = makeLayer(m_format, QStringLiteral("B"), {0, 1000});
    QVERIFY(m_root->layer(0)->appendChild(other, false));
    LayerPtr group =
        LayerGroup::create(m_format, QStringLiteral("G"), false, false, 1, 1.0f, QColor(Qt::white), true, true);
    QVERIFY(m_root->layer(0)->appendChild(group, false));
    m_transport->triggerRecord();
    // A block lands in A before the transport hears of it, then B becomes active.
    command(QStringLiteral("step"), 1);
    m_root->setActiveLayer(other);
    m_probe->post(LayerActivate, other);
    step(1);
    // A group cannot take samples: B goes on recording.
    m_root->setActiveLayer(group);
    m_probe->post(LayerActivate, group);
    QCOMPARE(m_transport->recordTarget(), other);
    step(1);
    QCOMPARE(snapshot().value("target").toString(), QStringLiteral("B"));
    m_transport->triggerStop();

    // True if one single announced change covers the whole range; two changes that cover it only
    // together do not count.
    auto announced = [this](const LayerPtr& layer, Range range) {
        for (const LayerRange& change : qAsConst(m_probe->contentChanges)) {
            if (change.layer == layer && change.start <= range.start
                && change.start + change.length >= range.start + range.length)
                return true;
        }
        return false;
    };
    QVERIFY2(announced(m_layer, {0, Block}), "the block recorded into A was never announced");
    // Frames 512 to 768 are the block recorded while the group was active, so this shows that B
    // really went on receiving samples.
    QVERIFY(announced(other, {2 * Block, Block}));
    std::vector<float> recorded(size_t(Block * 2));
    other->readSamples(recorded.data(), {2 * Block, Block}, -1, true, false, 1.0f);
    for (float value : recorded)
        QCOMPARE(value, 0.25f);
    QCOMPARE(m_probe->historyNames, QStringList{QStringLiteral("Record")});
}

// The "audible" string has one digit per channel, with channel 0 first. Disabling channel 0 gives
// "01", and soloing it gives "10" although both channels are enabled. These changes reach the
// device in the middle of a run.
void TestDeviceManager::channelModeChangeDuringRun()
{
    m_transport->triggerPlay();
    step(1);
    QCOMPARE(snapshot().value("audible").toString(), QStringLiteral("11"));
    ChannelsMode mode(2, true, false, true);
    mode.enabled.setBit(0, false);
    m_probe->post(ChannelsModeChange, mode);
    mode.enabled.setBit(0, true); // the transport keeps its own bits
    step(1);
    QCOMPARE(snapshot().value("audible").toString(), QStringLiteral("01"));
    ChannelsMode solo(2, true, false, true);
    solo.solo.setBit(0, true);
    m_probe->post(ChannelsModeChange, solo);
    step(1);
    QCOMPARE(snapshot().value("audible").toString(), QStringLiteral("10"));

    // New storage for another channel count only once the run has stopped.
    m_probe->post(ChannelsModeChange, ChannelsMode(3, true, false, true));
    QVERIFY(!m_transport->isRunning());
    QVERIFY(!snapshot().value("running").toBool());
}

void TestDeviceManager::recordRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no active layer") << "none" << "No Active Layer" << "A layer must be active to record.";
    // This group is both a group and not audible, so the expected text fixes the order of the two
    // checks.
    QTest::newRow("group before not audible")
        << "muted group" << "Cannot record to a group" << "You can only record to a layer, not to a group.";
    QTest::newRow("not audible") << "muted" << "Active Layer not visible" << "Active Layer is not visible.";
}

// triggerRecord() has to look at the project at the moment of the call: these set-ups change the
// root or the layer without posting an event. Each refusal shows exactly one prompt and leaves the
// transport idle with no record target.
void TestDeviceManager::recordRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QList<Prompt::Request> requests;
    Prompt::setResponder([&requests](const Prompt::Request& request) {
        requests.append(request);
        return QMessageBox::Ok;
    });
    if (setup == QLatin1String("none")) {
        m_root->setActiveLayer({});
    } else if (setup == QLatin1String("muted group")) {
        LayerPtr group = LayerGroup::create(m_format, QStringLiteral("G"), false, false, 1, 1.0f, QColor(Qt::white),
                                            true, true);
        QVERIFY(m_root->layer(0)->appendChild(group, false));
        m_root->setActiveLayer(group);
    } else {
        // Sets the field directly, so no notification tells the transport that the layer has been
        // disabled.
        static_cast<Layer*>(m_layer.data())->m_enabled = false;
    }
    m_transport->triggerRecord();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().title, title);
    QCOMPARE(requests.first().text, text);
    QVERIFY(!requests.first().parent);
    QVERIFY(!m_transport->isRunning());
    QVERIFY(!m_transport->recordTarget());
}

void TestDeviceManager::deviceErrors_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("stops");
    QTest::newRow("code 1 stops") << 1 << true;
    QTest::newRow("code 2 only shows the box") << 2 << false;
}

// The message holds markup so that the plain-text check means something: as rich text the tags
// would vanish from the display. The box must not be modal, because with code 2 the run goes on
// behind it.
void TestDeviceManager::deviceErrors()
{
    QFETCH(int, code);
    QFETCH(bool, stops);
    m_transport->triggerPlay();
    step(1);
    const QString message = QStringLiteral("<b>lost</b> stream");
    // Also a check in itself: QTest fails the test if the announced warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("error #%1:%2").arg(code).arg(message)));
    command(QStringLiteral("raiseError"), code, message);
    // The error crosses from the device's thread as a queued signal, so the box appears only once
    // events are processed here.
    QCoreApplication::processEvents();
    const QMessageBox* box = m_transport->errorBox();
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), QStringLiteral("Device Error"));
    QCOMPARE(box->text(), message);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(m_transport->isRunning(), !stops);
    QCOMPARE(snapshot().value("running").toBool(), !stops);
    m_transport->triggerStop();
}

void TestDeviceManager::volume_data()
{
    QTest::addColumn<float>("volumeDb");
    QTest::addColumn<float>("gain");
    QTest::newRow("0 dB") << 0.0f << 1.0f;
    // The gain is 2^(dB / 6), which gives exactly 0.5 here. The usual 10^(dB / 20) gives about
    // 0.5012, which the float comparison would reject.
    QTest::newRow("-6 dB") << -6.0f << 0.5f;
    QTest::newRow("+6 dB") << 6.0f << 2.0f;
}

// Checks the gain at both ends: as the transport computes it and as the device applies it. At +6
// dB the peak is 0.5 * 2 = 1.0.
void TestDeviceManager::volume()
{
    QFETCH(float, volumeDb);
    QFETCH(float, gain);
    m_probe->post(TransportVolumedBChange, volumeDb);
    QCOMPARE(m_transport->volume(), gain);
    m_transport->triggerPlay();
    step(1);
    const QVariantMap seen = snapshot();
    QCOMPARE(seen.value("volume").toFloat(), gain);
    QCOMPARE(seen.value("peak").toFloat(), 0.5f * gain); // the layer holds 0.5
    m_transport->triggerStop();
}

// A scrub is a short timed run that each new scrub position prolongs. The clock starts at 1000, so
// the first deadline is 1200; the second position arrives at 1150 and moves it to 1350. At 1350
// the run is still on, and the first update at 1351 ends it.
void TestDeviceManager::scrubEndsAtFirstUpdatePastDeadline()
{
    // The transport takes the length of a scrub, in milliseconds, from this application property.
    // The test removes it at its end, so later tests do not inherit it.
    qApp->setProperty("previousnewpositionms", 200);
    m_probe->post(TransportPositionChange, qint64(300));
    m_probe->post(TransportScrubPositionChange, qint64(300));
    QVERIFY(m_transport->isTimedActive());
    QVERIFY(m_transport->isTimedQuiet());
    QCOMPARE(m_transport->timedDeadline(), m_now + 200);
    step(1);
    QCOMPARE(snapshot().value("source").toString(), QStringLiteral("Project"));
    QVERIFY(m_probe->positions.isEmpty()); // quiet: the scrub position is not broadcast

    // A further position keeps the run and moves the deadline.
    m_now += 150;
    m_probe->post(TransportScrubPositionChange, qint64(700));
    QCOMPARE(m_transport->timedDeadline(), m_now + 200);
    QCOMPARE(m_transport->timedPosition(), qint64(700));
    m_now += 200;
    step(1);
    QVERIFY(m_transport->isTimedActive());
    m_now += 1;
    step(1);
    QVERIFY(!m_transport->isTimedActive());
    QVERIFY(!snapshot().value("running").toBool());
    // Two scrub positions but one start: the second changed the run in progress and did not
    // restart the device.
    QCOMPARE(snapshot().value("starts").toInt(), 1);
    QVERIFY(!m_transport->timedSource());
    qApp->setProperty("previousnewpositionms", QVariant());
}

void TestDeviceManager::scrubIgnoredWhilePlayingOrDisabled()
{
    m_transport->triggerPlay();
    m_probe->post(TransportScrubPositionChange, qint64(300));
    QVERIFY(!m_transport->isTimedActive());
    m_transport->triggerStop();

    m_probe->post(TransportScrubbingEnable, false);
    m_probe->post(TransportScrubPositionChange, qint64(300));
    QVERIFY(!m_transport->isTimedActive());
    step(1);
    // The one start is that of triggerPlay(); neither ignored scrub reached the device.
    QCOMPARE(snapshot().value("starts").toInt(), 1);
}

void TestDeviceManager::preview_data()
{
    QTest::addColumn<Range>("selection");
    QTest::addColumn<Range>("selectionPreview");
    QTest::addColumn<QString>("source");
    QTest::addColumn<qint64>("timedPosition");
    QTest::addColumn<qint64>("durationMs");
    // The rate is 1000 Hz: a sample is a millisecond.
    QTest::newRow("selection starts at the transport position")
        << Range{200, 400} << Range{} << "Selection" << qint64(250) << qint64(350);
    // The cursor at 250 lies before the range 500 to 600, so the preview starts at 500 and lasts
    // 100 ms. The source is still the Selection layer although the samples are in layer 2.
    QTest::newRow("only a selection preview starts at its start")
        << Range{} << Range{500, 100} << "Selection" << qint64(500) << qint64(100);
    QTest::newRow("no selection previews the project")
        << Range{} << Range{} << "Project" << qint64(250) << qint64(750);
}

// Unlike a scrub, a preview is not quiet: its positions are broadcast while it runs, and the main
// cursor's position is sent again when it ends. The clock alone ends it. In the second row the
// first block already reaches 756, past the range's end at 600, and the run still goes on until
// the deadline is passed.
void TestDeviceManager::preview()
{
    QFETCH(Range, selection);
    QFETCH(Range, selectionPreview);
    QFETCH(QString, source);
    QFETCH(qint64, timedPosition);
    QFETCH(qint64, durationMs);
    if (selection.length > 0)
        fill(m_root->layer(3), selection, 0.25f);
    if (selectionPreview.length > 0)
        fill(m_root->layer(2), selectionPreview, 0.25f);
    m_probe->post(TransportPositionChange, qint64(250));

    m_transport->triggerPreview();
    QVERIFY(m_transport->isTimedActive());
    QVERIFY(!m_transport->isTimedQuiet());
    QVERIFY(m_transport->isPreview());
    QCOMPARE(m_transport->timedSource()->name(), source);
    QCOMPARE(m_transport->timedPosition(), timedPosition);
    QCOMPARE(m_transport->timedDeadline(), m_now + durationMs);
    step(1);
    QVERIFY(snapshot().value("preview").toBool());
    QCOMPARE(m_probe->positions.last(), timedPosition + Block);

    m_now += durationMs;
    // The clock now equals the deadline, which is not yet past it; one more millisecond is needed.
    step(1);
    QVERIFY(m_transport->isTimedActive());
    m_now += 1;
    step(1);
    QVERIFY(!m_transport->isTimedActive());
    QCOMPARE(m_probe->positions.last(), qint64(250)); // the main position after the stop
}

// A preview's duration is a frame count divided by the rate, so a rate of 0 has to be refused
// before any deadline is worked out. Normal playback is refused as well, and the device sees no
// start.
void TestDeviceManager::previewRefusedWithoutUsableFormat()
{
    m_format.sampleRate = 0.0;
    m_probe->post(SamplingFormatChange, m_format);
    m_transport->triggerPreview();
    QVERIFY(!m_transport->isTimedActive());
    m_transport->triggerPlay();
    QVERIFY(!m_transport->isRunning());
    step(1);
    QCOMPARE(snapshot().value("starts").toInt(), 0);
}

// Stop has two meanings: during a run it ends the run and leaves the cursor at 300 + 512 = 812,
// and while idle it takes the cursor back to the start position, 300.
void TestDeviceManager::stopWhileIdleReturnsToStart()
{
    m_probe->post(TransportPositionChange, qint64(300));
    m_transport->triggerPlay();
    step(2);
    m_transport->triggerStop(); // return to start is off: the cursor stays
    QCOMPARE(m_transport->position(), qint64(300 + 2 * Block));
    m_transport->triggerStop(); // a second stop returns it
    QCOMPARE(m_transport->position(), qint64(300));
    QCOMPARE(m_probe->positions.last(), qint64(300));

    // An empty project leaves the cursor alone.
    m_root->layer(0)->removeChild(m_layer, 0);
    m_transport->triggerPlay();
    step(1);
    QVERIFY(!m_transport->isRunning());
    // With no layer in the project an idle stop broadcasts nothing, so the count taken here must
    // not change.
    const int sent = m_probe->positions.size();
    m_probe->post(TransportPositionChange, qint64(50));
    m_transport->triggerStop();
    QCOMPARE(m_probe->positions.size(), sent);
}

// The transport follows the Selection layer through its content changes. The first change begins
// where the selection begins, at 400, and moves the idle cursor; the second, 450 to 500, lies
// within 400 to 600 and leaves it where the user put it.
void TestDeviceManager::selectionFollow()
{
    // Idle: a new selection moves the cursor, and the start position, to its start.
    fill(m_root->layer(3), {400, 200}, 0.25f);
    // Filling the layer announces nothing by itself, so the change has to be posted for the
    // transport to react.
    m_probe->post(LayerContentChange, LayerRange{m_root->layer(3), 400, 200});
    QCOMPARE(m_transport->position(), qint64(400));
    QCOMPARE(m_transport->startPosition(), qint64(400));
    QCOMPARE(m_probe->positions.last(), qint64(400));
    // A change strictly inside the selection does not.
    m_probe->post(TransportPositionChange, qint64(10));
    m_probe->post(LayerContentChange, LayerRange{m_root->layer(3), 450, 50});
    QCOMPARE(m_transport->position(), qint64(10));

    // Running: playback switches between the Selection and the Project.
    m_root->layer(3)->clear();
    m_transport->triggerPlay();
    QCOMPARE(m_transport->playbackSource(), m_root->layer(0));
    fill(m_root->layer(3), {0, 800}, 0.25f);
    m_probe->post(LayerContentChange, LayerRange{m_root->layer(3), 0, 800});
    QCOMPARE(m_transport->playbackSource(), m_root->layer(3));
    step(1);
    QCOMPARE(snapshot().value("source").toString(), QStringLiteral("Selection"));
    m_transport->triggerStop();
}

// Switching looping on or off during a run recomputes the play range at once. Four blocks reach
// 1024, past the loop's end at 1000, and the cursor goes to 0, not to 24.
void TestDeviceManager::loopChangeWhileRunning()
{
    m_transport->triggerPlay();
    QCOMPARE(m_transport->playRange(), Range{});
    m_probe->post(TransportLoopEnable, true);
    QCOMPARE(m_transport->playRange(), (Range{0, 1000}));
    step(4); // 1024 wraps inside the loop instead of ending
    QVERIFY(m_transport->isRunning());
    QCOMPARE(m_transport->position(), qint64(0));
    m_probe->post(TransportLoopEnable, false);
    QCOMPARE(m_transport->playRange(), Range{});
    m_transport->triggerStop();
}

// Page scrolling sends a new view only when the cursor leaves the page, and the new page starts at
// the cursor. A view posted from outside counts as the user's scroll and suspends the following.
// The layer is 10000 frames long so that the project does not end first.
void TestDeviceManager::pageScrollingAndUserScroll()
{
    m_root->layer(0)->removeChild(m_layer, 0);
    LayerPtr layer = makeLayer(m_format, QStringLiteral("Long"), {0, 10000});
    QVERIFY(m_root->layer(0)->appendChild(layer, false));
    m_probe->post(DisplayAreaChange, Area{0.0, 0.0, 600.0, 500.0});
    m_transport->triggerPlay();
    step(2); // 512: still inside the page
    QVERIFY(m_probe->areas.isEmpty());
    step(1); // 768: the page turns to the cursor
    QCOMPARE(m_probe->areas.size(), 1);
    QCOMPARE(m_probe->areas.last().time, 768.0);

    // The user looks before the cursor: no following until the cursor is
    // seen before the view's end again.
    m_probe->post(DisplayAreaChange, Area{0.0, 0.0, 600.0, 500.0});
    step(2);
    QCOMPARE(m_probe->areas.size(), 1);
    // The view now spans 1200 to 1800, so the cursor at 1536 and 1792 is seen inside it, and that
    // switches following on again.
    m_probe->post(DisplayAreaChange, Area{1200.0, 0.0, 600.0, 500.0});
    step(2); // 1536 and 1792, inside the view: following resumes
    QCOMPARE(m_probe->areas.size(), 1);
    step(1); // 2048 turns the page
    QCOMPARE(m_probe->areas.size(), 2);
    QCOMPARE(m_probe->areas.last().time, 2048.0);
    m_transport->triggerStop();
}

// A format change stops the run, closes the device and opens it with the new rate, once each. A
// rate of 0 closes it without a new open. The counters are compared with earlier snapshots, so the
// open made during set-up does not matter.
void TestDeviceManager::formatChangeClosesAndReopens()
{
    const QVariantMap before = snapshot();
    m_transport->triggerPlay();
    step(1);
    m_format.sampleRate = 2000.0;
    m_probe->post(SamplingFormatChange, m_format);
    QVERIFY(!m_transport->isRunning());
    const QVariantMap after = snapshot();
    QVERIFY(!after.value("running").toBool());
    QCOMPARE(after.value("closes").toInt(), before.value("closes").toInt() + 1);
    QCOMPARE(after.value("opens").toInt(), before.value("opens").toInt() + 1);
    QCOMPARE(after.value("sampleRate").toDouble(), 2000.0);

    m_format.sampleRate = 0.0;
    m_probe->post(SamplingFormatChange, m_format);
    const QVariantMap closed = snapshot();
    QCOMPARE(closed.value("closes").toInt(), after.value("closes").toInt() + 1);
    QCOMPARE(closed.value("opens").toInt(), after.value("opens").toInt());
}

// Covers binding, unbinding and a device that shares the transport's thread. After
// setDevice(nullptr) the test still holds the device and can read its counters, which shows that
// nothing from the transport reaches it any more.
void TestDeviceManager::deviceBindingAndConnections()
{
    QVERIFY(m_transport->qt_metacast("DeviceManager"));
    // With two base classes the IEvent part can lie at another address than the object, so the
    // expected pointer is made by a cast through IEvent* first.
    QCOMPARE(m_transport->qt_metacast("IEvent"), static_cast<void*>(static_cast<IEvent*>(m_transport.get())));
    const QVariantMap opened = snapshot();
    QCOMPARE(opened.value("opens").toInt(), 1);
    QCOMPARE(opened.value("api").toString(), QStringLiteral("Fixture"));
    QCOMPARE(opened.value("output").toString(), QStringLiteral("Fixture Out"));

    QTest::ignoreMessage(QtInfoMsg, "I/O: none");
    m_transport->setDevice(nullptr);
    QCOMPARE(snapshot().value("closes").toInt(), opened.value("closes").toInt() + 1);
    m_transport->triggerPlay(); // reaches no device
    step(1);
    QCOMPARE(snapshot().value("starts").toInt(), 0);
    QCOMPARE(snapshot().value("blocks").toInt(), 0);
    m_transport->triggerStop();

    // A device living in the transport's thread is stopped directly.
    command(QStringLiteral("relocate"), QVariant::fromValue<QObject*>(m_transport.get()));
    QCOMPARE(m_device->thread(), QThread::currentThread());
    QTest::ignoreMessage(QtInfoMsg, "I/O: Fixture (a/b)");
    m_transport->setDevice(m_device, QStringLiteral("Fixture"), QStringLiteral("a"), QStringLiteral("b"));
    QCoreApplication::processEvents(); // the queued open
    QCOMPARE(snapshot().value("input").toString(), QStringLiteral("a"));
    m_transport->triggerPlay();
    QCoreApplication::processEvents(); // the queued start
    step(1);
    QVERIFY(m_device->property("running").toBool());
    m_transport->triggerStop();
    QVERIFY(!m_device->property("running").toBool());
    // Unbind, then give the object back to its own thread from the one it lives in now.
    QTest::ignoreMessage(QtInfoMsg, "I/O: none");
    m_transport->setDevice(nullptr);
    // For the same reason the way back is called from this thread. It has to happen before
    // cleanup(), so that the plug-in is left with the object in its own thread again.
    m_device->moveToThread(m_device);
}

void TestDeviceManager::stopBlocksUntilDeviceLetGo()
{
    QVERIFY(m_device->thread() != QThread::currentThread());
    m_transport->triggerPlay();
    step(1);
    QVERIFY(m_device->property("running").toBool());
    // The property is then read directly and not through snapshot(), which would wait for the
    // device's queue and so let a stop that was merely queued pass too.
    m_transport->triggerStop();
    // No event loop ran: only a blocking stop can have ended the run.
    QVERIFY(!m_device->property("running").toBool());
}

// The way to call the device must be chosen when the call is made, not when it is bound. Here the
// device shares the transport's thread at setDevice() and lives in its own by the time of
// triggerPlay(); a direct stop kept from binding would show up as a violation.
void TestDeviceManager::deviceMovedAfterBindingIsStoppedInItsThread()
{
    // Bound while it lives in the transport's thread...
    QTest::ignoreMessage(QtInfoMsg, "I/O: none");
    m_transport->setDevice(nullptr);
    command(QStringLiteral("relocate"), QVariant::fromValue<QObject*>(m_transport.get()));
    QTest::ignoreMessage(QtInfoMsg, "I/O: Fixture (a/b)");
    m_transport->setDevice(m_device, QStringLiteral("Fixture"), QStringLiteral("a"), QStringLiteral("b"));
    QCoreApplication::processEvents(); // the queued open
    // ...then back in its own thread: start and stop reach it there (the
    // device counts a call from another thread as a violation).
    m_device->moveToThread(m_device);
    m_transport->triggerPlay();
    step(1);
    QVERIFY(m_device->property("running").toBool());
    m_transport->triggerStop();
    QVERIFY(!m_device->property("running").toBool());
}

// A blocking call into a finished thread would never return, so stop and close have to run in the
// calling thread here. Each must still happen exactly once, as the two counters show.
void TestDeviceManager::deviceWhoseThreadEndedIsStoppedAndClosed()
{
    m_transport->triggerPlay();
    step(1);
    const QVariantMap before = snapshot();
    QVERIFY(before.value("running").toBool());
    // As at shutdown: the device's thread has finished and takes no queued call.
    m_device->quit();
    QVERIFY(m_device->wait(10000));
    m_transport->triggerStop();
    QVERIFY(!m_transport->isRunning());
    QTest::ignoreMessage(QtInfoMsg, "I/O: none");
    m_transport->setDevice(nullptr);
    const QVariantMap after = snapshot();
    QVERIFY(!after.value("running").toBool());
    QCOMPARE(after.value("stops").toInt(), before.value("stops").toInt() + 1);
    QCOMPARE(after.value("closes").toInt(), before.value("closes").toInt() + 1);
}

// The device runs blocks at its own pace while this thread keeps changing channel bits, gain and
// loop range, all of which the device reads. Looping keeps the 1000-frame project from ending
// during the 40 rounds.
void TestDeviceManager::channelModeAndVolumeChangeDuringFreeRun()
{
    // Run under ThreadSanitizer (scripts/sanitize thread) to check the shared state.
    m_probe->post(TransportLoopEnable, true);
    command(QStringLiteral("setFreeRunning"), true, 1);
    QSignalSpy seen(m_probe.get(), &Probe::positionSeen);
    m_transport->triggerPlay();
    for (int round = 0; round < 40; ++round) {
        ChannelsMode mode(m_format.channels, true, false, true);
        mode.enabled.setBit(round % 2, false);
        // Soloes channel 1 in every third round, while the line above disables channels 0 and 1 in
        // turn, so the two kinds of bits change out of step.
        mode.solo.setBit(1, round % 3 == 0);
        m_probe->post(ChannelsModeChange, mode);
        m_probe->post(TransportVolumedBChange, float(round % 7) - 3.0f);
        if (round % 4 == 0) {
            m_probe->post(TransportLoopEnable, false);
            m_probe->post(TransportLoopEnable, true);
        }
        // Waits for a position that arrives after this round's changes, which makes sure that the
        // device has kept running between rounds.
        QVERIFY(seen.wait(5000));
    }
    QVERIFY(m_transport->isRunning());
    m_transport->triggerStop();
    QVERIFY(!m_device->property("running").toBool());
    command(QStringLiteral("setFreeRunning"), false, 0);
    const QVariantMap last = snapshot();
    QVERIFY(last.value("blocks").toInt() >= 40);
    // Which channels are audible in the last block depends on timing, so only the length, one
    // digit per channel, is checked.
    QCOMPARE(last.value("audible").toString().size(), 2);
}

// The device records on its own thread while the GUI thread takes history
// steps of the target and changes the group it is in (run under
// ThreadSanitizer to check what they share). The steps hold every recorded
// block: undone, the layer is as before; redone, as recorded.
void TestDeviceManager::recordingWhileStepsAreTakenAndTheGroupChanges()
{
    const LayerPtr project = m_root->layer(0);
    const LayerPtr other = makeLayer(m_format, QStringLiteral("B"), {0, 500});
    // Reads the layer over its current range, so comparing two results also compares lengths.
    // Recording at least 30 * 256 = 7680 frames makes the 1000-frame layer longer, and undoing it
    // must shorten it again.
    auto contents = [this] {
        std::vector<float> values(size_t(m_layer->range(false).length * m_format.channels));
        m_layer->readSamples(values.data(), m_layer->range(false), -1, true, false, 1.0f);
        return values;
    };
    const std::vector<float> before = contents();
    // Drops the changes from set-up, so that the first step taken below holds recorded blocks and
    // nothing earlier.
    m_layer->resetChanges(0);

    command(QStringLiteral("setFreeRunning"), true, 1);
    QSignalSpy seen(m_probe.get(), &Probe::positionSeen);
    m_transport->triggerRecord();
    QList<LayerState> steps;
    for (int round = 0; round < 30; ++round) {
        QVERIFY(seen.wait(5000));
        steps.append(m_layer->takeState());
        // Even rounds add B and odd rounds remove it, so each call finds the group in the state it
        // needs. B is 500 frames long and A stays in place, so the project's range never falls
        // below 1000.
        if (round % 2)
            QVERIFY(project->removeChild(other, 0));
        else
            QVERIFY(project->appendChild(other, true));
        m_probe->post(LayerRootChange, *m_root);
        QVERIFY(project->range(false).length >= 1000);
    }
    m_transport->triggerStop();
    command(QStringLiteral("setFreeRunning"), false, 0);
    // Collects the blocks that came in after the last round's step. Without it they would belong
    // to no step and the undo below would leave them in the layer.
    steps.append(m_layer->takeState());

    const std::vector<float> recorded = contents();
    const qint64 end = m_transport->position();
    QVERIFY(end >= 30 * Block);
    for (qint64 k = 0; k < end * m_format.channels; ++k)
        QCOMPARE(recorded[size_t(k)], 0.25f);
    // Undo goes from the newest step to the oldest, since each step restores what was there before
    // it; redo then goes through them in the order they were taken.
    for (int i = steps.size() - 1; i >= 0; --i)
        m_layer->restoreState(steps.at(i), false);
    QVERIFY(contents() == before);
    for (const LayerState& step : qAsConst(steps))
        m_layer->restoreState(step, true);
    QVERIFY(contents() == recorded);
}

void TestDeviceManager::stopRecentresView_data()
{
    QTest::addColumn<int>("scrollMode");
    QTest::addColumn<Area>("view");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<double>("time");
    // Centring 5000 frames on the cursor at 2000 would start the view at 2000 - 2500 = -500, so it
    // starts at 0.
    QTest::newRow("outside the view: centred, bounded at 0")
        << int(TransportPageScrollActivate) << Area{3000.0, 0.0, 5000.0, 500.0} << true << 0.0;
    // Half of 600 before the cursor gives 2000 - 300 = 1700.
    QTest::newRow("outside the view: centred")
        << int(TransportContinuousScrollActivate) << Area{4000.0, 0.0, 600.0, 500.0} << true << 1700.0;
    QTest::newRow("inside the view") << int(TransportPageScrollActivate) << Area{1000.0, 0.0, 2000.0, 500.0}
                                     << false << 0.0;
    QTest::newRow("no scrolling") << int(TransportNoScrollActivate) << Area{4000.0, 0.0, 600.0, 500.0} << false
                                  << 0.0;
}

// The transport is idle here, so the stop alone has to cause the new view. When one is sent, the
// transport must also keep it as its own, or its next scrolling decision would be based on the old
// one.
void TestDeviceManager::stopRecentresView()
{
    QFETCH(int, scrollMode);
    QFETCH(Area, view);
    QFETCH(bool, sent);
    QFETCH(double, time);
    m_root->layer(0)->removeChild(m_layer, 0);
    QVERIFY(m_root->layer(0)->appendChild(makeLayer(m_format, QStringLiteral("Long"), {0, 10000}), false));
    m_probe->post(scrollMode, 0);
    m_probe->post(TransportPositionChange, qint64(2000));
    m_probe->post(DisplayAreaChange, view);
    m_transport->triggerStop();
    QCOMPARE(m_probe->areas.isEmpty(), !sent);
    if (sent) {
        QCOMPARE(m_probe->areas.last().time, time);
        QCOMPARE(m_transport->view(), m_probe->areas.last());
    }
}

// Follows a process plug-in's preview button through the transport: the first toggle starts a
// timed run, the next one stops it, and the plug-in hears of both.
void TestDeviceManager::processPluginPreview()
{
    PreviewPlugin plugin;
    connect(&plugin, SIGNAL(previewToggled()), m_transport.get(), SLOT(togglePreviewOrStop()));
    // String-based connections are matched at run time, so this text must agree with the signal's
    // declared signature. Qt allows the receiving signal to take fewer arguments, and here it
    // drops all of them.
    connect(m_transport.get(), SIGNAL(started(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)), &plugin,
            SIGNAL(previewStarted()));
    connect(m_transport.get(), SIGNAL(stopped()), &plugin, SIGNAL(previewStopped()));
    QSignalSpy started(&plugin, &PreviewPlugin::previewStarted);
    QSignalSpy stopped(&plugin, &PreviewPlugin::previewStopped);
    fill(m_root->layer(3), {100, 300}, 0.25f);
    emit plugin.previewToggled();
    QVERIFY(m_transport->isTimedActive());
    QCOMPARE(m_transport->timedSource(), m_root->layer(3));
    QCOMPARE(started.size(), 1);
    QCOMPARE(stopped.size(), 0);
    emit plugin.previewToggled();
    QVERIFY(!m_transport->isTimedActive());
    QCOMPARE(stopped.size(), 1);

    // Rebinding the device drops only the device's connections.
    m_transport->setDevice(m_device, QStringLiteral("Fixture"));
    emit plugin.previewToggled();
    QCOMPARE(started.size(), 2);
    step(1);
    QVERIFY(snapshot().value("preview").toBool());
    m_transport->triggerStop();
}

// The classes with Q_OBJECT are declared in a .cpp file, so their generated moc code has to be
// included after them, as the last line does.
QTEST_MAIN(TestDeviceManager)
#include "tst_devicemanager.moc"
