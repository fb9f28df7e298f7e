#pragma once

#include "display/TimeStrip.h"

#include <QPoint>

// The thin strip at the top of the channels display that always shows the
// whole project from left to right: a line per layer row, the time
// selection, the time markers and regions, the transport position, and a
// rectangle for the time range that the views show. Dragging the rectangle
// moves that range, dragging an edge resizes it (never below the
// "mintransformsize" setting), a press away from it centres it under the
// pointer, the wheel zooms it, and the menu zooms out to the whole project.
//
// Every change of the visible range leaves as DisplayAreaChange (listener
// "OverviewBar"); the bar keeps its own copies of what it draws. Each drag
// works from the area at its press, not from the previous move. Pixel
// positions are 64-bit: bar pixel of sample p = width × (p - start) / length
// of the project extent, truncating, with p first limited to the extent
// widened by its length on both sides so that no product overflows.
//
// It keeps no cached image; content changes of the working layers
// "SelectionPreview" and "ActivePreview", which it never draws, do not
// repaint it. GUI thread only.
class OverviewBar : public TimeStrip
{
    Q_OBJECT

public:
    explicit OverviewBar(QWidget* parent = nullptr);
    ~OverviewBar() override;

    void onLayerContentChange(int id, const LayerRange& range) override;

    // About a line of the bar's font high (DisplayMetrics); the width is the
    // display's to give.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The visible range's rectangle in bar pixels.
    struct Span
    {
        qint64 left = 0;
        qint64 right = 0;
    };

    // Samples to bar pixels for one event or paint: the project extent is
    // taken once, not for every layer and marker.
    struct BarScale
    {
        Range extent;
        qint64 width = 0;

        qint64 pixelOf(qint64 samples) const;
        // A fractional position, rounded down or up first.
        qint64 pixelOf(double samples, bool roundUp) const;
        Span spanOf(const Area& area) const;
        double samplesPerPixel() const { return double(extent.length) / double(width); }
    };

    BarScale barScale() const;
    // Pointer operations need a valid format and a project to show.
    bool acceptsPointer(const BarScale& scale) const;
    int grabMargin() const;
    void setArea(const Area& area);

    void drawLayers(QPainter& painter, const BarScale& scale);

    bool m_hovered = false;
    bool m_moving = false;
    bool m_leftDrag = false;
    bool m_rightDrag = false;
    QPoint m_pressPosition;
    Area m_pressArea;
};
