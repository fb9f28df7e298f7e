#pragma once

#include "core/IEvent.h"

#include "pluginapi/ChannelsMode.h"
#include "pluginapi/SamplingFormat.h"

#include <QMenu>
#include <QPoint>
#include <QWidget>

class QAction;
class QActionGroup;
class QPainter;
class QTouchEvent;

// What the frequency and the power ruler beside one channel's views have in
// common: the channel they belong to, the format and channel modes they keep
// from the bus, the Mute and Solo actions of their context menu, the hover
// state, and the pointer handling that either resizes the channel row (a
// drag in the ruler's resize strip, reported as scaleResized) or drags the
// ruler's range (passed on to dragBy). Touch events go to handleTouch.
//
// A bus listener under the name its subclass gives. GUI thread only.
class VerticalRuler : public QWidget, public IEvent
{
    Q_OBJECT

public:
    ~VerticalRuler() override;

    int channel() const { return m_channel; }
    const ChannelsMode& channelsMode() const { return m_channelsMode; }
    // The context menu, for the channels display's keyboard commands and tests.
    QMenu* menu() { return &m_menu; }

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    // Checks Mute and Solo as the masks say (a channel they do not cover
    // reads as heard and not soloed) and sends the modes on once when that
    // changed a state the masks cover.
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;

    // A line of the side column at the right edge, where the unit (top),
    // the channel's short name (middle) and the frequency scale (bottom)
    // stand: at least 30 by 15 pixels, more for a font that needs it. The
    // top row starts at the top, the bottom row ends at the bottom and the
    // middle row is centred between them; no two rows overlap. A ruler too
    // short for all its rows keeps the channel name longest, then the top
    // row; a row without room has an empty box and its text is not drawn.
    enum class SideRow { Top, Middle, Bottom };
    QRect sideBox(SideRow row) const;
    // Tick labels stand in the column from DisplayMetrics::TickLabelLeft
    // to the side column, cut where they would run into it.
    int tickLabelWidth() const;

    // As wide as the rulers' widest tick label plus the side column
    // (DisplayMetrics::rulerWidth of the ruler's font). No height of its
    // own: the row's ratio decides it, and rows of many channels share the
    // display's height down to a few pixels each.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The resize strip was dragged by dy global pixels since the last report.
    void scaleResized(int dy);

protected:
    VerticalRuler(const QString& listenerName, int channel, QWidget* parent);

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Whether a press on row y resizes the channel row.
    virtual bool isInResizeStrip(int y) const = 0;
    // A drag outside the resize strip moved by dy widget pixels.
    virtual void dragBy(int dy) = 0;
    virtual void handleTouch(QTouchEvent* event) = 0;

    // Creates the checkable Mute and Solo actions (texts translated by the
    // caller) and adds them to the menu.
    void addModeActions(const QString& muteText, const QString& soloText);
    // An exclusive group of checkable actions named name(first)..name(last),
    // each sending `eventId` with its number to every listener; added to the
    // menu.
    QActionGroup* addChoiceGroup(int first, int last, QString (*name)(int), int eventId);
    // Checks the group's action for `index` when there is one.
    static void checkChoice(const QActionGroup* group, int index);

    // The ticks' background: antialiasing off, the window colour, the grip of
    // the resize strip (at the top or the bottom) and the pen of the text.
    void beginPaint(QPainter& painter, int strip, bool gripAtBottom) const;
    // A tick on row y with its label to the right, centred on the tick and
    // moved inside the ruler at either end.
    void drawTick(QPainter& painter, int y, const QString& label) const;
    // A tick on row y with its label box starting at row labelTop.
    void drawTick(QPainter& painter, int y, int labelTop, const QString& label) const;
    // Whether the side column has a bottom row (the frequency scale's name).
    virtual bool hasBottomSideRow() const { return false; }
    // The text in its side row, aligned right and as `alignment` says
    // vertically; nothing when the row has no room.
    void drawSideText(QPainter& painter, SideRow row, Qt::Alignment alignment, const QString& text) const;
    // The channel's short name at the right of the middle row.
    void drawChannelName(QPainter& painter) const;

    const int m_channel;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    QMenu m_menu;
    QAction* m_muteAction = nullptr;
    QAction* m_soloAction = nullptr;
    bool m_hovered = false;
    bool m_resizing = false;
    bool m_dragging = false;
    QPoint m_lastPos;

private:
    void onMuteToggled(bool checked);
    void onSoloToggled(bool checked);

    // Set while the ChannelsModeChange handler updates Mute and Solo, which
    // then echo the received modes once instead of each on its own.
    bool m_applyingModes = false;
};
