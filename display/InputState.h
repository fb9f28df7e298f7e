#pragma once

#include <QPoint>
#include <Qt>

// What the display asks of the input devices and the clocks outside of an
// event: the keyboard modifiers and mouse buttons held now, the cursor's
// global position, the time of day and the wall clock. The display asks
// through InputState::current(), so tests install answers of their own
// (tests/support/InputStateStub.h) in place of the window system's.
//
// GUI thread only: install() and every query.
class InputState
{
public:
    virtual ~InputState() = default;

    // The modifiers after the last input event
    // (QGuiApplication::keyboardModifiers).
    virtual Qt::KeyboardModifiers keyboardModifiers() const;
    // The modifiers held now, asked of the window system
    // (QGuiApplication::queryKeyboardModifiers).
    virtual Qt::KeyboardModifiers queryKeyboardModifiers() const;
    virtual Qt::MouseButtons mouseButtons() const;
    // The cursor in global screen pixels.
    virtual QPoint cursorPosition() const;
    // Milliseconds since local midnight; 0 when the clock gives no time.
    virtual int timeOfDayMs() const;
    // Milliseconds since the epoch.
    virtual qint64 wallClockMs() const;

    // The installed state, or the window system's and the system clocks'.
    static const InputState& current();
    // Makes `state` (not owned; null for the system's) what current() gives
    // until the next call. The state must outlive its installation.
    static void install(const InputState* state);
};
