/*
 * Shows and changes the visible frequency band of one channel. m_area keeps the band in hertz;
 * drags, wheel turns and touches warp it with m_convert, move or zoom it in warped coordinates,
 * and hand it to publishBand, which bounds it, converts it back, applies the lock and sends it.
 * Painting has two layers: ticks and texts in m_pixmap, redrawn when m_dirty is set, and the mouse
 * mark and range bar drawn over it at each paint.
 */
#include "display/FrequencyScale.h"

#include "core/Transform.h"
#include "display/InputState.h"
#include "display/RulerSupport.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

// Shared by all rulers of this class, so a tap on one followed by a touch on another also starts a
// zoom drag.
int FrequencyScale::s_lastRulerTap = 0;
bool FrequencyScale::s_rulerDragZoom = false;

namespace {

bool isUsableBand(const Area& area)
{
    return std::isfinite(area.frequency) && std::isfinite(area.frequencyLength) && area.frequencyLength > 0.0;
}

} // namespace

// m_convert is given the addresses of m_format and m_transform, so a new transform is just
// assigned to the member, while unit and scale have to be set on m_convert as well. The starting
// unit and scale are read back from it so that both copies agree.
FrequencyScale::FrequencyScale(int channel, QWidget* parent)
    : VerticalRuler(QStringLiteral("FrequencyScale") + QString::number(channel), channel, parent),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_freqUnit(m_convert.freqUnit()),
      m_freqScale(m_convert.freqScale())
{
    buildMenu();
}

FrequencyScale::~FrequencyScale() = default;

void FrequencyScale::buildMenu()
{
    addModeActions(tr("Mute"), tr("Solo"));
    m_menu.addSeparator();
    m_unitGroup = addChoiceGroup(Convert::FreqHertz, Convert::FreqNormalized, &Convert::freqUnitName, FreqUnitChange);
    m_menu.addSeparator();
    m_lockAction = new QAction(tr("Lock Spectrogram to 0Hz"), this);
    m_lockAction->setCheckable(true);
    m_menu.addAction(m_lockAction);
    m_menu.addSeparator();
    m_scaleGroup = addChoiceGroup(Convert::ScaleLinear, Convert::ScaleMidiLog, &Convert::freqScaleName, FreqScaleChange);
    m_menu.addSeparator();
    m_zoomOutAction = new QAction(tr("Zoom Out"), this);
    m_menu.addAction(m_zoomOutAction);

    // The triggered signal, unlike toggled, is not emitted by setChecked, so a lock state arriving
    // from the bus is not sent out again.
    connect(m_lockAction, &QAction::triggered, this, &FrequencyScale::onLockTriggered);
    connect(m_zoomOutAction, &QAction::triggered, this, &FrequencyScale::onZoomOut);
}

// ---------------------------------------------------------------- bus

void FrequencyScale::onTransformChange(int, const Transform& transform)
{
    m_transform = transform;
    m_dirty = true;
    update();
}

void FrequencyScale::onFreqUnitChange(int, const int& unit)
{
    m_freqUnit = unit;
    m_convert.setFreqUnit(unit);
    checkChoice(m_unitGroup, unit);
    m_dirty = true;
    update();
}

void FrequencyScale::onFreqScaleChange(int, const int& scale)
{
    m_freqScale = scale;
    m_convert.setFreqScale(scale);
    checkChoice(m_scaleGroup, scale);
    m_dirty = true;
    update();
}

void FrequencyScale::onDisplayEnable(int id, const bool& enabled)
{
    if (id == DisplayLockBottomTo0Enable)
        m_lockAction->setChecked(enabled);
}

void FrequencyScale::onDisplayAreaChange(int, const Area& area)
{
    m_area = area;
    m_dirty = true;
    update();
}

void FrequencyScale::onMousePositionChange(int, const MouseEvent& event)
{
    // The mark is drawn over the finished pixmap, so m_dirty stays as it is.
    m_mouse = event;
    update();
}

// ---------------------------------------------------------------- menu

void FrequencyScale::onLockTriggered(bool checked)
{
    IEvent::send(this, DisplayLockBottomTo0Enable, checked, nullptr);
    if (!checked)
        return;
    applyLock();
    m_dirty = true;
    update();
    sendArea();
}

void FrequencyScale::onZoomOut()
{
    const double rate = m_format.sampleRate;
    // Set directly instead of through publishBand, which refuses to work from an unusable band;
    // this way zooming out also replaces such a band. At a rate of 48000 it becomes 0 to 24000
    // when isReal() holds, otherwise -24000 to 24000.
    m_area.frequency = isReal() ? 0.0 : -rate / 2.0;
    m_area.frequencyLength = isReal() ? rate / 2.0 : rate;
    applyLock();
    m_dirty = true;
    update();
    sendArea();
}

// ---------------------------------------------------------------- band changes

Area FrequencyScale::fullBand(const Area& warped) const
{
    const double rate = m_format.sampleRate;
    if (isReal())
        return {warped.time, 0.0, warped.timeLength, rate / 2.0};
    return {warped.time, -rate / 2.0, warped.timeLength, rate};
}

Area FrequencyScale::zoomedBand(const Area& warped, float factor, float fromTop) const
{
    // The frequency at fromTop keeps its place. For a band of 0 to 1000, height 100, fromTop 25
    // and factor 0.5, below is 0.75 and the new band starts at 500 * 0.75 = 375 with length 500,
    // so 750 is still a quarter of the way down.
    const float below = 1.0f - fromTop / float(height());
    // Zooming in stops at a frequency bin.
    const double minimumHz = VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform);
    factor = float(VisibleSpan::zoomFactor(factor, warped.frequencyLength,
                                           VisibleSpan::minimumWarpedLength(m_convert, warped.frequency, minimumHz)));
    Area next = warped;
    next.frequency = warped.frequency + (warped.frequencyLength - factor * warped.frequencyLength) * below;
    next.frequencyLength = factor * warped.frequencyLength;
    return next;
}

void FrequencyScale::publishBand(const Area& warped)
{
    // A band read from a file may be unusable, and so may the result of a
    // zoom of an empty one: neither is sent back to the views.
    const Area current = m_convert.warpArea(m_area);
    if (!isUsableBand(m_area) || !isUsableBand(current) || !isUsableBand(warped))
        return;
    const Area bounded = warped.boundedBy(fullBand(current));
    const Area next = m_convert.unwarpArea(bounded);
    if (!isUsableBand(bounded) || !isUsableBand(next))
        return;
    m_area = next;
    // Follows the conversion because the lock works in hertz, and precedes the sending so that the
    // views get the locked band.
    applyLock();
    m_dirty = true;
    update();
    sendArea();
}

void FrequencyScale::applyLock()
{
    if (!m_lockAction->isChecked())
        return;
    // The length is kept: a band 10000 long starts at 0 when isReal() holds, otherwise at -5000,
    // centred on 0.
    m_area.frequency = isReal() ? 0.0 : -m_area.frequencyLength / 2.0;
}

void FrequencyScale::sendArea()
{
    // Names this ruler as the sender, so its own handler is left out and the callers set m_dirty
    // themselves.
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

// ---------------------------------------------------------------- pointer

void FrequencyScale::dragBy(int dy)
{
    const Area warped = m_convert.warpArea(m_area);
    // Moving down raises the band, so the picture follows the pointer: 20 of 200 pixels shift a
    // band of length 1000 by 100.
    const float shift = float(warped.frequencyLength) / float(height()) * float(dy);
    Area next = warped;
    next.frequency += shift;
    publishBand(next);
}

void FrequencyScale::wheelEvent(QWheelEvent* event)
{
    const InputState& input = InputState::current();
    const Qt::KeyboardModifiers modifiers = input.queryKeyboardModifiers();
    const Qt::MouseButtons buttons = input.mouseButtons();
    const WheelSteps steps = wheelSteps(event->angleDelta(), modifiers, buttons);
    // A horizontal turn zooms the other way round, unless it was folded there.
    const bool horizontalFold = modifiers == Qt::ShiftModifier || buttons == Qt::MiddleButton;
    const float x = horizontalFold ? steps.x : -steps.x;
    const float factor = wheelZoomFactor(x + steps.y);
    const int py = int(event->position().y());
    publishBand(zoomedBand(m_convert.warpArea(m_area), factor, float(py)));
    event->accept();
}

void FrequencyScale::handleTouch(QTouchEvent* event)
{
    const QList<QTouchEvent::TouchPoint>& points = event->touchPoints();
    if (event->type() == QEvent::TouchCancel || points.isEmpty())
        return;
    const int now = InputState::current().timeOfDayMs();
    if (RulerSupport::releasesTap(*event))
        s_lastRulerTap = now;
    const Area warped = m_convert.warpArea(m_area);

    if (points.size() == 1) {
        const QTouchEvent::TouchPoint& point = points.first();
        // A touch soon after a tap switches to zooming, and the flag then holds until release
        // however long the drag lasts. The tap's own release passes through here too, but the next
        // test clears the flag again.
        if (now - s_lastRulerTap < QApplication::doubleClickInterval()) {
            s_rulerDragZoom = true;
            m_resizing = false;
            m_dragging = false;
        }
        if (point.state() == Qt::TouchPointReleased) {
            s_rulerDragZoom = false;
            return;
        }
        if (!s_rulerDragZoom)
            return;
        // The touch's starting height is the anchor, so the frequency there holds still during the
        // drag unless the band meets its limits.
        publishBand(zoomedBand(warped, RulerSupport::dragZoomFactor(point), float(point.startPos().y())));
        return;
    }

    // With more than two fingers the ones between first and last are ignored. If no ratio can be
    // had, the band is published unmoved.
    const QTouchEvent::TouchPoint& a = points.first();
    const QTouchEvent::TouchPoint& b = points.last();
    Area next = warped;
    float ratio = 1.0f;
    if (RulerSupport::pinchRatio(a, b, ratio))
        next = zoomedBand(warped, ratio, float((a.pos().y() + b.pos().y()) / 2.0));
    publishBand(next);
}

// ---------------------------------------------------------------- painting

void FrequencyScale::resizeEvent(QResizeEvent*)
{
    const int ratio = devicePixelRatio();
    m_pixmap = QPixmap(qRound(width() * double(ratio)), qRound(height() * double(ratio)));
    m_pixmap.setDevicePixelRatio(ratio);
    m_dirty = true;
    update();
}

void FrequencyScale::renderPixmap()
{
    // Happens for a ruler without width or height; m_dirty stays set for a later try.
    if (m_pixmap.isNull())
        return;
    const int h = height();
    QPainter painter(&m_pixmap);
    painter.setFont(font());
    beginPaint(painter, DisplayMetrics::ResizeStripRows, false);

    const Area warped = m_convert.warpArea(m_area);
    if (isUsableBand(m_area) && isUsableBand(warped)) {
        const QList<QPair<double, double>> ticks = m_convert.freqTicks(m_area, h, 30);
        for (const auto& tick : ticks) {
            // The second value is a warped coordinate, the first goes to the label. At height 200
            // in a band from 0 to 1000, 250 lands on 200 - 50 = 150.
            const int y = RulerSupport::truncatedPixel(h - (tick.second - warped.frequency) * h / warped.frequencyLength);
            drawTick(painter, y, m_convert.freqText(tick.first));
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSideText(painter, SideRow::Top, Qt::AlignTop, m_convert.freqUnitSuffix(m_freqUnit));
    drawSideText(painter, SideRow::Bottom, Qt::AlignBottom, Convert::freqScaleShortName(m_freqScale));
    drawChannelName(painter);
    m_dirty = false;
}

void FrequencyScale::paintEvent(QPaintEvent*)
{
    if (m_dirty)
        renderPixmap();
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_pixmap);

    const Area warped = m_convert.warpArea(m_area);
    if (m_mouse.pressure >= 0.0f && isUsableBand(warped)) {
        painter.setPen(palette().color(QPalette::HighlightedText));
        const double coordinate = m_convert.warpFrequency(m_mouse.freq);
        const int y = RulerSupport::truncatedPixel(h - (coordinate - warped.frequency) * h / warped.frequencyLength);
        painter.drawLine(0, y, 5, y);
    }

    if (m_hovered) {
        const double rate = m_format.sampleRate;
        const double bottom = isReal() ? 0.0 : -rate / 2.0;
        const double span = isReal() ? rate / 2.0 : rate;
        if (span > 0.0) {
            // Places the band within the whole frequency range, not the visible one. Where warping
            // leaves values unchanged, 6000 to 12000 of 24000 at height 240 gives y0 = 180 and y1
            // = 120.
            const int y0 = RulerSupport::truncatedPixel(h - m_convert.warpFrequency(m_area.frequency - bottom) * h / span);
            const int y1 = RulerSupport::truncatedPixel(
                h - m_convert.warpFrequency(m_area.frequency + m_area.frequencyLength - bottom) * h / span);
            RulerSupport::drawRangeBar(painter, w - 1, y0 + 1, y1 - 1, 80);
        }
    }
}
