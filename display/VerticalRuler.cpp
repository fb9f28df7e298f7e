/*
 * Turns pointer, touch and menu input on one channel's ruler into bus messages, the scaleResized
 * signal or calls to the subclass's hooks, and supplies the painting steps for ticks and side
 * texts. m_channelsMode is shared by both directions: a user's toggle edits the copy and sends it
 * whole, while received modes replace it and then set the actions. addModeActions() has to run
 * before modes arrive or the menu opens, since both paths use the two actions unchecked. A press
 * selects resizing or dragging, and moves follow that choice until the release. beginPaint() fills
 * the whole widget, so everything else is painted after it.
 */
#include "display/VerticalRuler.h"

#include "core/ChannelMapping.h"
#include "display/DisplayMetrics.h"
#include "display/RulerSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>

VerticalRuler::VerticalRuler(const QString& listenerName, int channel, QWidget* parent)
    : QWidget(parent), IEvent(listenerName), m_channel(channel)
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
}

VerticalRuler::~VerticalRuler() = default;

// ---------------------------------------------------------------- menu

void VerticalRuler::addModeActions(const QString& muteText, const QString& soloText)
{
    m_muteAction = new QAction(muteText, this);
    m_muteAction->setCheckable(true);
    m_soloAction = new QAction(soloText, this);
    m_soloAction->setCheckable(true);
    m_menu.addAction(m_muteAction);
    m_menu.addAction(m_soloAction);
    // toggled fires for setChecked() as well as for a click, which is why the slots test
    // m_applyingModes.
    connect(m_muteAction, &QAction::toggled, this, &VerticalRuler::onMuteToggled);
    connect(m_soloAction, &QAction::toggled, this, &VerticalRuler::onSoloToggled);
}

QActionGroup* VerticalRuler::addChoiceGroup(int first, int last, QString (*name)(int), int eventId)
{
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    // Both ends are included: 0 to 3 makes four actions, and a last below first leaves the group
    // empty.
    for (int choice = first; choice <= last; ++choice) {
        QAction* action = new QAction(name(choice), this);
        action->setCheckable(true);
        group->addAction(action);
        // triggered stays silent when checkChoice() sets the mark, so showing a received choice
        // does not send it back.
        connect(action, &QAction::triggered, this, [this, choice, eventId] {
            IEvent::send(this, eventId, choice, nullptr);
        });
    }
    m_menu.addActions(group->actions());
    return group;
}

void VerticalRuler::checkChoice(const QActionGroup* group, int index)
{
    const QList<QAction*> actions = group->actions();
    // The index is a position in the group, not the number an action sends: in a group made with
    // first = 1, index 0 checks choice 1. An index out of range leaves the current choice checked.
    if (index >= 0 && index < actions.size())
        actions.at(index)->setChecked(true);
}

void VerticalRuler::onMuteToggled(bool checked)
{
    if (m_applyingModes)
        return;
    // The mask holds the channels that are heard, so Mute stores the inverse of its check mark.
    // The modes go out only when setChannelBit() returns true.
    if (RulerSupport::setChannelBit(m_channelsMode.enabled, m_channel, !checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

void VerticalRuler::onSoloToggled(bool checked)
{
    if (m_applyingModes)
        return;
    if (RulerSupport::setChannelBit(m_channelsMode.solo, m_channel, checked))
        IEvent::send(this, ChannelsModeChange, m_channelsMode, this);
}

void VerticalRuler::contextMenuEvent(QContextMenuEvent* event)
{
    // Counted afresh at each opening: Mute is offered only while more than one channel is enabled,
    // so this menu cannot mute the last one.
    m_muteAction->setVisible(m_channelsMode.enabled.count(true) > 1);
    m_menu.popup(event->globalPos());
}

// ---------------------------------------------------------------- bus

void VerticalRuler::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

void VerticalRuler::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
    const bool muted = !RulerSupport::channelBit(mode.enabled, m_channel, true);
    const bool soloed = RulerSupport::channelBit(mode.solo, m_channel, false);
    // Both comparisons have to come before the setChecked() calls; afterwards the actions would
    // match the masks and no change could be seen.
    const bool muteChanges = m_muteAction->isChecked() != muted;
    const bool soloChanges = m_soloAction->isChecked() != soloed;
    // setChecked() runs the toggle slots before it returns, so the flag covers exactly these two
    // calls. Without it each slot would send the modes on its own.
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

// ---------------------------------------------------------------- pointer

void VerticalRuler::mousePressEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::RightButton)
        return;
    if (isInResizeStrip(event->pos().y())) {
        m_resizing = true;
        // Resizing tracks global positions because the ruler's own geometry can change with the
        // row during the drag, which would shift widget coordinates under a still pointer.
        // Dragging the range uses widget coordinates, so m_lastPos must be read in the system of
        // the active mode.
        m_lastPos = event->globalPos();
    } else {
        m_dragging = true;
        m_lastPos = event->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void VerticalRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (m_resizing) {
        // Reports the step since the previous move, not the distance from the press: a press at
        // 400 followed by moves to 405 and 412 emits 5, then 7.
        emit scaleResized(event->globalPos().y() - m_lastPos.y());
        m_lastPos = event->globalPos();
        return;
    }
    if (!m_dragging) {
        // With no drag under way, a move only previews in the cursor what a press on this row
        // would start.
        setCursor(isInResizeStrip(event->pos().y()) ? Qt::SplitVCursor : Qt::OpenHandCursor);
        return;
    }
    const int dy = event->pos().y() - m_lastPos.y();
    m_lastPos = event->pos();
    dragBy(dy);
}

void VerticalRuler::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    m_dragging = false;
    // With both flags cleared, the move handler takes its hover branch and replaces the closed
    // hand by the cursor that fits the release position. Calling it before clearing them would
    // continue the drag instead.
    mouseMoveEvent(event);
}

void VerticalRuler::enterEvent(QEvent*)
{
    m_hovered = true;
    update();
}

void VerticalRuler::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

bool VerticalRuler::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        handleTouch(static_cast<QTouchEvent*>(event));
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // TouchBegin, so the event is accepted whatever handleTouch() did with it.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

// ---------------------------------------------------------------- painting

void VerticalRuler::beginPaint(QPainter& painter, int strip, bool gripAtBottom) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(rect(), palette().window());
    RulerSupport::drawGrip(painter, palette(), width(), height(), strip, gripAtBottom);
    // Set after the grip is drawn, so the ticks that follow start with the text colour.
    painter.setPen(palette().color(QPalette::WindowText));
}

void VerticalRuler::drawTick(QPainter& painter, int y, const QString& label) const
{
    // A label centred on a tick at either end of the ruler would be cut by
    // the edge: it moves inside, its tick stays where it is. Ticks beyond the
    // ends keep their labels beyond them.
    const int textHeight = painter.fontMetrics().height();
    int top = y - textHeight / 2;
    // With a height of 200 and text 16 high, a tick at 3 has its label moved from -5 to 0, and one
    // at 198 from 190 to 184; a tick at -4 keeps its label at -12. The inner max keeps the upper
    // limit from falling below 0 in a ruler shorter than its text, as std::clamp requires ordered
    // limits.
    if (y >= 0 && y <= height())
        top = std::clamp(top, 0, std::max(0, height() - textHeight));
    drawTick(painter, y, top, label);
}

void VerticalRuler::drawTick(QPainter& painter, int y, int labelTop, const QString& label) const
{
    painter.drawLine(0, y, 5, y);
    painter.drawText(QRect(DisplayMetrics::TickLabelLeft, labelTop, tickLabelWidth(), painter.fontMetrics().height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
}

int VerticalRuler::tickLabelWidth() const
{
    // The longest label the rulers' own texts make fits with a gap to
    // spare (DisplayMetrics::rulerWidth); a longer one is cut rather than
    // drawn over the unit or the channel name.
    constexpr int LabelBox = 80;
    const int side = DisplayMetrics::rulerSideColumn(fontMetrics());
    // A ruler too narrow for the side column and the label offset gets width 0 rather than a
    // negative one.
    return std::clamp(width() - side - DisplayMetrics::TickLabelLeft, 0, LabelBox);
}

QRect VerticalRuler::sideBox(SideRow row) const
{
    const QFontMetrics metrics = fontMetrics();
    const int side = DisplayMetrics::rulerSideColumn(metrics);
    const int line = std::max(15, metrics.height());
    const int x = width() - side;
    const int h = height();
    // Rows that fit one under the other: the name first, then the unit,
    // then the scale.
    const int rows = std::max(1, h / line);
    const bool top = rows >= 2;
    const bool bottom = hasBottomSideRow() && rows >= 3;
    switch (row) {
    case SideRow::Top:
        return top ? QRect(x, 0, side, line) : QRect();
    case SideRow::Bottom:
        return bottom ? QRect(x, h - line, side, line) : QRect();
    case SideRow::Middle:
        break;
    }
    // Starts centred, then is pushed clear of the rows present: at height 40 with lines of 15 the
    // centred y is 13, and the top row moves it to 15. Both limits can hold together, because a
    // bottom row exists only from three lines on, where h - 2 * line is at least line.
    int y = h / 2 - line / 2;
    if (bottom)
        y = std::min(y, h - 2 * line);
    if (top)
        y = std::max(y, line);
    return QRect(x, y, side, line);
}

void VerticalRuler::drawSideText(QPainter& painter, SideRow row, Qt::Alignment alignment,
                                 const QString& text) const
{
    const QRect box = sideBox(row);
    if (!box.isEmpty())
        painter.drawText(box, Qt::AlignRight | alignment, text);
}

void VerticalRuler::drawChannelName(QPainter& painter) const
{
    // The painter keeps this pen afterwards, so text drawn later in another colour has to set its
    // own.
    painter.setPen(palette().color(QPalette::HighlightedText));
    drawSideText(painter, SideRow::Middle, Qt::AlignVCenter,
                 ChannelMapping::channelShortName(m_format.channelsType, m_format.channelsMask, m_channel));
}

// ---------------------------------------------------------------- size

QSize VerticalRuler::sizeHint() const
{
    return minimumSizeHint();
}

QSize VerticalRuler::minimumSizeHint() const
{
    return QSize(DisplayMetrics::rulerWidth(fontMetrics()), 0);
}
