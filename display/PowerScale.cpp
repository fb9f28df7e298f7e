#include "display/PowerScale.h"

#include "core/ChannelMapping.h"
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

int PowerScale::s_lastTap = 0;
bool PowerScale::s_tapZoom = false;

namespace {

bool isUsable(double low, double high)
{
    return std::isfinite(low) && std::isfinite(high) && high > low;
}

} // namespace

PowerScale::PowerScale(int channel, QWidget* parent)
    : QWidget(parent),
      IEvent(QStringLiteral("PowerScale") + QString::number(channel)),
      m_channel(channel),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_powerUnit(Convert::PowerNormalized)
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
    buildMenu();
}

PowerScale::~PowerScale() = default;

void PowerScale::buildMenu()
{
    m_muteAction = new QAction(tr("Mute"), this);
    m_muteAction->setCheckable(true);
    m_soloAction = new QAction(tr("Solo"), this);
    m_soloAction->setCheckable(true);
    m_unitGroup = new QActionGroup(this);
    m_unitGroup->setExclusive(true);
    for (int unit = Convert::PowerDecibel; unit <= Convert::PowerNormalized; ++unit) {
        QAction* action = new QAction(Convert::powerUnitName(unit), this);
        action->setCheckable(true);
        m_unitGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, unit] {
            IEvent::send(this, PowerUnitChange, unit, nullptr);
        });
    }
    m_lockAction = new QAction(tr("Lock Waveform to 0"), this);
    m_lockAction->setCheckable(true);
    m_zoomOutAction = new QAction(tr("Zoom Out"), this);

    m_menu.addAction(m_muteAction);
    m_menu.addAction(m_soloAction);
    m_menu.addSeparator();
    m_menu.addActions(m_unitGroup->actions());
    m_menu.addSeparator();
    m_menu.addAction(m_lockAction);
    m_menu.addSeparator();
    m_menu.addAction(m_zoomOutAction);

    connect(m_muteAction, &QAction::toggled, this, &PowerScale::onMuteToggled);
    connect(m_soloAction, &QAction::toggled, this, &PowerScale::onSoloToggled);
    connect(m_lockAction, &QAction::triggered, this, &PowerScale::onLockTriggered);
    connect(m_zoomOutAction, &QAction::triggered, this, &PowerScale::onZoomOut);
}

// ---------------------------------------------------------------- bus

void PowerScale::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

void PowerScale::onChannelsModeChange(int, const ChannelsMode& mode)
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

void PowerScale::onPowerUnitChange(int, const int& unit)
{
    m_powerUnit = unit;
    m_convert.setPowerUnit(unit);
    const QList<QAction*> actions = m_unitGroup->actions();
    if (unit >= 0 && unit < actions.size())
        actions.at(unit)->setChecked(true);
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

void PowerScale::onMuteToggled(bool checked)
{
    if (m_applyingModes)
        return;
    if (RulerSupport::setChannelBit(m_channelsMode.enabled, m_channel, !checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

void PowerScale::onSoloToggled(bool checked)
{
    if (m_applyingModes)
        return;
    if (RulerSupport::setChannelBit(m_channelsMode.solo, m_channel, checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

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
    m_low = -1.0;
    m_high = 1.0;
    publishRange();
}

void PowerScale::contextMenuEvent(QContextMenuEvent* event)
{
    m_muteAction->setVisible(m_channelsMode.enabled.count(true) > 1);
    m_menu.popup(event->globalPos());
}

// ---------------------------------------------------------------- range changes

bool PowerScale::isUsableRange() const
{
    return isUsable(m_low, m_high);
}

void PowerScale::zoomAbout(double centre, double factor)
{
    m_low = (m_low - centre) * factor + centre;
    m_high = (m_high - centre) * factor + centre;
}

void PowerScale::recentre()
{
    if (!m_lockAction->isChecked())
        return;
    const double shift = -(m_low + m_high) / 2.0;
    m_low += shift;
    m_high += shift;
}

void PowerScale::publishRange()
{
    update();
    FRange power;
    power.start = m_low;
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
    m_low = low;
    m_high = high;
}

// ---------------------------------------------------------------- pointer

void PowerScale::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    if (isInBottomStrip(event->pos().y())) {
        m_resizing = true;
        m_lastPos = event->globalPos();
    } else {
        m_dragging = true;
        m_lastPos = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PowerScale::mouseMoveEvent(QMouseEvent* event)
{
    if (m_resizing) {
        emit scaleResized(event->globalPos().y() - m_lastPos.y());
        m_lastPos = event->globalPos();
        return;
    }
    if (!m_dragging) {
        setCursor(isInBottomStrip(event->pos().y()) ? Qt::SplitVCursor : Qt::OpenHandCursor);
        return;
    }
    const double low = m_low;
    const double high = m_high;
    const double delta = (high - low) / height() * (event->pos().y() - m_lastPos.y());
    m_low += delta;
    m_high += delta;
    m_lastPos = event->pos();
    publishChange(low, high);
}

void PowerScale::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    m_dragging = false;
    mouseMoveEvent(event);
}

void PowerScale::wheelEvent(QWheelEvent* event)
{
    const WheelSteps steps = wheelSteps(event->angleDelta(), event->modifiers(), event->buttons());
    // Unfolded, a horizontal turn zooms the other way round.
    const float exponent = steps.folded ? steps.x + steps.y : steps.y - steps.x;
    const float factor = wheelZoomFactor(exponent);
    const double low = m_low;
    const double high = m_high;
    const double t = double(int(event->position().y())) / height();
    zoomAbout(t * low + (1.0 - t) * high, factor);
    publishChange(low, high);
    event->accept();
}

void PowerScale::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void PowerScale::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

bool PowerScale::event(QEvent* event)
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
        if (now - s_lastTap < QApplication::doubleClickInterval())
            s_tapZoom = true;
        if (point.state() == Qt::TouchPointReleased) {
            s_tapZoom = false;
            return;
        }
        if (!s_tapZoom)
            return;
        const float factor = std::exp2(float(point.pos().y() - point.lastPos().y()) / 80.0f);
        const double t = point.startPos().y() / h;
        zoomAbout(t * low + (1.0 - t) * high, factor);
        publishChange(low, high);
        return;
    }

    const QTouchEvent::TouchPoint& first = points.first();
    const QTouchEvent::TouchPoint& last = points.last();
    const QVector2D move0(first.pos() - first.lastPos());
    const QVector2D move1(last.pos() - last.lastPos());
    if (move0.x() * move1.x() <= 0.0f || move0.y() * move1.y() <= 0.0f) {
        const float before = QVector2D(last.lastPos() - first.lastPos()).length();
        const float after = QVector2D(last.pos() - first.pos()).length();
        // Fingers less than a pixel apart give no usable ratio.
        if (before >= 1.0f && after >= 1.0f) {
            const float u = (float(h) - float(first.pos().y() + last.pos().y()) / 2.0f) / float(h);
            zoomAbout((1.0 - u) * low + u * high, before / after);
        }
    }
    publishChange(low, high);
}

// ---------------------------------------------------------------- painting

void PowerScale::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), palette().window());
    RulerSupport::drawGrip(painter, palette(), w, h, strip(), true);

    painter.setPen(palette().color(QPalette::WindowText));
    if (isUsableRange()) {
        const QList<double> ticks = m_convert.powerTicks({m_low, m_high}, h, 20);
        for (const double value : ticks) {
            const int y = RulerSupport::truncatedPixel(h - (value - m_low) / (m_high - m_low) * h);
            painter.drawLine(0, y, 5, y);
            painter.drawText(QRect(6, y - 5, 80, 10), Qt::AlignLeft | Qt::AlignVCenter, m_convert.powerText(value));
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawText(QRect(w - 30, 0, 30, 15), Qt::AlignRight | Qt::AlignTop, Convert::powerUnitSuffix(m_powerUnit));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(QRect(w - 30, h / 2 - 7, 30, 15), Qt::AlignRight | Qt::AlignVCenter,
                     ChannelMapping::channelShortName(m_format.channelsType, m_format.channelsMask, m_channel));

    if (m_hovered) {
        // The shown part of the full range -1 to 1.
        auto row = [h](double value) { return RulerSupport::truncatedPixel(h - (value + 1.0) * h / 2.0); };
        RulerSupport::drawRangeBar(painter, w - 1, row(m_low) + 1, row(m_high) - 1, 110);
    }
}
