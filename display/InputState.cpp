/*
 * Answers questions about keyboard, mouse and clock from Qt's global state, through one
 * replaceable object that current() returns.
 */
#include "display/InputState.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QTime>

namespace {

const InputState* s_installed = nullptr;

} // namespace

Qt::KeyboardModifiers InputState::keyboardModifiers() const
{
    return QGuiApplication::keyboardModifiers();
}

Qt::KeyboardModifiers InputState::queryKeyboardModifiers() const
{
    // Asks the platform now, whereas keyboardModifiers() reflects the events Qt has already
    // received.
    return QGuiApplication::queryKeyboardModifiers();
}

Qt::MouseButtons InputState::mouseButtons() const
{
    return QGuiApplication::mouseButtons();
}

QPoint InputState::cursorPosition() const
{
    return QCursor::pos();
}

int InputState::timeOfDayMs() const
{
    // Falls back to 0 at midnight.
    const QTime now = QTime::currentTime();
    return now.isValid() ? now.msecsSinceStartOfDay() : 0;
}

qint64 InputState::wallClockMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

const InputState& InputState::current()
{
    static const InputState system;
    return s_installed ? *s_installed : system;
}

void InputState::install(const InputState* state)
{
    // Only the pointer is kept: the object must outlive its use, and null restores the system one.
    s_installed = state;
}
