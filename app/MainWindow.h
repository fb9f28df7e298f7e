#pragma once

#include "app/MainWindowActions.h"
#include "app/MainWindowBars.h"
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

#include <QList>
#include <QMenu>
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
class QDataStream;
class QPixmap;
class QPluginLoader;
class QVBoxLayout;
class Settings;
struct IUtil;

// The program's one top-level window, and its plug-in host.
//
// The constructor is the second half of start-up, in a fixed order: splash
// screen, plug-ins, widgets, the edit manager and the transport, connections,
// the transport defaults on the bus, the audio device, the empty project
// format, geometry, showing the window, the session scan (recovery offer and
// clean-up of old session files) and the import queue; it ends with the
// info line "Ready". It registers on the event bus as "MainWindow".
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

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectHooks& projectHooks() { return m_projectHooks; }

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

public slots:
    // Executes the import queue (the application property "importqueue"),
    // which it empties first: file records go to the project tabs' parse,
    // an audio API record switches the device (an empty name back to the API
    // used before the last switch), time and frequency ranges move the
    // visible area. A record of an unknown code, or one cut short, ends the
    // run with a warning: records carry no length, so nothing after it can
    // be read.
    void sessionImport();
    // Reads the stored recent list, after putting `path` at its front when
    // it is not empty, into the recent-file actions; does nothing until the
    // window services exist.
    void updateRecentFileActions(QString path);
    // Full screen and window layout files; they do nothing until layouts
    // exist.
    void toggleFullscreen(bool on);
    void loadLayout();
    void loadLayout(QString path);
    void saveLayout();
    // The information windows; they do nothing until they exist.
    void showShortcuts();
    void showPlugins();
    void showLogs();
    void showAbout();
    // Put a built-in tool's options back; they do nothing until the window
    // services exist.
    void resetTimeCursor();
    void reset3D();
    void resetPan();
    void resetZoom();
    void resetMove();
    void resetScale();

private slots:
    // Receivers of the project tabs' signals, connected by signature.
    void setUpdateHostFileText(const QString& text);
    void captureChannels(QPixmap& picture);

public:
    // The active project's state that the command handlers read.
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayPowerChange(int id, const FRange& power) override;

private:
    // Plug-in host.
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
    // Reads the fields of one import-queue record and executes it; false for
    // an unknown code or fields the bytes cut short.
    bool executeRecord(QDataStream& stream, qint16 code);

    // Construction steps.
    void buildCentralWidget();
    void buildDockPanels();
    void sendTransportDefaults();
    void applyGeometry();
    void scanSessions();

    // The layers panel and the project tabs as the Qt objects that the
    // wiring connects; null while they are not built.
    QObject* layersPanelObject() const;
    QObject* projectTabsObject() const;

    // Construction steps of the parts built later; each does nothing until
    // its part of the window exists.
    void warmUpNotifications();
    void createActions();
    void createToolBars();
    void createMenus();
    void makeOwnConnections();
    void connectPreferences();
    void createShortcuts();
    void applyWidgetPresets();
    void applyLayoutMode();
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

    // Window services the commands lead to; they do nothing until the
    // services exist.
    void updateResetButton(QAction* tool);
    void storeToolBarExpanded(bool expanded);
    void applyStyleSheet(bool tablet);
    void addTimeMarker();
    void addTimeRegion();
    void applyTransportTimeField();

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
};
