#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/TransformSettings.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/SamplingFormat.h"

#include <QMenu>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QAction;
class QActionGroup;
class QTouchEvent;

// The vertical frequency ruler beside one channel's spectrogram view. It
// draws the ticks of the visible band in the frequency unit and scale, their
// names and the channel's short name, and changes the band: a drag pans it,
// the wheel, a double tap followed by a vertical drag and a two-finger pinch
// zoom it about the pointer, never beyond the full band of the format. A
// drag in the top strip (y <= width / 5) resizes the channel row instead
// (scaleResized). Its context menu mutes and solos the channel, chooses the
// frequency unit and scale, locks the band's bottom to 0 Hz (real samples;
// centred on 0 Hz for complex ones) and zooms out to the full band.
//
// A bus listener named "FrequencyScale" followed by the decimal channel
// index: it keeps its own copies of the format, channel modes, transform
// settings, units, area and the views' last pointer record. A band it
// changes is stored first and sent as DisplayAreaChange with the ruler left
// out; menu choices of unit, scale and lock reach every listener, itself
// included. A band that is not finite or not above 0 Hz long draws no ticks
// and is never sent back by a drag, the wheel or a pinch.
//
// The ticks, names and background are drawn into a cache in device pixels,
// drawn again only after a resize or a change of transform, unit, scale or
// area; the pointer tick and the hover bar are drawn over it at every paint.
//
// GUI thread only. The double-tap state of the touch zoom is shared by every
// frequency ruler of the process.
class FrequencyScale : public QWidget, public IEvent
{
    Q_OBJECT

public:
    FrequencyScale(int channel, QWidget* parent = nullptr);
    ~FrequencyScale() override;

    int channel() const { return m_channel; }
    const Area& area() const { return m_area; }
    const ChannelsMode& channelsMode() const { return m_channelsMode; }
    // The context menu, for the channels display's keyboard commands and tests.
    QMenu* menu() { return &m_menu; }
    // True while the cache must be drawn again before the next paint.
    bool isDirty() const { return m_dirty; }

    // Draws the background, grip, ticks, unit and scale names and the
    // channel's short name into the cache; nothing (the cache stays dirty)
    // while the ruler is smaller than a pixel.
    void renderPixmap();

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;

signals:
    // The top strip was dragged by dy global pixels since the last report.
    void scaleResized(int dy);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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

    bool isReal() const { return m_format.sampleType == SamplingFormat::Real; }
    bool isInTopStrip(int y) const { return y <= width() / 5; }
    // The whole frequency range of the format in display coordinates over
    // the time span of `warped`.
    Area fullBand(const Area& warped) const;
    // Stores the display-coordinate band `warped` (bounded by the full band),
    // applies the lock, marks the cache and sends the area. Nothing when the
    // band is not usable.
    void publishBand(const Area& warped);
    // The band zoomed by `factor` about the display row `fromTop` pixels
    // below the top edge.
    Area zoomedBand(const Area& warped, float factor, float fromTop) const;
    void applyLock();
    void sendArea();

    int m_channel;
    QMenu m_menu;
    QAction* m_muteAction = nullptr;
    QAction* m_soloAction = nullptr;
    QActionGroup* m_unitGroup = nullptr;
    QAction* m_lockAction = nullptr;
    QActionGroup* m_scaleGroup = nullptr;
    QAction* m_zoomOutAction = nullptr;
    Convert m_convert;
    QPixmap m_pixmap;
    bool m_dirty = true;
    bool m_hovered = false;
    bool m_resizing = false;
    bool m_panning = false;
    QPoint m_lastPos;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    TransformSettings m_transform;
    int m_freqUnit;
    int m_freqScale;
    Area m_area;
    MouseEvent m_mouse;
    // Set while the ChannelsModeChange handler updates Mute and Solo, which
    // then echo the received modes once instead of each on its own.
    bool m_applyingModes = false;

    static int s_lastRulerTap;
    static bool s_rulerDragZoom;
};
