/*
 * Handles the pointer records of the marker tool and keeps three things in step: the project's
 * marker list, the host's control points, and the tables that map a point to its marker and
 * corner. Menu actions and the description field only leave a request; the next record carries it
 * out, because the list is reached there. A record first serves such a request, then rebuilds or
 * clears the points, then updates the hovered marker, and last creates or drags. The cached copy
 * of the list shows whether it changed since the points were built.
 */
#include "plugins/lumbeth/ToolPlugin.h"

#include "plugins/common/PluginIcon.h"
#include "plugins/lumbeth/MarkerShapes.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The field's dynamic property: the index of the marker it renames.
const char* const MarkerId = "markerid";

QIcon pluginIcon(const char* path)
{
    QIcon icon;
    makePluginIcon(icon, QString::fromLatin1(path), 0, 0, true, QIcon::Off);
    return icon;
}

// Unlike std::clamp this has a defined result when the bounds are crossed: the lower one wins. A
// value that is not a number also comes out as the lower bound.
double limited(double value, double lower, double upper)
{
    return std::max(lower, std::min(value, upper));
}

} // namespace

ToolPlugin::ToolPlugin() = default;

ToolPlugin::~ToolPlugin() = default;

QString ToolPlugin::name() const
{
    return QStringLiteral("Spectral Marker");
}

QString ToolPlugin::group() const
{
    return tr("Measure");
}

void ToolPlugin::resetSettings()
{
}

// ---------------------------------------------------------------------------
// Set-up

bool ToolPlugin::initialize(QString, QWidget* mainWindow)
{
    m_hostWindow = mainWindow;
    createModes();

    // The check mark of these two actions is the request itself: the next record reads it and
    // clears it.
    m_renameAction = new QAction(tr("Rename"), this);
    m_renameAction->setCheckable(true);
    m_deleteAction = new QAction(tr("Delete"), this);
    m_deleteAction->setCheckable(true);
    menu()->addAction(m_renameAction);
    menu()->addAction(m_deleteAction);

    // No marker is held until one is pressed or created: an edit finished
    // before must rename nothing.
    m_descriptionField.setProperty(MarkerId, -1);
    m_descriptionField.setFixedWidth(200);
    // The marker list is not touched here. The flag keeps the edit until the next record, and the
    // signal asks the host for one, so the new text need not wait for the pointer to move.
    connect(&m_descriptionField, &QLineEdit::editingFinished, this, [this] {
        m_pendingRename = true;
        emit requestMouseEvent();
    });
    toolBar()->addWidget(new QLabel(tr("Right-click a spectral marker to rename it or delete it."), toolBar()));
    m_descriptionEntry = toolBar()->addWidget(&m_descriptionField);
    hideDescription();
    return true;
}

void ToolPlugin::createModes()
{
    m_markerAction = new QAction(pluginIcon(":/resources/spectralmarker.png"), tr("Spectral Marker"), this);
    m_regionAction = new QAction(pluginIcon(":/resources/spectralregion.png"), tr("Spectral Region"), this);
    for (QAction* mode : {m_markerAction, m_regionAction}) {
        mode->setCheckable(true);
        mode->setIconVisibleInMenu(true);
    }
    QToolButton* button = toolButton();
    auto* modes = new QMenu(button);
    modes->addAction(m_markerAction);
    modes->addAction(m_regionAction);
    button->setMenu(modes);
    button->setDefaultAction(m_markerAction);
    // The entry chosen in the menu becomes the button's default action, and that is the only place
    // the current mode is kept: creating a marker reads it from there.
    connect(button, &QToolButton::triggered, button, &QToolButton::setDefaultAction);
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, button, &QToolButton::showMenu);
    button->setText(name());
}

bool ToolPlugin::renameDialog(QString& description)
{
    QDialog dialog(m_hostWindow, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(tr("Rename"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("description:"), &dialog));
    auto* field = new QLineEditExt(&dialog);
    field->setText(description);
    field->selectAll();
    connect(field, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    layout->addWidget(field);
    auto* ok = new QPushButton(tr("OK"), &dialog);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok);
    auto* cancel = new QPushButton(tr("Cancel"), &dialog);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(cancel);
    field->setFocus();
    // exec() runs its own event loop until the dialog closes. The caller's text is written only
    // after acceptance.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    description = field->text();
    return true;
}

// ---------------------------------------------------------------------------
// The description field

void ToolPlugin::showDescription(const SpectralMarkerList& markers, int marker)
{
    // The index must be valid, since at() does not accept others. Storing it in the property ties
    // later edits of the field to this marker.
    m_descriptionField.setText(markers.at(marker).description);
    m_descriptionField.setProperty(MarkerId, marker);
    m_descriptionEntry->setVisible(true);
}

void ToolPlugin::hideDescription()
{
    // A widget placed on a QToolBar is shown and hidden through the action that addWidget
    // returned, not through the widget itself.
    m_descriptionEntry->setVisible(false);
}

// ---------------------------------------------------------------------------
// Requests carried out at the next record

bool ToolPlugin::renameHovered(SpectralMarkerList& markers)
{
    if (!m_renameAction->isChecked())
        return false;
    // Cleared before the dialog opens: its event loop may bring another record, which would
    // otherwise find the request still set and open a second dialog.
    m_renameAction->setChecked(false);
    const int index = m_hoveredMarker;
    if (index < 0 || index >= markers.size())
        return false;
    // The dialog's loop may run the tool again, and the host may then share
    // the list's data with its own copy: the dialog edits a copy, and only
    // the same marker at the same place takes it.
    const SpectralMarker original = markers.at(index);
    QString description = original.description;
    if (!renameDialog(description))
        return false;
    if (index < markers.size() && markers.at(index) == original)
        markers[index].description = description;
    return true;
}

bool ToolPlugin::deleteHovered(SpectralMarkerList& markers)
{
    if (!m_deleteAction->isChecked())
        return false;
    m_deleteAction->setChecked(false);
    if (m_hoveredMarker < 0)
        return false;
    // An index past the end removes nothing, but the request still counts as carried out and the
    // field is hidden.
    if (m_hoveredMarker < markers.size())
        markers.removeAt(m_hoveredMarker);
    // The field would rename whichever marker took the deleted one's place.
    m_descriptionField.setProperty(MarkerId, -1);
    hideDescription();
    return true;
}

bool ToolPlugin::storePendingRename(SpectralMarkerList& markers)
{
    if (!m_pendingRename)
        return false;
    m_pendingRename = false;
    bool ok = false;
    const int index = m_descriptionField.property(MarkerId).toInt(&ok);
    // With -1 in the property, or an index the list no longer has, the text is dropped. The result
    // is true either way, which ends the record.
    if (ok && index >= 0 && index < markers.size())
        markers[index].description = m_descriptionField.text();
    return true;
}

// ---------------------------------------------------------------------------
// Control points

void ToolPlugin::clearPoints(ControlPointList& points)
{
    points.clear();
    m_pointMarker.clear();
    m_pointKind.clear();
}

void ToolPlugin::rebuildPoints(const SpectralMarkerList& markers, ControlPointList& points)
{
    // Point indices are the keys of both tables, so list and tables are emptied together. A marker
    // followed by a region then gives point 0 for the marker and points 1 to 4 for the region.
    clearPoints(points);
    const MarkerShapes::Points target{&points, &m_pointMarker, &m_pointKind};
    for (int i = 0; i < markers.size(); ++i)
        MarkerShapes::appendPoints(target, markers.at(i), i);
    m_markerCache = markers;
}

void ToolPlugin::create(SpectralMarkerList& markers, ControlPointList& points, double time, double freq)
{
    const bool region = toolButton()->defaultAction() == m_regionAction;
    const QString prefix = region ? QStringLiteral("Region ") : QStringLiteral("Marker ");
    const QString description = prefix + QString::number(MarkerShapes::nextNumber(markers, prefix));
    // The sizes decide what the record is: a width of 1 makes it a region even at height 0, while
    // -1 for both makes it a point marker.
    const SpectralMarker marker = region ? SpectralMarker(time, freq, 1.0, 0.0, description)
                                         : SpectralMarker(time, freq, -1.0, -1.0, description);
    markers.append(marker);
    const int index = markers.size() - 1;
    // A region is dragged on by its top-left corner, the last one appended.
    m_activePoint = MarkerShapes::appendPoints({&points, &m_pointMarker, &m_pointKind}, marker, index);
    showDescription(markers, index);
}

void ToolPlugin::drag(SpectralMarkerList& markers, ControlPointList& points, double x, double y)
{
    // value() returns 0 for an unknown point, which would pick the first marker; the caller
    // therefore checks that the active point is in the table.
    const int index = m_pointMarker.value(m_activePoint);
    if (index < 0 || index >= markers.size())
        return;
    SpectralMarker& marker = markers[index];
    if (!MarkerShapes::isRegion(marker)) {
        marker.time = x;
        marker.freq = y;
        if (m_activePoint < points.size())
            points[m_activePoint] = QPointF(x, y);
        // The cache follows the edit, so the next record does not take the tool's own change for a
        // foreign one and rebuild the points during the drag.
        m_markerCache = markers;
        return;
    }

    // A region created at (100, 500) spans 100..101 and is held by its top-left corner. Dragged to
    // (180, 600), it gets w = 1 - 80 = -79 and t = 180, so it becomes 101..180 by 500..600 and the
    // pointer is now at its top-right corner.
    marker = MarkerShapes::dragCorner(marker, m_pointKind.value(m_activePoint), x, y);
    // The region's points, in ascending order, take its corners anew.
    QList<int> own;
    for (auto it = m_pointMarker.cbegin(); it != m_pointMarker.cend(); ++it) {
        if (it.value() == index)
            own << it.key();
    }
    // QHash iterates in no fixed order; sorting gives each corner the same point at every step.
    std::sort(own.begin(), own.end());
    using namespace MarkerShapes;
    const double right = marker.time + marker.width;
    const double top = marker.freq + marker.height;
    const struct
    {
        QPointF position;
        int kind;
    } corners[] = {{{marker.time, marker.freq}, BottomLeft},
                   {{right, marker.freq}, BottomRight},
                   {{marker.time, top}, TopLeft},
                   {{right, top}, TopRight}};
    // This order differs from the one in which the points were appended (the two top corners are
    // swapped), so each point's kind has to be stored along with its position.
    for (int i = 0; i < own.size() && i < 4; ++i) {
        if (own[i] < points.size())
            points[own[i]] = corners[i].position;
        m_pointKind.insert(own[i], corners[i].kind);
    }
    // The corner now under the pointer goes on with the drag: after a flip
    // it is another kind of corner than the one pressed. A flipped edge is
    // the old one plus the pointer's distance from it, which may round to a
    // neighbour of the pointer's frequency: a few units in the last place of
    // the largest frequency involved.
    const double scale = std::max({std::fabs(y), std::fabs(marker.freq), std::fabs(top)});
    // For 20000 Hz this is about 3.6e-11 Hz.
    const double frequencyTolerance = 8.0 * std::numeric_limits<double>::epsilon() * scale;
    for (int i = 0; i < points.size(); ++i) {
        // The time may be off by more than rounding: the minimum width of 1 can leave the corner a
        // whole sample from the pointer, which 1.1 still accepts.
        if (std::fabs(points[i].y() - y) <= frequencyTolerance && std::fabs(points[i].x() - x) <= 1.1) {
            m_activePoint = i;
            break;
        }
    }
    m_markerCache = markers;
}

// ---------------------------------------------------------------------------
// One pointer record

bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath*, ControlPointList* controlPoints,
                         int hovered)
{
    *cursor = QCursor(Qt::CrossCursor);
    if (!spectralMarkers || !projectLayer || !controlPoints) {
        // A request that has no list to act on is dropped.
        m_renameAction->setChecked(false);
        m_deleteAction->setChecked(false);
        m_pendingRename = false;
        return false;
    }
    SpectralMarkerList& markers = *spectralMarkers;
    ControlPointList& points = *controlPoints;

    // The chain stops at the first request that reports success, so one of them at most takes
    // effect per record and a later one stays set for the next. The changed list then differs from
    // the cache, which gets the points rebuilt.
    if (renameHovered(markers) || deleteHovered(markers) || storePendingRename(markers))
        return true;

    const Range span = projectLayer->range(false);
    const double rate = format.sampleRate;
    // At 48000 Hz, real samples allow 0..24000 Hz and complex ones -24000..24000 Hz.
    const double lowest = format.sampleType == SamplingFormat::Real ? 0.0 : -rate / 2.0;
    const double time = limited(event->time, double(span.start), double(span.start + span.length));
    const double freq = limited(event->freq, lowest, rate / 2.0);

    // The host also empties its list of points when a tool or a project is
    // chosen: points that are not those the tool left are built again.
    const float pressure = event->pressure;
    // Each point has one entry in the table, so unequal sizes show that the host's list was
    // changed from outside even when the markers are the same.
    if (pressure >= 0.0f && (markers != m_markerCache || points.size() != m_pointMarker.size()))
        rebuildPoints(markers, points);
    else if (pressure < 0.0f) {
        clearPoints(points);
        m_markerCache.clear();
    }

    const int phase = event->strokePhase();
    // Looked up only now, because the rebuild or clearing above may have changed the table.
    const bool onPoint = m_pointMarker.contains(hovered);
    if (phase == MouseEvent::StrokeBegins) {
        m_activePoint = hovered;
        if (onPoint)
            showDescription(markers, m_pointMarker.value(hovered));
        else
            hideDescription();
    }
    // A record with negative pressure has just emptied the table, so it matches neither branch and
    // the last hovered marker is kept. A Rename or Delete chosen afterwards still has its target.
    if (onPoint)
        m_hoveredMarker = m_pointMarker.value(hovered);
    else if (pressure >= 0.0f)
        m_hoveredMarker = -1;

    // An active point of -1 at a press means that nothing was under the pointer. Between strokes
    // it is -1 as well, so plain hovering drags nothing.
    if (phase == MouseEvent::StrokeBegins && m_activePoint == -1)
        create(markers, points, time, freq);
    else if (phase == MouseEvent::NoStrokeChange && m_activePoint >= 0 && m_pointMarker.contains(m_activePoint))
        drag(markers, points, event->time, event->freq);

    // True is returned once at the end of a stroke, not for its single drag steps.
    if (phase == MouseEvent::StrokeEnds) {
        m_activePoint = -1;
        return true;
    }
    return false;
}
