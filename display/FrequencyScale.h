#pragma once

#include "core/Convert.h"
#include "core/TransformSettings.h"
#include "display/DisplayMetrics.h"
#include "display/VerticalRuler.h"

#include "pluginapi/Area.h"
#include "pluginapi/MouseEvent.h"

#include <QPixmap>

class QAction;
class QActionGroup;
class QTouchEvent;

// The vertical frequency ruler beside one channel's spectrogram view. It
// draws the ticks of the visible band in the frequency unit and scale, their
// names and the channel's short name, and changes the band: a drag pans it,
// the wheel, a double tap followed by a vertical drag and a two-finger pinch
// zoom it about the pointer, never beyond the full band of the format. A
// drag in the top strip (y <= DisplayMetrics::ResizeStripRows) resizes the
// channel row instead (scaleResized). Its context menu mutes and solos the
// channel, chooses the frequency unit and scale, locks the band's bottom to
// 0 Hz (real samples; centred on 0 Hz for complex ones) and zooms out to the
// full band.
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
class FrequencyScale : public VerticalRuler
{
    Q_OBJECT

public:
    FrequencyScale(int channel, QWidget* parent = nullptr);
    ~FrequencyScale() override;

    const Area& area() const { return m_area; }
    // True while the cache must be drawn again before the next paint.
    bool isDirty() const { return m_dirty; }

    // Draws the background, grip, ticks, unit and scale names and the
    // channel's short name into the cache; nothing (the cache stays dirty)
    // while the ruler is smaller than a pixel.
    void renderPixmap();

    void onTransformChange(int id, const Transform& transform) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The resize strip is the top one.
    bool isInResizeStrip(int y) const override { return y <= DisplayMetrics::ResizeStripRows; }
    // Pans the band.
    void dragBy(int dy) override;
    void handleTouch(QTouchEvent* event) override;
    // The scale's name stands at the bottom of the side column.
    bool hasBottomSideRow() const override { return true; }

private:
    void buildMenu();
    void onLockTriggered(bool checked);
    void onZoomOut();

    bool isReal() const { return m_format.sampleType == SamplingFormat::Real; }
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

    QActionGroup* m_unitGroup = nullptr;
    QAction* m_lockAction = nullptr;
    QActionGroup* m_scaleGroup = nullptr;
    QAction* m_zoomOutAction = nullptr;
    Convert m_convert;
    QPixmap m_pixmap;
    bool m_dirty = true;
    TransformSettings m_transform;
    int m_freqUnit;
    int m_freqScale;
    Area m_area;
    MouseEvent m_mouse;

    static int s_lastRulerTap;
    static bool s_rulerDragZoom;
};
