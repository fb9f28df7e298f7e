// The mouse and pen input of SpectralChannel: view operations carried out by
// the view itself (pan, zoom, displacement, tool transforms, transport and
// time selection) and the pointer record that runs the active tool plug-in.

#include "display/SpectralChannel.h"

#include "core/HistoryEntry.h"
#include "display/DisplayProperties.h"
#include "display/InputState.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"
#include "pluginapi/ILayer.h"
#include "widgets/IconBuilder.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabletEvent>
#include <QVector2D>

#include <cmath>

namespace {

// Snap reach in widget pixels, inclusive: a candidate exactly 10 pixels away still catches the
// pointer.
constexpr double SnapDistance = 10.0;
constexpr float HoverRadius = 6.0f;
// A drag must exceed this on both axes to frame an area; one of 40 by 10 pixels zooms by a single
// step, as a click does.
constexpr int RectangleZoomPixels = 16;
// movedLessThan compares strictly, so at most one pixel of travel on either axis still counts as a
// click.
constexpr int SmallMovePixels = 2;
constexpr int CursorImageSize = 32;

// A mouse of its own, not one that the window system made up from a pen
// or a finger, which bring their own pressure.
bool isRealMouse(const QMouseEvent* event)
{
    return event->source() == Qt::MouseEventNotSynthesized && !qApp->property("tabletproximity").toBool();
}

bool movedLessThan(QPoint from, QPoint to, int pixels)
{
    return std::abs(to.x() - from.x()) < pixels && std::abs(to.y() - from.y()) < pixels;
}

} // namespace

// ---- Common rules ----

void SpectralChannel::applyMousePressure(const QMouseEvent* event, bool release)
{
    // For a pen or a finger the pressure stored by tabletEvent has to survive the accompanying
    // mouse events, so it is left alone here.
    if (!isRealMouse(event))
        return;
    m_pressure = !release && (event->buttons() & Qt::LeftButton) ? 1.0 : 0.0;
}

// Maps a widget pixel to time (x) and frequency (y). The position is interpolated in warped
// coordinates and only then unwarped, because pixel rows are evenly spaced on the warped scale.
// Pixel y grows downwards: in a view 400 pixels high, y = 100 lies 300/400 = 0.75 of the warped
// length above the bottom edge.
QPointF SpectralChannel::pointAt(QPointF pixel) const
{
    const Area w = m_convert.warpArea(m_area);
    const double time = w.time + pixel.x() * w.timeLength / width();
    const double warped = w.frequency + (height() - pixel.y()) * w.frequencyLength / height();
    return m_convert.unwarpPoint(QPointF(time, warped));
}

// Without a pixel, the old position and steps are repeated and only the pressure is new. Presses
// and releases are reported this way, at the last recorded and possibly snapped position.
void SpectralChannel::updateRecord(const QPointF* pixel)
{
    if (pixel) {
        const double x = pixel->x();
        const double y = pixel->y();
        const QPointF here = pointAt(*pixel);
        // The time and frequency covered by one pixel, measured from half a pixel on either side
        // of the pointer, since on a warped scale the frequency step can change with height. The
        // upper row comes first in the second difference because y grows downwards.
        const double timeStep = pointAt(QPointF(x + 0.5, y)).x() - pointAt(QPointF(x - 0.5, y)).x();
        const double freqStep = pointAt(QPointF(x, y - 0.5)).y() - pointAt(QPointF(x, y + 0.5)).y();
        m_mouse.advance(here.x(), here.y(), x, y, timeStep, freqStep, float(m_pressure), m_mouse.modifiers);
    } else {
        m_mouse.advance(m_mouse.time, m_mouse.freq, m_mouse.x, m_mouse.y, m_mouse.timeStep, m_mouse.freqStep,
                        float(m_pressure), m_mouse.modifiers);
    }
    IEvent::send(this, MousePositionChange, m_mouse, this);
}

// Shifts the area without changing its length. Real input starts at 0; other input is centred on
// 0, so a length of 10000 runs from -5000 to 5000.
void SpectralChannel::applyBottomLock()
{
    if (!m_lockBottomTo0)
        return;
    m_area.frequency = m_format.sampleType == SamplingFormat::Real ? 0.0 : -m_area.frequencyLength / 2.0;
}

// Common end of a pan or a drag zoom. The lock comes after bounding and unwarping because it sets
// the frequency of the final area, and the event goes last so that it carries that area. A null
// pos leaves m_lastPos as it was.
void SpectralChannel::finishArea(const Area& warped, const QPoint* pos)
{
    m_area = m_convert.unwarpArea(warped.boundedBy(projectAreaFromZero(m_root)));
    applyBottomLock();
    if (pos)
        m_lastPos = *pos;
    update();
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

// Scales a warped area so that the point under the anchor pixel stays there. With time 1000,
// length 800, factor 0.5 and an anchor at a quarter of the width, the start becomes 1000 + 400 *
// 0.25 = 1100 and the length 400; the anchor is at 1200 before and after. Factors below 1 zoom in.
Area SpectralChannel::anchoredZoom(const Area& w, float timeFactor, float freqFactor, QPointF anchor) const
{
    // Zooming in stops at a sample and a frequency bin.
    const double minimumHz = VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform);
    timeFactor = float(VisibleSpan::zoomFactor(timeFactor, w.timeLength, VisibleSpan::MinimumTimeLength));
    freqFactor = float(VisibleSpan::zoomFactor(freqFactor, w.frequencyLength,
                                               VisibleSpan::minimumWarpedLength(m_convert, w.frequency, minimumHz)));
    const float rx = float(anchor.x()) / float(width());
    const float ry = 1.0f - float(anchor.y()) / float(height());
    return {w.time + (w.timeLength - timeFactor * w.timeLength) * rx,
            w.frequency + (w.frequencyLength - freqFactor * w.frequencyLength) * ry, timeFactor * w.timeLength,
            freqFactor * w.frequencyLength};
}

// With Shift held, keeps only the axis along which the pointer has travelled further since the
// press, and sets the other to neutral: 0 for offsets, 1 for zoom factors. Total travel decides,
// not the last step, so a small wobble does not switch axes. On a tie both values stay.
void SpectralChannel::lockAxis(Qt::KeyboardModifiers modifiers, QPoint pos, float& timeValue, float& freqValue,
                               float neutral) const
{
    if (!(modifiers & Qt::ShiftModifier))
        return;
    const int dx = std::abs(pos.x() - m_pressPos.x());
    const int dy = std::abs(pos.y() - m_pressPos.y());
    if (dx > dy)
        freqValue = neutral;
    else if (dx < dy)
        timeValue = neutral;
}

// ---- Press ----

void SpectralChannel::mousePressEvent(QMouseEvent* event)
{
    // Runs before the returns below, so the cursor is refreshed even for presses that are
    // otherwise ignored.
    updateCursor();
    if ((event->buttons() & Qt::RightButton) || m_touching)
        return;
    applyMousePressure(event, false);
    const bool left = event->buttons() & Qt::LeftButton;
    // Depends on the order of the tool constants: those from pan to scale must stay contiguous,
    // with view tools only between them.
    const bool viewTool = m_tool >= ToolPanActivate && m_tool <= ToolScaleActivate;
    if ((event->buttons() & Qt::MiddleButton)
        || (left && (event->modifiers() == Qt::ControlModifier || viewTool))) {
        // View operations start here without touching the pointer record. m_pressPos stays fixed
        // as zoom anchor and axis reference, while m_lastPos advances with each handled move.
        m_pressPos = m_lastPos = event->pos();
        return;
    }
    if (!left)
        return;
    if (m_tool == ToolTimeCursorActivate)
        timeCursorPress(event);
    else
        updateRecord(nullptr);
}

// Reached by a press and, through mouseDoubleClickEvent, by a double click that has already set
// m_timeSelecting. Starting a selection empties the old one first, so the following drag measures
// from the new transport position.
void SpectralChannel::timeCursorPress(QMouseEvent* event)
{
    if (InputState::current().queryKeyboardModifiers() == Qt::ShiftModifier)
        m_timeSelecting = true;
    if (m_timeSelecting) {
        const LayerPtr selection = m_root.layer(LayerRoot::Selection);
        selection->clear();
        IEvent::send(this, LayerContentChange, selection->takeModifiedRange(), this);
    }
    // A click places the transport anywhere, also outside the project.
    m_transportPosition = qRound64(event->pos().x() * m_area.timeLength / width() + m_area.time);
    IEvent::send(this, TransportPositionChange, m_transportPosition, this);
    update();
}

// ---- Move ----

void SpectralChannel::mouseMoveEvent(QMouseEvent* event)
{
    // A rate that is not a number still counts here; only 0 means none.
    const bool validFormat = m_format.sampleRate != 0.0 && m_format.channels > 0 && m_format.channelsMask != 0;
    if (m_touching || !validFormat)
        return;
    applyMousePressure(event, false);

    const QPoint pos = event->pos();
    const Qt::MouseButtons buttons = event->buttons();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool left = buttons & Qt::LeftButton;
    const bool middle = buttons & Qt::MiddleButton;
    const bool shift = modifiers & Qt::ShiftModifier;
    const Area w = m_convert.warpArea(m_area);
    // Travel since the press, which the Shift rule of the move and scale tools compares; the steps
    // themselves are measured from m_lastPos.
    const int dx = std::abs(pos.x() - m_pressPos.x());
    const int dy = std::abs(pos.y() - m_pressPos.y());

    // Tested before the tool branches, so Ctrl with the left button pans whichever tool is active.
    if ((middle && modifiers == Qt::NoModifier)
        || (left && (modifiers == Qt::ControlModifier || m_tool == ToolPanActivate))) {
        // The content follows the pointer. With 48000 samples across 1000 pixels, a drag of 10
        // pixels to the right moves the area's start by -480 samples.
        float dT = float(m_area.timeLength) / float(width()) * float(m_lastPos.x() - pos.x());
        float dF = float(w.frequencyLength) / float(height()) * float(pos.y() - m_lastPos.y());
        lockAxis(modifiers, pos, dT, dF, 0.0f);
        Area moved = w;
        moved.time += dT;
        moved.frequency += dF;
        finishArea(moved, &pos);
        return;
    }

    if (left && m_tool == ToolZoomActivate) {
        if (m_toolOption == 0) {
            // The rectangle is stored in time and frequency, as drawToolPath expects. It is only a
            // preview: zoomRelease computes the corners again from the pixels.
            const QPointF a = pointAt(snapPosition(QPointF(m_pressPos)));
            const QPointF b = pointAt(snapPosition(QPointF(pos)));
            m_lastPos = pos;
            m_toolPath = QPainterPath();
            m_toolPath.addRect(QRectF(a.x(), a.y(), b.x() - a.x(), b.y() - a.y()));
            update();
        } else if (m_toolOption == 2 || m_toolOption == 3) {
            // Exponential, so successive steps multiply to the same zoom as one long drag. 100
            // pixels down double the visible frequency length, 100 pixels to the right halve the
            // visible time length.
            float fF = std::exp2(float(pos.y() - m_lastPos.y()) / 100.0f);
            float fT = std::exp2(float(pos.x() - m_lastPos.x()) / -100.0f);
            lockAxis(modifiers, pos, fT, fF, 1.0f);
            finishArea(anchoredZoom(w, fT, fF, QPointF(m_pressPos)), &pos);
        }
        return;
    }

    if ((middle && shift) || (left && m_tool == ToolDisplaceActivate)) {
        // Each component is a whole number limited to -m..m, and is positive to the right and
        // upwards, hence the reversed y difference.
        const int m = DisplayProperties::maxDisplacement();
        QVector2D displacement(
            float(qBound(-m, qRound(pos.x() + m_displacement.x() - m_lastPos.x()), m)),
            float(qBound(-m, qRound(m_lastPos.y() + m_displacement.y() - pos.y()), m)));
        // Shift turns the displacement to the nearest multiple of 45 degrees and keeps its length:
        // (10, 3) is at about 17 degrees and becomes roughly (10.4, 0).
        if (shift) {
            const double k = qRound(std::atan2(displacement.y(), displacement.x()) / (M_PI / 4.0));
            const double angle = k * M_PI / 4.0;
            const double length = displacement.length();
            displacement = QVector2D(float(length * std::cos(angle)), float(length * std::sin(angle)));
        }
        m_displacement = displacement;
        m_lastPos = pos;
        update();
        IEvent::send(this, DisplayDisplacementChange, m_displacement, this);
        return;
    }

    if (left && m_tool == ToolMoveActivate) {
        double dT = m_area.timeLength / width() * (m_lastPos.x() - pos.x());
        double dF = w.frequencyLength / height() * (pos.y() - m_lastPos.y());
        // Option 1 moves in time only and option 2 in frequency only; Shift picks the dominant
        // axis for the drag.
        if (m_toolOption == 1 || (shift && dx > dy))
            dF = 0.0;
        if (m_toolOption == 2 || (shift && dx < dy))
            dT = 0.0;
        // The differences are signed for panning, so subtracting them makes the offsets grow to
        // the right and upwards. The frequency offset accumulates in warped units.
        m_toolTransform.timeOffset -= dT;
        m_toolTransform.freqOffset -= dF;
        // Listeners redraw from the transform; the view itself does not.
        IEvent::send(this, ToolTransformChange, m_toolTransform, this);
        m_lastPos = pos;
        return;
    }

    if (left && m_tool == ToolScaleActivate) {
        float fF = std::exp2(float(pos.y() - m_lastPos.y()) / -100.0f);
        float fT = std::exp2(float(pos.x() - m_lastPos.x()) / 100.0f);
        if (m_toolOption == 1 || (shift && dx > dy))
            fF = 1.0f;
        if (m_toolOption == 2 || (shift && dx < dy))
            fT = 1.0f;
        // Comes last because it replaces the frequency factor: stretching time by 2 scales
        // frequency by 0.5, so the product of both scales is unchanged.
        if (m_toolOption == 3 || (modifiers & Qt::AltModifier))
            fF = 1.0f / fT;
        m_toolTransform.timeScale *= fT;
        m_toolTransform.freqScale *= fF;
        IEvent::send(this, ToolTransformChange, m_toolTransform, this);
        m_lastPos = pos;
        return;
    }

    if (left && m_tool == ToolTimeCursorActivate) {
        timeCursorDrag(pos);
        return;
    }

    // Plain hovering and tool strokes end up here. The record has to be updated before
    // hoverSearch, which reads the pointer pixel from m_mouse.
    const QPointF snapped = snapPosition(QPointF(pos));
    updateRecord(&snapped);
    hoverSearch();
    update();
}

// Scrubs the transport or, while selecting, moves one end of the time selection. Unlike a click,
// the position is kept inside the project.
void SpectralChannel::timeCursorDrag(QPoint pos)
{
    const LayerPtr project = m_root.layer(LayerRoot::Project);
    const Range projectRange = project->range(false);
    // The part of the project from time 0 on. A project starting at -500 with length 2000 gives
    // 0..1500; with nothing after 0, both limits become 0.
    const qint64 first = qMax<qint64>(0, projectRange.start);
    const qint64 end = qMax(first, projectRange.start + projectRange.length);
    const qint64 rangeStart = end > first ? first : 0;
    const qint64 rangeEnd = end > first ? end : 0;
    const qint64 p = qBound(rangeStart, qint64(pos.x() * m_area.timeLength / width() + m_area.time), rangeEnd);

    if (InputState::current().queryKeyboardModifiers() != Qt::ShiftModifier && !m_timeSelecting) {
        IEvent::send(this, TransportPositionChange, p, nullptr);
        IEvent::send(this, TransportScrubPositionChange, p, this);
        return;
    }

    const LayerPtr selection = m_root.layer(LayerRoot::Selection);
    Range anchor;
    // The first step of a selection spans from the transport position, set by the press, to the
    // pointer. Later steps start from the range selected so far.
    if (selection->isEmpty())
        anchor = Range{qMin(m_transportPosition, p), std::abs(m_transportPosition - p)};
    else
        anchor = selection->range(false);
    const qint64 s = anchor.start;
    const qint64 l = anchor.length;
    Range selected;
    // The end nearer to the pointer moves and the other stays; on a tie the later end moves. From
    // 100..150, p = 110 gives 110..150 and p = 140 gives 100..140. The min and max terms keep the
    // length at one sample or more.
    if (std::abs(p - s) < std::abs(p - s - l))
        selected = Range{qMin(p, s + l - 1), qMax(p + 1, s + l) - p};
    else
        selected = Range{qMin(s, p - 1), qMax(s + 1, p) - s};
    selection->copyFrom(project, selected);
    IEvent::send(this, LayerContentChange, selection->takeModifiedRange(), nullptr);
    IEvent::send(this, TransportPositionChange, selected.start, nullptr);
}

// Compares distances in pixels, so the reach is the same at any zoom. The loop does not stop at
// the first hit: where points overlap, the last one wins, which is also drawn last. -1 means none.
void SpectralChannel::hoverSearch()
{
    const Area w = m_convert.warpArea(m_area);
    int hovered = -1;
    for (int i = 0; i < m_controlPoints.size(); ++i) {
        const QPointF q = m_convert.warpPoint(m_controlPoints.at(i));
        const QVector2D v(float((q.x() - w.time) * width() / w.timeLength - m_mouse.x),
                          float(height() - (q.y() - w.frequency) * height() / w.frequencyLength - m_mouse.y));
        if (v.length() <= HoverRadius)
            hovered = i;
    }
    // Listeners hear of a change only, not of each pointer move.
    if (hovered == m_hoveredControlPoint)
        return;
    m_hoveredControlPoint = hovered;
    IEvent::send(this, ControlPointHoverChange, hovered, nullptr);
}

// ---- Release ----

void SpectralChannel::mouseReleaseEvent(QMouseEvent* event)
{
    updateCursor();
    if (m_touching)
        return;
    // Has to run before the pressure drops to 0 below, because zoomRelease tests it. A true result
    // ends the release here; false lets the pressure and the record be updated as for other tools.
    if (m_tool == ToolZoomActivate && zoomRelease(event))
        return;
    if (m_tool == ToolMoveActivate || m_tool == ToolScaleActivate) {
        IEvent::send(this, ToolTransformDone, m_toolTransform, this);
        return;
    }
    applyMousePressure(event, true);
    // One history entry for the whole selection, however many moves it took.
    if (m_timeSelecting) {
        QIcon icon;
        makeIcon(icon, QStringLiteral(":/icons/cursor.png"), 0, 0, true, QIcon::Off);
        IEvent::send(this, HistoryRecord,
                     HistoryEntry(QCoreApplication::translate("SpectralChannel", "Time Select"), icon), this);
    }
    m_timeSelecting = false;
    updateRecord(nullptr);
}

// Options 0 and 1 zoom in and out on release. Options 2 and 3 have already zoomed during the drag,
// so here they act on a click only, 2 inwards and 3 outwards.
bool SpectralChannel::zoomRelease(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool small = movedLessThan(m_pressPos, pos, SmallMovePixels);
    const Area w = m_convert.warpArea(m_area);
    const Area bounds = projectAreaFromZero(m_root);

    if (m_pressure > 0.0 && (m_toolOption == 0 || (m_toolOption == 2 && small))) {
        if (std::abs(pos.x() - m_pressPos.x()) > RectangleZoomPixels
            && std::abs(pos.y() - m_pressPos.y()) > RectangleZoomPixels) {
            const QPointF a = pointAt(snapPosition(QPointF(m_pressPos)));
            const QPointF b = pointAt(snapPosition(QPointF(pos)));
            const Area rectangle{qMin(a.x(), b.x()), qMin(a.y(), b.y()), std::abs(b.x() - a.x()),
                                 std::abs(b.y() - a.y())};
            // Corners from pointAt are already unwarped, so this area needs no conversion, unlike
            // the one from anchoredZoom below.
            m_area = VisibleSpan::widened(rectangle.boundedBy(bounds), bounds,
                                          VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform));
        } else {
            // A quarter of an octave, about 0.84: four clicks halve the visible lengths. The
            // outward step below is its inverse.
            float fT = std::exp2(-0.25f);
            float fF = fT;
            lockAxis(modifiers, pos, fT, fF, 1.0f);
            m_area = m_convert.unwarpArea(anchoredZoom(w, fT, fF, QPointF(m_pressPos)).boundedBy(bounds));
        }
        applyBottomLock();
        // Removes the preview rectangle.
        m_toolPath = QPainterPath();
        IEvent::send(this, DisplayAreaChange, m_area, this);
        update();
        return false;
    }
    if (m_toolOption == 1 || (m_toolOption == 3 && small)) {
        float fT = std::exp2(0.25f);
        float fF = fT;
        lockAxis(modifiers, pos, fT, fF, 1.0f);
        finishArea(anchoredZoom(w, fT, fF, QPointF(m_pressPos)), &pos);
        m_toolPath = QPainterPath();
        return true;
    }
    return false;
}

// ---- Double click, leave, pen ----

void SpectralChannel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_tool == ToolDisplaceActivate) {
        m_displacement = QVector2D(0.0f, 0.0f);
        update();
        IEvent::send(this, DisplayDisplacementChange, m_displacement, this);
        return;
    }
    if (m_tool == ToolTimeCursorActivate) {
        // Set before the press is replayed, so that timeCursorPress clears the selection and a
        // drag after the double click selects without Shift.
        m_timeSelecting = true;
        mousePressEvent(event);
    }
    applyMousePressure(event, false);
    if (!(event->buttons() & Qt::LeftButton) || m_touching)
        return;
    updateRecord(nullptr);
}

// Repeats the last position with pressure -1, a value that applyMousePressure does not produce, so
// listeners can tell leaving from hovering. m_pressure itself is unchanged.
void SpectralChannel::leaveEvent(QEvent* event)
{
    QOpenGLWidget::leaveEvent(event);
    m_mouse.advance(m_mouse.time, m_mouse.freq, m_mouse.x, m_mouse.y, m_mouse.timeStep, m_mouse.freqStep, -1.0f,
                    m_mouse.modifiers);
    IEvent::send(this, MousePositionChange, m_mouse, this);
    update();
}

// Only stores the pressure; the next record sent carries it.
void SpectralChannel::tabletEvent(QTabletEvent* event)
{
    m_pressure = event->pressure();
    event->accept();
}

// ---- Operations ----

void SpectralChannel::sendMousePosition()
{
    const QPoint pos = mapFromGlobal(InputState::current().cursorPosition());
    const QPointF snapped = snapPosition(QPointF(pos));
    updateRecord(&snapped);
}

// Takes and returns widget pixels. Candidates are tried in turn against the value as already
// snapped, so a later one can take over: from x = 100, a tick at 108 and then a marker at 117 end
// at 117. Only overlays that are switched on attract the pointer.
QPointF SpectralChannel::snapPosition(QPointF pixel) const
{
    if (!m_snapAction->isChecked())
        return pixel;
    const Area w = m_convert.warpArea(m_area);
    const double columnScale = width() / w.timeLength;
    const double rowScale = height() / w.frequencyLength;
    const auto column = [&](double time) { return (time - w.time) * columnScale; };
    const auto row = [&](double warped) { return height() - (warped - w.frequency) * rowScale; };
    const auto snap = [](double& value, double candidate) {
        if (std::abs(candidate - value) <= SnapDistance)
            value = candidate;
    };
    double x = pixel.x();
    double y = pixel.y();

    if (m_gridAction->isChecked()) {
        // The second member of a tick is already a warped frequency, so it goes to row()
        // unconverted.
        for (const auto& tick : m_convert.freqTicks(m_area, height(), 30))
            snap(y, row(tick.second));
        for (double tick : m_convert.timeTicks(m_area, width(), 70))
            snap(x, column(tick));
    }
    if (m_markersAction->isChecked()) {
        for (const Marker& marker : m_markers) {
            snap(x, column(double(marker.position)));
            snap(x, column(double(marker.position + marker.length)));
        }
    }
    if (m_spectralMarkersAction->isChecked()) {
        for (const SpectralMarker& marker : m_spectralMarkers) {
            const QPointF corners[] = {{marker.time, marker.freq},
                                       {marker.time + marker.width, marker.freq},
                                       {marker.time, marker.freq + marker.height},
                                       {marker.time + marker.width, marker.freq + marker.height}};
            for (const QPointF& corner : corners) {
                const QPointF q = m_convert.warpPoint(corner);
                const double cx = column(q.x());
                const double cy = row(q.y());
                // A corner catches only when both axes are in reach, and then sets both; grid
                // lines and time markers act on one axis each.
                if (std::abs(cx - x) <= SnapDistance && std::abs(cy - y) <= SnapDistance) {
                    x = cx;
                    y = cy;
                }
            }
        }
    }
    return QPointF(x, y);
}

// Scales the image to device pixels and then marks it with the widget's ratio: at a ratio of 2 for
// both, 64 image pixels show as 32.
QCursor SpectralChannel::imageCursor(const QString& path) const
{
    const int side = qRound(CursorImageSize * qApp->devicePixelRatio());
    QPixmap pixmap = QPixmap::fromImage(
        QImage(path).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    // -1, -1: the hot spot in the centre.
    return QCursor(pixmap, -1, -1);
}

void SpectralChannel::updateCursor()
{
    const Qt::MouseButtons buttons = InputState::current().mouseButtons();
    const bool dragging = buttons & (Qt::LeftButton | Qt::MiddleButton);
    // Ctrl alone or the middle button alone shows the panning hand over any tool's cursor. Buttons
    // come from the current input state, modifiers from the pointer record.
    if (m_mouse.modifiers == Qt::ControlModifier || buttons == Qt::MiddleButton) {
        setCursor(dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    switch (m_tool) {
    case ToolPluginActivate: setCursor(m_toolCursor); break;
    case ToolNoneActivate: setCursor(Qt::CrossCursor); break;
    case ToolPanActivate: setCursor(buttons == Qt::LeftButton ? Qt::ClosedHandCursor : Qt::OpenHandCursor); break;
    case ToolZoomActivate: setCursor(imageCursor(QStringLiteral(":/stylesheets/zoomcursor.png"))); break;
    case ToolDisplaceActivate: setCursor(imageCursor(QStringLiteral(":/stylesheets/displacecursor.png"))); break;
    case ToolMoveActivate: setCursor(Qt::SizeHorCursor); break;
    case ToolScaleActivate: setCursor(Qt::SizeBDiagCursor); break;
    case ToolTimeCursorActivate: setCursor(Qt::IBeamCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}
