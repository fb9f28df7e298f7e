/*
 * Turns pointer and wheel input into a two-component displacement and draws that vector as a knob.
 * Drags, wheel turns and double-clicks change m_displacement and end in publish(), which repaints
 * and tells the other bus listeners; vectors from the bus are stored and go no further. A press is
 * handed to the move handler, so both share one path from pixels to units. knobCentre() leads back
 * from units to pixels, for painting and the hover cursor.
 */
#include "display/DisplacementPad.h"

#include "display/DisplayMetrics.h"
#include "display/DisplayProperties.h"
#include "display/InputState.h"
#include "display/WheelInput.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr double EighthTurn = 0.7853981633974483; // 45 degrees

float limited(float value, int range)
{
    return qBound(-float(range), value, float(range));
}

// A coordinate in [-R, R] snapped to -R, 0 or R: -R below 0, 0 up to R - 1,
// R only at R (the step and the product in single precision).
float snapped(qint64 coordinate, int range)
{
    // With a range of 128, coordinate -1 gives floor(127 / 128) = 0 and so -128, 5 gives floor(133
    // / 128) = 1 and so 0, and 128 gives 2 and so 128.
    const float step = 1.0f / float(range);
    const float k = std::floor(float(coordinate + range) * step);
    return k / step - float(range);
}

} // namespace

DisplacementPad::DisplacementPad(QWidget* parent)
    : QWidget(parent),
      IEvent(QStringLiteral("DisplacementPad"))
{
    m_resetAction = new QAction(tr("Reset 3D"), this);
    m_snapAction = new QAction(tr("Snap 3D"), this);
    m_snapAction->setCheckable(true);
    m_menu.addAction(m_resetAction);
    m_menu.addAction(m_snapAction);
    connect(m_resetAction, &QAction::triggered, this, [this] {
        // Leaves m_displacement alone: with no sender named, the zero vector comes back through
        // onDisplayDisplacementChange.
        IEvent::send(this, DisplayDisplacementChange, QVector2D(0.0f, 0.0f), nullptr);
    });
    // Without tracking, moves with no button held would not arrive and the hover cursor would not
    // change.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

DisplacementPad::~DisplacementPad() = default;

QSize DisplacementPad::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(DisplayMetrics::rulerWidth(metrics),
                 DisplayMetrics::overviewBarHeight(metrics) + DisplayMetrics::timeLineHeight(metrics));
}

QSize DisplacementPad::minimumSizeHint() const
{
    return QSize(DisplayMetrics::rulerWidth(fontMetrics()), 0);
}

QPointF DisplacementPad::knobCentre() const
{
    const int range = DisplayProperties::maxDisplacement();
    // One more than twice the range, so that the extremes stay inside the widget: with range 128
    // and width 257, x = 128 lands on 128 + 257 * 128 / 257 = 256, the last column. The 64-bit
    // product keeps a large range from overflowing.
    const float span = float(2 * qint64(range) + 1);
    const float w = float(width());
    const float h = float(height());
    return {float(width() / 2) + w * m_displacement.x() / span, float(height() / 2) - h * m_displacement.y() / span};
}

void DisplacementPad::onDisplayDisplacementChange(int, const QVector2D& displacement)
{
    m_displacement = displacement;
    update();
}

void DisplacementPad::publish()
{
    // The bus call below skips this pad, so the repaint has to be asked for here; m_displacement
    // must already hold the new vector.
    update();
    IEvent::send(this, DisplayDisplacementChange, m_displacement, this);
}

void DisplacementPad::mouseMoveEvent(QMouseEvent* event)
{
    if (m_skipNextMove) {
        m_skipNextMove = false;
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        const QVector2D knob(knobCentre());
        if (knob.distanceToPoint(QVector2D(event->pos())) <= float(m_knobRadius))
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        return;
    }
    // Measured in device pixels: a screen of more of them per widget pixel
    // sets the vector that much finer.
    const double ratio = devicePixelRatioF();
    const QSize pixels = DisplayMetrics::devicePixels(size(), ratio);
    const qint64 halfWidth = pixels.width() / 2;
    const qint64 halfHeight = pixels.height() / 2;
    // A pad under two pixels has no half to measure against.
    if (halfWidth == 0 || halfHeight == 0)
        return;
    const qint64 pointerX = qRound64(event->localPos().x() * ratio);
    const qint64 pointerY = qRound64(event->localPos().y() * ratio);
    const qint64 range = DisplayProperties::maxDisplacement();
    // The pointer can leave the pad during a drag, hence the bounds. A pad 400 device pixels wide
    // with the pointer at 300 gives 128 * 100 / 200 = 64 for a range of 128; the division drops
    // fractions towards zero, and 64 bits hold the product for large ranges.
    const qint64 x = qBound(-range, range * (pointerX - halfWidth) / halfWidth, range);
    const qint64 y = qBound(-range, range * (halfHeight - pointerY) / halfHeight, range);
    if (m_snapAction->isChecked())
        m_displacement = QVector2D(snapped(x, int(range)), snapped(y, int(range)));
    else
        m_displacement = QVector2D(float(x), float(y));

    if (InputState::current().queryKeyboardModifiers() == Qt::ShiftModifier) {
        // Turns the vector to the nearest eighth turn and keeps its length: (100, 30) lies at
        // about 17 degrees, so it becomes about (104.4, 0). A zero vector has angle and length 0
        // and stays put.
        const double angle =
            qRound(std::atan2(double(m_displacement.y()), double(m_displacement.x())) / EighthTurn)
            * EighthTurn;
        const double length = m_displacement.length();
        m_displacement = QVector2D(float(length * std::cos(angle)), float(length * std::sin(angle)));
    }
    publish();
}

void DisplacementPad::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    setCursor(Qt::ClosedHandCursor);
    mouseMoveEvent(event);
}

void DisplacementPad::mouseReleaseEvent(QMouseEvent*)
{
    setCursor(Qt::OpenHandCursor);
}

void DisplacementPad::mouseDoubleClickEvent(QMouseEvent*)
{
    m_displacement = QVector2D(0.0f, 0.0f);
    publish();
    // The move that follows a double-click would put the knob back under
    // the pointer.
    m_skipNextMove = true;
}

void DisplacementPad::wheelEvent(QWheelEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    const WheelSteps steps = wheelSteps(event->angleDelta(), modifiers, buttons);
    const bool horizontalFold = modifiers == Qt::ShiftModifier || buttons == Qt::MiddleButton;
    const float horizontal = horizontalFold ? steps.x : -steps.x;
    const float vertical = horizontalFold ? 0.0f : steps.y;
    const int range = DisplayProperties::maxDisplacement();
    // A step value of 120 moves the knob 120 / 15 = 8 units. The limit applies to the sum, so a
    // vector from the bus that lies outside the range is pulled back in by the next turn.
    m_displacement.setY(limited(m_displacement.y() + vertical / 15.0f, range));
    m_displacement.setX(limited(m_displacement.x() + horizontal / 15.0f, range));
    publish();
    event->accept();
}

void DisplacementPad::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu.popup(event->globalPos());
}

void DisplacementPad::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const QPalette& colours = palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), colours.window());
    const QPen frame(colours.color(QPalette::WindowText));
    painter.setPen(frame);
    painter.drawLine(0, h / 2, w, h / 2);
    painter.drawLine(w / 2, 0, w / 2, h);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawEllipse(QRect(0, 0, w, h));

    const QPointF centre = knobCentre();
    const int kx = int(centre.x());
    const int ky = int(centre.y());
    painter.drawLine(w / 2, h / 2, kx, ky);

    QPolygonF hexagon;
    // Odd multiples of 30 degrees, from 30 to 330, give six corners; index j holds the angle 30 +
    // 60 * j, which the loop over 1, 3 and 5 below relies on.
    for (int k = 1; k <= 11; k += 2) {
        const double angle = k * 3.14159 / 6.0;
        hexagon << QPointF(kx + m_knobRadius * std::cos(angle), ky + m_knobRadius * std::sin(angle));
    }
    painter.setBrush(colours.highlight());
    painter.drawConvexPolygon(hexagon);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(colours.color(QPalette::HighlightedText));
    painter.drawPolygon(hexagon);
    // The vertices at 90, 210 and 330 degrees: the visible edges of a cube.
    for (const int vertex : {1, 3, 5})
        painter.drawLine(QPointF(kx, ky), hexagon.at(vertex));
}
