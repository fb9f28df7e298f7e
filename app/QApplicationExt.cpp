/*
 * Intercepts platform events on their way through the application and reports them as signals and
 * properties. Key events are seen in notify(), which gets them for every receiver, while tablet
 * and file-open events are addressed to the application and arrive in event(). Both pass the event
 * on to QApplication afterwards.
 */
#include "app/QApplicationExt.h"

#include "app/SessionCommandWriter.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QThread>

namespace {

// The modifiers last reported, kept for the process like the object itself.
Qt::KeyboardModifiers s_reportedModifiers = Qt::NoModifier;

} // namespace

QApplicationExt::QApplicationExt(int& argc, char** argv, const QString& parentName, const QString& serverName)
    : QApplication(argc, argv)
    , m_parentName(parentName)
    , m_serverName(serverName)
{
    // The variable outlives the object, so a new application starts from a known state.
    s_reportedModifiers = Qt::NoModifier;
}

QApplicationExt::~QApplicationExt() = default;

bool QApplicationExt::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
        // Set before the signal, so that a slot reading the property finds the new state.
        setProperty("tabletproximity", event->type() == QEvent::TabletEnterProximity);
        emit tabletProximityChanged(event->type());
        break;
    case QEvent::FileOpen: {
        SessionCommandWriter writer;
        writer.writeFile(SessionCommand::Edit, static_cast<QFileOpenEvent*>(event)->file(), 0, m_parentName,
                         m_serverName);
        // Queued before the signal, so the record is there when a listener looks.
        appendToImportQueue(writer.message());
        emit sessionImported();
        break;
    }
    default:
        break;
    }
    return QApplication::event(event);
}

bool QApplicationExt::notify(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    // notify() also runs in other threads for their objects; the thread test keeps the unguarded
    // variable to the GUI thread.
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && QThread::currentThread() == thread()) {
        const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        // Auto-repeat and ordinary keys leave the modifiers unchanged and emit nothing. The signal
        // goes out before the receiver gets the key.
        if (modifiers != s_reportedModifiers) {
            s_reportedModifiers = modifiers;
            emit keyboardModifiersChanged(modifiers);
        }
    }
    return QApplication::notify(receiver, event);
}
