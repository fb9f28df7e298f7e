#pragma once

#include "pluginapi/IData.h"
#include "pluginapi/IUtil.h"

#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QtPlugin>

class QWidget;

// A process run from the Process menu on the whole project. The root object
// derives from QObject first and then from IProcessDialogPlugin. Called on
// the GUI thread only. The order of the virtual operations is part of the
// binary contract; the program calls only these five.
class IProcessPlugin : public IUtil, public IData
{
public:
    // Called once after the IUtil table is written; false drops the plug-in.
    virtual bool initialize(QString pluginPath, QWidget* mainWindow) = 0;
    virtual QString name() const = 0;
    // The Process submenu holding the actions; empty for the menu itself.
    virtual QString submenu() const = 0;
    virtual QStringList actions() const = 0; // one menu action per text
    // Runs the process named by the action text on the layers IData names,
    // after the program refreshed IData and asked the transport to stop; no
    // dataLock is held. True: the project changed (recorded as a step named
    // after the action).
    virtual bool execute(QString action) = 0;

protected:
    IProcessPlugin() = default;
    ~IProcessPlugin() = default;
};

Q_DECLARE_INTERFACE(IProcessPlugin, "com.Application.IProcessPlugin")
Q_DECLARE_METATYPE(IProcessPlugin*)
