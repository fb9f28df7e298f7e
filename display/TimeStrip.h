#pragma once

#include "core/IEvent.h"
#include "core/LayerRoot.h"

#include <QWidget>

class QAction;
class QMenu;

// What the time ruler and the overview bar above the channel views have in
// common: the copies they keep of the format, the layer tree, the markers,
// the visible area and the transport position, the context menu with its
// "Time Markers and Regions" toggle and "Zoom Out", and the bus handlers that
// store those copies and mark the strip for a repaint.
//
// Hidden while the format is not valid. A bus listener under the name its
// subclass gives. GUI thread only.
class TimeStrip : public QWidget, public IEvent
{
    Q_OBJECT

public:
    ~TimeStrip() override;

    // The context menu; its actions are the strip's children.
    QMenu* contextMenu() const { return m_menu; }

    // Shows the whole project from time 0 on.
    void zoomOut();

    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onTransportPositionChange(int id, const qint64& position) override;

protected:
    TimeStrip(const QString& listenerName, QWidget* parent);

    // What the strip shows changed: a repaint by default; a strip with a
    // cached image drops it first.
    virtual void contentChanged() { update(); }

    // Creates the checkable markers toggle (text translated by the caller),
    // which sends DisplayMarkersEnable to every listener.
    QAction* makeMarkersAction(const QString& text);
    // Creates the action that calls zoomOut() (text translated by the caller).
    QAction* makeZoomOutAction(const QString& text);

    bool isFormatValid() const;
    // The "Project" group's range from sample 0 on; empty when nothing is left.
    Range projectExtent() const;
    // Marks the content changed and sends the area to every other listener.
    void sendArea();

    QMenu* m_menu = nullptr;
    QAction* m_markersAction = nullptr;
    QAction* m_zoomOutAction = nullptr;

    SamplingFormat m_format;
    LayerRoot m_root;
    MarkerList m_markers;
    Area m_area;
    qint64 m_transportPosition = 0;
};
