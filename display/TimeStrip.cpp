/*
 * Bus handlers store each value they receive, then either call contentChanged(), which a subclass
 * can override to drop a cached image, or plain update() when such an image may stay. The strip's
 * own change of view runs the other way: zoomOut() writes m_area, and sendArea() marks the content
 * changed and publishes the area. The markers toggle joins both directions, so m_markersAction has
 * to be set before the first DisplayMarkersEnable message arrives.
 */
#include "display/TimeStrip.h"

#include "display/WheelInput.h"
#include "pluginapi/ILayer.h"

#include <QAction>

#include <algorithm>

TimeStrip::TimeStrip(const QString& listenerName, QWidget* parent) : QWidget(parent), IEvent(listenerName) {}

TimeStrip::~TimeStrip() = default;

QAction* TimeStrip::makeMarkersAction(const QString& text)
{
    auto* action = new QAction(text, this);
    action->setCheckable(true);
    // QAction emits triggered for a user's choice but not for setChecked(), so onDisplayEnable()
    // can update the check mark without sending the message again.
    connect(action, &QAction::triggered, this,
            [this](bool checked) { IEvent::send(this, DisplayMarkersEnable, checked, nullptr); });
    return action;
}

QAction* TimeStrip::makeZoomOutAction(const QString& text)
{
    auto* action = new QAction(text, this);
    connect(action, &QAction::triggered, this, [this] { zoomOut(); });
    return action;
}

bool TimeStrip::isFormatValid() const
{
    return m_format.sampleRate > 0 && m_format.channels > 0 && m_format.channelsMask != 0;
}

Range TimeStrip::projectExtent() const
{
    const LayerPtr project = m_root.layer(LayerRoot::Project);
    if (!project)
        return {};
    const Range range = project->range(false);
    const qint64 end = range.end();
    // Cuts off whatever lies before sample 0: a range from -100 to 200 becomes {0, 200}, and one
    // from -100 to -20 has nothing left and returns an empty range.
    const qint64 start = std::max<qint64>(range.start, 0);
    if (end <= start)
        return {};
    return {start, end - start};
}

void TimeStrip::sendArea()
{
    contentChanged();
    IEvent::send(this, DisplayAreaChange, m_area, this);
}

void TimeStrip::zoomOut()
{
    const Area project = projectAreaFromZero(m_root);
    // Only the time axis is replaced; the frequency part of m_area keeps its values and is sent
    // along with it.
    m_area.time = project.time;
    m_area.timeLength = project.timeLength;
    sendArea();
}

// ---------------------------------------------------------------------------
// Bus

void TimeStrip::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
    setVisible(isFormatValid());
}

void TimeStrip::onLayerRootChange(int, const LayerRoot& root)
{
    m_root = root;
    contentChanged();
}

void TimeStrip::onLayerChange(int, const LayerPtr&)
{
    update();
}

void TimeStrip::onMarkerListChange(int, const MarkerList& markers)
{
    // A list that already shares its data is not assigned again, but the content still counts as
    // changed.
    if (!m_markers.isSharedWith(markers))
        m_markers = markers;
    contentChanged();
}

void TimeStrip::onDisplayEnable(int id, const bool& enabled)
{
    // Other display switches come through this same handler and must not alter the markers toggle.
    if (id != DisplayMarkersEnable)
        return;
    m_markersAction->setChecked(enabled);
    contentChanged();
}

void TimeStrip::onDisplayAreaChange(int, const Area& area)
{
    m_area = area;
    contentChanged();
}

void TimeStrip::onTransportPositionChange(int id, const qint64& position)
{
    if (id != TransportPositionChange)
        return;
    m_transportPosition = position;
    update();
}
