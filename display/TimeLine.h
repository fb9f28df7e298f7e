#pragma once

#include "core/Convert.h"
#include "core/TransformSettings.h"
#include "display/TimeStrip.h"

#include <QPixmap>
#include <QPoint>

class QAction;
class QActionGroup;
class QTouchEvent;

// The horizontal time ruler above the channel views: ticks and time labels in
// the current time unit, the time markers and regions with their ids and
// descriptions, the time selection, the pointer's time and the transport
// position. It is also an editor: markers are added, renamed, deleted and
// dragged; the transport is placed and dragged; a time range is selected with
// Shift or after a double-click in the time band; the visible time range is
// panned in the marker band and zoomed with the wheel and with touch. The
// row of time labels at the foot of the marker band takes presses as the
// time band does, except on a marker's edge.
//
// Every change leaves as an event on the bus (listener "TimeLine"); the ruler
// keeps its own copies of what it draws and never writes another component's
// state. Edits of markers and selections are recorded as history steps that
// carry only a name and an icon. Positions are in samples; the upper 60 % of
// the height is the marker band, the rest the time band.
//
// Ticks, labels and markers are drawn into a cached pixmap (device pixels)
// that is redrawn only after a change of what it shows; the pointer tick,
// the selection and the transport are drawn over it at every paint.
//
// The keyboard modifiers of a press and the time of a touch tap are asked of
// InputState. The one-finger touch zoom and the time of the last tap are
// shared by every ruler of the process. GUI thread only.
class TimeLine : public TimeStrip
{
    Q_OBJECT

public:
    // Within this distance in pixels (exclusive) a marker edge is grabbed.
    static constexpr double EdgeGrabPixels = 10.0;

    explicit TimeLine(QWidget* parent = nullptr);
    ~TimeLine() override;

    // The menu operations, at the position the context menu was asked for.
    // A marker at the sample under the position, with the next free id.
    void addTimeMarker();
    // A region over the selection; nothing without a valid format or with an
    // empty selection.
    void addTimeRegion();
    // Asks for a new description of the marker whose edge is nearest; a
    // cancelled question changes nothing. Nothing with no markers.
    void renameMarker();
    // Removes the marker whose edge is nearest. Nothing with no markers.
    void deleteMarker();

    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;

    // High enough for the marker flags, a line of tick labels, the ticks and
    // the transport triangle in the ruler's font (DisplayMetrics); the width
    // is the display's to give.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drops the cached pixmap too.
    void contentChanged() override { setDirty(); }

private:
    // The marker edge nearest to a pixel; index -1 with no markers.
    struct EdgeHit
    {
        int index = -1;
        bool endEdge = false;
        double distance = 0.0;

        bool isWithinGrab() const { return index >= 0 && distance < EdgeGrabPixels; }
    };

    void buildMenu();
    void setDirty();
    int bandBoundary() const;
    // The top of the row of time labels, the marker band's lowest rows.
    int labelRowTop() const;
    // Whether a press there acts as in the time band: in the time band, or
    // on a time label away from any marker edge (a label names the time to
    // go to; a marker's edge stays grabbed along its whole line).
    bool isTimeBandPress(QPoint position) const;
    // Pixel of a sample position (double), and the same truncated towards
    // zero, kept within a range that every paint clips.
    double pixelOf(double samples) const;
    int truncatedPixelOf(double samples) const;
    double sampleOf(double x) const;
    EdgeHit nearestEdge(double x) const;
    // The sample of a pixel truncated towards zero, within the project extent.
    qint64 limitedSampleOf(double x) const;
    LayerPtr selectionLayer() const;
    void recordHistory(const QString& name, const QString& iconPath);
    void sendSelectionChange();

    void pressTimeBand(QMouseEvent* event);
    void dragMarker(const QPoint& position);
    void dragTransport(const QPoint& position);
    void touch(QTouchEvent* event);
    void zoomTimeAbout(float factor, float anchor);

    void drawBackground();
    // Descriptions stop at the column `textEnd`, where the unit stands.
    void drawMarkers(QPainter& painter, int textEnd);
    // The columns (first, last) each shown marker flag covers.
    QList<QPair<int, int>> flagColumns() const;

    QAction* m_addMarkerAction = nullptr;
    QAction* m_addRegionAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QActionGroup* m_unitGroup = nullptr;
    QList<QAction*> m_unitActions;

    Convert m_convert;
    QPixmap m_background;
    bool m_dirty = true;
    bool m_panning = false;
    bool m_markerDrag = false;
    bool m_transportDrag = false;
    bool m_selectionMode = false;
    QPoint m_lastPosition;

    TransformSettings m_transform;
    int m_timeUnit = Convert::TimeSamples;
    MouseEvent m_pointer;
};
