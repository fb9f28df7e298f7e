#pragma once

#include "core/IEvent.h"
#include "project/ProjectState.h"
#include "project/SessionBackup.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QWeakPointer>

#include <functional>
#include <memory>

class IFilePlugin;
class IToolPlugin;
class QAction;
class QContextMenuEvent;
class QMainWindow;
class QMenu;
class QPixmap;
struct ReportOptions;

// The strip of tabs above the channels display: one tab per open project,
// each owning the project's ProjectState, the only place where a project's
// state lives between tab switches.
//
// While a project is current, what the other parts announce on the bus
// (format, channel modes, transform, units, layer tree, lists, history,
// display settings, transport position) is stored into its state; when a tab
// becomes current, postProject publishes that tab's whole state, so that
// every listener rebuilds itself from it. Events other than the tool
// activations are dropped while no project is open. The last tool chosen is
// kept for the whole tab bar, across tabs.
//
// A new history step writes the project's session backup before the project
// is marked modified; so do undo and redo, and a change of a layer setting
// that project files keep (name, enabled, solo, polarity, multiplier,
// colour, a group's open state), at most once per event-loop turn and
// without a history step. The sample files a tab's last backup names stay on
// disk until a later backup of the tab no longer names them or the tab is
// removed.
//
// Registers on the bus as "ProjectTabs"; qt_metacast also answers "IEvent".
// The tab bar starts hidden and shows itself with its first tab. Message
// boxes and dialogs of the project code take the tab bar's parent as their
// parent. GUI thread only.
class ProjectTabs : public QTabBar, public IEvent
{
    Q_OBJECT

public:
    // Writes one project's session backup; true when it was written.
    using BackupWriter = std::function<bool(const ProjectState& state)>;

    explicit ProjectTabs(QWidget* parent = nullptr);
    // Closes the tabs from the last to the first, not forced, stopping at the
    // first refusal.
    ~ProjectTabs() override;

    // One state per tab, in tab order; the current index's is the current
    // project's. Writers keep the count and order as they are.
    const QList<ProjectState>& projects() const { return m_projects; }
    QList<ProjectState>& projects() { return m_projects; }
    // The tab whose state was published last; -1 for none.
    int publishedTab() const { return m_publishedTab; }

    // The file plug-ins, in load order, that open, import and export use.
    const QList<IFilePlugin*>& filePlugins() const { return m_filePlugins; }
    Q_INVOKABLE void setFilePlugins(const QList<IFilePlugin*>& plugins) { m_filePlugins = plugins; }

    // The tab context menu: "New...", "Open...", "Save", "Update Host File",
    // "Close", "Close All".
    QMenu* contextMenu() const { return m_contextMenu.get(); }

    // A state for a new tab, taking the next project number: numbers are
    // never reused within a session.
    ProjectState newProjectState();
    // Inserts the state and its tab at `position` (beyond the last tab or
    // negative: at the end), makes it current (which publishes it) and sets
    // its title. Returns the new tab's index.
    int addProject(const ProjectState& state, int position = -1);
    // Deletes the tab's state, then the tab; the tab that becomes current is
    // published, also when it takes the same index. An invalid index does
    // nothing.
    void removeProject(int tab);

    // Publishes the state on the bus as a fixed sequence of 35 events, none
    // of which comes back into the tab bar, and announces whether it has a
    // host file (exportBackEnabled, exportBackTextUpdated). The tool event
    // comes last: none for a project without a format, else the tool chosen
    // last, the time cursor when none was.
    void postProject(ProjectState state);
    // Sets the tab's text to its file name, followed by "*" while modified
    // (-1: the current tab); for the current tab, or with no project open,
    // the main window's file path and modified mark follow.
    void updateTabTitle(int index = -1);

    // Guards a native file dialog: sets the application property
    // "errormessage" to `message` and makes SIGSEGV, SIGILL and SIGABRT log
    // the message and restart the program with it, until
    // removeCrashGuard gives them their default handling back.
    static void installCrashGuard(const QString& message);
    static void removeCrashGuard();

    // Replaces how session backups are written; an empty writer (the
    // default) writes the session backup file (SessionBackup).
    void setBackupWriter(BackupWriter writer) { m_backupWriter = std::move(writer); }

    // The project files, with their messages and progress dialogs over the
    // tab bar's parent (see BinaryProjectFile and XmlProjectFile). A reader
    // fills a state just constructed and answers true also for a project read
    // in part, which it marks partlyRead; a writer answers false, leaving an
    // old file as it was, when anything could not be written.
    bool writeBinaryProject(ProjectState& state, QString path);
    bool readBinaryProject(ProjectState& state, QString path);
    // saveMode: copies the samples beside the document; else names the
    // layers' own files, as a session backup does.
    bool writeXmlProject(ProjectState& state, QString path, bool saveMode);
    // copyMode: each layer gets a copy of its file; else takes the file over.
    bool readXmlProject(ProjectState& state, QString path, bool copyMode);

    // The filter lists of the open, import and export dialogs over the file
    // plug-ins, and the filters that may read a file (see FileFilters).
    QStringList exportFilterList() const;
    QStringList importFilterList(bool withProjects) const;
    static QStringList matchingFilters(const QStringList& filters, const QString& fileName);

    // Imports `source` through the last file plug-in offering the import
    // filter `filter` as a new first layer of the state's Project group,
    // starting at sample 0, and makes it the active layer. Beyond the
    // "maxsamplerate" and "maxchannels" settings the user is asked to
    // resample and remix; a project without a format takes the file's, one
    // with another format asks to convert the layer to it. The file's
    // markers and spectral markers are merged into the project's (scaled
    // to its rate); the first import into a project also gives it the file's
    // metadata, bit depth and float flag. Sends nothing on the bus.
    // Anything but Imported leaves the state unchanged and no sample file
    // behind: Unreadable when no plug-in offers the filter, the plug-in
    // fails or it reports an unusable format or no data (a box says which;
    // the caller may try another filter), Declined when the user answers no
    // to a question or cancels a remix, Reported when a conversion fails
    // (a box says so).
    enum class ImportOutcome { Imported, Unreadable, Declined, Reported };
    ImportOutcome importFile(ProjectState& state, const QString& source, const QString& filter);

    // Writes the mix of the state's Project group from sample 0 (or its
    // later start) to its end as `target` through the last file plug-in
    // offering the export filter `filter`, with the metadata and the regions
    // and spectral markers lying wholly inside, shifted to the exported
    // start. `back` passes the bit depth and float flag of the project's
    // first import, else 0 and false. False when there is nothing to export
    // (a warning says so), no plug-in offers the filter, or the plug-in
    // fails (a box says so). The state is not changed.
    bool exportFile(const ProjectState& state, const QString& target, const QString& filter, bool back);

    // Sends one notice to a host's local server (HostNotice::send): blocks
    // up to 250 ms for the connection and 30 s for the write; reports
    // nothing.
    static void sendHostNotice(const QString& serverName, qint16 code, const QString& path);

    // The format change without its dialogs and question: every view lets go
    // of the project first; Reinterpret gives the layers the format with
    // their samples untouched, Resample converts them with `remix` under a
    // progress dialog (ProjectState::convertFormat). The history becomes the
    // single step "Format Change", the project is marked modified,
    // published again and backed up. False, with the project unchanged and
    // published again after a warning, when the samples cannot be written.
    bool changeFormat(int tab, const SamplingFormat& format, bool reinterpret, const Matrix& remix);

    // The report without its dialogs: the header with `options`' fields,
    // `capture` (an empty one counts as no screenshot), the legend and the
    // history as the options choose, written to `path`. False, after "Error
    // Writing File", when the file cannot be written. Changes no project.
    bool writeReport(int tab, const QPixmap& capture, const ReportOptions& options, const QString& path);

signals:
    void recentFileUpdated(QString newFile);
    void exportBackEnabled(bool enable);
    void exportBackTextUpdated(QString text);
    void channelsCaptureRequested(QPixmap& capture);

public slots:
    // Writes the tab's session backup (negative: the current tab) and
    // remembers the layer settings it holds. False without such a tab or
    // when the writer failed.
    bool backup(int tab = -1);

    // The project commands. A tab of -1 means the current tab; each answers
    // false when there is no project, when the user cancelled or when the
    // step failed. Those without a description of their own are not yet
    // available: until they are, each answers false and changes nothing.
    // Boxes and dialogs go over the tab bar's parent; file dialogs run under
    // the crash guard. A project enters the tabs only once it was read,
    // imported or made completely; a failed read adds no tab and leaves
    // nothing behind but the used project number.

    // Unless `force`: a host's project edited since its file was read or
    // last written back first asks "Update %1 File ?" (Yes writes the host
    // file back; when that fails the tab stays), then a modified one "Save
    // %1 ?" (Yes saves; when that fails the tab stays).
    // Cancel keeps the tab. A host's project then tells the host it was
    // closed; the tab's session backup is removed with the tab.
    bool close(int tab = -1, bool force = false);
    // Closes the tabs from the last to the first, stopping at the first that
    // stays; true when none is left.
    bool closeAll();
    // Asks for a format and a length (proposing the format last copied, else
    // the settings' defaults) and opens a project of one empty layer "Layer
    // 1", with the history step "New", not modified. False when cancelled.
    bool newProject();
    // Asks for a file (starting in the last folder, which it then stores)
    // and opens it in a new tab: a project file or session backup by its
    // suffix, anything else imported with each filter matching its name
    // until one succeeds ("Unsupported Format" when none does). The step
    // "Open" goes through the undo history, so the project starts modified.
    bool open();
    // Opens a file given on the command line, dropped or sent by a host.
    // sessionType 0 opens it in a new tab; 1 imports it into the current
    // project as a new layer (marked modified, no history step), unless it
    // is a project file or no project is open; 2 first asks once, then
    // closes without questions every tab holding that host file, and opens
    // it anew. An audio file sent with a `parent` (not merged) belongs to
    // that host: closing asks to update it once edited and notifies
    // `server`, which is
    // also told when opening starts and ends. The file is always read from
    // sample 0; `startSmp` is only logged. A name no filter matches gives
    // "Unsupported Extension". The step "Open" is recorded without marking
    // the project modified.
    bool parse(QString fileName, qlonglong startSmp = 0, int sessionType = 0, QString parent = QString(),
               QString server = QString());
    // Writes the tab's project: a binary project file when its path ends in
    // the "fileextension" suffix and it was read whole; otherwise a name is
    // asked first ("lastfolder" stored). A name with the "backupextension"
    // suffix is written as an XML project with its samples beside it; any
    // other name gets "." + "fileextension" appended. A failed write shows
    // "Error Writing File" and keeps the path and the modified mark; a
    // successful one writes the session backup anew, with the new path.
    bool save(int tab = -1);
    // As save, always asking for a name.
    bool saveAs(int tab = -1);
    // Remembers the format and length of the tab's Selection layer for the
    // next new project.
    bool saveClipboardFormat(int tab = -1);
    // Reopens, each in a tab of its own, every session backup below the
    // session folder whose writer no longer runs: the layers take over the
    // sample files the backup names, the history starts with "Recover", the
    // project is marked modified (it was never saved), and it is backed up
    // under this session before the
    // old backup is removed (kept as ".partial" when only part of it could be
    // read; a backup that is no project document stays). Always true.
    bool recover();
    // Asks for an audio file (starting in the last folder, which it does
    // not change) and imports it into the current project with each filter
    // that matches its name until one succeeds; then announces the new layer
    // (and the marker lists the merge changed), writes the session backup
    // and records the step "Import". None succeeding: "Unsupported Format".
    bool importLayer();
    // Asks for a file and an export filter ("defaultexportformat"
    // preselected) under the file dialogs' crash guard, stores the chosen
    // folder as the last folder and exports the tab's project there.
    bool exportProject(int tab = -1);
    // Writes the tab's project over its host file through the export filter
    // that sorts last among those naming the host file's suffix, between
    // the notices ExportBackStarted and ExportBackDone to the host's
    // server. The modified flag stays as it was.
    bool exportProjectBack(int tab = -1);
    // Asks for a format and a mode (Resample preselected) and, to resample,
    // for a remix of the channels; then, after "Are you sure (you can't
    // undo this action) ?", changes the project's format (changeFormat).
    // A project with a host file is refused with a warning: its host
    // expects its file back in the format it sent.
    bool format(int tab = -1);
    // Copies the active layer (a group with all below it) into another open
    // project, chosen by name (equal names: the first; "New Project" always
    // makes a new one), remixed to its format when that differs, as the
    // target's first layer and one undoable step "Duplicate To...". The
    // choice "New Project" opens a project of the copy alone. False, with
    // "The samples could not be written to the session folder." and both
    // projects unchanged, when the copy cannot be made.
    bool duplicateTo(int tab = -1);
    // Opens a deep copy of the project, named after it with " (copy)" (no
    // folder, no suffix: saving asks for a name), modified, without host,
    // with the history step "Duplicate", in a tab right after the current
    // one. False with a warning when the layers cannot be copied.
    bool duplicateProject(int tab = -1);
    // Takes a picture of the channels display (channelsCaptureRequested),
    // asks for a file (JPG, PNG or PDF; a PDF whenever the lower-case name
    // contains ".pdf") and for the report's options, then writes the
    // report (writeReport).
    bool generateReport(int tab = -1);

public:
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onPowerUnitChange(int id, const int& unit) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onFilteringChange(int id, const int& filtering) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onMetaDataListChange(int id, const MetaData& metaData) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onSpectralMarkerListChange(int id, const SpectralMarkerList& markers) override;
    void onHistoryRecord(int id, const HistoryEntry& entry) override;
    void onHistoryListChange(int id, const HistoryList& history) override;
    void onHistoryActivate(int id, const int& row) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayValueChange(int id, const float& value) override;
    void onDisplayColormapChange(int id, const int& colormap) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayPowerChange(int id, const FRange& power) override;
    void onDisplayDisplacementChange(int id, const QVector2D& displacement) override;
    void onTransportPositionChange(int id, const qint64& position) override;
    void onToolActivate(int id, const int& value) override;
    void onToolPluginActivate(int id, IToolPlugin* const& plugin) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Sends a history step of the tab bar's own (left out of it); the undo
    // history's answer to it then writes no second backup.
    void sendHistoryRecord(const HistoryEntry& entry);

private:
    // What project files keep of a layer's settings.
    struct LayerSettings
    {
        QWeakPointer<ILayer> layer;
        QString name;
        bool enabled = true;
        bool solo = false;
        int polarity = 1;
        float multiplier = 1.0f;
        QRgb color = 0;
        bool open = false;

        static LayerSettings of(const LayerPtr& layer);
        bool operator==(const LayerSettings& other) const;
    };
    using LayerSettingsRecord = QHash<const ILayer*, LayerSettings>;

    // The current project's state; null with no project open.
    ProjectState* current();
    // The index a command's `tab` names (-1: the current tab); -1 when it
    // names no project.
    int commandTab(int tab) const;
    // The tab of the project with that number; -1 when none has it.
    int tabOfNumber(quint32 number) const;
    static QMainWindow* mainWindow();

    // How a file is read: by its lower-case suffix, the "fileextension" and
    // "backupextension" ones as project files, anything else as audio.
    enum class FileKind { Binary, Xml, Audio };
    static FileKind fileKind(const QString& path);
    // A project file read into a state just made; false after the reader's
    // own message, where it has one.
    bool readProjectFile(ProjectState& state, const QString& path, FileKind kind);
    // Imports with each filter in turn until one succeeds; false when the
    // user declined or a box already said what failed, and after
    // "Unsupported Format" when no filter could read the file.
    bool importWithFilters(ProjectState& state, const QString& path, const QStringList& filters);
    // The transport at the start of the project's range, the whole project
    // in view.
    static void showFromStart(ProjectState& state);
    bool saveTab(int tab, bool askName);
    // The two ends of duplicateTo, on tabs that exist.
    bool duplicateToNewProject(int sourceTab);
    bool duplicateToProject(int sourceTab, int targetTab);
    // The name the user chose in the save dialog; empty when cancelled.
    QString askProjectName(const QString& filePath);
    void switchTab(int index);
    void followTabMove(int from, int to);
    void closeFromLastTab();
    void rememberLayerSettings(const ProjectState& state);
    bool layerSettingsChanged(const ProjectState& state, const LayerPtr& layer) const;
    void backUpChangedSettings();
    // backup(), and with Completion::Later for the backup after a step,
    // which may go in place after it returns (see SessionBackup::write).
    bool writeBackup(int tab, SessionBackup::Completion completion);
    bool writeSessionBackup(const ProjectState& state, SessionBackup::Completion completion);
    void releaseSessionBackup(quint32 number);
    QString updateHostText(const QString& hostName) const;

    std::unique_ptr<QMenu> m_contextMenu;
    int m_menuTab = -1;
    QAction* m_newAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_saveAction = nullptr;
    QAction* m_updateHostAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_closeAllAction = nullptr;
    QList<IFilePlugin*> m_filePlugins;
    SamplingFormat m_clipboardFormat;
    qint64 m_clipboardLength = 0;
    QList<ProjectState> m_projects;
    quint32 m_nextNumber = 1;
    int m_publishedTab = -1;
    int m_lastToolEvent = ToolNoneActivate;
    IToolPlugin* m_lastToolPlugin = nullptr;
    int m_lastToolValue = 0;

    BackupWriter m_backupWriter;
    // Per project number: where its last session backup was written.
    QHash<quint32, QString> m_backupPaths;
    // Set when a history step reaches or leaves the tab bar, cleared by the
    // undo history's HistoryActivate that answers it.
    bool m_answeringRecord = false;
    // Per project number: the layer settings its last session backup holds.
    QHash<quint32, LayerSettingsRecord> m_backedUpSettings;
    // Projects (by number) whose changed layer settings await a backup at
    // the next event-loop turn.
    QSet<quint32> m_pendingSettingsBackups;
};
