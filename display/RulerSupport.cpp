/*
 * Offers helpers without state of their own: grip and range bar drawing, a pixel conversion
 * defined for every double, bounds-checked access to a channel mask, and readings of touch points
 * as taps or zoom factors. The factors scale the shown length, so a value below 1 zooms in.
 */
#include "display/RulerSupport.h"

#include <QBitArray>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QTouchEvent>
#include <QVector2D>

#include <cmath>

namespace RulerSupport {

void drawGrip(QPainter& painter, const QPalette& palette, int width, int height, int strip, bool atBottom)
{
    if (strip <= 2)
        return;
    painter.setPen(QPen(palette.color(QPalette::Highlight), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
    for (int k = 2; k < strip; k += 3) {
        const int y = atBottom ? height - k : k;
        painter.drawLine(6, y, width - 6, y);
    }
}

void drawRangeBar(QPainter& painter, int x, int y0, int y1, int alpha)
{
    painter.setPen(QPen(QColor(255, 255, 255, alpha), 2, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(x, y0, x, y1);
}

int truncatedPixel(double value)
{
    constexpr double limit = 1e6;
    if (std::isnan(value))
        return 0;
    // The bound comes before the cast because converting a double that int cannot hold is
    // undefined.
    return int(qBound(-limit, value, limit));
}

bool hasChannelBit(const QBitArray& bits, int channel)
{
    // Guards testBit() and setBit(), which require an index inside the array.
    return channel >= 0 && channel < bits.size();
}

bool channelBit(const QBitArray& bits, int channel, bool missing)
{
    if (!hasChannelBit(bits, channel))
        return missing;
    return bits.testBit(channel);
}

bool setChannelBit(QBitArray& bits, int channel, bool value)
{
    if (!hasChannelBit(bits, channel))
        return false;
    bits.setBit(channel, value);
    return true;
}

namespace {

// Compares just the start and the release position, so a finger that wandered and came back also
// counts as a tap.
bool isTap(const QTouchEvent::TouchPoint& point)
{
    constexpr double tolerance = 1e-12;
    return point.state() == Qt::TouchPointReleased && std::fabs(point.pos().x() - point.startPos().x()) <= tolerance
        && std::fabs(point.pos().y() - point.startPos().y()) <= tolerance;
}

} // namespace

bool releasesTap(const QTouchEvent& event)
{
    const QList<QTouchEvent::TouchPoint>& points = event.touchPoints();
    if (points.isEmpty())
        return false;
    return isTap(points.first()) || isTap(points.last());
}

float dragZoomFactor(const QTouchEvent::TouchPoint& point)
{
    // 80 pixels down double the range and 80 up halve it. The factors of successive events
    // multiply to that of the whole drag.
    return std::exp2(float(point.pos().y() - point.lastPos().y()) / 80.0f);
}

bool pinchRatio(const QTouchEvent::TouchPoint& a, const QTouchEvent::TouchPoint& b, float& ratio)
{
    // A product of two moves is 0 or less when they are opposite or one of them is still.
    const QVector2D moveA(a.pos() - a.lastPos());
    const QVector2D moveB(b.pos() - b.lastPos());
    // Written as the positive tests so that a NaN position is no pinch.
    if (!(moveA.x() * moveB.x() <= 0.0f || moveA.y() * moveB.y() <= 0.0f))
        return false;
    const float before = QVector2D(b.lastPos() - a.lastPos()).length();
    const float after = QVector2D(b.pos() - a.pos()).length();
    // Fingers less than a pixel apart give no usable ratio.
    if (!(before >= 1.0f && after >= 1.0f))
        return false;
    // Fingers going from 100 to 200 pixels apart give 0.5, half the range.
    ratio = before / after;
    return true;
}

} // namespace RulerSupport
