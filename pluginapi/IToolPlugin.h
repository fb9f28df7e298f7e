#pragma once

#include "pluginapi/IData.h"
#include "pluginapi/IUtil.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/MouseEvent.h"

#include <QMenu>
#include <QObject>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QMetaType>
#include <QtPlugin>

class QCursor;
class QPainterPath;
class QWidget;

// A tool that works on the spectrogram with the mouse or pen: the root
// object of a tool plug-in library. Called on the GUI thread only.
//
// The root class implements requestMouseEvent as a real Qt signal and
// resetSettings as a real Qt slot; the program connects them by signature.
// The order of the virtual operations is part of the binary contract.
class IToolPlugin : public QObject, public IUtil, public IData
{
public:
    // Called once after the IUtil table is written. Builds the tool button's
    // default action (its text and icon name the tool's history steps), the
    // option widgets on the tool bar and the menu. False drops the plug-in.
    virtual bool initialize(QString pluginPath, QWidget* mainWindow) = 0;
    virtual QString name() const = 0;  // untranslated, for the plug-ins list
    virtual QString group() const = 0; // translated; tools of one group stay together
    virtual QToolButton* toolButton() { return &m_toolButton; }
    virtual QMenu* menu() { return &m_menu; }
    virtual QToolBar* toolBar() { return &m_toolBar; }
    // One run for one pointer record. `event` is the program's copy; cursor,
    // drawing and control points (time in samples, frequency in Hz) are the
    // program's own and are changed in place; hoveredControlPoint is -1 for
    // none. Runs only while the tool is active, no process runs and the
    // program holds dataLock for writing. True: the run completed an
    // undoable step, recorded under the tool button's default action.
    virtual bool execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing,
                         ControlPointList* controlPoints, int hoveredControlPoint) = 0;
    virtual bool reservedQuery() const { return false; }
    // Qt signal: run again with the last pointer record (options changed).
    virtual void requestMouseEvent() = 0;
    // Qt slot: put the options back to their defaults.
    virtual void resetSettings() = 0;

protected:
    explicit IToolPlugin(QObject* parent = nullptr) : QObject(parent) {}

private:
    QToolButton m_toolButton;
    QMenu m_menu;
    QToolBar m_toolBar;
};

Q_DECLARE_INTERFACE(IToolPlugin, "com.Application.IToolPlugin")
Q_DECLARE_METATYPE(IToolPlugin*)
