#pragma once

#include <QApplication>
#include <QEvent>
#include <QString>

// The program's application object. Besides being the widget application,
// it carries every setting and run-time value as a dynamic property, holds
// the names of the host application that started the program and of the
// host's local server, and turns three kinds of platform input into what
// the main window follows:
// - tablet proximity into the property "tabletproximity" (true while the pen
//   is near) and tabletProximityChanged();
// - a change of the keyboard modifiers, seen on a key press or release, into
//   keyboardModifiersChanged(), once per change;
// - a file-open event into an Edit record appended to the property
//   "importqueue", then sessionImported().
// GUI thread only; events of objects in other threads are only passed on.
class QApplicationExt : public QApplication
{
    Q_OBJECT

public:
    // `argc` must stay valid for the application's lifetime (see QApplication).
    QApplicationExt(int& argc, char** argv, const QString& parentName, const QString& serverName);
    ~QApplicationExt() override;

    // The host application's name (detected, or given with "-parent"); empty
    // when none.
    const QString& parentName() const { return m_parentName; }
    // The host's local server name given with "-server"; empty when none.
    const QString& serverName() const { return m_serverName; }

    bool notify(QObject* receiver, QEvent* event) override;

signals:
    void keyboardModifiersChanged(Qt::KeyboardModifiers modifiers);
    void tabletProximityChanged(QEvent::Type type);
    void sessionImported();

protected:
    bool event(QEvent* event) override;

private:
    const QString m_parentName;
    const QString m_serverName;
};
