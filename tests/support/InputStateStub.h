#pragma once

// Input state that a test chooses, installed in place of the window
// system's for the lifetime of the object (needs korvane_display).

#include "display/InputState.h"

namespace TestSupport {

class InputStateStub final : public InputState
{
public:
    InputStateStub() { install(this); }
    ~InputStateStub() override { install(nullptr); }
    InputStateStub(const InputStateStub&) = delete;
    InputStateStub& operator=(const InputStateStub&) = delete;

    // Both modifier queries answer `modifiers`.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Qt::MouseButtons buttons = Qt::NoButton;
    QPoint cursor;
    int timeOfDay = 0;
    qint64 wallClock = 0;

    Qt::KeyboardModifiers keyboardModifiers() const override { return modifiers; }
    Qt::KeyboardModifiers queryKeyboardModifiers() const override { return modifiers; }
    Qt::MouseButtons mouseButtons() const override { return buttons; }
    QPoint cursorPosition() const override { return cursor; }
    int timeOfDayMs() const override { return timeOfDay; }
    qint64 wallClockMs() const override { return wallClock; }
};

} // namespace TestSupport
