/*
 * Turns the display's commands into changes of its own copies of the transport position, visible
 * area, active layer and mouse state, and sends those changes on the bus. Transport commands work
 * out a target, store and send it, and end in followTransport(), which shifts the visible time
 * until it holds the position. Selection commands meet in selectTo(), which rewrites the selection
 * before it moves the transport, because the old position decides which end stays fixed. Zoom
 * commands meet in zoom(), apart from zoomFullyOut(), which takes the project's area directly.
 */
#include "display/ChannelsDisplay.h"

#include "core/HistoryEntry.h"
#include "display/ProjectNavigation.h"
#include "display/VisibleSpan.h"
#include "display/WheelInput.h"
#include "widgets/IconBuilder.h"

#include "pluginapi/ILayer.h"

#include <algorithm>
#include <cmath>

using namespace ProjectNavigation;

namespace {

// One axis of a centred zoom: the new start and length inside the bounds.
void zoomAxis(double start, double length, float factor, double boundStart, double boundLength, double& newStart,
              double& newLength)
{
    // A factor below 1 zooms in. Start 50, length 100 and factor 0.5 give length 50 and start 75,
    // so the centre stays at 100.
    newLength = double(factor) * length;
    newStart = start + (length - newLength) / 2.0;
    // No shift could fit a span longer than the bounds, so it becomes the bounds.
    if (newLength > boundLength) {
        newStart = boundStart;
        newLength = boundLength;
        return;
    }
    // Shifts the span back inside without changing its length. Within bounds 0 to 100, -10 to 40
    // moves up to 0 to 50, and 70 to 120 moves down to 50 to 100.
    newStart += std::max(0.0, boundStart - newStart) - std::max(0.0, newStart + newLength - (boundStart + boundLength));
}

// How much one pixel's extent changes; an axis that showed nothing keeps it.
double stepRatio(double newLength, double oldLength)
{
    return oldLength != 0.0 ? newLength / oldLength : 1.0;
}

} // namespace

// ---- Transport ----

void ChannelsDisplay::followTransport()
{
    // The view moves by the least that shows the position and keeps its length: with 1000 to 1500
    // visible, a position of 1600 gives 1100 to 1600, and 900 gives 900 to 1400. The area is sent
    // even when it did not change.
    const double x = double(m_transportPosition);
    if (m_area.time > x)
        m_area.time = x;
    if (x > m_area.time + m_area.timeLength)
        m_area.time = x - m_area.timeLength;
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

// A null target leaves the position alone and sends no transport event, but still brings the
// current position into view.
void ChannelsDisplay::jumpTo(const qint64* target)
{
    if (target) {
        // The display's own handler stores it too; stored here as well so a
        // send queued behind another delivery cannot leave the view behind.
        m_transportPosition = *target;
        IEvent::send(this, TransportPositionChange, *target, nullptr);
    }
    followTransport();
}

qint64 ChannelsDisplay::steppedPosition(double percent, int direction) const
{
    // With 48050 samples visible, 1 % is 480.5. From position 1000 a step right ends at 1480 and a
    // step left at 519, since the cast drops the fraction. With 50 visible the step would be 0.5,
    // which the cast could swallow, hence the minimum of one sample.
    const double step = std::max(1.0, m_area.timeLength * percent / 100.0);
    return clampToProject(qint64(double(m_transportPosition) + direction * step), projectRange(m_root));
}

void ChannelsDisplay::stepTransport(int direction)
{
    // Stored first, because both events and followTransport() read the member. Steps also send the
    // scrub event, which jumpTo() does not.
    m_transportPosition = steppedPosition(1.0, direction);
    IEvent::send(this, TransportPositionChange, m_transportPosition, this);
    IEvent::send(this, TransportScrubPositionChange, m_transportPosition, this);
    followTransport();
}

void ChannelsDisplay::moveLeft()
{
    stepTransport(-1);
}

void ChannelsDisplay::moveRight()
{
    stepTransport(1);
}

void ChannelsDisplay::moveToPreviousEvent()
{
    const qint64 target =
        clampToProject(previousPosition(timeEvents(m_root, m_markers), m_transportPosition), projectRange(m_root));
    jumpTo(&target);
}

void ChannelsDisplay::moveToNextEvent()
{
    const qint64 target =
        clampToProject(nextPosition(timeEvents(m_root, m_markers), m_transportPosition), projectRange(m_root));
    jumpTo(&target);
}

void ChannelsDisplay::moveToPreviousMarker()
{
    const qint64 target =
        clampToProject(previousPosition(markerTimes(m_markers), m_transportPosition), projectRange(m_root));
    jumpTo(&target);
}

void ChannelsDisplay::moveToNextMarker()
{
    const qint64 target =
        clampToProject(nextPosition(markerTimes(m_markers), m_transportPosition), projectRange(m_root));
    jumpTo(&target);
}

void ChannelsDisplay::moveToLayerEnd(bool end)
{
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    if (!active)
        return;
    const Range range = active->range(false);
    // Without an active layer nothing happens at all, while an empty one has no end to go to and
    // only scrolls the view to the transport.
    if (range.length < 1) {
        jumpTo(nullptr);
        return;
    }
    const qint64 target = end ? range.end() : range.start;
    jumpTo(&target);
}

void ChannelsDisplay::moveToStartOfLayer()
{
    moveToLayerEnd(false);
}

void ChannelsDisplay::moveToEndOfLayer()
{
    moveToLayerEnd(true);
}

void ChannelsDisplay::moveToStartOfProject()
{
    const qint64 target = projectRange(m_root).start;
    jumpTo(&target);
}

void ChannelsDisplay::moveToEndOfProject()
{
    const qint64 target = projectRange(m_root).end();
    jumpTo(&target);
}

// ---- Selection ----

void ChannelsDisplay::selectTo(qint64 target, const QString& historyName)
{
    const LayerPtr selection = m_root.layer(LayerRoot::Selection);
    const LayerPtr project = m_root.layer(LayerRoot::Project);
    if (!selection || !project)
        return;
    // The selection's end at the transport position moves; its other end stays.
    const Range current = selection->range(false);
    // With 100 to 200 selected and the transport at 200, the anchor is 100; with the transport at
    // 150 it is 150, and a new selection starts there. If both ends lie at the position, both
    // tests match and the anchor is the position itself.
    qint64 anchor = m_transportPosition;
    if (current.start == m_transportPosition)
        anchor = current.end();
    if (current.end() == m_transportPosition)
        anchor = current.start;
    // The target may lie on either side of the anchor: anchor 100 gives start 100 and length 150
    // for target 250, but start 60 and length 40 for target 60. The length is never negative.
    selection->copyFrom(project, Range{qMin(anchor, target), std::abs(target - anchor)});
    IEvent::send(this, LayerContentChange, selection->takeModifiedRange(), this);
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/menu.png"), 0, 0, true, QIcon::Off);
    IEvent::send(this, HistoryRecord, HistoryEntry(historyName, icon), this);
    // Comes last, since the anchor was found from the old position. The transport lands on the end
    // that moved, which lets the next selection command pick up that end again and extend or
    // shrink the same selection.
    jumpTo(&target);
}

void ChannelsDisplay::selectLeft()
{
    selectTo(steppedPosition(2.0, -1), tr("Select Left"));
}

void ChannelsDisplay::selectRight()
{
    selectTo(steppedPosition(2.0, 1), tr("Select Right"));
}

void ChannelsDisplay::selectPreviousEvent()
{
    selectTo(previousPosition(timeEvents(m_root, m_markers), m_transportPosition), tr("Select Previous"));
}

void ChannelsDisplay::selectNextEvent()
{
    selectTo(nextPosition(timeEvents(m_root, m_markers), m_transportPosition), tr("Select Next"));
}

void ChannelsDisplay::selectPreviousMarker()
{
    selectTo(previousPosition(markerTimes(m_markers), m_transportPosition), tr("Select Previous"));
}

void ChannelsDisplay::selectNextMarker()
{
    selectTo(nextPosition(markerTimes(m_markers), m_transportPosition), tr("Select Next"));
}

void ChannelsDisplay::selectLayerEnd(bool end)
{
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    if (!active)
        return;
    const Range range = active->range(false);
    // An empty layer changes neither the selection nor the view, unlike in moveToLayerEnd().
    if (range.length < 1)
        return;
    selectTo(end ? range.end() : range.start, end ? tr("Select End of Layer") : tr("Select Start of Layer"));
}

void ChannelsDisplay::selectStartOfLayer()
{
    selectLayerEnd(false);
}

void ChannelsDisplay::selectEndOfLayer()
{
    selectLayerEnd(true);
}

void ChannelsDisplay::selectStartOfProject()
{
    selectTo(projectRange(m_root).start, tr("Select Start of Project"));
}

void ChannelsDisplay::selectEndOfProject()
{
    selectTo(projectRange(m_root).end(), tr("Select End of Project"));
}

// ---- Layers ----

void ChannelsDisplay::activateStep(int direction)
{
    const QList<LayerPtr> list = activationList(m_root);
    if (list.isEmpty())
        return;
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    // The index is also -1 when the active layer is not in the list.
    const int index = active ? list.indexOf(active) : -1;
    // In a list of three, index -1 leads to entry 0 in both directions. At entry 2 a step down
    // stays at 2, and the same layer is activated and announced again.
    const int next = std::max(0, std::min(index + direction, int(list.size()) - 1));
    const LayerPtr chosen = list.at(next);
    m_root.setActiveLayer(chosen);
    IEvent::send(this, LayerActivate, chosen, nullptr);
}

void ChannelsDisplay::activateAbove()
{
    activateStep(-1);
}

void ChannelsDisplay::activateBelow()
{
    activateStep(1);
}

// ---- Zoom ----

void ChannelsDisplay::zoom(QPoint steps)
{
    // The spans are scaled in warped coordinates and converted back afterwards, so the frequency
    // zoom keeps the centre of the warped span, not the middle frequency in Hz.
    const Area warped = m_convert.warpArea(m_area);
    // Zooming in stops at a sample and a frequency bin.
    const double minimumHz = VisibleSpan::minimumFrequencyLength(m_format.sampleRate, m_transform);
    // One notch of 120 gives 2^-0.25, about 0.84 of the visible length, and four notches halve it.
    // A step of 0 asks for factor 1.
    const float timeFactor = float(VisibleSpan::zoomFactor(float(std::pow(2.0, double(steps.x()) / -480.0)),
                                                           warped.timeLength, VisibleSpan::MinimumTimeLength));
    const float freqFactor =
        float(VisibleSpan::zoomFactor(float(std::pow(2.0, double(steps.y()) / -480.0)), warped.frequencyLength,
                                      VisibleSpan::minimumWarpedLength(m_convert, warped.frequency, minimumHz)));
    const Area bounds = projectAreaFromZero(m_root);
    Area zoomed;
    zoomAxis(warped.time, warped.timeLength, timeFactor, bounds.time, bounds.timeLength, zoomed.time,
             zoomed.timeLength);
    zoomAxis(warped.frequency, warped.frequencyLength, freqFactor, bounds.frequency, bounds.frequencyLength,
             zoomed.frequency, zoomed.frequencyLength);
    // The real case is pinned on the warped scale before the conversion back, the complex one
    // after it, where half the final length is known: a band 2000 long starts at -1000.
    const bool complex = m_format.sampleType != SamplingFormat::Real;
    if (m_lockBottomTo0 && !complex)
        zoomed.frequency = 0.0;
    m_area = m_convert.unwarpArea(zoomed);
    // A complex band locked to 0 Hz stays centred on it, as the views keep it.
    if (m_lockBottomTo0 && complex)
        m_area.frequency = -m_area.frequencyLength / 2.0;
    IEvent::send(this, DisplayAreaChange, m_area, this);

    // The pointer keeps its place, but each pixel now covers a different extent. If the visible
    // time shrinks from 1000 to 500, a time step of 10 becomes 5.
    m_mouse.advance(m_mouse.time, m_mouse.freq, m_mouse.x, m_mouse.y,
                    m_mouse.timeStep * stepRatio(zoomed.timeLength, warped.timeLength),
                    m_mouse.freqStep * stepRatio(zoomed.frequencyLength, warped.frequencyLength), m_mouse.pressure,
                    m_mouse.modifiers);
    IEvent::send(this, MousePositionChange, m_mouse, this);
}

void ChannelsDisplay::zoomIn()
{
    zoom(QPoint(120, 120));
}

void ChannelsDisplay::zoomOut()
{
    // The inverse factor, about 1.19, undoes one zoomIn() as long as no limit or bound cut either
    // of them short.
    zoom(QPoint(-120, -120));
}

void ChannelsDisplay::zoomFullyOut()
{
    m_area = projectAreaFromZero(m_root);
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

void ChannelsDisplay::zoomTimeIn()
{
    // The frequency axis is asked to keep its length but still passes through zoomAxis(), which
    // can pull it back inside the project's bounds.
    zoom(QPoint(120, 0));
}

void ChannelsDisplay::zoomTimeOut()
{
    zoom(QPoint(-120, 0));
}

void ChannelsDisplay::zoomFreqIn()
{
    zoom(QPoint(0, 120));
}

void ChannelsDisplay::zoomFreqOut()
{
    zoom(QPoint(0, -120));
}
