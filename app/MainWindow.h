#pragma once

#include "app/MainWindowActions.h"
#include "app/MainWindowBars.h"
#include "app/SessionImportQueue.h"
#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "widgets/QMainWindowExt.h"

#include "pluginapi/Area.h"
#include "pluginapi/ChannelsMode.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QEvent>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ChannelsDisplay;
class ChannelsPanel;
class DataManager;
class DeviceManager;
class DisplayPanel;
class HistoryModel;
class HistoryPanel;
class IDevicePlugin;
class IFilePlugin;
class IProcessPlugin;
class IToolPlugin;
class LayersPanel;
class ProjectTabs;
class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLocalServer;
class QLocalSocket;
class QPixmap;
class QPluginLoader;
class QShortcut;
class QShowEvent;
class QVBoxLayout;
class Settings;
class TabletDockColumn;
struct IUtil;
struct SessionRecord;

// The program's one top-level window, and its plug-in host.
//
// The constructor is the second half of start-up, in a fixed order: splash
// screen, the network layer's warm-up, plug-ins, widgets, the edit manager
// and the transport, connections, the transport defaults on the bus, the
// audio device, the empty project format, geometry, showing the window, the
// session scan (recovery offer and clean-up of old session files), the host
// plug-in offer, the import queue and the web notification check; it ends
// with the info line "Ready". It registers on the event bus as "MainWindow".
//
// The host plug-in offer asks, while "aaxcheck" is on and the bundle is
// installable, whether to install it, with a "Don't ask again" check box;
// whatever the answer, "aaxcheck" becomes the box's opposite, in the user's
// settings and the property. The web notification check goes out only while
// "webnotificationscheck" is on (see WebNotifications.h).
//
// Plug-ins: every file below the folder "pluginspath" whose real path lies
// inside that folder is tried as a Qt plug-in, those named by the "include"
// settings first. Each object is filed under the first of the file, device,
// tool and process identifiers it answers, after its utility table was
// written and its initialize returned true. The loaders stay loaded until the
// window is destroyed; the lists never own the plug-ins.
//
// The project tabs are built with the central widget, at its top, and get a
// copy of the file plug-ins then; the channels display, the display,
// channels and layers panels and the preferences dialog are null until they
// are built. What the window asks of the project tabs goes through
// projectHooks().
//
// Commands: createActions makes every command and the built-in tools'
// widgets (actions()), createToolBars and createMenus place them (bars(),
// startMenu()); the four connect operations then hand the commands to the
// layers panel, the project tabs, the edit manager and the transport. The
// command handlers publish the user's choices on the bus with the window as
// sender; tool, scroll, loop, area, amplitude-range, displacement and
// transform events leave the window out, unit, display-toggle,
// return-on-stop and scrubbing events reach it too.
//
// Destruction deletes, in this order, the preferences dialog, the project
// tabs, the edit manager, the transport (no Qt child: its device calls must
// end while the device exists), the channels, history and layers panels and
// the channels display; then it takes the plug-ins' widgets out of the
// window's bars and unloads every plug-in, so no plug-in code runs after.
// GUI thread only.
class MainWindow : public QMainWindowExt, public IEvent
{
    Q_OBJECT

public:
    // What the window asks of the project tabs. An empty hook does nothing
    // (and answers false); the window points them at the project tabs when it
    // builds them, and tests put recorders there.
    struct ProjectHooks
    {
        // Opens or imports a file: mode 0 into a new project, 1 merged into
        // the current one, 2 replacing the project of that file. True when
        // the file was opened.
        std::function<bool(const QString& path, qint64 startSample, int mode, const QString& parentName,
                           const QString& serverName)>
            parse;
        // Reopens every orphaned session backup.
        std::function<bool()> recover;
        // Opens a copy of the current project, at the history's current
        // state, in a new tab.
        std::function<bool()> duplicateProject;
    };

    // The widgets that own the keys of commands without an action: each
    // key is a QShortcut parented to its owner and calls the owner's slot of
    // the command (see ShortcutTable.h for the entries and slots). The
    // channels display and the Display panel fill these when they are
    // built, before the constructor binds the keys; while one is null its
    // entries make no QShortcut.
    struct ShortcutHooks
    {
        QPointer<QWidget> channelsDisplay;
        QPointer<QWidget> displayPanel;
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectHooks& projectHooks() { return m_projectHooks; }
    ShortcutHooks& shortcutHooks() { return m_shortcutHooks; }

    // Binds every key from the application property "shortcuts" again:
    // first adds an entry, empty unless one is there, for each tool
    // plug-in ("Tools/" and its button's text) and each Process-menu action
    // ("Process/" [+ submenu + "/"] + text), and writes the property back;
    // then gives each action the keys of its entry (an entry missing or
    // empty leaves it keyless), deletes the QShortcuts of the previous call
    // and makes those of this one (commands without an action, the scale
    // button, the tool plug-ins' buttons), and last writes the keys into the
    // tool tips of the tools and of the tool bars' actions. The constructor
    // calls it once; the Shortcuts page calls it after each change.
    void createShortcuts();

    // The plug-in host's results, filled once by the constructor.
    const QList<QPluginLoader*>& pluginLoaders() const { return m_pluginLoaders; }
    const QList<IFilePlugin*>& filePlugins() const { return m_filePlugins; }
    const QList<IDevicePlugin*>& devicePlugins() const { return m_devicePlugins; }
    // Tools of one group stand together, groups in the order first seen.
    const QList<IToolPlugin*>& toolPlugins() const { return m_toolPlugins; }
    const QList<IProcessPlugin*>& processPlugins() const { return m_processPlugins; }
    // The Process menu: the process plug-ins' actions, in submenus by title.
    QMenu* processMenu() { return &m_processMenu; }

    DataManager* dataManager() const { return m_dataManager; }
    DeviceManager* deviceManager() const { return m_deviceManager.get(); }
    HistoryPanel* historyPanel() const { return m_historyPanel; }
    ProjectTabs* projectTabs() const { return m_projectTabs; }
    ChannelsDisplay* channelsDisplay() const { return m_channelsDisplay; }

    const MainWindowActions& actions() const { return m_actions; }
    const MainWindowBars& bars() const { return m_bars; }
    // The recent-file actions, "maxrecentprojects" of them, hidden until the
    // recent list names a file; each holds its file's path as data.
    const QList<QAction*>& recentFileActions() const { return m_recentFileActions; }
    // The channels display's context menu: new project, open, recent files.
    QMenu* startMenu() const { return m_startMenu.get(); }

    // The wiring of the commands, by signal and slot signature. The
    // constructor calls the four once, in this order, so a signal that two of
    // them connect (Copy: the project tabs' saveClipboardFormat, then the
    // edit manager's copy) calls its slots in that order. A null receiver
    // leaves its operation without effect.
    //
    // The layers panel's slots: newLayer(), newGroup(), duplicateActive(),
    // deleteActive(), rename(), groupActive(), ungroupActive(), stats(),
    // mergeDownActive(), mergeVisible(), mergeAll().
    void connectLayersPanel(QObject* panel);
    // The project tabs' slots: newProject(), open(), importLayer(),
    // exportProject(), exportProjectBack(), save(), saveAs(),
    // generateReport(), close(), closeAll(), saveClipboardFormat(), format(),
    // duplicateTo(), duplicateProject(); their signals recentFileUpdated
    // (QString), exportBackEnabled(bool), exportBackTextUpdated(QString) and
    // channelsCaptureRequested(QPixmap&) (answered before it returns); and
    // the invokable setFilePlugins(QList<IFilePlugin*>), which receives the
    // file plug-ins once.
    void connectProjectTabs(QObject* tabs);
    // The edit commands and their enabling, the edit manager's stop request
    // (which triggers Stop), and every plug-in instance's requests, whether
    // or not it was initialised: a tool's requestMouseEvent() runs
    // executeTool() once the current event has been handled, a process's
    // previewToggled() commits its preview.
    void connectDataManager(DataManager* manager);
    // Stop, Play and Record; every process plug-in's previewToggled() toggles
    // the preview, and hears every start and stop of the transport as
    // previewStarted() and previewStopped().
    void connectDeviceManager(DeviceManager* manager);

    // Receives second starts from `server` from now on: its newConnection
    // goes to sessionNewSocket, and the connections that came while nobody
    // listened to it (the constructor lets the event loop run) are taken at
    // once. Start-up calls it right after the window was built.
    void attachSessionServer(QLocalServer* server);

signals:
    // A session socket ended: its peer disconnected, or it was refused or
    // closed for a damaged message, and what it sent has run or waits for
    // the import record running (see sessionImport).
    void sessionSocketFinished();

public slots:
    // Takes every pending connection of the sending server. A peer of
    // another user, or one beyond SessionMessageBuffer::MaxConnections open
    // at once, is closed unread (the latter logged once until a connection
    // ends); the others' bytes go to sessionSocketData, and what they sent
    // before being taken runs now.
    void sessionNewSocket();
    // Reads what the sending socket received: the records it completes move
    // to "importqueue" (a record begun waits in the socket's own buffer for
    // the rest), then sessionImport runs. A record that cannot be read, more
    // than SessionMessageBuffer::MaxPendingBytes waiting, or more than all
    // open sockets may hold together (MaxPendingBytesInTotal), ends that
    // socket's message with a warning and closes it; the records before it
    // still run. A record cut short when the peer disconnects never runs.
    void sessionSocketData();

    // Executes the import queue (the application property "importqueue"),
    // which it empties first, one record at a time: records that arrive
    // while one runs (its box or dialog lets them in) wait for it and run
    // after the records before them. All that waits is bounded
    // (SessionImportQueue), except the program's own command line, which
    // the constructor's call takes whole. Files refused by the bound are
    // named to the user in one box as soon as no other is open, before the
    // next record runs; the refused records are logged in one warning
    // when the run ends. File records go to the project tabs' parse,
    // an audio API record switches the device (an empty name back to the API
    // used before the last switch), time and frequency ranges move the
    // visible area (a frequency range that is not finite is ignored with a
    // warning). A record of an unknown code, or one cut short, ends the
    // run with a warning: records carry no length, so nothing after it can
    // be read.
    void sessionImport();
    // Puts `path`, when it is not empty, at the front of the stored list
    // "recentfilelist" (no duplicate, at most "maxrecentprojects" entries),
    // then shows the list in the recent-file actions: entry i reads
    // "&<i + 1> <file name>" and holds the path as data; the entry of a file
    // that no longer exists is hidden, and the others keep their numbers.
    void updateRecentFileActions(QString path);
    // Sends the last pointer record again, its current values copied into
    // the previous ones, with the new modifiers (the window left out).
    void setModifier(Qt::KeyboardModifiers modifiers);
    // A pen leaving the tablet sends the last pointer record again without
    // contact (pressure -1), its current values copied into the previous
    // ones; any other type does nothing.
    void setTabletProximity(QEvent::Type type);
    // On: the window goes full screen, remembering whether it was maximized
    // and, when it was not, its rectangle in the property "windowgeometry".
    // Off: it leaves full screen back to the maximized state or to that
    // rectangle. Full screen entered by the platform is left to the platform.
    void toggleFullscreen(bool on);
    // Layout files hold the window geometry and the arrangement of tool bars
    // and docks: one byte G, G bytes of geometry record, then the state
    // record. Loading asks for a file ("Load Layout") and applies it; a file
    // that cannot be read, is cut short, is larger than LayoutFile::MaxBytes
    // or holds a record the toolkit refuses changes nothing, silently.
    // Saving asks for a name ("Save Layout", "default.layout" proposed) and
    // replaces the file only once the whole layout was written; a failure
    // says so and leaves the old file as it was.
    void loadLayout();
    void loadLayout(QString path);
    void saveLayout();
    // The information windows, modal, built anew at each opening.
    // Every entry of the property "shortcuts" with its keys in native text,
    // rows in entry order, filtered by a field that searches the names only.
    void showShortcuts();
    // One row per plug-in library: its file name and the name of the
    // plug-in filed from it (empty when none was).
    void showPlugins();
    // The running log as plain text, from the file the logger writes now;
    // "Save..." copies that file to a chosen one, replacing it only once
    // the whole copy was written, and says so when it fails.
    void showLogs();
    // The program's icon, name, version, "copyright" and "developer" as
    // plain text, and the credits with the versions of the linked libraries.
    void showAbout();
    // Put a built-in tool's options back. The time cursor's also deselects
    // and moves the transport to 0; the move and scale ones send the reset
    // fields as one finished tool transform.
    void resetTimeCursor();
    void reset3D();
    void resetPan();
    void resetZoom();
    void resetMove();
    void resetScale();

private slots:
    // Receivers of the project tabs' signals, connected by signature.
    void setUpdateHostFileText(const QString& text);
    // Replaces `picture` by one of the channels view at the screen's pixel
    // density (its size times the device pixel ratio, which the picture
    // carries), background and children rendered whole.
    void captureChannels(QPixmap& picture);

public:
    // Milliseconds since midnight, 0 to 86,399,999; the default reads the
    // local time of day. Tests install their own.
    using TimeOfDayClock = std::function<int()>;
    void setTimeOfDayClock(TimeOfDayClock clock);

    // The bus handlers keep the copies of the active project's state that
    // the commands and services read, and the window in step with it:
    // - a format change shows the format in the status bar; the first valid
    //   format (rate, channels and mask all non-zero) enables the project
    //   commands, an invalid one disables them (a switch between two valid
    //   formats does neither);
    // - unit, display-switch, transport-switch and scrolling changes check
    //   their actions (a unit outside its group checks nothing); a time-unit
    //   or transform change shows the transport position again;
    // - a layer activation enables "&Merge Down" and "&Ungroup" and names
    //   the merge after the active layer;
    // - a pointer record shows the pointer's time and frequency in the
    //   status bar, at most once every 100 ms by the time-of-day clock (the
    //   status bar's property "lastupdate" holds the last update's time);
    // - a transport position shows in the transport time field, its unit
    //   after it, and its fraction of the project's range in the field's
    //   property "barfraction" (0 for an empty range);
    // - a tool transform shows in the move and scale fields;
    // - a tool activation chooses the tool's action and page (no tool
    //   unchecks the chosen one and shows the empty page).
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onPowerUnitChange(int id, const int& unit) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onFilteringChange(int id, const int& filtering) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onMetaDataListChange(int id, const MetaData& metaData) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayPowerChange(int id, const FRange& power) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;
    void onTransportPositionChange(int id, const qint64& position) override;
    void onTransportEnable(int id, const bool& enabled) override;
    void onTransportScrollActivate(int id, const int& unused) override;
    void onToolTransformChange(int id, const ToolTransform& transform) override;
    void onToolActivate(int id, const int& unused) override;
    void onToolPluginActivate(int id, IToolPlugin* const& plugin) override;

protected:
    // Closing closes every project (its questions may stop the close: the
    // event is then ignored and nothing is stored), then stores the window's
    // geometry in the user's settings: position and size only when it is
    // not maximized (in full screen, the rectangle it had before), and
    // "defaultwindowmaximize" always.
    void closeEvent(QCloseEvent* event) override;
    // Drags that carry URLs are taken. A drop opens its files in their
    // order: each in a new project until one opens, the rest merged into
    // that one.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Follows the window's state with the "&Fullscreen" check mark, however
    // full screen was entered or left; connected once however often the
    // window is shown.
    void showEvent(QShowEvent* event) override;
    // A status tip (a menu entry under the pointer) stands in the status bar
    // while it lasts; the empty tip that ends it brings the window's own
    // status text back instead of leaving the bar empty.
    bool event(QEvent* event) override;

private slots:
    void followWindowState(Qt::WindowState state);
    void sessionSocketDisconnected();

private:
    // The rectangle a full-screen window came from: the toolkit's record of
    // it, else the one "&Fullscreen" kept; invalid when neither is known.
    QRect fullScreenLeftRectangle() const;

    // Plug-in host. Probes the libraries (files ending in ".so") below the
    // plug-in folder, in folder order; the folders of the four kinds
    // (Devices, Files, Process, Tools) and the rest of the plug-in folder are
    // each listed within a bound of their own (20,000 entries, 256
    // libraries), so junk in one never hides the plug-ins of another, and a
    // cut keeps the libraries nearest the plug-in folder.
    void loadPlugins();
    // Files one plug-in object under its kind; true when it answered one of
    // the four identifiers, whatever its initialize returned.
    bool castPlugin(QObject* instance, const QString& filePath);
    void fillUtilities(IUtil* table);
    void addProcessActions(IProcessPlugin* plugin);
    void releasePluginWidgets();

    // Audio device: binds the last device plug-in serving `api`, else the
    // last serving "defaultdeviceapi"; keeps the stored input and output
    // when the device offers them, else takes its defaults, and stores the
    // three names in the properties. False (nothing bound, nothing stored)
    // when no plug-in serves either API.
    bool selectDevice(QString api);
    void switchDeviceApi(const QString& name);
    void takeSessionConnections(QLocalServer* server);
    // Session sockets: moves what `socket` received, as complete records,
    // to "importqueue"; closes it for a damaged or oversized message.
    void collectSessionSocket(QLocalSocket* socket);
    // Drops what an ended socket left unfinished and deletes it later: once
    // the import record running has returned, when one runs, since its box
    // may have been opened from inside the socket's own signal.
    void finishSessionSocket(QLocalSocket* socket);
    // Executes one import-queue record.
    void executeRecord(const SessionRecord& record);
    // Moves "importqueue" into the waiting records, within their bounds when
    // `bounded`.
    void takeImportQueue(bool bounded);
    // The box that names the files refused since it last showed.
    void tellRefusedFiles();

    // Construction steps.
    void buildCentralWidget();
    // The channels display below the project tabs, before any OpenGL view,
    // and the owner of its keys; connectChannelsDisplay hands it the time
    // event and marker actions and its context menu, once they exist.
    void buildChannelsDisplay();
    void connectChannelsDisplay();
    void buildDockPanels();
    void sendTransportDefaults();
    void applyGeometry();
    void scanSessions();
    // Shows or hides ("show@" settings) and presets ("default@" settings)
    // the widgets and actions of the window's tree, see WidgetPresets.
    void applyWidgetPresets();
    // Chooses "&Desktop" or "&Tablet" by "defaultlayoutmode" ("auto" asks
    // the platform, which here never reports a tablet mode), which applies
    // its style sheet.
    void applyLayoutMode();

    // The layers panel and the project tabs as the Qt objects that the
    // wiring connects; null while they are not built.
    QObject* layersPanelObject() const;
    QObject* projectTabsObject() const;

    // Construction steps of the parts built later; each does nothing until
    // its part of the window exists.
    void createActions();
    void createToolBars();
    void createMenus();
    void makeOwnConnections();
    void connectPreferences();
    // Start-up's calls into the host plug-in installer and the web
    // notification check.
    void warmUpNotifications();
    void offerHostPlugin();
    void checkWebNotifications();

    // Parts of createActions.
    void createFileAndEditActions();
    void createProjectAndLayerActions();
    void createTransportActions();
    void createViewActions();
    void createHelpActions();
    void createToolActions();
    void createToolWidgets();
    void createRecentFileActions();
    void bindToolHandlers();
    void bindViewHandlers();
    // Parts of createToolBars.
    void fillBuiltInTools();
    void fillToolPlugins();
    QMenu* createViewMenu();

    // Command handlers.
    // Bit 0: the zoom-out toggle is the checked one; bit 1: scrubby zoom.
    int zoomMode() const;
    void sendZoomMode();
    void showToolPage(QWidget* page);
    // displayArea becomes what the Project group covers from time 0 on (all
    // zero when nothing), sent with the window left out.
    void showWholeProject();
    void lockSpectrogramToZero();
    void lockWaveformToZero();
    // The move and scale fields as one transform: the move's seconds in
    // whole samples at the project's rate (halves upwards), the scales'
    // percentages as factors.
    ToolTransform toolTransformFromFields() const;
    void sendToolTransform();
    void openRecentFile(int index);
    void openHelp(const char* property);
    void activateToolPlugin(int index);
    void popUpResetMenu(const QPoint& position);

    // Bus handlers' parts.
    // Parts of the window built before the commands may publish already:
    // until the commands exist, the handlers only keep the state.
    bool commandsBuilt() const { return m_actions.transportTime != nullptr; }
    // Enables or disables the titled menus' entries (with their submenus'
    // entries, one level down), the tool bars but the Command bar, and the
    // docks, sparing the entries that other signals drive (enabling) or that
    // serve without a project (disabling).
    void setProjectCommandsEnabled(bool enabled);
    void showTransportPosition();
    // Writes the window's own status text, which status tips only cover.
    void showStatusText(const QString& text);
    // The active layer's merge entry and ungrouping.
    void updateLayerActions();

    // Window services the commands lead to.
    // The reset button takes the chosen tool's icon and "Reset <tool>", and
    // its click resets that tool: a built-in one through its reset slot, a
    // plug-in's through the resetSettings of every plug-in holding the
    // action. Without an action it resets nothing.
    void updateResetButton(QAction* tool);
    // Stores "toolbarexpanded" in the property and the user's settings.
    void storeToolBarExpanded(bool expanded);
    // The application's style sheet: the desktop sheet, followed by the
    // tablet additions when `tablet`, its variables filled from the
    // properties of their names.
    void applyStyleSheet(bool tablet);
    // The docks as the layout wants them: on the desktop one column of
    // Display, History, Channels and Layers; in the tablet layout a column
    // of two tab groups (Display with History, Channels with Layers) fitted
    // to the window (see TabletDockColumn). Changes nothing while the
    // arrangement already matches.
    void arrangeDocks(bool tablet);
    // A time marker at the transport position, sent as the new marker list
    // with its history step, the id one above the largest.
    void addTimeMarker();
    // A time region over the selection, the same way; nothing without a
    // project or with an empty selection.
    void addTimeRegion();
    // Moves the transport to the time typed in the transport time field, or
    // by a fiftieth of the visible time per step of the field (a 250th with
    // Ctrl), within the project, and tells every listener. A text the
    // converter turns down leaves the position as it was.
    void applyTransportTimeField();
    // What the report's picture shows.
    QWidget* channelsCaptureSource() const;

    QList<QPluginLoader*> m_pluginLoaders;
    QList<IFilePlugin*> m_filePlugins;
    QList<IDevicePlugin*> m_devicePlugins;
    QList<IToolPlugin*> m_toolPlugins;
    QList<IProcessPlugin*> m_processPlugins;
    Convert m_convert;
    QString m_previousDeviceApi;

    // The last published state of the active project (no project at first).
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    Transform m_transform;
    int m_timeUnit;
    int m_powerUnit;
    int m_freqUnit;
    int m_freqScale;
    int m_filtering;
    LayerRoot m_layerRoot;
    MetaData m_metaData;
    MarkerList m_markers;
    Area m_displayArea;
    FRange m_displayPower;
    MouseEvent m_mouseEvent;
    qint64 m_transportPosition = 0;

    TimeOfDayClock m_timeOfDay;
    QString m_statusText;
    // How the window was when the "&Fullscreen" action took it full screen;
    // nothing to restore when the platform did.
    bool m_fullscreenByAction = false;
    bool m_maximizedBeforeFullscreen = false;
    // The tablet layout's dock column, while that layout is on.
    std::unique_ptr<TabletDockColumn> m_tabletColumn;

    DisplayPanel* m_displayPanel = nullptr;
    HistoryPanel* m_historyPanel = nullptr;
    HistoryModel* m_historyModel = nullptr;
    ChannelsPanel* m_channelsPanel = nullptr;
    LayersPanel* m_layersPanel = nullptr;
    QWidget* m_central = nullptr;
    QVBoxLayout* m_centralLayout = nullptr;
    ProjectTabs* m_projectTabs = nullptr;
    ChannelsDisplay* m_channelsDisplay = nullptr;
    DataManager* m_dataManager = nullptr;
    std::unique_ptr<DeviceManager> m_deviceManager;
    Settings* m_settings = nullptr;
    MainWindowActions m_actions;
    MainWindowBars m_bars;
    std::unique_ptr<QMenu> m_startMenu; // a top-level popup: no parent
    QList<QAction*> m_recentFileActions;
    QMenu m_processMenu;

    ProjectHooks m_projectHooks;
    ShortcutHooks m_shortcutHooks;
    // The last binding's QShortcuts; their parents may delete them first.
    QList<QPointer<QShortcut>> m_shortcuts;
    SessionImportQueue m_importWaiting;
    bool m_importRunning = false;
    // The first import (the program's own command line) has been taken.
    bool m_commandLineTaken = false;
    // The connection limit was met and logged; a connection that ends
    // clears it.
    bool m_connectionLimitLogged = false;
    // Session sockets that ended while an import record ran.
    QList<QPointer<QObject>> m_socketsToDelete;
};
