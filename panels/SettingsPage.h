#pragma once

#include <QWidget>

// One page of the preferences dialog (see Settings.h). A page reads its keys
// from the application properties once, when it is built; from then on its
// widgets hold what the user last entered, whether or not it was stored.
//
// - accept(): OK. Writes every key of the page, each to the application
//   property and then to the user's stored settings (see UserSettings.h),
//   whether or not it changed, then emits the page's signal, if it has one.
// - reset(): puts the page's widgets back to the defaults and writes nothing.
// - display(): the dialog is about to be shown. Does nothing by default.
// - reject(): Cancel, Escape or the close button. Does nothing by default.
//
// A page announces what it changed with any of the signals that the dialog
// passes on under the same signature: deviceUpdated(IDevicePlugin*,QString,
// QString,QString), displayUpdated() and shortcutUpdated().
// GUI thread only.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);

public slots:
    virtual void display();
    virtual void reset() = 0;
    virtual void accept() = 0;
    virtual void reject();
};
