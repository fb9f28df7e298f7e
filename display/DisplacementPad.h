#pragma once

#include "core/IEvent.h"

#include <QMenu>
#include <QVector2D>
#include <QWidget>

class QAction;

// The round control that sets the spectrogram's 3-D displacement: a vector
// with x to the right and y upwards whose components the pad keeps within
// [-R, R], R being the "maxdisplace" setting read at each use. The vector is
// shown as a knob on a circle with cross-hairs. A left press or drag puts the
// knob under the pointer (snapped to the centre and the edges with "Snap
// 3D", its direction to multiples of 45 degrees while Shift alone is held),
// the wheel moves it 8 units per notch, a double-click centres it; the
// context menu's "Reset 3D" centres it for every listener, the pad included.
//
// A bus listener named "DisplacementPad". Every vector it makes is stored,
// repainted and sent as DisplayDisplacementChange with the pad left out; a
// vector received from the bus is stored and drawn as it is, also outside
// [-R, R]. A press or drag is measured in device pixels; a pad less than two
// of them wide or tall ignores drags.
//
// GUI thread only.
class DisplacementPad : public QWidget, public IEvent
{
    Q_OBJECT

public:
    explicit DisplacementPad(QWidget* parent = nullptr);
    ~DisplacementPad() override;

    QVector2D displacement() const { return m_displacement; }
    // The context menu ("Reset 3D", "Snap 3D"), for tests.
    QMenu* menu() { return &m_menu; }
    // The knob centre in widget pixels (single precision).
    QPointF knobCentre() const;

    void onDisplayDisplacementChange(int id, const QVector2D& displacement) override;

    // The pad stands in the rulers' column above the rows: as wide as a
    // ruler (DisplayMetrics::rulerWidth of its font), as high as the overview
    // bar and the time line beside it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void publish();

    QMenu m_menu;
    QAction* m_resetAction = nullptr;
    QAction* m_snapAction = nullptr;
    bool m_skipNextMove = false;
    const qint64 m_knobRadius = 6;
    QVector2D m_displacement;
};
