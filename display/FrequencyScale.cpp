#include "display/FrequencyScale.h"

#include "core/ChannelMapping.h"
#include "core/Transform.h"
#include "display/InputState.h"
#include "display/RulerSupport.h"
#include "display/WheelInput.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QVector2D>
#include <QWheelEvent>

#include <cmath>

int FrequencyScale::s_lastRulerTap = 0;
bool FrequencyScale::s_rulerDragZoom = false;

namespace {

bool isUsableBand(const Area& area)
{
    return std::isfinite(area.frequency) && std::isfinite(area.frequencyLength) && area.frequencyLength > 0.0;
}

} // namespace

FrequencyScale::FrequencyScale(int channel, QWidget* parent)
    : QWidget(parent),
      IEvent(QStringLiteral("FrequencyScale") + QString::number(channel)),
      m_channel(channel),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_freqUnit(m_convert.freqUnit()),
      m_freqScale(m_convert.freqScale())
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
    buildMenu();
}

FrequencyScale::~FrequencyScale() = default;

void FrequencyScale::buildMenu()
{
    m_muteAction = new QAction(tr("Mute"), this);
    m_muteAction->setCheckable(true);
    m_soloAction = new QAction(tr("Solo"), this);
    m_soloAction->setCheckable(true);
    m_unitGroup = new QActionGroup(this);
    m_unitGroup->setExclusive(true);
    for (int unit = Convert::FreqHertz; unit <= Convert::FreqNormalized; ++unit) {
        QAction* action = new QAction(Convert::freqUnitName(unit), this);
        action->setCheckable(true);
        m_unitGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, unit] {
            IEvent::send(this, FreqUnitChange, unit, nullptr);
        });
    }
    m_lockAction = new QAction(tr("Lock Spectrogram to 0Hz"), this);
    m_lockAction->setCheckable(true);
    m_scaleGroup = new QActionGroup(this);
    m_scaleGroup->setExclusive(true);
    for (int scale = Convert::ScaleLinear; scale <= Convert::ScaleMidiLog; ++scale) {
        QAction* action = new QAction(Convert::freqScaleName(scale), this);
        action->setCheckable(true);
        m_scaleGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, scale] {
            IEvent::send(this, FreqScaleChange, scale, nullptr);
        });
    }
    m_zoomOutAction = new QAction(tr("Zoom Out"), this);

    m_menu.addAction(m_muteAction);
    m_menu.addAction(m_soloAction);
    m_menu.addSeparator();
    m_menu.addActions(m_unitGroup->actions());
    m_menu.addSeparator();
    m_menu.addAction(m_lockAction);
    m_menu.addSeparator();
    m_menu.addActions(m_scaleGroup->actions());
    m_menu.addSeparator();
    m_menu.addAction(m_zoomOutAction);

    connect(m_muteAction, &QAction::toggled, this, &FrequencyScale::onMuteToggled);
    connect(m_soloAction, &QAction::toggled, this, &FrequencyScale::onSoloToggled);
    connect(m_lockAction, &QAction::triggered, this, &FrequencyScale::onLockTriggered);
    connect(m_zoomOutAction, &QAction::triggered, this, &FrequencyScale::onZoomOut);
}

// ---------------------------------------------------------------- bus

void FrequencyScale::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

void FrequencyScale::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
    // A channel the masks do not cover reads as heard and not soloed.
    const bool muted = !RulerSupport::channelBit(mode.enabled, m_channel, true);
    const bool soloed = RulerSupport::channelBit(mode.solo, m_channel, false);
    const bool muteChanges = m_muteAction->isChecked() != muted;
    const bool soloChanges = m_soloAction->isChecked() != soloed;
    m_applyingModes = true;
    m_muteAction->setChecked(muted);
    m_soloAction->setChecked(soloed);
    m_applyingModes = false;
    // The buttons answer their own toggles by sending the modes, so a changed
    // state reaches the other listeners again; once, even when both change.
    if ((muteChanges && RulerSupport::hasChannelBit(mode.enabled, m_channel))
        || (soloChanges && RulerSupport::hasChannelBit(mode.solo, m_channel)))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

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
    const QList<QAction*> actions = m_unitGroup->actions();
    if (unit >= 0 && unit < actions.size())
        actions.at(unit)->setChecked(true);
    m_dirty = true;
    update();
}

void FrequencyScale::onFreqScaleChange(int, const int& scale)
{
    m_freqScale = scale;
    m_convert.setFreqScale(scale);
    const QList<QAction*> actions = m_scaleGroup->actions();
    if (scale >= 0 && scale < actions.size())
        actions.at(scale)->setChecked(true);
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
    m_mouse = event;
    update();
}

// ---------------------------------------------------------------- menu

void FrequencyScale::onMuteToggled(bool checked)
{
    if (m_applyingModes)
        return;
    if (RulerSupport::setChannelBit(m_channelsMode.enabled, m_channel, !checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

void FrequencyScale::onSoloToggled(bool checked)
{
    if (m_applyingModes)
        return;
    if (RulerSupport::setChannelBit(m_channelsMode.solo, m_channel, checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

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
    m_area.frequency = isReal() ? 0.0 : -rate / 2.0;
    m_area.frequencyLength = isReal() ? rate / 2.0 : rate;
    applyLock();
    m_dirty = true;
    update();
    sendArea();
}

void FrequencyScale::contextMenuEvent(QContextMenuEvent* event)
{
    m_muteAction->setVisible(m_channelsMode.enabled.count(true) > 1);
    m_menu.popup(event->globalPos());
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
    const float below = 1.0f - fromTop / float(height());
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
    applyLock();
    m_dirty = true;
    update();
    sendArea();
}

void FrequencyScale::applyLock()
{
    if (!m_lockAction->isChecked())
        return;
    m_area.frequency = isReal() ? 0.0 : -m_area.frequencyLength / 2.0;
}

void FrequencyScale::sendArea()
{
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

// ---------------------------------------------------------------- pointer

void FrequencyScale::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    if (isInTopStrip(event->pos().y())) {
        m_resizing = true;
        m_lastPos = event->globalPos();
    } else {
        m_panning = true;
        m_lastPos = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void FrequencyScale::mouseMoveEvent(QMouseEvent* event)
{
    if (m_resizing) {
        emit scaleResized(event->globalPos().y() - m_lastPos.y());
        m_lastPos = event->globalPos();
        return;
    }
    if (!m_panning) {
        setCursor(isInTopStrip(event->pos().y()) ? Qt::SplitVCursor : Qt::OpenHandCursor);
        return;
    }
    const Area warped = m_convert.warpArea(m_area);
    const float shift = float(warped.frequencyLength) / float(height()) * float(event->pos().y() - m_lastPos.y());
    m_lastPos = event->pos();
    Area next = warped;
    next.frequency += shift;
    publishBand(next);
}

void FrequencyScale::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    m_panning = false;
    mouseMoveEvent(event);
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

void FrequencyScale::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void FrequencyScale::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

bool FrequencyScale::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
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
        if (now - s_lastRulerTap < QApplication::doubleClickInterval()) {
            s_rulerDragZoom = true;
            m_resizing = false;
            m_panning = false;
        }
        if (point.state() == Qt::TouchPointReleased) {
            s_rulerDragZoom = false;
            return;
        }
        if (!s_rulerDragZoom)
            return;
        const float factor = std::exp2(float(point.pos().y() - point.lastPos().y()) / 80.0f);
        publishBand(zoomedBand(warped, factor, float(point.startPos().y())));
        return;
    }

    const QTouchEvent::TouchPoint& a = points.first();
    const QTouchEvent::TouchPoint& b = points.last();
    const QVector2D moveA(a.pos() - a.lastPos());
    const QVector2D moveB(b.pos() - b.lastPos());
    Area next = warped;
    if (moveA.x() * moveB.x() <= 0.0f || moveA.y() * moveB.y() <= 0.0f) {
        const float before = QVector2D(b.lastPos() - a.lastPos()).length();
        const float after = QVector2D(b.pos() - a.pos()).length();
        // Fingers less than a pixel apart give no usable ratio.
        if (before >= 1.0f && after >= 1.0f)
            next = zoomedBand(warped, before / after, float((a.pos().y() + b.pos().y()) / 2.0));
    }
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
    if (m_pixmap.isNull())
        return;
    const int w = width();
    const int h = height();
    QPainter painter(&m_pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font());
    painter.fillRect(rect(), palette().window());
    RulerSupport::drawGrip(painter, palette(), w, h, w / 5, false);

    painter.setPen(palette().color(QPalette::WindowText));
    const Area warped = m_convert.warpArea(m_area);
    if (isUsableBand(m_area) && isUsableBand(warped)) {
        const QList<QPair<double, double>> ticks = m_convert.freqTicks(m_area, h, 30);
        for (const auto& tick : ticks) {
            const int y = RulerSupport::truncatedPixel(h - (tick.second - warped.frequency) * h / warped.frequencyLength);
            painter.drawLine(0, y, 5, y);
            painter.drawText(QRect(6, y - 5, 80, 10), Qt::AlignLeft | Qt::AlignVCenter, m_convert.freqText(tick.first));
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawText(QRect(w - 30, 0, 30, 15), Qt::AlignRight | Qt::AlignTop, m_convert.freqUnitSuffix(m_freqUnit));
    painter.drawText(QRect(w - 30, h - 15, 30, 15), Qt::AlignRight | Qt::AlignBottom,
                     Convert::freqScaleShortName(m_freqScale));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(QRect(w - 30, h / 2 - 7, 30, 15), Qt::AlignRight | Qt::AlignVCenter,
                     ChannelMapping::channelShortName(m_format.channelsType, m_format.channelsMask, m_channel));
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
            const int y0 = RulerSupport::truncatedPixel(h - m_convert.warpFrequency(m_area.frequency - bottom) * h / span);
            const int y1 = RulerSupport::truncatedPixel(
                h - m_convert.warpFrequency(m_area.frequency + m_area.frequencyLength - bottom) * h / span);
            RulerSupport::drawRangeBar(painter, w - 1, y0 + 1, y1 - 1, 80);
        }
    }
}
