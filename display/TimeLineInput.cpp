// The time line's pointer, wheel and touch input.

#include "display/TimeLine.h"

#include "display/InputState.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"
#include "pluginapi/ILayer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QVector2D>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Shared by every ruler of the process: a double tap on one ruler followed
// by a one-finger drag on another still zooms.
int s_lastTapMs = std::numeric_limits<int>::min();
// Set once a finger follows a recent tap in the marker band, and kept until the release, so a zoom
// drag may last longer than the double-click interval.
bool s_oneFingerZoom = false;

// Only the end points are compared: a finger that wandered and came back to exactly its starting
// position still counts as a tap.
bool isTap(const QTouchEvent::TouchPoint& point)
{
    return point.state() == Qt::TouchPointReleased && point.pos() == point.startPos();
}

// Two touch points closer than this give no usable direction or ratio.
constexpr float SmallestPinchSeparation = 1.0f;

} // namespace

// ---------------------------------------------------------------------------
// Mouse

void TimeLine::mousePressEvent(QMouseEvent* event)
{
    // buttons() holds every button that is down, so a left press made while the right one is held
    // is ignored too.
    if (event->buttons() & Qt::RightButton)
        return;
    if (isTimeBandPress(event->pos())) {
        pressTimeBand(event);
        return;
    }
    m_lastPosition = event->pos();
    if (nearestEdge(event->x()).isWithinGrab()) {
        setCursor(Qt::SizeHorCursor);
        m_markerDrag = true;
    } else {
        setCursor(Qt::ClosedHandCursor);
        m_panning = true;
    }
}

// Shared by the plain press and the double-click, which sets m_selectionMode beforehand. In
// selection mode the old selection is cleared first, so the drag that follows builds a new one
// from the transport position set here.
void TimeLine::pressTimeBand(QMouseEvent* event)
{
    // Shift must be the only modifier; Shift together with Ctrl moves the transport without
    // selecting.
    if (InputState::current().queryKeyboardModifiers() == Qt::ShiftModifier)
        m_selectionMode = true;
    if (m_selectionMode) {
        selectionLayer()->clear();
        sendSelectionChange();
    }
    const double sample = sampleOf(event->x());
    // Rounding a double beyond the qint64 range is undefined, hence the clamp. Half the range
    // leaves headroom for later sums and differences. Unlike a drag, a press is not limited to the
    // project extent.
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    m_transportPosition = qRound64(std::clamp(sample, -limit, limit));
    m_transportDrag = true;
    setCursor(Qt::SizeHorCursor);
    // A repaint is enough, as the transport belongs to the overlay and not to the cached pixmap.
    update();
    IEvent::send(this, TransportPositionChange, m_transportPosition, this);
}

// Qt delivers press, release, double-click, release, so the flags of the first press are already
// reset here. In the time band the second press starts a selection drag; on a region's edge the
// region becomes the selection, and on any marker's edge the transport goes to the marker's
// position.
void TimeLine::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (isTimeBandPress(event->pos())) {
        m_selectionMode = true;
        pressTimeBand(event);
        return;
    }
    const EdgeHit hit = nearestEdge(event->x());
    if (!hit.isWithinGrab())
        return;
    // A copy, so that it stays valid if m_markers changes while the events below go out.
    const Marker marker = m_markers.at(hit.index);
    if (marker.length > 0) {
        selectionLayer()->copyFrom(m_root.layer(LayerRoot::Project), Range{marker.position, marker.length});
        sendSelectionChange();
        recordHistory(QStringLiteral("Select Region"), QStringLiteral(":/icons/markers.png"));
    }
    const qint64 position = marker.position;
    IEvent::send(this, TransportPositionChange, position, nullptr);
}

void TimeLine::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->pos();
    if (!m_panning && !m_markerDrag && !m_transportDrag) {
        // With no drag under way a move only picks the cursor. The 6 pixels around the transport
        // match the half width of its painted triangle.
        if (!isTimeBandPress(position))
            setCursor(nearestEdge(position.x()).isWithinGrab() ? Qt::SizeHorCursor : Qt::OpenHandCursor);
        else if (std::fabs(pixelOf(double(m_transportPosition)) - position.x()) <= 6.0)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
    if (!isFormatValid())
        return;
    if (m_panning) {
        // Dragging right moves the view to earlier times, so the content follows the pointer. With
        // 48000 samples over 800 pixels, 10 pixels to the right give 60 * -10 = -600 samples.
        const float delta = float(m_area.timeLength / width() * (m_lastPosition.x() - position.x()));
        m_lastPosition = position;
        m_area.time += delta;
        m_area = m_area.boundedBy(projectAreaFromZero(m_root));
        sendArea();
    }
    if (m_markerDrag)
        dragMarker(position);
    if (m_transportDrag)
        dragTransport(position);
}

// Moves the grabbed edge to the pointer. m_lastPosition must be updated after each step, because
// the next step finds its edge from there.
void TimeLine::dragMarker(const QPoint& position)
{
    if (m_markers.isEmpty())
        return;
    // The edge is found again from where the pointer was, so a region's
    // edge that passes the other one stays the grabbed one.
    const EdgeHit hit = nearestEdge(m_lastPosition.x());
    const qint64 target = limitedSampleOf(position.x());
    Marker& marker = m_markers[hit.index];
    if (marker.length == 0) {
        marker.position = target;
    } else {
        if (hit.endEdge) {
            // Moving the end changes only the length. A region at 100 of length 50 dragged to 130
            // gets length 30; dragged to 80 it would get -20, which the limit below raises to 1.
            marker.length = target - marker.position;
        } else {
            // Moving the start keeps the end in place, so the length has to be adjusted while
            // marker.position still holds the old start. Position 100 and length 50 dragged to 120
            // become 120 and 30.
            marker.length += marker.position - target;
            marker.position = target;
        }
        marker.length = std::max<qint64>(marker.length, 1);
    }
    m_lastPosition = position;
    IEvent::send(this, MarkerListChange, m_markers, this);
    setDirty();
}

// Without selection mode the transport simply follows the pointer. Otherwise the selection edge
// nearer to the pointer moves, and the transport is sent to the start of the new range.
void TimeLine::dragTransport(const QPoint& position)
{
    const qint64 target = limitedSampleOf(position.x());
    if (!m_selectionMode) {
        IEvent::send(this, TransportPositionChange, target, nullptr);
        IEvent::send(this, TransportScrubPositionChange, target, this);
        return;
    }
    const LayerPtr selection = selectionLayer();
    Range anchor = selection->range(false);
    if (selection->isEmpty()) {
        const qint64 transport = m_transportPosition;
        // The first move after the press finds the selection cleared and spans from the transport
        // to the pointer. Transport 1000 and pointer 1500 give start 1000, length 500; pointer 800
        // gives start 800, length 200.
        anchor = {std::min(transport, target), std::abs(transport - target)};
    }
    const qint64 start = anchor.start;
    const qint64 end = anchor.end();
    Range range;
    if (std::abs(target - start) < std::abs(target - end)) {
        // The start becomes the moving edge and stays at least one sample before the end, so the
        // range is never empty.
        range.start = std::min(target, end - 1);
        range.length = end - range.start;
    } else {
        // The start stays and the pointer becomes the end; at or before the
        // start the selection is the one sample before the pointer.
        range.start = std::min(start, target - 1);
        range.length = std::max(start + 1, target) - start;
    }
    selection->copyFrom(m_root.layer(LayerRoot::Project), range);
    sendSelectionChange();
    IEvent::send(this, TransportPositionChange, range.start, nullptr);
}

// History is recorded once per drag, not per move, and must be recorded before the flags are
// cleared. The closing call to mouseMoveEvent then finds no drag active and only refreshes the
// cursor.
void TimeLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_markerDrag)
        recordHistory(QStringLiteral("Marker Move"), QStringLiteral(":/icons/markers.png"));
    if (m_selectionMode)
        recordHistory(QStringLiteral("Time Select"), QStringLiteral(":/icons/cursor.png"));
    m_panning = false;
    m_markerDrag = false;
    m_transportDrag = false;
    m_selectionMode = false;
    mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------
// Wheel and touch

void TimeLine::zoomTimeAbout(float factor, float anchor)
{
    const double length = m_area.timeLength;
    // Zooming in stops at one sample.
    const double newLength = VisibleSpan::zoomFactor(factor, length, VisibleSpan::MinimumTimeLength) * length;
    m_area.time += (length - newLength) * anchor;
    m_area.timeLength = newLength;
}

void TimeLine::wheelEvent(QWheelEvent* event)
{
    if (!isFormatValid() || width() <= 0)
        return;
    const WheelSteps steps = wheelSteps(event->angleDelta(), event->modifiers(), event->buttons());
    const float factor = wheelZoomFactor(steps.folded ? steps.x + steps.y : steps.y - steps.x);
    const float anchor = float(int(event->position().x()) / double(width()));
    zoomTimeAbout(factor, anchor);
    m_area = m_area.boundedBy(projectAreaFromZero(m_root));
    sendArea();
}

bool TimeLine::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // beginning.
        event->accept();
        touch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void TimeLine::touch(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (!isFormatValid() || points.isEmpty() || event->type() == QEvent::TouchCancel || width() <= 0)
        return;
    const int now = InputState::current().timeOfDayMs();
    if (isTap(points.first()) || isTap(points.last()))
        s_lastTapMs = now;

    if (points.size() == 1) {
        const QTouchEvent::TouchPoint& point = points.first();
        // Widened before subtracting, since the initial tap time is the smallest int and would
        // overflow the difference. A negative result, as when the time of day starts over at
        // midnight, does not count as a recent tap.
        const qint64 sinceTap = qint64(now) - s_lastTapMs;
        if (sinceTap >= 0 && sinceTap < QApplication::doubleClickInterval() && point.pos().y() < bandBoundary())
            s_oneFingerZoom = true;
        // Tested after the flag is set: the release of a tap sets the tap time to now, hence also
        // the flag, which must not survive that release.
        if (point.state() == Qt::TouchPointReleased) {
            s_oneFingerZoom = false;
        } else if (s_oneFingerZoom) {
            // Each 80 pixels to the right halve the visible length and each 80 to the left double
            // it. The steps multiply, so the result does not depend on how a drag is split into
            // events.
            const float factor = float(std::exp2((point.pos().x() - point.lastPos().x()) / -80.0));
            zoomTimeAbout(factor, float(point.startPos().x() / width()));
            m_area = m_area.boundedBy(projectAreaFromZero(m_root));
            sendArea();
        }
        return;
    }
    if (points.size() != 2)
        return;
    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& last = points.last();
    const QPointF firstMove = first.pos() - first.lastPos();
    const QPointF lastMove = last.pos() - last.lastPos();
    // Fingers moving the same way on both axes do not zoom: moves (5, 3) and (4, 2) give the
    // products 20 and 6. One resting finger gives 0 and still pinches.
    if (firstMove.x() * lastMove.x() <= 0 || firstMove.y() * lastMove.y() <= 0) {
        const QVector2D current(last.pos() - first.pos());
        const QVector2D before(last.lastPos() - first.lastPos());
        // Coincident points have no direction and no ratio: pinch only
        // between points that are apart, or the area would become NaN.
        if (current.length() >= SmallestPinchSeparation && before.length() >= SmallestPinchSeparation) {
            // Weakens the zoom as the fingers stand more vertically, since only time is scaled. At
            // 30 across and 60 down `horizontal` is 0.5, so a ratio of 0.8 gives the factor 0.9;
            // fingers exactly above each other give 1, no zoom.
            const float horizontal = std::fabs(current.x()) / std::max(std::fabs(current.x()), std::fabs(current.y()));
            const float ratio = before.length() / current.length();
            const float factor = ratio * horizontal + 1.0f - horizontal;
            zoomTimeAbout(factor, float((first.pos().x() + last.pos().x()) / 2.0 / width()));
        }
    }
    m_area = m_area.boundedBy(projectAreaFromZero(m_root));
    sendArea();
}
