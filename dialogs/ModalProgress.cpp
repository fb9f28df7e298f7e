#include "dialogs/ModalProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>
#include <QWindow>

namespace {

// What a user does to a window: these events run commands, so none may
// reach another window while the work runs.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The longest the dialog waits to be drawn before the work goes on.
constexpr int ExposeWaitMs = 100;

} // namespace

ModalProgress::ModalProgress(QWidget* parent, const QString& label, const QString& cancelText)
    : m_dialog(std::make_unique<QProgressDialog>(label, cancelText, 0, 0, parent))
{
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setMinimumDuration(0);
    // It stays up from stage to stage, until the work ends.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    qApp->installEventFilter(this);
    // Shown and made active at once: a window system that leaves the main
    // window active would otherwise hand it the keys, shortcuts and all.
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
    // Drawn before the work holds the thread: the window system exposes
    // the dialog some events later, and the work may report only after a
    // while. The timer ends the wait if it never does.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(ExposeWaitMs);
    const QWindow* window = m_dialog->windowHandle();
    while (window && !window->isExposed() && giveUp.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

ModalProgress::~ModalProgress()
{
    qApp->removeEventFilter(this);
    // The dialog took the keyboard; without a window manager nothing gives
    // it back to the window the work ran over when the dialog goes.
    QWidget* window = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    m_dialog.reset();
    if (window && window->isVisible())
        window->activateWindow();
    // The window system answers the dialog's hiding and that request with
    // activations of its own; taken now, while every window they name still
    // stands. Left queued, one may be delivered as the window goes, and make
    // it the active window after Qt let go of it.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ModalProgress::setLabelText(const QString& text)
{
    m_dialog->setLabelText(text);
}

void ModalProgress::setRange(int minimum, int maximum)
{
    // A reset would forget a cancel not yet seen by the work.
    if (wasCanceled())
        return;
    // Said to whoever watches the bar's value.
    m_dialog->reset();
    m_dialog->setRange(minimum, maximum);
}

void ModalProgress::setValue(int value)
{
    // A cancelled dialog has hidden itself; setting its value would show it.
    if (!wasCanceled())
        m_dialog->setValue(value);
    QCoreApplication::processEvents();
}

bool ModalProgress::wasCanceled() const
{
    return m_dialog->wasCanceled();
}

bool ModalProgress::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        // Wherever the system sends it, and before any shortcut sees it.
        if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            if (!wasCanceled())
                m_dialog->cancel();
            event->accept();
            return true;
        }
    }
    if (isInDialog(watched))
        return false;
    if (isInput(type)) {
        // An accepted override keeps the key from every shortcut.
        event->accept();
        return true;
    }
    if (type == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return false;
}

bool ModalProgress::isInDialog(const QObject* object) const
{
    const QWindow* window = m_dialog->windowHandle();
    for (; object; object = object->parent()) {
        if (object == m_dialog.get() || (window && object == window))
            return true;
    }
    return false;
}
