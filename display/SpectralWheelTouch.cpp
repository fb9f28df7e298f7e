// The wheel and touch input of SpectralChannel: wheel zoom about the pointer,
// wheel changes of the low and high dB levels, and the two-finger pan and
// pinch.

#include "display/SpectralChannel.h"

#include "display/DisplayProperties.h"
#include "display/InputState.h"
#include "display/WheelInput.h"

#include <QApplication>
#include <QTouchEvent>
#include <QVector2D>
#include <QWheelEvent>

#include <cmath>
#include <mutex>

namespace {

constexpr qint64 StaleTouchMs = 100;

// Process-wide, shared by every view: the time of day of the last release
// of all touch points, and the wall clock minus the events' timestamps.
int s_lastTouchRelease = 0;
qint64 s_touchClockOffset = 0;
// The offset is taken once, at the first two-finger move that gets as far as the clock test, and
// then stays fixed for the process.
std::once_flag s_touchClockOnce;

} // namespace

qint64 SpectralChannel::touchClockOffset()
{
    return s_touchClockOffset;
}

// ---- Wheel ----

void SpectralChannel::wheelEvent(QWheelEvent* event)
{
    if (m_touching || !hasFormat())
        return;
    const QPoint delta = event->angleDelta();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const Qt::MouseButtons buttons = event->buttons();
    // Qt counts 120 units a notch, so a notch is 1 dB below. Both axes are summed because holding
    // Alt can turn a vertical wheel into a horizontal one.
    const float notches = float(delta.x() + delta.y()) / 120.0f;

    if (modifiers == Qt::AltModifier && buttons == Qt::NoButton) {
        m_lowdB = m_lowdB + notches;
        // The level being moved pushes the other to keep 1 dB between them: from -61 and -60, one
        // notch up gives -60 and -59.
        m_highdB = qMax(m_highdB, m_lowdB + 1.0f);
        update();
        IEvent::send(this, DisplayLowdBChange, m_lowdB, this);
        return;
    }
    if ((modifiers == Qt::AltModifier && buttons == Qt::MiddleButton)
        || (modifiers == (Qt::ControlModifier | Qt::AltModifier) && buttons == Qt::NoButton)) {
        m_highdB = m_highdB + notches;
        m_lowdB = qMin(m_lowdB, m_highdB - 1.0f);
        update();
        IEvent::send(this, DisplayHighdBChange, m_highdB, this);
        return;
    }

    // The fold follows what is held now, asked of the input state.
    const InputState& state = InputState::current();
    const Qt::KeyboardModifiers queried = state.queryKeyboardModifiers();
    const Qt::MouseButtons queriedButtons = state.mouseButtons();
    WheelSteps steps = wheelSteps(QPointF(delta), queried, queriedButtons);
    // This comes before the axes are swapped, so the sign change belongs to the wheel's x axis,
    // whether that ends up zooming time or frequency.
    if (queried != Qt::ShiftModifier && queriedButtons != Qt::MiddleButton)
        steps.x = -steps.x;
    const bool invert = DisplayProperties::invertWheelAxes();
    float freqSteps = invert ? steps.x : steps.y;
    float timeSteps = invert ? steps.y : steps.x;
    if (modifiers == Qt::ControlModifier)
        freqSteps = timeSteps = freqSteps + timeSteps;

    const QPointF anchor(std::trunc(event->position().x()), std::trunc(event->position().y()));
    const Area zoomed =
        anchoredZoom(m_convert.warpArea(m_area), wheelZoomFactor(timeSteps), wheelZoomFactor(freqSteps), anchor);
    finishArea(zoomed, nullptr);
    sendMousePosition();
}

// ---- Touch ----

bool SpectralChannel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        return true;
    default:
        return QOpenGLWidget::event(event);
    }
}

void SpectralChannel::handleTouch(QTouchEvent* event)
{
    // Qt sends the rest of a touch sequence only to a widget that accepted its beginning.
    event->accept();
    // Cleared by every touch event and set again only by the branches below, so an end or a cancel
    // lets the wheel work again.
    m_touching = false;
    const QList<QTouchEvent::TouchPoint> points = event->touchPoints();
    if (points.isEmpty() || event->type() == QEvent::TouchCancel)
        return;
    // With a single finger both names refer to the same point, so the release test below covers
    // one finger as well as two.
    const QTouchEvent::TouchPoint& a = points.first();
    const QTouchEvent::TouchPoint& b = points.last();
    const InputState& state = InputState::current();

    if (a.state() == Qt::TouchPointReleased && b.state() == Qt::TouchPointReleased) {
        s_lastTouchRelease = state.timeOfDayMs();
        m_pressure = -1.0;
        if (points.size() == 2) {
            update();
            IEvent::send(this, DisplayAreaChange, m_area, this);
        }
    }

    if (points.size() == 1) {
        const Qt::TouchPointState pointState = a.state();
        if (pointState == Qt::TouchPointPressed || pointState == Qt::TouchPointStationary)
            m_touching = true;
        if (pointState == Qt::TouchPointMoved)
            m_pressure = a.pressure();
        if (pointState == Qt::TouchPointPressed
            && state.timeOfDayMs() - s_lastTouchRelease < QApplication::doubleClickInterval())
            m_pressure = a.pressure();
        return;
    }
    if (points.size() != 2 || !hasFormat())
        return;

    // Lifting a finger moves nothing, but it shows and reports what stale moves may have changed
    // unseen.
    if (a.state() == Qt::TouchPointReleased || b.state() == Qt::TouchPointReleased) {
        update();
        IEvent::send(this, DisplayAreaChange, m_area, this);
        sendMousePosition();
        return;
    }
    m_touching = true;

    Area w = m_convert.warpArea(m_area);
    const QPointF centre = (a.pos() + b.pos()) / 2.0;
    const QPointF lastCentre = (a.lastPos() + b.lastPos()) / 2.0;
    // The content follows the fingers. With 8000 Hz over 400 pixels, moving down by 10 raises the
    // area's frequency by 200 Hz; moving right lowers its time.
    w.frequency += float(w.frequencyLength) / float(height()) * float(centre.y() - lastCentre.y());
    w.time += float(w.timeLength) / float(width()) * float(lastCentre.x() - centre.x());

    // Positive products on both axes mean that the fingers travel the same way, which is a pan. A
    // finger that is still on an axis gives 0 and lets the pinch through.
    const float moveX = float(a.pos().x() - a.lastPos().x()) * float(b.pos().x() - b.lastPos().x());
    const float moveY = float(a.pos().y() - a.lastPos().y()) * float(b.pos().y() - b.lastPos().y());
    const QVector2D now(b.pos() - a.pos());
    const QVector2D before(b.lastPos() - a.lastPos());
    // Fingers closer than a pixel give no direction and no ratio: pan only.
    if ((moveX <= 0.0f || moveY <= 0.0f) && now.length() >= 1.0f && before.length() >= 1.0f) {
        // The pinch acts fully on the axis along which the fingers lie further apart and in
        // proportion on the other. Going from (100, 25) to (200, 50) gives k = 0.5 and weights 1
        // and 0.25, so time shrinks to 0.5 and frequency to 0.875.
        const float m = qMax(std::abs(now.x()), std::abs(now.y()));
        const float weightT = std::abs(now.x()) / m;
        const float weightF = std::abs(now.y()) / m;
        const float k = before.length() / now.length();
        const float fT = k * weightT + (1.0f - weightT);
        const float fF = k * weightF + (1.0f - weightF);
        w = anchoredZoom(w, fT, fF, centre);
    }

    w = w.boundedBy(projectAreaFromZero(m_root));
    const double rate = m_format.sampleRate;
    // The band takes over the area's own time span, so this bound limits only frequency: at a rate
    // of 48000, 0 to 24000 for real samples and -24000 to 24000 for complex ones.
    const Area band = m_format.sampleType == SamplingFormat::Real ? Area{w.time, 0.0, w.timeLength, rate / 2.0}
                                                                  : Area{w.time, -rate / 2.0, w.timeLength, rate};
    w = w.boundedBy(band);
    m_area = m_convert.unwarpArea(w);
    applyBottomLock();

    // A burst of queued gesture events collapses into one redraw: those that
    // lag the clock change the area unseen, the next fresh one shows it.
    const qint64 wallClock = state.wallClockMs();
    const qint64 timestamp = qint64(event->timestamp());
    std::call_once(s_touchClockOnce, [&] { s_touchClockOffset = wallClock - timestamp; });
    // The fixed offset cancels the different origins of the two clocks. With an offset of 600000,
    // a timestamp of 400100 handled at 1000250 lags by 150 ms and is not drawn.
    if (wallClock - timestamp - s_touchClockOffset >= StaleTouchMs)
        return;
    update();
    IEvent::send(this, DisplayAreaChange, m_area, this);
    sendMousePosition();
}
