#pragma once

#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Devices.h"
#include "pluginapi/IUtil.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <QtPlugin>

class ILayer;
class QWidget;

// Plays and records sound through an audio API. The object may live in its
// own thread: its slots run there. The root class implements open, start,
// stop and close as real Qt slots, timeUpdated and errorOccured as real Qt
// signals and getDevices as an invokable method, so the program can connect
// and invoke them by signature ("getDevices(QString,Devices*)").
class IDevicePlugin : public QThread, public IUtil
{
public:
    // Called once after the IUtil table is written; false drops the plug-in.
    virtual bool initialize(QString pluginPath, QWidget* mainWindow) = 0;
    virtual QString name() const = 0;
    virtual QStringList apis() const = 0; // compared exactly
    // Fills the empty widget page with the settings of that API and devices.
    virtual void setupSettings(QString api, QString input, QString output, QWidget* page) = 0;
    // Puts the settings shown in page back to the plug-in's defaults.
    virtual void resetSettings(QWidget* page) = 0;
    // Takes over the settings made in page (the preferences were accepted).
    virtual void applySettings(QWidget* page) = 0;

    // Invokable: fills the device lists and defaults of an API.
    virtual void getDevices(QString api, Devices* devices) = 0;
    // Qt slots.
    virtual void open(QString api, QString input, QString output, SamplingFormat format) = 0;
    virtual void start(qint64* position, ILayer** recordTarget, ILayer** playbackSource, Range* range,
                       float* volume, bool* preview, ChannelsMode* channels) = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    // Qt signals.
    virtual void timeUpdated() = 0;
    virtual void errorOccured(int code, QString message) = 0;

protected:
    explicit IDevicePlugin(QObject* parent = nullptr) : QThread(parent) {}
};

Q_DECLARE_INTERFACE(IDevicePlugin, "com.Application.IDevicePlugin")
Q_DECLARE_METATYPE(Devices*)
