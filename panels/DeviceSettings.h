#pragma once

#include "panels/SettingsPage.h"

#include "pluginapi/Devices.h"

#include <QList>
#include <QString>

class IDevicePlugin;
class QComboBox;
class QComboBoxExt;
class QStackedWidget;

// The "Device" page: the audio API ("Type:"), the input and the output
// device among those the device plug-ins offer, and below them the settings
// widget that the serving plug-in builds for that choice. A plug-in serves
// an API when its apis() holds the name exactly; every operation acts on
// each serving plug-in in list order, so with two of them the lists hold
// the first's devices and then the second's, and the widget is the last's.
//
// The open device belongs to the transport: showing the dialog releases it
// (deviceUpdated with a null plug-in), OK hands it the chosen plug-in and
// names, Cancel the stored ones ("deviceapi", "deviceinput",
// "deviceoutput"). Device plug-ins lie outside the program: what they list,
// including empty or repeated names and defaults they do not list, is shown
// as plain items as it comes. getDevices is called directly when the
// plug-in object lives in this thread and blocking queued otherwise; the
// other plug-in operations are direct calls.
//
// The plug-ins are not owned; the page must go before they are unloaded,
// since the settings widget in its stack was built by plug-in code.
// GUI thread only.
class DeviceSettings : public SettingsPage
{
    Q_OBJECT

public:
    explicit DeviceSettings(const QList<IDevicePlugin*>& plugins, QWidget* parent = nullptr);
    ~DeviceSettings() override;

    QComboBox* apiBox() const;
    QComboBox* inputBox() const;
    QComboBox* outputBox() const;
    // Holds at most one widget, built by a plug-in and owned by the stack.
    QStackedWidget* settingsArea() const { return m_settingsArea; }

signals:
    // A null plug-in: use no device.
    void deviceUpdated(IDevicePlugin* plugin, QString api, QString input, QString output);

public slots:
    void display() override;
    // Selects "defaultdeviceapi" (else the first API), then each serving
    // plug-in's default devices (else the first), rebuilds the settings
    // widget, and last hands that widget to every plug-in's resetSettings,
    // serving or not. Stores nothing.
    void reset() override;
    // Each serving plug-in applies the settings widget and deviceUpdated
    // follows for it; then the three box texts are written, even empty.
    void accept() override;
    void reject() override;
    // Replaces the settings widget by one that each serving plug-in of the
    // shown API fills in turn; without one the stack keeps what it had.
    void refreshDeviceSettings();
    // Refills the device boxes, their signals blocked, from the serving
    // plug-ins' answers; a plug-in's default that its list lacks leaves the
    // box without a selection.
    void refreshDeviceList(QString api);

private:
    QList<IDevicePlugin*> servingPlugins(const QString& api) const;
    void changeApi(const QString& api);

    QList<IDevicePlugin*> m_plugins;
    QComboBoxExt* m_apiBox = nullptr;
    QComboBoxExt* m_inputBox = nullptr;
    QComboBoxExt* m_outputBox = nullptr;
    QStackedWidget* m_settingsArea = nullptr;
    // The last serving plug-in's answer.
    Devices m_devices;
};
