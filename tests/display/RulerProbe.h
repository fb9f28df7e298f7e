#pragma once

// A bus listener for the ruler and pad tests: keeps every area, amplitude
// range, displacement and channel-mode payload it receives, in order, and
// sends from its own name.

#include "core/IEvent.h"

#include <QApplication>
#include <QTest>
#include <QTouchDevice>
#include <QList>
#include <QMouseEvent>
#include <QVector2D>
#include <QWheelEvent>
#include <QWidget>

class RulerProbe : public IEvent
{
public:
    RulerProbe() : IEvent(QStringLiteral("RulerProbe")) {}
    ~RulerProbe() = default;

    QList<Area> areas;
    QList<FRange> ranges;
    QList<QVector2D> displacements;
    QList<ChannelsMode> modes;

    void clear()
    {
        areas.clear();
        ranges.clear();
        displacements.clear();
        modes.clear();
    }

    void onDisplayAreaChange(int, const Area& area) override { areas.append(area); }
    void onDisplayPowerChange(int, const FRange& range) override { ranges.append(range); }
    void onDisplayDisplacementChange(int, const QVector2D& v) override { displacements.append(v); }
    void onChannelsModeChange(int, const ChannelsMode& mode) override { modes.append(mode); }

    // Sends to everyone but the probe.
    template <typename T>
    void post(int id, const T& payload) { IEvent::send(this, id, payload, this); }
};

namespace RulerInput {

// A mouse event with an explicit global position (the widget position
// mapped when none is given).
inline void mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  QPoint global = QPoint(-1, -1))
{
    const QPointF screen = global == QPoint(-1, -1) ? QPointF(widget->mapToGlobal(pos)) : QPointF(global);
    QMouseEvent event(type, QPointF(pos), QPointF(pos), screen, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPoint pos, QPoint global = QPoint(-1, -1))
{
    mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, global);
}

inline void drag(QWidget* widget, QPoint pos, QPoint global = QPoint(-1, -1))
{
    mouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, global);
}

inline void release(QWidget* widget, QPoint pos, QPoint global = QPoint(-1, -1))
{
    mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, global);
}

inline void wheel(QWidget* widget, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButtons buttons = Qt::NoButton)
{
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angleDelta, buttons, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Two fingers pressed at a0 and b0, moved once to a1 and b1 and lifted there:
// three touch events. (The widget is named in every step, since Qt's
// sequence has overloads for windows and widgets alike.)
inline void twoFingers(QWidget* widget, QTouchDevice* device, QPoint a0, QPoint b0, QPoint a1, QPoint b1)
{
    QTest::touchEvent(widget, device).press(0, a0, widget).press(1, b0, widget);
    QTest::touchEvent(widget, device).move(0, a1, widget).move(1, b1, widget);
    QTest::touchEvent(widget, device).release(0, a1, widget).release(1, b1, widget);
}

// The rows of column x whose pixel has exactly the given colour.
inline QList<int> rowsOfColour(const QImage& image, int x, QColor colour)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour)
            rows.append(y);
    }
    return rows;
}

} // namespace RulerInput
