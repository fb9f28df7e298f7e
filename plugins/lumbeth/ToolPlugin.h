#pragma once

#include "pluginapi/IToolPlugin.h"
#include "pluginapi/SpectralMarker.h"
#include "widgets/QLineEditExt.h"

#include <QHash>
#include <QPointer>

class QAction;

// The Spectral Marker tool: places, moves, resizes, renames and deletes the
// project's spectral markers (points of the time-frequency plane) and
// spectral regions (rectangles), both with a description. The tool button's
// menu picks the mode: "Spectral Marker" (a press places a marker) or
// "Spectral Region" (a press places a region that the drag then spans); the
// history steps are named after the mode.
//
// The tool edits the project's list through IData::spectralMarkers and
// shows each marker as control points (one for a marker, the four corners
// of a region) in the host's list; the host tells it which point is under
// the pointer. A press on a point drags it; a press elsewhere creates.
// Rename and Delete, checked from the view's context menu, act at the next
// record on the marker hovered at the record before. The description field
// renames the marker last pressed or created. No settings are stored.
//
// Every member function runs on the GUI thread; execute runs with the
// program's data lock held for writing, and the rename dialog's modal loop
// runs inside it.
class ToolPlugin : public IToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Application.IToolPlugin")
    Q_INTERFACES(IToolPlugin)

public:
    ToolPlugin();
    ~ToolPlugin() override;

    bool initialize(QString pluginPath, QWidget* mainWindow) override;
    QString name() const override;
    QString group() const override;
    bool execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList* controlPoints,
                 int hoveredControlPoint) override;

    // Asks for a new description in a modal dialog over the host window.
    // True when accepted, with `description` the text typed; false leaves it.
    bool renameDialog(QString& description);

signals:
    void requestMouseEvent() override;

public slots:
    void resetSettings() override;

private:
    void createModes();
    // Carries out a Rename or Delete checked since the last record, or the
    // description field's finished edit; true when one of them ran.
    bool renameHovered(SpectralMarkerList& markers);
    bool deleteHovered(SpectralMarkerList& markers);
    bool storePendingRename(SpectralMarkerList& markers);
    void rebuildPoints(const SpectralMarkerList& markers, ControlPointList& points);
    void clearPoints(ControlPointList& points);
    void create(SpectralMarkerList& markers, ControlPointList& points, double time, double freq);
    void drag(SpectralMarkerList& markers, ControlPointList& points, double x, double y);
    // Shows the marker's description in the field, which then renames it.
    void showDescription(const SpectralMarkerList& markers, int marker);
    void hideDescription();

    QAction* m_markerAction = nullptr;
    QAction* m_regionAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QLineEditExt m_descriptionField;
    QAction* m_descriptionEntry = nullptr; // the field's place on the bar
    int m_activePoint = -1;
    bool m_pendingRename = false;
    QHash<int, int> m_pointMarker;
    QHash<int, int> m_pointKind;
    int m_hoveredMarker = -1;
    SpectralMarkerList m_markerCache;
    QPointer<QWidget> m_hostWindow;
};
