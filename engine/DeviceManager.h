#pragma once

#include "pluginapi/IDevicePlugin.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "engine/TransportState.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ILayer;
class QMessageBox;
class QWidget;

// The transport: drives the current device plug-in for playback, preview,
// scrubbing and recording of the open project.
//
// It follows the project on the event bus (listener "DeviceManager") and
// talks to the device only through Qt: open and start are queued connections;
// stop and close are calls decided each time from the thread the device
// object lives in then: direct when that is the transport's thread or a
// thread that no longer runs (one that has finished, as at shutdown, takes
// no queued call), otherwise queued to that thread and waited for, so a stop
// returns only after the device has let go of the shared state (the wait
// also ends when that thread ends first; the call is then made directly).
// stopped() and closed() follow each such call. timeUpdated() and
// errorOccured() come back queued. Every progress step (position broadcast,
// view scrolling, end of the source, the preview and scrub deadlines) runs on
// the device's timeUpdated(); the transport has no timer of its own.
//
// A run hands the device the members of one TransportState set plus the
// shared volume, preview flag and channel mode (see TransportAccess.h for how
// both sides access them without a lock). The channel bit arrays are updated
// in place; their size changes only while no run is active.
//
// Messages: record refusals go through the prompt service; device errors are
// shown in one reusable, non-modal plain-text box.
//
// GUI thread only. Created without a Qt parent; the owner deletes it.
class DeviceManager : public QObject, public IEvent
{
    Q_OBJECT

public:
    // Built by the main window, which passes itself but stays no Qt parent
    // (the transport's message boxes have no parent either).
    explicit DeviceManager(QWidget* mainWindow = nullptr);
    ~DeviceManager() override;

    // A millisecond clock that only ever increases; the default reads
    // CLOCK_MONOTONIC. Tests install their own to reach deadlines at will.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    bool isRunning() const { return m_running; }
    bool isTimedActive() const { return m_timedActive; }
    bool isTimedQuiet() const { return m_timedQuiet; }
    qint64 timedDeadline() const { return m_timedDeadline; }
    qint64 position() const { return m_main.position(); }
    qint64 startPosition() const { return m_startPosition; }
    qint64 timedPosition() const { return m_timed.position(); }
    LayerPtr playbackSource() const { return m_main.playbackSource(); }
    LayerPtr recordTarget() const { return m_main.recordTarget(); }
    LayerPtr timedSource() const { return m_timed.playbackSource(); }
    Range playRange() const { return m_main.range(); }
    float volume() const;
    bool isPreview() const;
    Area view() const { return m_view; }
    float volumeDb() const { return m_volumeDb; }
    bool isLooping() const { return m_loop; }
    bool returnsToStart() const { return m_returnToStart; }
    bool isScrubbing() const { return m_scrubbing; }
    int scrollMode() const { return m_scrollMode; } // the event id that set it
    const QMessageBox* errorBox() const { return m_errorBox.get(); }

signals:
    void opened(QString api, QString input, QString output, SamplingFormat format);
    void started(qint64* position, ILayer** recordTarget, ILayer** playbackSource, Range* range, float* volume,
                 bool* preview, ChannelsMode* channels);
    // After the device's stop() or close() has returned.
    void stopped();
    void closed();

public slots:
    // Binds a device (or none): closes the previous one, rewires the
    // connections and opens the new one when the project's format is usable.
    void setDevice(IDevicePlugin* device, QString api, QString input, QString output);
    void setDevice(IDevicePlugin* device, QString api, QString input);
    void setDevice(IDevicePlugin* device, QString api);
    void setDevice(IDevicePlugin* device);

    void triggerStop();
    void togglePlayOrStop();
    void triggerPlay();
    void togglePreviewOrStop();
    void triggerPreview();
    void triggerRecord();

    // The device's timeUpdated() arrives here.
    void updateTransport();
    // The device's errorOccured(int,QString) arrives here; code 1 stops.
    void error(int code, QString message);

public:
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onTransportPositionChange(int id, const qint64& position) override;
    void onTransportVolumedBChange(int id, const float& volumeDb) override;
    void onTransportEnable(int id, const bool& enabled) override;
    void onTransportScrollActivate(int id, const int& unused) override;

private:
    void stopDevice();
    void closeDevice();
    // Calls stop() or close() of the bound device as the class comment says.
    void callDevice(void (IDevicePlugin::*method)());
    bool formatUsable() const;
    LayerPtr layer(int index) const { return m_layerRoot.layer(index); }
    // The Selection layer when it is not empty, otherwise the Project group.
    LayerPtr playSource() const;
    // The Selection layer when it has samples counting its preview, otherwise the Project group.
    LayerPtr previewSource() const;
    Range loopRange() const;
    static Range clippedAtZero(Range range);
    void emitStarted(TransportState& set);
    void scrub(qint64 position);
    void recentreView();
    void boundAndSendView();
    qint64 now() const;

    std::unique_ptr<QMessageBox> m_errorBox;
    QPointer<IDevicePlugin> m_device;
    QString m_api;
    QString m_input;
    QString m_output;
    bool m_running = false;
    qint64 m_startPosition = 0;
    TransportState m_main;
    // Every layer recorded into during the current run.
    QList<LayerPtr> m_recordTargets;
    float m_volume = 1.0f;
    bool m_preview = false;
    bool m_follow = false;
    bool m_timedActive = false;
    qint64 m_timedDeadline = 0;
    bool m_timedQuiet = false;
    TransportState m_timed;
    SamplingFormat m_format;
    ChannelsMode m_channels;
    LayerRoot m_layerRoot;
    Area m_view;
    float m_volumeDb = 0.0f;
    bool m_loop = false;
    bool m_returnToStart = false;
    bool m_scrubbing = false;
    int m_scrollMode = TransportPageScrollActivate;
    Clock m_clock;
};

Q_DECLARE_METATYPE(IDevicePlugin*)
