/*
 * Carries out window commands that need little code of their own: the recent-projects menu,
 * pointer updates, tool resets, markers, the transport field and a picture of the display.
 * Handlers that change the pointer record, the markers or the transport position update the
 * window's member first and then hand it to IEvent::send, so the member and the event agree. The
 * reset methods are reached through one shared button, which updateResetButton rewires for the
 * tool it is given. Settings that must outlast the program go through a store opened for that one
 * call.
 */
#include "app/MainWindow.h"

#include "app/SettingsStore.h"
#include "core/GuardedSettings.h"
#include "core/HistoryEntry.h"
#include "core/SettingsBounds.h"
#include "display/ChannelsDisplay.h"
#include "widgets/IconBuilder.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace {

const QString RecentFileList = QStringLiteral("recentfilelist");

// The record's current position, steps, pressure and modifiers become its
// previous ones, as if the pointer had been sent again where it stands.
void keepAsPrevious(MouseEvent& event)
{
    // Must run before the caller writes its new value. Done afterwards, the previous and the
    // current value would be equal and the change would not show in the record.
    event.lastTime = event.time;
    event.lastFreq = event.freq;
    event.lastX = event.x;
    event.lastY = event.y;
    event.lastTimeStep = event.timeStep;
    event.lastFreqStep = event.freqStep;
    event.lastPressure = event.pressure;
    event.lastModifiers = event.modifiers;
}

// One above the largest id, counted in 64 bits: ids come from project files.
qint32 nextMarkerId(const MarkerList& markers)
{
    // Starting at 0 gives the first marker of an empty list id 1 and leaves negative ids out of
    // account. Ids 3, 7 and 5 give 8; gaps are not filled.
    qint64 largest = 0;
    for (const Marker& marker : markers)
        largest = qMax(largest, qint64(marker.id));
    return qint32(largest + 1);
}

// The project's range from 0 at the earliest; 0 to 0 when that is empty.
Range projectRange(const LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    const Range range = project ? project->range(false) : Range();
    const qint64 start = qMax<qint64>(range.start, 0);
    // The end comes from the unclamped start, so the part before 0 is cut off and not shifted.
    // Start -100 with length 500 gives 0 to 400; with length 80 the end is -20 and the result is
    // empty.
    const qint64 end = range.start + range.length;
    return start < end ? Range{start, end - start} : Range();
}

} // namespace

// With an empty path this only refreshes the menu from the stored list. Any other path is first
// moved to the front and the list is stored.
void MainWindow::updateRecentFileActions(QString path)
{
    const std::unique_ptr<GuardedSettings> store = SettingsStore::openStore(QCoreApplication::instance());
    QStringList recent = store->value(RecentFileList).toStringList();
    const int maximum = SettingsBounds::count("maxrecentprojects");
    if (!path.isEmpty()) {
        // Removing the path first keeps it in the list once, however often the project is opened.
        // Paths are compared as exact strings.
        recent.removeAll(path);
        recent.prepend(path);
        // The check for an empty list ends the loop even if the maximum were negative.
        while (!recent.isEmpty() && recent.size() > maximum)
            recent.removeLast();
        store->setValue(RecentFileList, recent);
    }

    // With 7 stored paths, a maximum of 5 and 10 actions, actions 0 to 4 are filled here and 5 to
    // 9 are hidden below.
    const int shown = qMin(qMin(recent.size(), maximum), m_recentFileActions.size());
    for (int i = 0; i < shown; ++i) {
        QAction* action = m_recentFileActions.at(i);
        const QFileInfo file(recent.at(i));
        if (!file.exists()) {
            // A missing file loses its menu line but stays in the stored list, and the later ones
            // keep their numbers: with the second file gone, the menu shows 1 and 3.
            action->setVisible(false);
            continue;
        }
        // The ampersand makes the number the mnemonic. The file name is filled in last, so a "%1"
        // inside it is not replaced.
        action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(file.fileName()));
        // The text holds the bare file name, so the full path travels in the action's data.
        action->setData(recent.at(i));
        action->setVisible(true);
    }
    for (int i = qMax(shown, 0); i < m_recentFileActions.size(); ++i)
        m_recentFileActions.at(i)->setVisible(false);
}

void MainWindow::setModifier(Qt::KeyboardModifiers modifiers)
{
    keepAsPrevious(m_mouseEvent);
    m_mouseEvent.modifiers = int(modifiers);
    IEvent::send(this, MousePositionChange, m_mouseEvent, this);
}

void MainWindow::setTabletProximity(QEvent::Type type)
{
    // Entering proximity changes nothing. Leaving sends the last position again with pressure -1,
    // and the pressure before it is kept as lastPressure.
    if (type != QEvent::TabletLeaveProximity)
        return;
    keepAsPrevious(m_mouseEvent);
    m_mouseEvent.pressure = -1.0f;
    IEvent::send(this, MousePositionChange, m_mouseEvent, this);
}

void MainWindow::updateResetButton(QAction* tool)
{
    QToolButton* button = m_actions.resetButton;
    // Null receiver and slot drop every connection of clicked, whoever made it. Without this, each
    // change of tool would add a reset and one click would run them all.
    disconnect(button, &QToolButton::clicked, nullptr, nullptr);
    button->setIcon(QIcon());
    button->setToolTip(QString());
    if (!tool)
        return;
    button->setIcon(tool->icon());
    button->setToolTip(tr("Reset %1").arg(tool->text()));

    const MainWindowActions& a = m_actions;
    void (MainWindow::*reset)() = nullptr;
    if (tool == a.timeCursor)
        reset = &MainWindow::resetTimeCursor;
    else if (tool == a.displace)
        reset = &MainWindow::reset3D;
    else if (tool == a.hand)
        reset = &MainWindow::resetPan;
    else if (tool == a.zoom)
        reset = &MainWindow::resetZoom;
    else if (tool == a.move)
        reset = &MainWindow::resetMove;
    else if (tool == a.scale || tool == a.scaleTime || tool == a.scaleFrequency || tool == a.scaleProportionally)
        reset = &MainWindow::resetScale;
    if (reset) {
        connect(button, &QToolButton::clicked, this, reset);
        return;
    }
    // Reached by tools that have no reset method in the chain above, which includes the plug-ins'
    // own tools. The plug-in whose button holds the action gets the click.
    for (IToolPlugin* plugin : qAsConst(m_toolPlugins)) {
        QToolButton* toolButton = plugin->toolButton();
        // A tool button with a menu keeps its tool actions there; one without carries them itself.
        const QList<QAction*> toolActions = toolButton->menu() ? toolButton->menu()->actions() : toolButton->actions();
        if (toolActions.contains(tool))
            connect(button, SIGNAL(clicked(bool)), plugin, SLOT(resetSettings()));
    }
}

void MainWindow::resetTimeCursor()
{
    m_actions.deselect->trigger();
    m_transportPosition = 0;
    IEvent::send(this, TransportPositionChange, m_transportPosition, this);
    m_actions.playWhileScrubbing->setChecked(true);
}

void MainWindow::reset3D()
{
    m_actions.reset3D->click();
}

void MainWindow::resetPan()
{
    m_actions.handZoomOut->click();
}

void MainWindow::resetZoom()
{
    m_actions.zoomZoomOut->click();
    m_actions.zoomInToggle->setChecked(true);
    m_actions.scrubbyZoom->setChecked(true);
}

void MainWindow::resetMove()
{
    // The reset's editingFinished reaches none of the field's own handlers,
    // which wait for Return: one transform goes out.
    m_actions.moveTimeField->resetToDefault();
    sendToolTransform();
}

void MainWindow::resetScale()
{
    // Both fields are back at their defaults before the one transform is sent, so none goes out
    // from here with only half of the reset.
    m_actions.scaleTimeField->resetToDefault();
    m_actions.scaleFrequencyField->resetToDefault();
    sendToolTransform();
}

void MainWindow::addTimeMarker()
{
    // A marker is a range of length 0 at the transport position; addTimeRegion stores its regions
    // in the same list, with a length.
    m_markers.append(Marker(nextMarkerId(m_markers), Range{m_transportPosition, 0}, QString()));
    IEvent::send(this, MarkerListChange, m_markers, this);
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/markers.png"));
    // Named as the command reads, mnemonic and all.
    IEvent::send(this, HistoryRecord, HistoryEntry(m_actions.addTimeMarker->text(), icon), this);
}

void MainWindow::addTimeRegion()
{
    // Without a sample rate, channels and a channel mask there is no audio format to place a
    // region in, so the command does nothing.
    if (m_format.sampleRate == 0.0 || m_format.channels == 0 || m_format.channelsMask == 0)
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (!selection || selection->isEmpty())
        return;
    m_markers.append(Marker(nextMarkerId(m_markers), selection->range(false), QString()));
    IEvent::send(this, MarkerListChange, m_markers, this);
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/markers.png"));
    IEvent::send(this, HistoryRecord, HistoryEntry(m_actions.addTimeRegion->text(), icon), this);
}

void MainWindow::applyTransportTimeField()
{
    QLineEditExt* field = m_actions.transportTime;
    // Asks for the keys held at this moment, not those of the last event the program handled.
    const bool fine = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    const std::optional<qint64> typed = m_convert.timeFromText(field->text());
    // Text that cannot be read as a time leaves the position alone, and the field is written anew
    // from it.
    if (!typed) {
        showTransportPosition();
        return;
    }
    // One step is a fiftieth of the visible time, and a fifth of that with Ctrl: a visible length
    // of 100000 gives 2000 or 400. Direction 0 leaves the typed time as it is.
    const double step = m_displayArea.timeLength / 50.0 * field->stepDirection() * (fine ? 0.2 : 1.0);
    // A step that is infinite or not a number is left out, so that the typed time still counts.
    double position = double(*typed) + (std::isfinite(step) ? step : 0.0);
    const Range project = projectRange(m_layerRoot);
    // Clamped before the conversion, so that no double beyond the range of
    // 64 bits is ever converted.
    position = qBound(double(project.start), std::trunc(position), double(project.start + project.length));
    m_transportPosition = qint64(position);
    IEvent::send(this, TransportPositionChange, m_transportPosition, nullptr);
}

void MainWindow::storeToolBarExpanded(bool expanded)
{
    // The property serves the running program; the stored value of the same name outlasts it.
    QCoreApplication::instance()->setProperty("toolbarexpanded", expanded);
    SettingsStore::openStore(QCoreApplication::instance())->setValue(QStringLiteral("toolbarexpanded"), expanded);
}

QWidget* MainWindow::channelsCaptureSource() const
{
    // The display alone: the central widget holds the project tabs above it.
    return m_channelsDisplay;
}

// Leaves the picture untouched when there is no display.
void MainWindow::captureChannels(QPixmap& picture)
{
    QWidget* source = channelsCaptureSource();
    if (!source)
        return;
    const qreal ratio = source->devicePixelRatioF();
    qInfo().nospace() << "capture " << source->size() << "@" << ratio;
    // The pixmap is sized in device pixels: a display of 800 x 600 at ratio 1.5 gives 1200 x 900.
    // Setting the same ratio on it lets render keep working in the widget's own coordinates.
    picture = QPixmap(source->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    source->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
}
