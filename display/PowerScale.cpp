/*
 * Keeps one amplitude range, m_low to m_high, and turns pointer input into changes of it. Each
 * gesture copies the old bounds, edits the members in place and hands the copies to
 * publishChange(), which sends the new range on the bus or puts the copies back. Ranges that
 * arrive from the bus are stored unchecked, so painting and gestures test them for use. The check
 * mark of m_lockAction is the lock state that recentre() reads.
 */
#include "display/PowerScale.h"

#include "display/InputState.h"
#include "display/PowerScaleTicks.h"
#include "display/RulerSupport.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

// Time of day in milliseconds of the latest tap release; a touch that follows within the
// double-click interval starts the tap zoom.
int PowerScale::s_lastTap = 0;
bool PowerScale::s_tapZoom = false;

namespace {

// The finiteness tests matter because an infinite high would pass the comparison; equal bounds are
// refused since the tick rows divide by high - low.
bool isUsable(double low, double high)
{
    return std::isfinite(low) && std::isfinite(high) && high > low;
}

} // namespace

// Both bounds start at 0, an unusable range, so no ticks are drawn until a range arrives or the
// user zooms out.
PowerScale::PowerScale(int channel, QWidget* parent)
    : VerticalRuler(QStringLiteral("PowerScale") + QString::number(channel), channel, parent),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_powerUnit(Convert::PowerNormalized)
{
    buildMenu();
}

PowerScale::~PowerScale() = default;

void PowerScale::buildMenu()
{
    addModeActions(tr("Mute"), tr("Solo"));
    m_menu.addSeparator();
    m_unitGroup = addChoiceGroup(Convert::PowerDecibel, Convert::PowerNormalized, &Convert::powerUnitName,
                                 PowerUnitChange);
    m_menu.addSeparator();
    m_lockAction = new QAction(tr("Lock Waveform to 0"), this);
    m_lockAction->setCheckable(true);
    m_menu.addAction(m_lockAction);
    m_menu.addSeparator();
    m_zoomOutAction = new QAction(tr("Zoom Out"), this);
    m_menu.addAction(m_zoomOutAction);

    // triggered() is not emitted by setChecked(), so a lock state received in onDisplayEnable() is
    // not sent out again.
    connect(m_lockAction, &QAction::triggered, this, &PowerScale::onLockTriggered);
    connect(m_zoomOutAction, &QAction::triggered, this, &PowerScale::onZoomOut);
}

// ---------------------------------------------------------------- bus

void PowerScale::onPowerUnitChange(int, const int& unit)
{
    // The suffix reads m_powerUnit, the ticks read m_convert and the menu has its own check mark,
    // so all three change together.
    m_powerUnit = unit;
    m_convert.setPowerUnit(unit);
    checkChoice(m_unitGroup, unit);
    update();
}

void PowerScale::onDisplayEnable(int id, const bool& enabled)
{
    if (id == DisplayLockCenterTo0Enable)
        m_lockAction->setChecked(enabled);
}

void PowerScale::onDisplayPowerChange(int, const FRange& power)
{
    m_low = power.low();
    m_high = power.high();
    update();
}

// ---------------------------------------------------------------- menu

void PowerScale::onLockTriggered(bool checked)
{
    IEvent::send(this, DisplayLockCenterTo0Enable, checked, nullptr);
    if (!checked)
        return;
    recentre();
    publishRange();
}

void PowerScale::onZoomOut()
{
    // Full scale is centred on 0 already, so this also holds under the lock, and it replaces even
    // an unusable range.
    m_low = -1.0;
    m_high = 1.0;
    publishRange();
}

// ---------------------------------------------------------------- range changes

bool PowerScale::isUsableRange() const
{
    return isUsable(m_low, m_high);
}

// Keeps `centre` at its height on the ruler: -1 to 1 about 0.5 with factor 0.5 becomes -0.25 to
// 0.75, and 0.5 stays three quarters up.
void PowerScale::zoomAbout(double centre, double factor)
{
    // Zooming in stops at the amplitude fields' smallest step.
    factor = VisibleSpan::zoomFactor(factor, m_high - m_low, VisibleSpan::MinimumPowerLength);
    m_low = (m_low - centre) * factor + centre;
    m_high = (m_high - centre) * factor + centre;
}

void PowerScale::recentre()
{
    if (!m_lockAction->isChecked())
        return;
    // Moves the range without changing its length: 0.2 to 1.0 gives a shift of -0.6 and so -0.4 to
    // 0.4.
    const double shift = -(m_low + m_high) / 2.0;
    m_low += shift;
    m_high += shift;
}

void PowerScale::publishRange()
{
    update();
    FRange power;
    power.start = m_low;
    // The second field carries the high bound itself, not the distance from low.
    power.length = m_high;
    IEvent::send(this, DisplayPowerChange, power, this);
}

void PowerScale::publishChange(double low, double high)
{
    // A range read from a file may be unusable, and so may what a zoom
    // makes of it: neither is sent back to the views.
    if (isUsable(low, high)) {
        recentre();
        if (isUsableRange()) {
            publishRange();
            return;
        }
    }
    // Undoes the gesture and any re-centring; nothing visible changed, so no repaint is needed.
    m_low = low;
    m_high = high;
}

// ---------------------------------------------------------------- pointer

void PowerScale::dragBy(int dy)
{
    const double low = m_low;
    const double high = m_high;
    // Low is at the bottom, so a downward drag raises both bounds: 10 of 200 rows turn -1 to 1
    // into -0.9 to 1.1. A height of 0 gives a result that is not finite, which publishChange()
    // rolls back.
    const double delta = (high - low) / height() * dy;
    m_low += delta;
    m_high += delta;
    publishChange(low, high);
}

void PowerScale::wheelEvent(QWheelEvent* event)
{
    const WheelSteps steps = wheelSteps(event->angleDelta(), event->modifiers(), event->buttons());
    // Unfolded, a horizontal turn zooms the other way round.
    const float exponent = steps.folded ? steps.x + steps.y : steps.y - steps.x;
    const float factor = wheelZoomFactor(exponent);
    const double low = m_low;
    const double high = m_high;
    // 0 at the top edge and 1 at the bottom, hence the weight t on low: row 50 of 200 in -1 to 1
    // is amplitude 0.5.
    const double t = double(int(event->position().y())) / height();
    zoomAbout(t * low + (1.0 - t) * high, factor);
    publishChange(low, high);
    event->accept();
}

void PowerScale::handleTouch(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (event->type() == QEvent::TouchCancel || points.isEmpty())
        return;
    const int now = InputState::current().timeOfDayMs();
    if (RulerSupport::releasesTap(*event))
        s_lastTap = now;
    const double low = m_low;
    const double high = m_high;
    const double h = height();

    if (points.size() == 1) {
        const QTouchEvent::TouchPoint& point = points.first();
        // The event that releases a tap passes this test too, with a difference of 0; the release
        // branch below clears the flag again.
        if (now - s_lastTap < QApplication::doubleClickInterval())
            s_tapZoom = true;
        if (point.state() == Qt::TouchPointReleased) {
            s_tapZoom = false;
            return;
        }
        if (!s_tapZoom)
            return;
        const float factor = RulerSupport::dragZoomFactor(point);
        // The fixed point is where the drag began, while the factor covers just the movement since
        // the last event.
        const double t = point.startPos().y() / h;
        zoomAbout(t * low + (1.0 - t) * high, factor);
        publishChange(low, high);
        return;
    }

    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& last = points.last();
    float ratio = 1.0f;
    if (RulerSupport::pinchRatio(first, last, ratio)) {
        // Measured from the bottom, so the weights are swapped against t above.
        const float u = (float(h) - float(first.pos().y() + last.pos().y()) / 2.0f) / float(h);
        zoomAbout((1.0 - u) * low + u * high, ratio);
    }
    publishChange(low, high);
}

// ---------------------------------------------------------------- painting

void PowerScale::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    beginPaint(painter, strip(), true);

    if (isUsableRange()) {
        const int labelHeight = painter.fontMetrics().height();
        for (const PowerScaleTicks::Tick& tick : PowerScaleTicks::compute(m_convert, m_low, m_high, h, labelHeight))
            drawTick(painter, tick.row, tick.labelTop, tick.text);
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSideText(painter, SideRow::Top, Qt::AlignTop, Convert::powerUnitSuffix(m_powerUnit));
    drawChannelName(painter);

    if (m_hovered) {
        // The shown part of the full range -1 to 1.
        auto row = [h](double value) { return RulerSupport::truncatedPixel(h - (value + 1.0) * h / 2.0); };
        // Full scale at height 200 gives rows 200 and 0; -0.5 to 0.5 gives 150 and 50, drawn from
        // 151 to 49.
        RulerSupport::drawRangeBar(painter, w - 1, row(m_low) + 1, row(m_high) - 1, 110);
    }
}
