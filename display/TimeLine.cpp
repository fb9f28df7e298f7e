/*
 * Converts between samples and widget pixels, finds the marker edge nearest to a position, and
 * runs the context menu that edits time markers and regions. contextMenuEvent() stores the click
 * position, and the marker actions later read it through sampleOf() or nearestEdge(). An edit
 * changes m_markers, sends the list on the bus, records a history entry and marks the strip dirty,
 * in that order. The bus handlers at the end take in the transform, time unit and pointer, and ask
 * for a repaint.
 */
#include "display/TimeLine.h"

#include "core/HistoryEntry.h"
#include "core/MarkerIds.h"
#include "core/Transform.h"
#include "dialogs/CustomUnitQuestion.h"
#include "pluginapi/ILayer.h"
#include "widgets/IconBuilder.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncated pixels are kept this far around the widget: a marker from a
// file may lie anywhere, and an int pixel of it must neither overflow nor
// wrap into view.
constexpr double PixelMargin = 100000.0;

} // namespace

// m_convert is given the addresses of m_format and m_transform, so these must live as long as it
// does and are updated in place.
TimeLine::TimeLine(QWidget* parent)
    : TimeStrip(QStringLiteral("TimeLine"), parent)
    , m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear)
{
    // Both pressures hold -1 until onMousePositionChange() replaces the whole pointer record.
    m_pointer.pressure = -1.0f;
    m_pointer.lastPressure = -1.0f;
    buildMenu();
    // Without tracking, Qt sends move events only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setFocusPolicy(Qt::ClickFocus);
}

TimeLine::~TimeLine() = default;

void TimeLine::buildMenu()
{
    m_menu = new QMenu(this);
    m_addMarkerAction = new QAction(tr("Add Time Marker"), this);
    m_addRegionAction = new QAction(tr("Add Time Region"), this);
    m_renameAction = new QAction(tr("Rename Time Marker/Region"), this);
    m_deleteAction = new QAction(tr("Delete Time Marker/Region"), this);
    connect(m_addMarkerAction, &QAction::triggered, this, [this] { addTimeMarker(); });
    connect(m_addRegionAction, &QAction::triggered, this, [this] { addTimeRegion(); });
    connect(m_renameAction, &QAction::triggered, this, [this] { renameMarker(); });
    connect(m_deleteAction, &QAction::triggered, this, [this] { deleteMarker(); });
    m_menu->addActions({m_addMarkerAction, m_addRegionAction, m_renameAction, m_deleteAction});
    m_menu->addSeparator();

    m_unitGroup = new QActionGroup(this);
    // The actions are appended in unit order, because onTimeUnitChange() uses the unit's number as
    // the index into m_unitActions.
    for (int unit = Convert::TimeSamples; unit <= Convert::TimeCustom; ++unit) {
        auto* action = new QAction(Convert::timeUnitName(unit), this);
        action->setCheckable(true);
        m_unitGroup->addAction(action);
        m_unitActions.append(action);
        connect(action, &QAction::triggered, this, [this, unit] {
            // The custom unit is chosen first; whatever the answer, the unit is switched.
            if (unit == Convert::TimeCustom)
                CustomUnitQuestion::ask(parentWidget());
            IEvent::send(this, TimeUnitChange, unit, nullptr);
        });
    }
    m_menu->addActions(m_unitActions);
    m_menu->addSeparator();

    m_markersAction = makeMarkersAction(tr("Time Markers and Regions"));
    m_menu->addAction(m_markersAction);
    m_menu->addSeparator();

    m_zoomOutAction = makeZoomOutAction(tr("Zoom Out"));
    m_menu->addAction(m_zoomOutAction);
}

// ---------------------------------------------------------------------------
// Geometry

int TimeLine::bandBoundary() const
{
    // A height of 50 puts the boundary at y = 30; the time band runs from there down.
    return qRound(double(float(height())) * 0.6);
}

int TimeLine::labelRowTop() const
{
    // The labels are centred on the row 5 pixels above the time band; a
    // font taller than 10 pixels reaches further up.
    const int boundary = bandBoundary();
    // With the boundary at 30, a font 10 high gives 20 and one 15 high gives 30 - 5 - 8 = 17. The
    // outer max keeps the row inside a very low widget.
    return std::max(0, std::min(boundary - 10, boundary - 5 - (fontMetrics().height() + 1) / 2));
}

bool TimeLine::isTimeBandPress(QPoint position) const
{
    // In the band itself a press counts even on a marker edge. In the label row above it, an edge
    // within grabbing distance wins, and higher up no press counts.
    if (position.y() >= bandBoundary())
        return true;
    return position.y() >= labelRowTop() && !nearestEdge(position.x()).isWithinGrab();
}

double TimeLine::pixelOf(double samples) const
{
    // A time length of 0 gives an infinity or NaN here, which truncatedPixelOf() turns into a
    // usable int.
    return (samples - m_area.time) * width() / m_area.timeLength;
}

int TimeLine::truncatedPixelOf(double samples) const
{
    const double pixel = pixelOf(samples);
    // std::clamp lets NaN through, and converting NaN to int is undefined, so it is sent to the
    // far left instead.
    if (std::isnan(pixel))
        return int(-PixelMargin);
    return int(std::clamp(pixel, -PixelMargin, width() + PixelMargin));
}

double TimeLine::sampleOf(double x) const
{
    // A widget without width would divide by zero, so the start of the visible area stands in.
    if (width() <= 0)
        return m_area.time;
    return x * m_area.timeLength / width() + m_area.time;
}

TimeLine::EdgeHit TimeLine::nearestEdge(double x) const
{
    // With an empty list the hit is returned as constructed, so callers that use its index check
    // for markers first. With markers present the first edge is taken whatever its distance, so
    // the index is valid.
    EdgeHit hit;
    for (int i = 0; i < m_markers.size(); ++i) {
        const Marker& marker = m_markers.at(i);
        const double edges[2] = {double(marker.position), double(marker.position) + double(marker.length)};
        for (int edge = 0; edge < 2; ++edge) {
            // Distances are in pixels, so the grab range does not change with the zoom. A marker
            // of length 0 has both edges at one pixel and reports its start.
            const double distance = std::fabs(pixelOf(edges[edge]) - x);
            // Ties keep the earlier candidate: the earlier marker, and a start edge before its end.
            if (hit.index < 0 || distance < hit.distance)
                hit = {i, edge == 1, distance};
        }
    }
    return hit;
}

qint64 TimeLine::limitedSampleOf(double x) const
{
    const Range extent = projectExtent();
    // Limiting before truncating gives the same sample (the bounds are whole)
    // and keeps a far pixel from overflowing the conversion.
    const double limited = std::clamp(sampleOf(x), double(extent.start), double(extent.end()));
    // Both bounds are included, so the result can equal the end of the extent.
    return qint64(limited);
}

LayerPtr TimeLine::selectionLayer() const
{
    return m_root.layer(LayerRoot::Selection);
}

// ---------------------------------------------------------------------------
// Sending

void TimeLine::setDirty()
{
    // Set for changes of markers, transform or unit. The selection and pointer handlers call
    // update() alone and leave this flag as it is.
    m_dirty = true;
    update();
}

void TimeLine::recordHistory(const QString& name, const QString& iconPath)
{
    QIcon icon;
    makeIcon(icon, iconPath, 0, 0, true, QIcon::Off);
    IEvent::send(this, HistoryRecord, HistoryEntry(name, icon), this);
}

void TimeLine::sendSelectionChange()
{
    // The selection layer must exist here, since the pointer is used directly.
    const LayerRange range = selectionLayer()->takeModifiedRange();
    IEvent::send(this, LayerContentChange, range, this);
}

// ---------------------------------------------------------------------------
// Menu

void TimeLine::contextMenuEvent(QContextMenuEvent* event)
{
    // popup() returns before the user picks an entry, so the actions need the position kept for
    // them.
    m_lastPosition = event->pos();
    const LayerPtr selection = selectionLayer();
    m_addRegionAction->setEnabled(isFormatValid() && selection && !selection->isEmpty());
    // This is where distance is checked: renameMarker() and deleteMarker() take the nearest marker
    // however far away it is.
    const bool nearMarker = nearestEdge(m_lastPosition.x()).isWithinGrab();
    m_renameAction->setEnabled(nearMarker);
    m_deleteAction->setEnabled(nearMarker);
    m_menu->popup(event->globalPos());
}

void TimeLine::addTimeMarker()
{
    const double sample = sampleOf(m_lastPosition.x());
    // Half the range is used because the qint64 maximum rounds up to 2^63 as a double, which no
    // longer fits on the way back. Unlike limitedSampleOf(), this does not hold the marker inside
    // the project.
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    Marker marker;
    marker.id = nextMarkerId(m_markers);
    marker.position = qint64(std::clamp(sample, -limit, limit));
    m_markers.append(marker);
    IEvent::send(this, MarkerListChange, m_markers, this);
    recordHistory(m_addMarkerAction->text(), QStringLiteral(":/icons/markers.png"));
    setDirty();
}

void TimeLine::addTimeRegion()
{
    const LayerPtr selection = selectionLayer();
    // Checked again although the menu entry was enabled on the same terms, since the selection may
    // have changed while the menu was open.
    if (!isFormatValid() || !selection || selection->isEmpty())
        return;
    m_markers.append(Marker(nextMarkerId(m_markers), selection->range(false), QString()));
    IEvent::send(this, MarkerListChange, m_markers, this);
    recordHistory(m_addRegionAction->text(), QStringLiteral(":/icons/markers.png"));
    setDirty();
}

void TimeLine::renameMarker()
{
    if (m_markers.isEmpty())
        return;
    // Copied rather than referenced, because the dialog below runs its own event loop, in which
    // the list can change.
    const Marker marker = m_markers.at(nearestEdge(m_lastPosition.x()).index);
    bool accepted = false;
    const QString text = QInputDialog::getText(parentWidget(), m_renameAction->text(), QStringLiteral("New name:"),
                                               QLineEdit::Normal, marker.description, &accepted);
    if (!accepted)
        return;
    // The dialog may have run events that changed the list: rename the marker itself, if still there.
    const int index = m_markers.indexOf(marker);
    if (index < 0)
        return;
    // An empty text that was accepted is stored too, which clears the name.
    m_markers[index].description = text;
    IEvent::send(this, MarkerListChange, m_markers, this);
    recordHistory(m_renameAction->text(), QStringLiteral(":/icons/markers.png"));
    setDirty();
}

void TimeLine::deleteMarker()
{
    if (m_markers.isEmpty())
        return;
    // The copy keeps the marker apart from the list while removeOne() looks for its equal and
    // shifts the entries.
    const Marker marker = m_markers.at(nearestEdge(m_lastPosition.x()).index);
    m_markers.removeOne(marker);
    IEvent::send(this, MarkerListChange, m_markers, this);
    recordHistory(m_deleteAction->text(), QStringLiteral(":/icons/markers.png"));
    setDirty();
}

// ---------------------------------------------------------------------------
// Bus

void TimeLine::onTransformChange(int, const Transform& transform)
{
    // Assigned in place, because m_convert was given this member's address.
    m_transform = transform;
    setDirty();
}

void TimeLine::onTimeUnitChange(int, const int& unit)
{
    m_timeUnit = unit;
    m_convert.setTimeUnit(unit);
    // The unit is stored above even when no action matches it; the menu then keeps its old check
    // mark. setChecked() does not emit triggered, so no further TimeUnitChange is sent from here.
    if (unit >= 0 && unit < m_unitActions.size())
        m_unitActions.at(unit)->setChecked(true);
    setDirty();
}

void TimeLine::onLayerContentChange(int, const LayerRange& range)
{
    // The null test keeps a range without a layer from matching a missing selection layer.
    if (range.layer && range.layer == selectionLayer())
        update();
}

void TimeLine::onMousePositionChange(int, const MouseEvent& event)
{
    // The whole event is copied, so a later repaint can use it after the sender's object is gone.
    m_pointer = event;
    update();
}
