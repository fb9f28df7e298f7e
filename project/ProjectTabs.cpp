/*
 * Keeps a list of project states parallel to the tabs of a tab bar and moves state between them
 * and the event bus. Bus handlers store announcements into the current tab's state; a tab switch
 * sends the stored state back out through postProject. Adding, removing and moving tabs change the
 * list and the index of the published tab together, because the tab bar's signals run switchTab at
 * once and it reads both. History steps, undo, redo and changed layer settings also lead to
 * session backups, which are tracked by project number since tab indexes shift.
 */
#include "project/ProjectTabs.h"

#include "core/CriticalErrorGuard.h"
#include "project/BinaryProjectFile.h"
#include "project/SessionBackup.h"
#include "project/XmlProjectFile.h"
#include "project/XmlSaveFolder.h"
#include "widgets/IconBuilder.h"
#include "widgets/QColorTool.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QVector2D>

#include <utility>

ProjectTabs::ProjectTabs(QWidget* parent)
    : QTabBar(parent),
      IEvent(QStringLiteral("ProjectTabs")),
      m_contextMenu(std::make_unique<QMenu>())
{
    // The connections come before any tab exists, so the first insertTab already reaches
    // switchTab, which publishes the project and shows the bar.
    setObjectName(QStringLiteral("ProjectTabs"));
    connect(this, &QTabBar::currentChanged, this, &ProjectTabs::switchTab);
    // The lambda is needed because close takes a second parameter, whose default (not forced) a
    // direct connection could not supply.
    connect(this, &QTabBar::tabCloseRequested, this, [this](int index) { close(index); });
    connect(this, &QTabBar::tabMoved, this, &ProjectTabs::followTabMove);
    setTabsClosable(true);
    setMovable(true);
    setExpanding(false);
    setDrawBase(false);
    setElideMode(Qt::ElideMiddle);

    // The tab bar owns the actions as their parent; the menu just lists them. Save, Update Host
    // File and Close read m_menuTab when they fire, so they act on the tab that was under the
    // pointer when the menu opened.
    m_newAction = new QAction(tr("New..."), this);
    connect(m_newAction, &QAction::triggered, this, [this] { newProject(); });
    m_openAction = new QAction(tr("Open..."), this);
    connect(m_openAction, &QAction::triggered, this, [this] { open(); });
    m_saveAction = new QAction(tr("Save"), this);
    connect(m_saveAction, &QAction::triggered, this, [this] { save(m_menuTab); });
    m_updateHostAction = new QAction(tr("Update Host File"), this);
    connect(m_updateHostAction, &QAction::triggered, this, [this] { exportProjectBack(m_menuTab); });
    m_closeAction = new QAction(tr("Close"), this);
    connect(m_closeAction, &QAction::triggered, this, [this] { close(m_menuTab, false); });
    m_closeAllAction = new QAction(tr("Close All"), this);
    connect(m_closeAllAction, &QAction::triggered, this, &ProjectTabs::closeFromLastTab);
    m_contextMenu->addActions(
        {m_newAction, m_openAction, m_saveAction, m_updateHostAction, m_closeAction, m_closeAllAction});

    // switchTab shows the bar again as soon as a tab becomes current.
    hide();
}

// Closing has to happen here in the body, while the project list and the other members still
// exist, since each removed tab runs switchTab. Removed tabs have taken their entry out of
// m_backupPaths, so the loop meets just the backups of tabs that stayed open after a refusal.
ProjectTabs::~ProjectTabs()
{
    closeFromLastTab();
    for (const QString& path : qAsConst(m_backupPaths))
        SessionBackup::release(path);
}

// The number is used up even when the state never gets a tab, so a project that failed to load
// leaves a gap. Counting starts at 1, which leaves 0 for the placeholder state that switchTab
// publishes when no tab is open.
ProjectState ProjectTabs::newProjectState()
{
    return ProjectState(m_nextNumber++);
}

// The state goes into the list before the tab goes into the bar: insertTab or setCurrentIndex
// emits currentChanged synchronously, and switchTab then looks the state up by index.
int ProjectTabs::addProject(const ProjectState& state, int position)
{
    // With three tabs open, positions -1, 3 and 9 all give index 3, the end; position 1 puts the
    // new tab before the old second one.
    const int tab = position >= 0 && position < m_projects.size() ? position : m_projects.size();
    m_projects.insert(tab, state);
    // Sets the baseline for layerSettingsChanged. Without it the first change event of any layer
    // would count as an edit, even with its settings untouched.
    rememberLayerSettings(state);
    // The tabs from the new one on move up by one, the published one too.
    if (m_publishedTab >= tab)
        ++m_publishedTab;
    // The first tab becomes current as it is added; any other is made so.
    insertTab(tab, QString());
    // With the second of three tabs published, inserting at 1 has moved the mark to 2, so the
    // index 1 arriving here differs from it and the new project is published. For the first tab
    // this call changes nothing, as insertTab made it current already.
    setCurrentIndex(tab);
    updateTabTitle(tab);
    return tab;
}

// Asks no questions and saves nothing. The state leaves the list before the tab leaves the bar,
// because removeTab can emit currentChanged, and the index it carries must already fit the
// shortened list.
void ProjectTabs::removeProject(int tab)
{
    if (tab < 0 || tab >= m_projects.size())
        return;
    // The tab bar renumbers the tabs after the removed one: the published
    // project keeps its mark, and a removed published tab leaves none, so
    // that whichever tab becomes current is published.
    if (m_publishedTab == tab)
        m_publishedTab = -1;
    else if (m_publishedTab > tab)
        --m_publishedTab;
    // Read before removeAt destroys the state; the backup and layer-settings records are keyed by
    // this number.
    const quint32 number = m_projects.at(tab).number;
    m_projects.removeAt(tab);
    releaseSessionBackup(number);
    m_backedUpSettings.remove(number);
    m_pendingSettingsBackups.remove(number);
    // Removing published tab 0 of two makes the other tab 0 as well. The mark was set to -1 above,
    // so switchTab does not take it for the project already shown.
    removeTab(tab);
}

// The state is taken by value, so whatever listeners do to the project list while the events go
// out, one consistent snapshot is sent. The tab bar passes itself as the sender to leave out, or
// its own handlers would write the values back and mark the project modified.
void ProjectTabs::postProject(ProjectState state)
{
    qDebug() << "posting project" << state.number << state.filePath << state.format;
    emit exportBackEnabled(!state.hostFile.isEmpty());
    emit exportBackTextUpdated(updateHostText(state.hostName));

    // The old project's tool is put down before its data is replaced; a tool is activated again
    // once everything else has been sent.
    IEvent::send(this, ToolNoneActivate, 0, this);
    IEvent::send(this, SamplingFormatChange, state.format, this);
    IEvent::send(this, ChannelsModeChange, state.channelsMode, this);
    IEvent::send(this, TransformChange, state.transform, this);
    IEvent::send(this, TimeUnitChange, state.timeUnit, this);
    IEvent::send(this, PowerUnitChange, state.powerUnit, this);
    IEvent::send(this, FreqUnitChange, state.freqUnit, this);
    IEvent::send(this, FreqScaleChange, state.freqScale, this);
    IEvent::send(this, FilteringChange, state.filtering, this);
    // The tree goes out before its active layer, and further down the history list before the row
    // that points into it, so a listener has the container before the reference into it.
    IEvent::send(this, LayerRootChange, state.layerRoot, this);
    IEvent::send(this, LayerActivate, state.layerRoot.layer(LayerRoot::Active), this);
    IEvent::send(this, MetaDataListChange, state.metaData, this);
    IEvent::send(this, MarkerListChange, state.markers, this);
    IEvent::send(this, SpectralMarkerListChange, state.spectralMarkers, this);
    IEvent::send(this, HistoryListChange, state.history, this);
    IEvent::send(this, HistoryActivate, state.historyRow, this);
    IEvent::send(this, DisplayGridEnable, state.gridEnabled, this);
    IEvent::send(this, DisplayMarkersEnable, state.markersEnabled, this);
    IEvent::send(this, DisplaySpectralMarkersEnable, state.spectralMarkersEnabled, this);
    IEvent::send(this, DisplayLockBottomTo0Enable, state.lockBottomTo0, this);
    IEvent::send(this, DisplayLockCenterTo0Enable, state.lockCenterTo0, this);
    IEvent::send(this, DisplaySnapEnable, state.snapEnabled, this);
    IEvent::send(this, DisplayCompositeEnable, state.compositeEnabled, this);
    // Floats travel as floats: their handlers read the 4 bytes bit for bit.
    IEvent::send(this, DisplayLowdBChange, state.lowdB, this);
    IEvent::send(this, DisplayHighdBChange, state.highdB, this);
    IEvent::send(this, DisplayGammaChange, state.gamma, this);
    IEvent::send(this, DisplayTimeSharpenChange, state.timeSharpen, this);
    IEvent::send(this, DisplayFreqSharpenChange, state.freqSharpen, this);
    IEvent::send(this, DisplayColormapChange, state.colormap, this);
    IEvent::send(this, DisplaySplitterRatioChange, state.splitterRatio, this);
    IEvent::send(this, DisplayAreaChange, state.area, this);
    IEvent::send(this, DisplayPowerChange, state.powerRange, this);
    IEvent::send(this, DisplayDisplacementChange, state.displacement, this);
    IEvent::send(this, TransportPositionChange, state.transportPosition, this);

    // A project without a format gets no tool; one with a format keeps the
    // tool chosen last, the time cursor when none was.
    if (ProjectState::isUnset(state.format)) {
        // This also forgets the user's choice: after a visit to a project without a format, the
        // next one with a format starts with the time cursor, not with the tool used before.
        m_lastToolEvent = ToolNoneActivate;
        m_lastToolValue = 0;
    } else if (m_lastToolEvent == ToolNoneActivate) {
        m_lastToolEvent = ToolTimeCursorActivate;
        m_lastToolValue = 0;
    }
    // A plug-in tool is announced with its pointer, the other tools with an int, so the two need
    // separate sends with the matching value type.
    if (m_lastToolEvent == ToolPluginActivate)
        IEvent::send(this, ToolPluginActivate, m_lastToolPlugin, this);
    else
        IEvent::send(this, m_lastToolEvent, m_lastToolValue, this);
}

// With no project open the window's path and modified mark are cleared, whatever index was passed.
// A modified project with the path "Untitled-3" gets the tab text "Untitled-3*".
void ProjectTabs::updateTabTitle(int index)
{
    QMainWindow* window = mainWindow();
    if (m_projects.isEmpty() || currentIndex() < 0) {
        if (window) {
            window->setWindowFilePath(QString());
            window->setWindowModified(false);
        }
        return;
    }
    const int tab = index == -1 ? currentIndex() : index;
    // The list and the bar differ in length for a moment while a project is added or removed, so
    // the index must fit both.
    if (tab < 0 || tab >= m_projects.size() || tab >= count())
        return;
    const ProjectState& state = m_projects.at(tab);
    setTabText(tab, QFileInfo(state.filePath).fileName() + (state.modified ? QStringLiteral("*") : QString()));
    // A background tab may get a new text, but the window describes the current project.
    if (window && tab == currentIndex()) {
        window->setWindowFilePath(state.filePath);
        window->setWindowModified(state.modified);
    }
}

void ProjectTabs::installCrashGuard(const QString& message)
{
    CriticalErrorGuard::install(message);
}

void ProjectTabs::removeCrashGuard()
{
    CriticalErrorGuard::remove();
}

bool ProjectTabs::writeBinaryProject(ProjectState& state, QString path)
{
    return BinaryProjectFile::write(state, path, parentWidget());
}

// A partial read counts as success; the caller tells it from a whole one by the state's
// partlyRead.
bool ProjectTabs::readBinaryProject(ProjectState& state, QString path)
{
    return BinaryProjectFile::read(state, path, parentWidget()) != ProjectRead::Failed;
}

bool ProjectTabs::writeXmlProject(ProjectState& state, QString path, bool saveMode)
{
    return XmlProjectFile::write(state, path, saveMode ? XmlProjectFile::WriteMode::Save
                                                       : XmlProjectFile::WriteMode::Backup,
                                 parentWidget());
}

// Failing to complete a pending save is logged and does not stop the read, which goes on with the
// document that is in place. In-place reading skips this step.
bool ProjectTabs::readXmlProject(ProjectState& state, QString path, bool copyMode)
{
    // A save that was made but not yet put in place (the program ended on
    // the way) is completed, so the document read is the one saved last.
    QString error;
    if (copyMode && !XmlSaveFolder(path).finishPending(&error))
        qCWarning(lcProjectFiles).noquote() << "cannot put the last save of" << path << "in place -" << error;
    return XmlProjectFile::read(state, path,
                                copyMode ? XmlProjectFile::ReadMode::Copy : XmlProjectFile::ReadMode::InPlace,
                                parentWidget())
           != ProjectRead::Failed;
}

// Uses Completion::Now, unlike the backups after history steps, which pass Later. recover depends
// on this, because it retires the old backup according to the result.
bool ProjectTabs::backup(int tab)
{
    return writeBackup(tab, SessionBackup::Completion::Now);
}

bool ProjectTabs::writeBackup(int tab, SessionBackup::Completion completion)
{
    // Any negative tab means the current one here, whereas commandTab accepts just -1 for that.
    const int index = tab < 0 ? currentIndex() : tab;
    if (index < 0 || index >= m_projects.size())
        return false;
    const ProjectState& state = m_projects.at(index);
    if (!(m_backupWriter ? m_backupWriter(state) : writeSessionBackup(state, completion)))
        return false;
    // The baseline moves on only after a successful write. After a failure the layer settings are
    // still compared with those of the last good backup, and a waiting settings backup stays
    // pending.
    rememberLayerSettings(state);
    m_pendingSettingsBackups.remove(state.number);
    return true;
}

// Backups that cannot be read are skipped and left where they are, and the loop goes on with the
// next. backup(tab) is an argument of retire, so the new backup has been attempted before retire
// deals with the old one.
bool ProjectTabs::recover()
{
    // One recovery never gives a file to two layers, whichever backups name it.
    XmlProjectFile::FileClaims claims;
    for (const QString& file : SessionBackup::orphaned()) {
        ProjectState state = newProjectState();
        QColorTool::resetColorCycle();
        const ProjectRead read =
            XmlProjectFile::read(state, file, XmlProjectFile::ReadMode::InPlace, parentWidget(), &claims);
        if (read == ProjectRead::Failed)
            continue;
        QIcon icon;
        makeIcon(icon, QStringLiteral(":/icons/open.png"));
        state.history.append(HistoryEntry(tr("Recover"), icon));
        const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
        const Range range = project->range(false);
        // A range from 100 to 500 puts the transport at 100; an empty range, or one starting below
        // zero, puts it at 0.
        state.transportPosition = range.start >= 0 && range.start < range.end() ? range.start : 0;
        state.area = project->area(false).clippedFrom(0.0);
        // Recovered work was never saved: closing it asks, like any edit.
        state.modified = true;
        // The history step and the modified mark are set on the state beforehand, so publishing
        // the tab already shows both and no step has to go over the bus.
        const int tab = addProject(state);
        // The new backup first: until it exists, the old one is all that
        // names the recovered files.
        SessionBackup::retire(file, read, backup(tab));
    }
    return true;
}

// This and the similar handlers below store the announced value in the current project and drop it
// when none is open. They do not mark the project modified: that is left to history steps, undo
// and redo, and changed layer settings.
void ProjectTabs::onSamplingFormatChange(int, const SamplingFormat& format)
{
    if (ProjectState* state = current())
        state->format = format;
}

void ProjectTabs::onChannelsModeChange(int, const ChannelsMode& mode)
{
    if (ProjectState* state = current())
        state->channelsMode = mode;
}

void ProjectTabs::onTransformChange(int, const Transform& transform)
{
    if (ProjectState* state = current())
        state->transform = transform;
}

void ProjectTabs::onTimeUnitChange(int, const int& unit)
{
    if (ProjectState* state = current())
        state->timeUnit = unit;
}

void ProjectTabs::onPowerUnitChange(int, const int& unit)
{
    if (ProjectState* state = current())
        state->powerUnit = unit;
}

void ProjectTabs::onFreqUnitChange(int, const int& unit)
{
    if (ProjectState* state = current())
        state->freqUnit = unit;
}

void ProjectTabs::onFreqScaleChange(int, const int& scale)
{
    if (ProjectState* state = current())
        state->freqScale = scale;
}

void ProjectTabs::onFilteringChange(int, const int& filtering)
{
    if (ProjectState* state = current())
        state->filtering = filtering;
}

// Copies of the tree share its layers, so later changes inside a layer show in the stored state
// without another event.
void ProjectTabs::onLayerRootChange(int, const LayerRoot& root)
{
    if (ProjectState* state = current())
        state->layerRoot = root;
}

void ProjectTabs::onLayerChange(int id, const LayerPtr& layer)
{
    // The active layer lives in the tree's shared cell; only settings changes
    // matter here.
    if (id == LayerActivate || !layer)
        return;
    ProjectState* state = current();
    // The argument 2 matches the one in rememberLayerSettings. The two must cover the same layers,
    // or a layer that is accepted here but not recorded there would count as changed on every
    // event.
    if (!state || !state->layerRoot.layer(LayerRoot::Project)->contains(layer, 2))
        return;
    // The comparison is with the last backup, not with the previous event, so an announcement that
    // leaves the kept settings as they were does not mark the project modified.
    if (!layerSettingsChanged(*state, layer))
        return;
    state->markModified();
    updateTabTitle(-1);
    // A slider sends a change per step: one backup after the last of a turn.
    if (m_pendingSettingsBackups.isEmpty())
        QMetaObject::invokeMethod(this, [this] { backUpChangedSettings(); }, Qt::QueuedConnection);
    // Must follow the emptiness test above: inserting first would leave the set never empty there,
    // and no backup would be queued.
    m_pendingSettingsBackups.insert(state->number);
}

void ProjectTabs::onMetaDataListChange(int, const MetaData& metaData)
{
    if (ProjectState* state = current())
        state->metaData = metaData;
}

void ProjectTabs::onMarkerListChange(int, const MarkerList& markers)
{
    if (ProjectState* state = current())
        state->markers = markers;
}

void ProjectTabs::onSpectralMarkerListChange(int, const SpectralMarkerList& markers)
{
    if (ProjectState* state = current())
        state->spectralMarkers = markers;
}

// Marks the coming HistoryActivate as the answer to this step, so that onHistoryActivate does not
// back up a second time. The flag is set even with no project open, and the answer clears it in
// that case too.
void ProjectTabs::onHistoryRecord(int, const HistoryEntry&)
{
    // The undo history answers a step with its list and its row.
    m_answeringRecord = true;
    ProjectState* state = current();
    if (!state)
        return;
    writeBackup(-1, SessionBackup::Completion::Later);
    state->markModified();
    updateTabTitle(-1);
}

void ProjectTabs::onHistoryListChange(int, const HistoryList& history)
{
    if (ProjectState* state = current())
        state->history = history;
}

void ProjectTabs::onHistoryActivate(int, const int& row)
{
    // Read and cleared before the early return, so that a flag left over from one step cannot
    // suppress the backup of a later undo.
    const bool answersRecord = std::exchange(m_answeringRecord, false);
    ProjectState* state = current();
    if (!state)
        return;
    // Stored before the backup is written, so the backup is made from a state that has the new
    // row.
    state->historyRow = row;
    // After an undo or redo the backup must hold the state it leads to, or
    // a crash would revive what was undone.
    if (!answersRecord)
        writeBackup(-1, SessionBackup::Completion::Later);
    state->markModified();
    updateTabTitle(-1);
}

// One handler serves all the on/off display events and tells them apart by id; an id without a
// case is ignored. A new switch needs a case here as well as a send in postProject, or it is lost
// on a tab switch.
void ProjectTabs::onDisplayEnable(int id, const bool& enabled)
{
    ProjectState* state = current();
    if (!state)
        return;
    switch (id) {
    case DisplayGridEnable: state->gridEnabled = enabled; break;
    case DisplayMarkersEnable: state->markersEnabled = enabled; break;
    case DisplaySpectralMarkersEnable: state->spectralMarkersEnabled = enabled; break;
    case DisplayLockBottomTo0Enable: state->lockBottomTo0 = enabled; break;
    case DisplayLockCenterTo0Enable: state->lockCenterTo0 = enabled; break;
    case DisplaySnapEnable: state->snapEnabled = enabled; break;
    case DisplayCompositeEnable: state->compositeEnabled = enabled; break;
    default: break;
    }
}

void ProjectTabs::onDisplayValueChange(int id, const float& value)
{
    ProjectState* state = current();
    if (!state)
        return;
    switch (id) {
    case DisplayLowdBChange: state->lowdB = value; break;
    case DisplayHighdBChange: state->highdB = value; break;
    case DisplayGammaChange: state->gamma = value; break;
    case DisplayTimeSharpenChange: state->timeSharpen = value; break;
    case DisplayFreqSharpenChange: state->freqSharpen = value; break;
    case DisplaySplitterRatioChange: state->splitterRatio = value; break;
    default: break;
    }
}

void ProjectTabs::onDisplayColormapChange(int, const int& colormap)
{
    if (ProjectState* state = current())
        state->colormap = colormap;
}

void ProjectTabs::onDisplayAreaChange(int, const Area& area)
{
    if (ProjectState* state = current())
        state->area = area;
}

void ProjectTabs::onDisplayPowerChange(int, const FRange& power)
{
    if (ProjectState* state = current())
        state->powerRange = power;
}

void ProjectTabs::onDisplayDisplacementChange(int, const QVector2D& displacement)
{
    if (ProjectState* state = current())
        state->displacement = displacement;
}

void ProjectTabs::onTransportPositionChange(int, const qint64& position)
{
    // Scrub positions too: the project reopens where it was heard last.
    if (ProjectState* state = current())
        state->transportPosition = position;
}

// Stored without asking for a current project, because the tool belongs to the whole tab bar and
// postProject activates it again for the next tab.
void ProjectTabs::onToolActivate(int id, const int& value)
{
    m_lastToolEvent = id;
    m_lastToolValue = value;
}

void ProjectTabs::onToolPluginActivate(int, IToolPlugin* const& plugin)
{
    m_lastToolEvent = ToolPluginActivate;
    m_lastToolPlugin = plugin;
}

// popup returns at once and the action fires later, so the tab under the pointer is kept in
// m_menuTab. It is -1 beside the tabs, where New and Open are offered in place of the commands for
// one tab.
void ProjectTabs::contextMenuEvent(QContextMenuEvent* event)
{
    m_menuTab = tabAt(event->pos());
    const bool onTab = m_menuTab >= 0;
    m_newAction->setVisible(!onTab);
    m_openAction->setVisible(!onTab);
    m_saveAction->setVisible(onTab);
    m_updateHostAction->setVisible(onTab);
    m_closeAction->setVisible(onTab);
    if (onTab && m_menuTab < m_projects.size()) {
        const ProjectState& state = m_projects.at(m_menuTab);
        m_updateHostAction->setEnabled(!state.hostFile.isEmpty());
        m_updateHostAction->setText(updateHostText(state.hostName));
    }
    m_closeAllAction->setVisible(count() > 0);
    m_contextMenu->popup(event->globalPos());
}

// The tab bar is left out of the send, so onHistoryRecord does not run and the flag has to be set
// here, before the undo history can answer. The answer still marks the project modified; the
// backup is up to the caller.
void ProjectTabs::sendHistoryRecord(const HistoryEntry& entry)
{
    m_answeringRecord = true;
    IEvent::send(this, HistoryRecord, entry, this);
}

// The weak reference identifies the layer without keeping it alive. The open state is recorded as
// false for anything but a group, so it cannot make a plain layer look changed.
ProjectTabs::LayerSettings ProjectTabs::LayerSettings::of(const LayerPtr& layer)
{
    LayerSettings settings;
    settings.layer = layer.toWeakRef();
    settings.name = layer->name();
    settings.enabled = layer->isEnabled();
    settings.solo = layer->isSolo();
    settings.polarity = layer->polarity();
    settings.multiplier = layer->multiplier();
    settings.color = layer->color().rgb();
    settings.open = layer->isGroup() && layer->isOpen();
    return settings;
}

// Compares settings alone and leaves out the layer reference; layerSettingsChanged checks identity
// itself.
bool ProjectTabs::LayerSettings::operator==(const LayerSettings& other) const
{
    return name == other.name && enabled == other.enabled && solo == other.solo && polarity == other.polarity
        && multiplier == other.multiplier && color == other.color && open == other.open;
}

// The pointer leads into the project list, so it must not be kept across adding, removing or
// moving a project.
ProjectState* ProjectTabs::current()
{
    const int index = currentIndex();
    return index >= 0 && index < m_projects.size() ? &m_projects[index] : nullptr;
}

int ProjectTabs::commandTab(int tab) const
{
    const int index = tab == -1 ? currentIndex() : tab;
    return index >= 0 && index < m_projects.size() ? index : -1;
}

// An index found earlier goes stale when tabs are moved or closed; the number still finds the
// project, or shows that it is gone.
int ProjectTabs::tabOfNumber(quint32 number) const
{
    for (int i = 0; i < m_projects.size(); ++i) {
        if (m_projects.at(i).number == number)
            return i;
    }
    return -1;
}

// When several main windows exist the last one in the list is taken; with none the result is null,
// which callers must check.
QMainWindow* ProjectTabs::mainWindow()
{
    QMainWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* mainWindow = qobject_cast<QMainWindow*>(widget))
            window = mainWindow;
    }
    return window;
}

// An index that equals the published mark means the same project under a possibly new number, so
// nothing is sent again. Index -1 hides the bar and publishes a default state, so that listeners
// let go of the last project.
void ProjectTabs::switchTab(int index)
{
    setVisible(index != -1);
    if (index == m_publishedTab && index >= 0)
        return;
    const ProjectState state = index >= 0 && index < m_projects.size() ? m_projects.at(index) : ProjectState(0);
    postProject(state);
    updateTabTitle(-1);
    // Set after publishing, so publishedTab() still names the previous tab while the events go
    // out.
    m_publishedTab = index;
}

// Gives the list the order of the bar. Moving tab 0 to 2 turns a published 1 into 0; moving tab 3
// to 1 turns a published 2 into 3; the moved tab takes its mark along.
void ProjectTabs::followTabMove(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_projects.size() || to >= m_projects.size())
        return;
    m_projects.move(from, to);
    // The tabs between the two places shift by one towards the old place.
    if (m_publishedTab == from)
        m_publishedTab = to;
    else if (from < m_publishedTab && m_publishedTab <= to)
        --m_publishedTab;
    else if (to <= m_publishedTab && m_publishedTab < from)
        ++m_publishedTab;
}

// Going backwards keeps the indexes of the tabs still to be closed valid after each removal.
void ProjectTabs::closeFromLastTab()
{
    for (int tab = count() - 1; tab >= 0; --tab) {
        if (!close(tab, false))
            break;
    }
}

// Replaces the project's whole record, so layers that have left the tree drop out of it. The raw
// pointer serves as a lookup key; the weak reference stored with it tells whether it still means
// the same layer.
void ProjectTabs::rememberLayerSettings(const ProjectState& state)
{
    LayerSettingsRecord& record = m_backedUpSettings[state.number];
    record.clear();
    for (const LayerPtr& layer : state.layerRoot.layer(LayerRoot::Project)->children(2))
        record.insert(layer.data(), LayerSettings::of(layer));
}

bool ProjectTabs::layerSettingsChanged(const ProjectState& state, const LayerPtr& layer) const
{
    // A layer the backup does not hold (a later one at a freed address too)
    // has settings it would lose.
    const auto project = m_backedUpSettings.constFind(state.number);
    if (project == m_backedUpSettings.cend())
        return true;
    // When the recorded layer is gone its weak reference gives null, which differs from the layer
    // asked about, so a new layer at the same address counts as changed.
    const auto it = project->constFind(layer.data());
    if (it == project->cend() || it.value().layer.toStrongRef() != layer)
        return true;
    return !(it.value() == LayerSettings::of(layer));
}

void ProjectTabs::backUpChangedSettings()
{
    // The set is emptied before any backup is written, so a change arriving meanwhile finds it
    // empty and queues another turn. Numbers are looked up again because tabs may have moved or
    // closed since the call was queued; a closed project matches none.
    const QSet<quint32> numbers = std::exchange(m_pendingSettingsBackups, QSet<quint32>());
    for (int tab = 0; tab < m_projects.size(); ++tab) {
        if (numbers.contains(m_projects.at(tab).number))
            backup(tab);
    }
}

// The new file is written before an old one under another path is released, and a failed write
// leaves the recorded path as it was, so the earlier backup stays known.
bool ProjectTabs::writeSessionBackup(const ProjectState& state, SessionBackup::Completion completion)
{
    const QString path = SessionBackup::fileName(state.number);
    if (path.isEmpty() || !SessionBackup::write(state, path, completion))
        return false;
    const QString old = m_backupPaths.value(state.number);
    if (!old.isEmpty() && old != path)
        SessionBackup::release(old);
    m_backupPaths.insert(state.number, path);
    return true;
}

void ProjectTabs::releaseSessionBackup(quint32 number)
{
    // take also drops the record, so the destructor does not release the same path again. A
    // project that was never backed up gives an empty path and nothing happens.
    const QString path = m_backupPaths.take(number);
    if (!path.isEmpty())
        SessionBackup::release(path);
}

QString ProjectTabs::updateHostText(const QString& hostName) const
{
    return hostName.isEmpty() ? tr("Update Host File") : tr("Update %1 File").arg(hostName);
}
