#pragma once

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

public slots:
    // Executes the import queue (the application property "importqueue"),
    // which it empties first: file records go to the project tabs' parse,
    // an audio API record switches the device (an empty name back to the API
    // used before the last switch), time and frequency ranges move the
    // visible area. A record of an unknown code, or one cut short, ends the
    // run with a warning: records carry no length, so nothing after it can
    // be read.
    void sessionImport();
    // Loads a window layout file; does nothing until layouts exist.
    void loadLayout(QString path);

public:
    void onDisplayAreaChange(int id, const Area& area) override;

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

    // Construction steps of the parts built later; each does nothing until
    // its part of the window exists.
    void warmUpNotifications();
    void createActions();
    void createToolBars();
    void createMenus();
    void makeOwnConnections();
    void connectLayersPanel(LayersPanel* panel);
    void connectProjectTabs(ProjectTabs* tabs);
    void connectDataManager(DataManager* manager);
    void connectDeviceManager(DeviceManager* manager);
    void connectPreferences();
    void createShortcuts();
    void applyWidgetPresets();
    void applyLayoutMode();
    void offerHostPlugin();
    void checkWebNotifications();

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
    QList<QAction*> m_recentFileActions;
    QMenu m_processMenu;

    ProjectHooks m_projectHooks;
};
