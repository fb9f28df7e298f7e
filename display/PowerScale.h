#pragma once

#include "core/Convert.h"
#include "core/TransformSettings.h"
#include "display/DisplayMetrics.h"
#include "display/VerticalRuler.h"

class QAction;
class QActionGroup;
class QTouchEvent;

// The narrow vertical ruler beside one channel's waveform view: the
// amplitude range the waveform views show (low at the bottom edge, high at
// the top; full scale -1 to 1) with ticks in the power unit, the unit's
// suffix and the channel's short name. A drag moves the range with the hand,
// the wheel, a double tap followed by a vertical drag and a two-finger pinch
// zoom it about the pointer; a drag in the bottom strip (the rows
// y >= height - DisplayMetrics::ResizeStripRows) resizes the channel row
// instead (scaleResized).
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
class PowerScale : public VerticalRuler
{
    Q_OBJECT

public:
    PowerScale(int channel, QWidget* parent = nullptr);
    ~PowerScale() override;

    double low() const { return m_low; }
    double high() const { return m_high; }
    int powerUnit() const { return m_powerUnit; }

    void onPowerUnitChange(int id, const int& unit) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayPowerChange(int id, const FRange& power) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The resize strip is the bottom one.
    bool isInResizeStrip(int y) const override { return y >= height() - strip(); }
    // Moves the range with the hand.
    void dragBy(int dy) override;
    void handleTouch(QTouchEvent* event) override;

private:
    void buildMenu();
    void onLockTriggered(bool checked);
    void onZoomOut();

    static int strip() { return DisplayMetrics::ResizeStripRows; }
    bool isUsableRange() const;
    // low and high scaled by `factor` about the amplitude `centre`.
    void zoomAbout(double centre, double factor);
    void recentre();
    void publishRange();
    // Re-centres and publishes when the range before the change (`low`,
    // `high`) and after it are usable; otherwise restores the range before.
    void publishChange(double low, double high);

    TransformSettings m_transform;
    Convert m_convert;
    int m_powerUnit;
    double m_low = 0.0;
    double m_high = 0.0;
    QActionGroup* m_unitGroup = nullptr;
    QAction* m_lockAction = nullptr;
    QAction* m_zoomOutAction = nullptr;

    static int s_lastTap;
    static bool s_tapZoom;
};
