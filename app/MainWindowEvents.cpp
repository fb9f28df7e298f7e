/*
 * Brings the window into line with the notifications it receives: new values are cached in
 * members, and the actions, fields and status bar that show them are refreshed. The cached values
 * feed one another, so the format and units stored by one handler shape the pointer text,
 * transport time and tool fields written by another. Several handlers return early until
 * commandsBuilt() holds, because the widgets they update must exist first. Changes of the sampling
 * format also switch the project commands on and off.
 */
#include "app/MainWindow.h"

#include "widgets/QLineEditExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QDateTime>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

constexpr int MillisecondsPerDay = 86400000;
// The status bar shows the pointer at most this often.
constexpr int PointerTextInterval = 100;

// A format the status bar can describe: rate, channels and mask all set.
bool isShowable(const SamplingFormat& format)
{
    return format.sampleRate != 0.0 && format.channels != 0 && format.channelsMask != 0;
}

// A format that opens a project: rate and channels above 0, a mask.
bool opensProject(const SamplingFormat& format)
{
    // Stricter than isShowable: a rate of -1 with channels and a mask can be described, yet opens
    // nothing.
    return format.sampleRate > 0.0 && format.channels > 0 && format.channelsMask != 0;
}

QString formatText(const SamplingFormat& format)
{
    const QString type = format.channelsType == SamplingFormat::Audio ? QStringLiteral("Audio")
                       : format.channelsType == SamplingFormat::Ecg   ? QStringLiteral("ECG")
                                                                      : QStringLiteral("Generic");
    // The type text brings its own trailing blank, so real audio at 48000 with two channels reads
    // "48000 Hz | 2 Audio channel(s)". Six significant digits turn a rate of 2500000 into 2.5e+06.
    return MainWindow::tr("%1 %2Hz | %3 %4 channel(s)")
        .arg(QString::number(format.sampleRate, 'g', 6),
             format.sampleType == SamplingFormat::Complex ? QStringLiteral("Complex ") : QString(),
             QString::number(format.channels), type);
}

// Checks the group's action of that index; an index outside it checks none.
void checkChoice(QActionGroup* group, int index)
{
    if (!group)
        return;
    const QList<QAction*> choices = group->actions();
    // setChecked emits toggled but not triggered, so following a notification does not run a
    // command connected to triggered.
    if (index >= 0 && index < choices.size())
        choices.at(index)->setChecked(true);
}

// The local time of day for the pointer throttle, which asks at every
// pointer record. Asking for the local time reads the time zone's rules each
// time (some microseconds); the zone's offset changes only when the clocks
// are put forward or back, so it is asked again once a minute.
class LocalTimeOfDay
{
public:
    int operator()()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The middle test catches a system clock that was set back; without it the old offset
        // would stay in use until the clock had caught up again.
        if (!m_checked || now < m_checkedAt || now - m_checkedAt >= OffsetCheckInterval) {
            m_offset = qint64(QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc()) * 1000;
            m_checkedAt = now;
            m_checked = true;
        }
        // With 23:30 UTC and an offset of one hour, 84600000 + 3600000 = 88200000 wraps to
        // 1800000, which is 00:30. The remainder of a negative sum is negative in C++, so the next
        // line lifts it back into the day.
        const qint64 local = (now + m_offset) % MillisecondsPerDay;
        return int(local < 0 ? local + MillisecondsPerDay : local);
    }

private:
    static constexpr qint64 OffsetCheckInterval = 60000;
    bool m_checked = false;
    qint64 m_checkedAt = 0;
    qint64 m_offset = 0; // milliseconds east of UTC
};

// Where the position lies in the project's range, the range starting at 0
// at the earliest; 0 for an empty range.
double transportFraction(qint64 position, const LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    const Range range = project ? project->range(false) : Range();
    const double start = double(qMax<qint64>(range.start, 0));
    // Added as doubles, so a large start and length cannot overflow an integer.
    const double end = double(range.start) + double(range.length);
    if (start >= end)
        return 0.0;
    // A range from -100 with length 500 counts as 0 to 400, so position 100 gives 0.25. The result
    // is not clamped: a position outside the range gives less than 0 or more than 1.
    return (double(position) - start) / (end - start);
}

} // namespace

void MainWindow::setTimeOfDayClock(TimeOfDayClock clock)
{
    // An empty clock selects the local time, so that onMousePositionChange can call m_timeOfDay
    // without testing it.
    m_timeOfDay = clock ? std::move(clock) : TimeOfDayClock(LocalTimeOfDay());
}

void MainWindow::onSamplingFormatChange(int, const SamplingFormat& format)
{
    showStatusText(isShowable(format) ? formatText(format) : tr("No project opened"));
    // m_format still holds the previous format here. Commands are switched on only when a project
    // appears: going from 44100 to 48000 leaves them alone, so actions disabled for other reasons
    // stay disabled.
    if (!isShowable(m_format) && opensProject(format))
        setProjectCommandsEnabled(true);
    if (!isShowable(format))
        setProjectCommandsEnabled(false);
    // Stored last, since the test for a newly opened project needs the old value.
    m_format = format;
}

void MainWindow::showStatusText(const QString& text)
{
    // Kept so that event() can bring the text back after a status tip has covered it.
    m_statusText = text;
    statusBar()->showMessage(text);
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        // An empty tip means that the pointer left the item. The tip itself is not kept in
        // m_statusText, or it would remain after that.
        statusBar()->showMessage(tip.isEmpty() ? m_statusText : tip);
        // The base class would show the tip too, and an empty one would blank the bar.
        return true;
    }
    return QMainWindowExt::event(event);
}

// Switches menu entries, tool bars and docks together. An exempt action is skipped, not forced the
// other way: it keeps whatever state it had, in both directions.
void MainWindow::setProjectCommandsEnabled(bool enabled)
{
    const MainWindowActions& a = m_actions;
    const MainWindowBars& b = m_bars;
    QSet<QAction*> exempt;
    if (enabled) {
        // Driven by the history, the selection, the clipboard and the
        // project's host.
        exempt = {a.updateHostFile, a.undo, a.redo, a.cut, a.copy, a.copyFromAll, a.paste, a.pasteToNew, a.del,
                  b.healMenuAction, b.healButtonAction, a.transform, a.deselect, a.reselect, a.invertSelection,
                  b.modifySelectionMenuAction, a.addTimeRegion, a.format};
    } else {
        // What serves without a project.
        exempt = {a.newProject, a.open, a.exit, a.preferences, b.toolbarsMenuAction, b.panelsMenuAction,
                  b.layoutMenuAction, a.fullscreen};
        // Without a visible recent file the submenu has nothing to offer, so its entry is disabled
        // with the rest.
        if (!m_recentFileActions.isEmpty() && m_recentFileActions.first()->isVisible())
            exempt.insert(b.recentMenuAction);
    }

    // A submenu, whoever owns it, is reached through its entry in a menu of
    // the menu bar, one level down, and follows that entry's exemption.
    const QList<QAction*> menuBarEntries = menuBar()->actions();
    // A menu may be a child of the window or of the menu bar, so both lists are searched. Only
    // direct children are visited; widgets deeper inside a bar or dock follow their parent's
    // enabled state.
    const QObjectList reached = children() + menuBar()->children();
    for (QObject* object : reached) {
        if (auto* menu = qobject_cast<QMenu*>(object)) {
            // Submenus are passed over here and reached through their entries below, where the
            // exemption is known. The help menu is skipped only when disabling, so it stays usable
            // without a project.
            if (menu->title().isEmpty() || !menuBarEntries.contains(menu->menuAction())
                || (!enabled && menu == b.helpMenu))
                continue;
            const QList<QAction*> entries = menu->actions();
            for (QAction* entry : entries) {
                if (exempt.contains(entry))
                    continue;
                entry->setEnabled(enabled);
                if (entry->menu()) {
                    const QList<QAction*> subentries = entry->menu()->actions();
                    for (QAction* subentry : subentries)
                        subentry->setEnabled(enabled);
                }
            }
        } else if (auto* bar = qobject_cast<QToolBar*>(object)) {
            // A disabled bar would disable its buttons whatever their actions say, so the command
            // bar stays enabled as a whole.
            if (bar != b.commandBar)
                bar->setEnabled(enabled);
        } else if (auto* dock = qobject_cast<QDockWidget*>(object)) {
            dock->setEnabled(enabled);
        }
    }
}

void MainWindow::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
}

void MainWindow::onTransformChange(int, const Transform& transform)
{
    m_transform = transform;
    showTransportPosition();
}

void MainWindow::onTimeUnitChange(int, const int& unit)
{
    // The unit and the converter must both be set before showTransportPosition, which takes the
    // suffix from one and the number from the other.
    m_timeUnit = unit;
    m_convert.setTimeUnit(unit);
    // The unit number serves as the index in the group, so the actions must stand there in the
    // order of the unit numbers. The other choices below rely on the same rule.
    checkChoice(m_actions.timeUnits, unit);
    showTransportPosition();
}

void MainWindow::onPowerUnitChange(int, const int& unit)
{
    m_powerUnit = unit;
    m_convert.setPowerUnit(unit);
    checkChoice(m_actions.powerUnits, unit);
}

void MainWindow::onFreqUnitChange(int, const int& unit)
{
    // Nothing is redrawn here; the pointer text takes up the new unit at its next update.
    m_freqUnit = unit;
    m_convert.setFreqUnit(unit);
    checkChoice(m_actions.freqUnits, unit);
}

void MainWindow::onFreqScaleChange(int, const int& scale)
{
    m_freqScale = scale;
    m_convert.setFreqScale(scale);
    checkChoice(m_actions.freqScales, scale);
}

void MainWindow::onFilteringChange(int, const int& filtering)
{
    m_filtering = filtering;
    m_convert.setFiltering(filtering);
    checkChoice(m_actions.renderingMethods, filtering);
}

void MainWindow::onLayerChange(int id, const LayerPtr&)
{
    if (id == LayerActivate)
        updateLayerActions();
}

void MainWindow::updateLayerActions()
{
    if (!commandsBuilt())
        return;
    // The layer passed to onLayerChange is not used: the active one comes from m_layerRoot, which
    // must be up to date by then.
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    m_actions.mergeDown->setEnabled(!active.isNull());
    if (!active)
        return;
    m_actions.ungroup->setEnabled(active->isGroup());
    m_actions.mergeDown->setText(active->isGroup() ? tr("&Merge Group") : tr("&Merge Down"));
}

void MainWindow::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
}

void MainWindow::onMetaDataListChange(int, const MetaData& metaData)
{
    m_metaData = metaData;
}

void MainWindow::onMarkerListChange(int, const MarkerList& markers)
{
    m_markers = markers;
}

void MainWindow::onDisplayEnable(int id, const bool& enabled)
{
    if (!commandsBuilt())
        return;
    const MainWindowActions& a = m_actions;
    QAction* target = nullptr;
    switch (id) {
    case DisplayGridEnable:
        target = a.unitGrid;
        break;
    case DisplayMarkersEnable:
        target = a.showTimeMarkers;
        break;
    case DisplaySpectralMarkersEnable:
        target = a.showSpectralMarkers;
        break;
    case DisplayLockBottomTo0Enable:
        target = a.lockSpectrogram;
        break;
    case DisplayLockCenterTo0Enable:
        target = a.lockWaveform;
        break;
    case DisplaySnapEnable:
        target = a.snap;
        break;
    // Leaving here for other ids keeps target from being null at setChecked.
    default:
        return;
    }
    target->setChecked(enabled);
}

void MainWindow::onDisplayAreaChange(int, const Area& area)
{
    m_displayArea = area;
}

void MainWindow::onDisplayPowerChange(int, const FRange& power)
{
    m_displayPower = power;
}

void MainWindow::onMousePositionChange(int, const MouseEvent& event)
{
    // Stored even when the text below is held back, so the latest pointer record is kept.
    m_mouseEvent = event;
    QStatusBar* bar = statusBar();
    const int now = m_timeOfDay();
    // Before the first update the property is unset and reads as 0, that is midnight.
    int elapsed = now - bar->property("lastupdate").toInt();
    // Times of day start over at midnight: from 86399950 to 100 the difference is -86399850, which
    // becomes 150 ms and lets the text through.
    if (elapsed < 0)
        elapsed += MillisecondsPerDay;
    if (elapsed <= PointerTextInterval)
        return;
    showStatusText(tr("%1 | %2 %3, %4 %5")
                       .arg(formatText(m_format), m_convert.timeText(event.time),
                            Convert::timeUnitSuffix(m_timeUnit), m_convert.freqText(event.freq),
                            m_convert.freqUnitSuffix(m_freqUnit)));
    // Stamped only when text was shown. Stamping each record would starve the display while
    // records arrive every 10 ms.
    bar->setProperty("lastupdate", now);
}

void MainWindow::onTransportPositionChange(int id, const qint64& position)
{
    // Other ids delivered here must not move the shown position.
    if (id != TransportPositionChange)
        return;
    m_transportPosition = position;
    showTransportPosition();
}

void MainWindow::showTransportPosition()
{
    if (!commandsBuilt())
        return;
    QLineEditExt* field = m_actions.transportTime;
    field->setText(m_convert.timeText(double(m_transportPosition)));
    // The field puts one blank before its unit: two stand between the time
    // and the suffix, an empty suffix too.
    field->setUnit(QLatin1Char(' ') + Convert::timeUnitSuffix(m_timeUnit));
    field->setProperty("barfraction", transportFraction(m_transportPosition, m_layerRoot));
    // Setting a dynamic property does not repaint the field by itself.
    field->update();
}

void MainWindow::onTransportEnable(int id, const bool& enabled)
{
    if (!commandsBuilt())
        return;
    switch (id) {
    case TransportLoopEnable:
        m_actions.loopSelection->setChecked(enabled);
        break;
    case TransportReturnOnStop:
        m_actions.returnToStart->setChecked(enabled);
        break;
    case TransportScrubbingEnable:
        m_actions.playWhileScrubbing->setChecked(enabled);
        break;
    default:
        break;
    }
}

void MainWindow::onTransportScrollActivate(int id, const int&)
{
    if (!commandsBuilt())
        return;
    // The mode is carried by the id; the integer that comes with it is ignored.
    switch (id) {
    case TransportNoScrollActivate:
        m_actions.scrollNone->setChecked(true);
        break;
    case TransportPageScrollActivate:
        m_actions.scrollPage->setChecked(true);
        break;
    case TransportContinuousScrollActivate:
        m_actions.scrollContinuous->setChecked(true);
        break;
    default:
        break;
    }
}

void MainWindow::onToolTransformChange(int, const ToolTransform& transform)
{
    if (!commandsBuilt())
        return;
    const MainWindowActions& a = m_actions;
    // Whole samples as seconds; without a rate there is no time to show.
    const double rate = m_format.sampleRate;
    // An offset of 22050.7 samples at 44100 Hz is cut to 22050 and shown as 0.5.
    a.moveTimeField->setValue(rate != 0.0 ? std::trunc(transform.timeOffset) / rate : 0.0);
    // Factors are shown as percentages, 1.5 as 150; toolTransformFromFields divides by 100 again.
    a.scaleTimeField->setValue(double(transform.timeScale) * 100.0);
    a.scaleFrequencyField->setValue(double(transform.freqScale) * 100.0);
}

void MainWindow::onToolActivate(int id, const int&)
{
    if (!commandsBuilt())
        return;
    const MainWindowActions& a = m_actions;
    const MainWindowBars& b = m_bars;
    switch (id) {
    case ToolNoneActivate:
        // A click never unchecks the chosen tool of the exclusive group;
        // code can.
        if (QAction* chosen = b.toolGroup->checkedAction())
            chosen->setChecked(false);
        showToolPage(b.toolSettingsStack->widget(0));
        break;
    case ToolTimeCursorActivate:
        // trigger() runs what is connected to the action, as a user's click does; setChecked would
        // only mark the tool as chosen.
        a.timeCursor->trigger();
        showToolPage(b.timeCursorPage);
        break;
    case ToolPanActivate:
        a.hand->trigger();
        showToolPage(b.handPage);
        break;
    case ToolZoomActivate:
        a.zoom->trigger();
        showToolPage(b.zoomPage);
        break;
    case ToolDisplaceActivate:
        a.displace->trigger();
        showToolPage(b.displacePage);
        break;
    case ToolMoveActivate:
        a.move->trigger();
        showToolPage(b.movePage);
        break;
    case ToolScaleActivate:
        a.scaleButton->click();
        // The scale variants share one page, so it fits whichever of them the button stands for.
        showToolPage(b.scalePage);
        break;
    default:
        break;
    }
}

void MainWindow::onToolPluginActivate(int, IToolPlugin* const& plugin)
{
    // No page is switched here, unlike for the built-in tools; activateToolPlugin does that for a
    // plug-in.
    if (plugin)
        plugin->toolButton()->click();
}
