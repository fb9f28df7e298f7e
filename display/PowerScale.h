#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/TransformSettings.h"

#include "pluginapi/ChannelsMode.h"
#include "pluginapi/SamplingFormat.h"

#include <QMenu>
#include <QPoint>
#include <QWidget>

class QAction;
class QActionGroup;
class QTouchEvent;

// The narrow vertical ruler beside one channel's waveform view: the
// amplitude range the waveform views show (low at the bottom edge, high at
// the top; full scale -1 to 1) with ticks in the power unit, the unit's
// suffix and the channel's short name. A drag moves the range with the hand,
// the wheel, a double tap followed by a vertical drag and a two-finger pinch
// zoom it about the pointer; a drag in the bottom strip (the rows
// y >= height - width / 5) resizes the channel row instead (scaleResized).
// Its context menu mutes and solos the channel, chooses the power unit,
// holds the range centred on 0 ("Lock Waveform to 0") and zooms out to -1..1.
//
// A bus listener named "PowerScale" followed by the decimal channel index.
// A range it changes is stored, repainted and sent as DisplayPowerChange
// {low, high} with the ruler left out; under the lock every change is
// re-centred on 0 first. A range that is not finite or whose high is not
// above its low draws no ticks and is never sent back by a drag, the wheel
// or a pinch.
//
// GUI thread only. The double-tap state of the touch zoom is shared by every
// power ruler of the process.
class PowerScale : public QWidget, public IEvent
{
    Q_OBJECT

public:
    PowerScale(int channel, QWidget* parent = nullptr);
    ~PowerScale() override;

    int channel() const { return m_channel; }
    double low() const { return m_low; }
    double high() const { return m_high; }
    int powerUnit() const { return m_powerUnit; }
    const ChannelsMode& channelsMode() const { return m_channelsMode; }
    // The context menu, for the channels display's keyboard commands and tests.
    QMenu* menu() { return &m_menu; }

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onPowerUnitChange(int id, const int& unit) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayPowerChange(int id, const FRange& power) override;

signals:
    // The bottom strip was dragged by dy global pixels since the last report.
    void scaleResized(int dy);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildMenu();
    void onMuteToggled(bool checked);
    void onSoloToggled(bool checked);
    void onLockTriggered(bool checked);
    void onZoomOut();
    void handleTouch(QTouchEvent* event);

    int strip() const { return width() / 5; }
    bool isInBottomStrip(int y) const { return y >= height() - strip(); }
    bool isUsableRange() const;
    // low and high scaled by `factor` about the amplitude `centre`.
    void zoomAbout(double centre, double factor);
    void recentre();
    void publishRange();
    // Re-centres and publishes when the range before the change (`low`,
    // `high`) and after it are usable; otherwise restores the range before.
    void publishChange(double low, double high);

    int m_channel;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    TransformSettings m_transform;
    Convert m_convert;
    int m_powerUnit;
    double m_low = 0.0;
    double m_high = 0.0;
    bool m_hovered = false;
    bool m_resizing = false;
    bool m_dragging = false;
    QPoint m_lastPos;
    QMenu m_menu;
    QAction* m_muteAction = nullptr;
    QAction* m_soloAction = nullptr;
    QActionGroup* m_unitGroup = nullptr;
    QAction* m_lockAction = nullptr;
    QAction* m_zoomOutAction = nullptr;
    // Set while the ChannelsModeChange handler updates Mute and Solo, which
    // then echo the received modes once instead of each on its own.
    bool m_applyingModes = false;

    static int s_lastTap;
    static bool s_tapZoom;
};
