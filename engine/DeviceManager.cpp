/*
 * Runs playback, recording, preview and scrubbing on one bound device by lending it pointers to
 * members, and turns the device's progress signals into position events, view scrolling and stop
 * decisions. Two state sets are kept: m_main for playing and recording, flagged by m_running, and
 * m_timed for preview and scrubbing, flagged by m_timedActive and ended by a deadline. A trigger
 * method ends the current run, fills a set and emits started(); updateTransport() then follows the
 * run until triggerStop() ends it. Stopping must come before a set is cleared, because the device
 * may be using it from another thread. The event handlers keep local copies of the project state
 * that these steps read.
 */
#include "engine/DeviceManager.h"

#include "engine/EngineSettings.h"
#include "core/HistoryEntry.h"
#include "widgets/IconBuilder.h"
#include "core/Metatypes.h"
#include "widgets/Prompt.h"
#include "pluginapi/Rounding.h"

#include "pluginapi/TransportAccess.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaType>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcTransport, "korvane.transport")

qint64 monotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Both parts are cut to whole milliseconds: 5 s and 250999999 ns give 5250.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Queued connections copy their arguments into an event, which needs each argument type registered
// under the name written in the signal's signature. Without that, Qt refuses to queue the call and
// the device never gets started().
void registerTransportTypes()
{
    registerMetatypes();
    qRegisterMetaType<IDevicePlugin*>("IDevicePlugin*");
    qRegisterMetaType<qint64*>("qint64*");
    qRegisterMetaType<qint64*>("qlonglong*");
    qRegisterMetaType<ILayer**>("ILayer**");
    qRegisterMetaType<Range*>("Range*");
    qRegisterMetaType<float*>("float*");
    qRegisterMetaType<bool*>("bool*");
    qRegisterMetaType<ChannelsMode*>("ChannelsMode*");
}

// One stop or close handed to the device's thread. It either runs there or,
// when that thread ends (or the device goes) first, is taken over by the
// caller; never both. Standard primitives, so that a thread checker sees the
// order they give.
class DeviceCall
{
public:
    // The caller, before handing the call over: what it did so far is
    // ordered before the call.
    void post()
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_state = Posted;
    }
    // In the device's thread: true when the call is still to be made there.
    bool begin()
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        // Fails once the caller has taken the call over, so a queued call that is delivered late
        // does nothing.
        if (m_state != Posted)
            return false;
        m_state = Running;
        return true;
    }
    void finish()
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_state = Done;
        m_changed.notify_all();
    }
    // The device's thread has ended or the device is gone: nothing posted
    // to it will run any more.
    void abandon(bool deviceGone)
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_abandoned = true;
        // May be called twice, for the thread's end and for the device's destruction, in either
        // order. The OR keeps a later abandon(false) from erasing that the device is gone.
        m_deviceGone = m_deviceGone || deviceGone;
        m_changed.notify_all();
    }
    // Until the call has run in the device's thread or was abandoned.
    void wait()
    {
        std::unique_lock<std::mutex> locker(m_mutex);
        // The predicate is tested before sleeping, so a call that finished or was abandoned before
        // wait() returns at once.
        m_changed.wait(locker, [this] { return m_state == Done || m_abandoned; });
    }
    // True when the caller is to make the call itself: it never ran, and the
    // device still exists.
    bool takeOver()
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        // Idle and Posted are the states that pass: the thread was not running and nothing was
        // posted, or it ended before reaching the call. Running is refused too, since the method
        // has already been entered there.
        if (m_state == Running || m_state == Done || m_deviceGone)
            return false;
        m_state = TakenOver;
        return true;
    }

private:
    enum State { Idle, Posted, Running, Done, TakenOver };
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = Idle;
    bool m_abandoned = false;
    bool m_deviceGone = false;
};

} // namespace

// Members are initialised in the order the class declares them, and m_layerRoot is built from
// m_format. m_format must therefore stay declared before it.
DeviceManager::DeviceManager(QWidget* /*mainWindow*/)
    : QObject(nullptr),
      IEvent(QStringLiteral("DeviceManager")),
      m_errorBox(std::make_unique<QMessageBox>(QMessageBox::Warning, QString(), QString(), QMessageBox::Ok)),
      m_layerRoot(m_format),
      m_clock(&monotonicMilliseconds)
{
    registerTransportTypes();
    // Device texts come from outside: never let them be read as rich text.
    m_errorBox->setTextFormat(Qt::PlainText);
    m_errorBox->setModal(false);
    m_errorBox->hide();
}

// Calls stopDevice() rather than triggerStop(), so no history, position or view event goes out
// while the object is being destroyed.
DeviceManager::~DeviceManager()
{
    // The device reads our members through the pointers of start(): end any
    // run before they go away, then let the device release its stream.
    if (m_running || m_timedActive)
        stopDevice();
    closeDevice();
}

void DeviceManager::setClock(Clock clock)
{
    // An empty function selects the default clock, because now() calls m_clock unchecked and an
    // empty std::function throws when called.
    m_clock = clock ? std::move(clock) : Clock(&monotonicMilliseconds);
}

float DeviceManager::volume() const
{
    return sharedLoad(&m_volume);
}

bool DeviceManager::isPreview() const
{
    return sharedLoad(&m_preview);
}

void DeviceManager::setDevice(IDevicePlugin* device, QString api, QString input, QString output)
{
    // A run cannot move to another device, and the old one must stop reading
    // our members before it is unbound.
    if (m_running || m_timedActive)
        triggerStop();
    // Must come before m_device is replaced, since callDevice() works on whatever m_device points
    // to.
    closeDevice();
    if (m_device) {
        // The two calls cover both directions: opened() and started() towards the device, then its
        // timeUpdated() and errorOccured() back to here. If they were left, binding the same
        // device again would deliver everything twice.
        disconnect(this, nullptr, m_device, nullptr);
        disconnect(m_device, nullptr, this, nullptr);
    }
    m_device = device;
    m_api = api;
    m_input = input;
    m_output = output;
    if (device) {
        connect(this, SIGNAL(opened(QString,QString,QString,SamplingFormat)), device,
                SLOT(open(QString,QString,QString,SamplingFormat)), Qt::QueuedConnection);
        connect(this, SIGNAL(started(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)), device,
                SLOT(start(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)), Qt::QueuedConnection);
        connect(device, SIGNAL(timeUpdated()), this, SLOT(updateTransport()), Qt::QueuedConnection);
        connect(device, SIGNAL(errorOccured(int,QString)), this, SLOT(error(int,QString)), Qt::QueuedConnection);
        qCInfo(lcTransport).noquote() << "I/O: " + api + " (" + input + "/" + output + ")";
    } else {
        qCInfo(lcTransport).noquote() << "I/O: none";
    }
    if (formatUsable())
        emit opened(m_api, m_input, m_output, m_format);
}

void DeviceManager::setDevice(IDevicePlugin* device, QString api, QString input)
{
    setDevice(device, api, input, QString());
}

void DeviceManager::setDevice(IDevicePlugin* device, QString api)
{
    setDevice(device, api, QString(), QString());
}

void DeviceManager::setDevice(IDevicePlugin* device)
{
    setDevice(device, QString(), QString(), QString());
}

void DeviceManager::stopDevice()
{
    // With no device bound this does nothing, yet stopped() is still emitted.
    callDevice(&IDevicePlugin::stop);
    emit stopped();
}

void DeviceManager::closeDevice()
{
    callDevice(&IDevicePlugin::close);
    emit closed();
}

void DeviceManager::callDevice(void (IDevicePlugin::*method)())
{
    IDevicePlugin* const device = m_device;
    if (!device)
        return;
    // Decided now, not when the device was bound: it may have moved since.
    QThread* const home = device->thread();
    // Waiting for a queued call to the current thread would block forever, as the waiting thread
    // is the one that has to run it.
    if (!home || home == QThread::currentThread()) {
        (device->*method)();
        return;
    }
    // Shared, because the queued lambda and the two connections hold it as well, and the lambda
    // can outlive this function when the thread ends before running it.
    const auto call = std::make_shared<DeviceCall>();
    // Connected before the thread is asked whether it runs, so an end that
    // comes later is always seen.
    const QMetaObject::Connection ended =
        connect(home, &QThread::finished, [call] { call->abandon(false); });
    // Neither connection has a context object, so its lambda runs directly in the thread that
    // emits the signal. That is what lets it wake this thread, which handles no events while it
    // waits.
    const QMetaObject::Connection gone =
        connect(device, &QObject::destroyed, [call] { call->abandon(true); });
    if (home->isRunning()) {
        call->post();
        QMetaObject::invokeMethod(
            device,
            [call, device, method] {
                if (!call->begin())
                    return;
                (device->*method)();
                call->finish();
            },
            Qt::QueuedConnection);
        // Blocks the calling thread. A device's stop() or close() must not itself wait for
        // something this thread has to do.
        call->wait();
    }
    disconnect(ended);
    disconnect(gone);
    // A thread that no longer runs takes no calls and touches the device no
    // more: the call is made here.
    if (call->takeOver())
        (device->*method)();
}

void DeviceManager::triggerStop()
{
    // First, because everything after it changes or releases state that the device could still be
    // reading or writing.
    stopDevice();
    // The device has let go of both sets now.
    m_main.releaseRetired();
    m_timed.releaseRetired();

    if (m_running) {
        m_running = false;
        m_follow = false;
        const LayerPtr active = layer(5);
        // The history step needs a recording run and an active layer that is still in the project.
        // Without them the target is cleared below with no step recorded.
        if (m_main.recordTarget() && m_layerRoot.contains(active)) {
            // The device has stopped writing: every layer it recorded into
            // announces its last samples, so the step holds all of them.
            for (const LayerPtr& target : qAsConst(m_recordTargets)) {
                // updateTransport() has already taken the earlier ranges, so this holds what was
                // written since the last update, or since the run moved on to another layer.
                if (target->hasModifiedRange())
                    IEvent::send(this, LayerContentChange, target->takeModifiedRange(), this);
            }
            QIcon icon;
            makeIcon(icon, QStringLiteral(":/icons/record.png"));
            IEvent::send(this, HistoryRecord, HistoryEntry(tr("Record"), icon), this);
        }
        m_main.setRecordTarget({});
        m_recordTargets.clear();
        m_main.setPlaybackSource({});
        m_main.releaseRetired();
        // Read at the moment of stopping, so a change made during the run counts.
        if (m_returnToStart) {
            m_main.setPosition(m_startPosition);
            IEvent::send(this, TransportPositionChange, m_main.position(), this);
            recentreView();
        }
    } else if (formatUsable()) {
        // Reached when no main run was active, so a second stop goes back to the start position.
        // If playback from 0 was stopped at 48000 without returning, the next stop moves to 0.
        // triggerRecord() begins with a stop and therefore also records from there when idle. The
        // end of a preview or scrub passes through here too.
        const Area content = layer(0)->area(false).clippedFrom(0.0);
        if (content.timeLength > 0.0 && content.frequencyLength > 0.0) {
            m_main.setPosition(m_startPosition);
            IEvent::send(this, TransportPositionChange, m_main.position(), this);
            recentreView();
        }
    }

    if (m_timedActive) {
        m_timedActive = false;
        m_timed.setRecordTarget({});
        m_timed.setPlaybackSource({});
        m_timed.releaseRetired();
        // Listeners were shown the timed position during a preview, so they are given the main one
        // again.
        IEvent::send(this, TransportPositionChange, m_main.position(), this);
    }
}

void DeviceManager::togglePlayOrStop()
{
    if (m_running || m_timedActive)
        triggerStop();
    else
        triggerPlay();
}

void DeviceManager::triggerPlay()
{
    if (m_running || m_timedActive)
        triggerStop();
    if (!formatUsable())
        return;
    // Set before the range, because loopRange() falls back on this source when the Selection is
    // empty. The position is left alone, so playback continues from where m_main stands.
    m_main.setPlaybackSource(playSource());
    m_main.setRange(loopRange());
    m_follow = true;
    sharedStore(&m_preview, false);
    // Emitted after the set is filled, since the device receives pointers and reads the values
    // behind them.
    emitStarted(m_main);
    m_running = true;
}

void DeviceManager::togglePreviewOrStop()
{
    if (m_running || m_timedActive)
        triggerStop();
    else
        triggerPreview();
}

void DeviceManager::triggerPreview()
{
    if (m_running || m_timedActive)
        triggerStop();
    // The deadline divides by the sample rate.
    if (!formatUsable())
        return;
    m_timedQuiet = false;
    m_timed.setRecordTarget({});
    const LayerPtr source = previewSource();
    m_timed.setPlaybackSource(source);
    m_timed.setRange({});

    const LayerPtr selection = layer(3);
    qint64 position = m_main.position();
    // The Selection has nothing of its own but does have a preview range, so the run starts where
    // layer 2 starts instead of at the transport position.
    if (selection->range(false).length <= 0 && selection->range(true).length > 0)
        position = layer(2)->range(false).start;
    m_timed.setPosition(position);

    sharedStore(&m_preview, true);
    emitStarted(m_timed);

    // Samples left, turned into milliseconds: from 24000 to an end at 96000 at 48000 Hz is 72000
    // samples, or 1500 ms. A position beyond the end gives a negative time, and the first update
    // after that stops the run.
    const double remaining = double(source->range(true).end() - position) / m_format.sampleRate * 1000.0;
    m_timedDeadline = now() + roundHalfUp(remaining);
    m_timedActive = true;
}

void DeviceManager::triggerRecord()
{
    // Unconditional, unlike in the other trigger methods, so even a refused recording ends the
    // current run.
    triggerStop();
    const LayerPtr active = layer(5);
    if (!m_layerRoot.contains(active)) {
        Prompt::warning(nullptr, tr("No Active Layer"), tr("A layer must be active to record."));
        return;
    }
    if (active->isGroup()) {
        Prompt::warning(nullptr, tr("Cannot record to a group"), tr("You can only record to a layer, not to a group."));
        return;
    }
    if (!m_layerRoot.isAudible(active)) {
        Prompt::warning(nullptr, tr("Active Layer not visible"), tr("Active Layer is not visible."));
        return;
    }
    // Set before loopRange(), which uses the record target when the Selection is empty and there
    // is no playback source.
    m_main.setRecordTarget(active);
    m_recordTargets = {active};
    m_main.setRange(loopRange());
    m_follow = true;
    sharedStore(&m_preview, false);
    emitStarted(m_main);
    m_running = true;
}

void DeviceManager::updateTransport()
{
    if (m_running) {
        const LayerPtr source = m_main.playbackSource();
        if (source) {
            const Range r = source->range(sharedLoad(&m_preview));
            // Skips the silence before the source: with a source starting at 1000, a position of 0
            // jumps to 1000.
            if (m_main.position() < r.start)
                m_main.setPosition(r.start);
            // A range with a length means looping, so the end of the source does not stop the run.
            // Recording has no playback source and never gets here, so it goes on until it is
            // stopped.
            if (m_main.position() >= r.end() && m_main.range().length <= 0) {
                triggerStop();
                return;
            }
        }
        const qint64 position = m_main.position();
        IEvent::send(this, TransportPositionChange, position, this);
        if (const LayerPtr target = m_main.recordTarget())
            IEvent::send(this, LayerContentChange, target->takeModifiedRange(), this);

        const double at = double(position);
        switch (m_scrollMode) {
        case TransportNoScrollActivate:
            break;
        case TransportContinuousScrollActivate: {
            const double half = m_view.timeLength * 0.5;
            const double centre = m_view.time + half;
            if (centre > at)
                m_follow = true;
            // Keeps the position at the centre: a view from 1000 with length 400 has its centre at
            // 1200, and a position of 1250 moves its start to 1050. After the view was moved from
            // outside, following resumes once the position lies before the centre.
            if (at > centre && m_follow) {
                m_view.time = at - half;
                boundAndSendView();
            }
            break;
        }
        default: {
            const double end = m_view.time + m_view.timeLength;
            if (end > at)
                m_follow = true;
            // Turns a page: when the position passes the right edge, the view starts again at the
            // position. A view from 0 to 1000 with the position at 1010 moves its start to 1010.
            if (at > end && m_follow) {
                m_view.time = at;
                boundAndSendView();
            }
            break;
        }
        }
    }

    if (m_timedActive) {
        if (!m_timedQuiet)
            IEvent::send(this, TransportPositionChange, m_timed.position(), this);
        // Checked only when the device reports progress, so the run ends at the first update after
        // the deadline, not exactly on it.
        if (now() > m_timedDeadline)
            triggerStop();
    }
}

void DeviceManager::error(int code, QString message)
{
    qCWarning(lcTransport).noquote() << "error #" + QString::number(code) + ":" + message;
    m_errorBox->setWindowTitle(tr("Device Error"));
    m_errorBox->setText(message);
    // show() returns at once, so the stop for code 1 does not wait for the user to close the box.
    m_errorBox->show();
    if (code == 1)
        triggerStop();
}

void DeviceManager::onSamplingFormatChange(int, const SamplingFormat& format)
{
    // The device is stopped and closed before the new format is stored, and reopened only if that
    // format is usable. The run is not resumed.
    triggerStop();
    closeDevice();
    m_format = format;
    if (formatUsable())
        emit opened(m_api, m_input, m_output, m_format);
}

void DeviceManager::onChannelsModeChange(int, const ChannelsMode& mode)
{
    // New storage for the bits may only be made while no device reads them.
    const bool resized = mode.enabled.size() != m_channels.enabled.size()
        || mode.solo.size() != m_channels.solo.size() || mode.selected.size() != m_channels.selected.size();
    if (resized && (m_running || m_timedActive))
        triggerStop();
    sharedAssignBits(m_channels.enabled, mode.enabled);
    sharedAssignBits(m_channels.solo, mode.solo);
    sharedAssignBits(m_channels.selected, mode.selected);
}

void DeviceManager::onLayerContentChange(int, const LayerRange& range)
{
    const LayerPtr selection = layer(3);
    if (!range.layer || range.layer != selection || !m_layerRoot.contains(range.layer))
        return;
    if (m_running) {
        // A recording run has no source and must stay that way, so the source is replaced only
        // when there is one. The range follows in both cases.
        if (m_main.playbackSource())
            m_main.setPlaybackSource(playSource());
        m_main.setRange(loopRange());
        return;
    }
    if (selection->isEmpty())
        return;
    const Range own = selection->range(false);
    // Only a change that reaches an edge of the Selection moves the position. For a Selection from
    // 1000 to 5000, a change from 1000 to 1200 sends 1000, while one from 2000 to 3000 sends
    // nothing.
    if (range.start <= own.start || range.start + range.length >= own.end())
        IEvent::send(this, TransportPositionChange, own.start, nullptr);
}

void DeviceManager::onLayerChange(int id, const LayerPtr& layer)
{
    if (id != LayerActivate)
        return;
    // A group takes no samples, and no layer is no target: recording goes on
    // into the layer it had.
    if (!m_running || !m_main.recordTarget() || !layer || layer->isGroup())
        return;
    m_main.setRecordTarget(layer);
    // The earlier layers stay listed so that triggerStop() can announce their last samples. Going
    // from one layer to another and back leaves two entries, not three.
    if (!m_recordTargets.contains(layer))
        m_recordTargets.append(layer);
}

void DeviceManager::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
}

void DeviceManager::onDisplayAreaChange(int, const Area& area)
{
    m_view = area;
    m_follow = false;
}

void DeviceManager::onTransportPositionChange(int id, const qint64& position)
{
    if (id == TransportPositionChange) {
        // A position from the bus is also the one that a later stop returns to.
        m_startPosition = position;
        m_main.setPosition(position);
    } else if (id == TransportScrubPositionChange) {
        scrub(position);
    }
}

void DeviceManager::onTransportVolumedBChange(int, const float& volumeDb)
{
    m_volumeDb = volumeDb;
    // Every 6 dB doubles the factor: 0 gives 1, 6 gives 2 and -12 gives 0.25.
    sharedStore(&m_volume, float(std::pow(2.0, double(volumeDb) / 6.0)));
}

void DeviceManager::onTransportEnable(int id, const bool& enabled)
{
    switch (id) {
    case TransportLoopEnable:
        m_loop = enabled;
        if (m_running)
            m_main.setRange(loopRange());
        break;
    case TransportReturnOnStop:
        m_returnToStart = enabled;
        break;
    case TransportScrubbingEnable:
        // Switching this off does not end a scrub in progress; its deadline does.
        m_scrubbing = enabled;
        break;
    default:
        break;
    }
}

void DeviceManager::onTransportScrollActivate(int id, const int&)
{
    // The event id itself is the mode. An id other than the two that updateTransport() names
    // scrolls by pages.
    m_scrollMode = id;
}

bool DeviceManager::formatUsable() const
{
    return m_format.sampleRate > 0.0 && m_format.channels > 0 && m_format.channelsMask != 0;
}

LayerPtr DeviceManager::playSource() const
{
    const LayerPtr selection = layer(3);
    return selection->isEmpty() ? layer(0) : selection;
}

LayerPtr DeviceManager::previewSource() const
{
    const LayerPtr selection = layer(3);
    return selection->range(true).length > 0 ? selection : layer(0);
}

Range DeviceManager::loopRange() const
{
    if (!m_loop)
        return {};
    LayerPtr source = layer(3);
    if (source->isEmpty())
        source = m_main.playbackSource() ? m_main.playbackSource() : m_main.recordTarget();
    // An empty range stands for no loop, which is how updateTransport() reads it.
    return source ? clippedAtZero(source->range(false)) : Range{};
}

Range DeviceManager::clippedAtZero(Range range)
{
    const qint64 start = qMax<qint64>(range.start, 0);
    const qint64 end = range.start + range.length;
    // A start of -200 with length 1000 becomes 0 with length 800. A range that ends at or before 0
    // becomes empty.
    return start < end ? Range{start, end - start} : Range{};
}

void DeviceManager::emitStarted(TransportState& set)
{
    // These are addresses of members, so they must stay valid and in place until the device's
    // stop() has returned.
    emit started(set.positionMember(), set.recordTargetMember(), set.playbackSourceMember(), set.rangeMember(),
                 &m_volume, &m_preview, &m_channels);
}

void DeviceManager::scrub(qint64 position)
{
    if (m_running || !m_scrubbing)
        return;
    m_timed.setRecordTarget({});
    m_timed.setPlaybackSource(playSource());
    m_timed.setRange({});
    m_timed.setPosition(position);
    sharedStore(&m_preview, false);
    // While a timed run is active the device already holds these pointers, so a new position
    // reaches it through the set and a second start is not needed. A preview in progress is taken
    // over in the same way.
    if (!m_timedActive)
        emitStarted(m_timed);
    // Each scrub step moves the deadline on, so the sound ends only once the steps cease. With a
    // setting of 100, steps at 1000 and 1080 let it run until after 1180.
    m_timedDeadline = now() + EngineSettings::previousNewPositionMs();
    m_timedQuiet = true;
    m_timedActive = true;
}

void DeviceManager::recentreView()
{
    if (m_scrollMode == TransportNoScrollActivate)
        return;
    const double at = double(m_main.position());
    // A position inside the view leaves it untouched. The left edge counts as inside and the right
    // edge as outside.
    if (at >= m_view.time && at < m_view.time + m_view.timeLength)
        return;
    m_view.time = at - m_view.timeLength * 0.5;
    boundAndSendView();
}

void DeviceManager::boundAndSendView()
{
    // Callers may ask for a view outside the content: for a position of 100 and a length of 1000,
    // recentreView() sets the start to -400. The bounded view is stored as well as sent, so the
    // next scroll step starts from what listeners were given.
    m_view = m_view.boundedBy(layer(0)->area(false).clippedFrom(0.0));
    IEvent::send(this, DisplayAreaChange, m_view, this);
}

qint64 DeviceManager::now() const
{
    return m_clock();
}
