/*
 * Builds the main window and everything attached to it in one long constructor, and takes it down
 * again in a matching destructor. Construction goes from plug-ins to widgets, then to the data and
 * device managers and the connections between them; start values follow, and only after the window
 * is shown come old sessions, prompts and imports. Defaults are read from application properties
 * throughout. The order matters in both directions, because later steps use pointers that earlier
 * ones set and plug-in code must outlive the objects built from it.
 */
#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/SessionScan.h"
#include "app/SettingsStore.h"
#include "app/TabletDockColumn.h"
#include "core/AppProperties.h"
#include "core/GuardedSettings.h"
#include "core/SessionFolder.h"
#include "core/SettingsBounds.h"
#include "display/ChannelsDisplay.h"
#include "engine/DataManager.h"
#include "engine/DeviceManager.h"
#include "engine/HistoryModel.h"
#include "panels/ChannelsPanel.h"
#include "panels/DisplayPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/HostPluginInstaller.h"
#include "panels/LayersPanel.h"
#include "panels/Settings.h"
#include "panels/WebNotifications.h"
#include "project/ProjectTabs.h"
#include "widgets/Prompt.h"
#include "widgets/QSplashScreenExt.h"

#include "pluginapi/Devices.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPluginLoader>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const char* const Constructor = "MainWindow::MainWindow";

// The property holds a path below the program's built-in resources: "icon.png" becomes
// ":/resources/icon.png".
QString resourcePath(const char* setting)
{
    return QStringLiteral(":/resources/") + appProperty(setting).toString();
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_convert keeps its
// place before the unit, scale and filtering members because their start values are read from it.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindowExt(parent),
      IEvent(QStringLiteral("MainWindow")),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_timeUnit(m_convert.timeUnit()),
      m_powerUnit(m_convert.powerUnit()),
      m_freqUnit(m_convert.freqUnit()),
      m_freqScale(m_convert.freqScale()),
      m_filtering(m_convert.filtering()),
      m_layerRoot(m_format),
      m_processMenu(this)
{
    setObjectName(QStringLiteral("MainWindow"));
    setTimeOfDayClock({});
    // Devices that live in a thread of their own fill this record through a
    // blocking queued call.
    qRegisterMetaType<Devices*>("Devices*");

    LOG_DEBUG_AT(Constructor, 29) << "initializing splashscreen...";
    QPixmap picture(resourcePath("splashscreen"));
    // The picture counts as high-resolution: 1200 x 800 pixels cover 600 x 400 logical units.
    picture.setDevicePixelRatio(2);
    QSplashScreenExt splash(picture);
    splash.showMessage(QCoreApplication::applicationVersion() + QStringLiteral(" : Loading..."), 0.04f, 0.85f,
                       QColor(180, 180, 180));
    splash.show();
    // The constructor does not return to an event loop before the slow steps below, so the splash
    // screen gets its chance to paint here.
    QCoreApplication::processEvents();

    LOG_DEBUG_AT(Constructor, 41) << "notifications warmup...";
    warmUpNotifications();

    LOG_DEBUG_AT(Constructor, 45) << "loading plugins...";
    loadPlugins();

    LOG_DEBUG_AT(Constructor, 49) << "initializing UI...";
    setWindowIcon(QIcon(resourcePath("appicon")));
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::ClickFocus);
    buildCentralWidget();
    buildDockPanels();
    // Receives m_devicePlugins, so it is created after loadPlugins().
    m_settings = new Settings(m_devicePlugins, this);
    createActions();
    createToolBars();
    createMenus();
    LOG_DEBUG_AT(Constructor, 76) << "layout and graphic objects initialized";

    m_dataManager = new DataManager(this);
    m_deviceManager = std::make_unique<DeviceManager>(this);
    // The connections start only now that both panels and managers exist. connectPreferences(),
    // for one, tests its pointers and would silently leave out the device connection if it ran
    // before m_deviceManager was set.
    makeOwnConnections();
    connectChannelsDisplay();
    connectLayersPanel(layersPanelObject());
    connectProjectTabs(projectTabsObject());
    connectDataManager(m_dataManager);
    connectDeviceManager(m_deviceManager.get());
    connectPreferences();
    createShortcuts();
    applyWidgetPresets();
    LOG_DEBUG_AT(Constructor, 96) << "engine objects and connections initialized";

    applyLayoutMode();
    // The layout file is applied after the layout mode, and only when the property names an
    // existing file; otherwise the arrangement from applyLayoutMode() stays.
    const QString layout = appProperty("defaultlayout").toString();
    if (!layout.isEmpty() && QFileInfo::exists(layout))
        loadLayout(layout);
    sendTransportDefaults();
    qInfo() << "UI Initialized";

    selectDevice(appProperty("deviceapi").toString());
    IEvent::send(this, SamplingFormatChange, SamplingFormat(), nullptr);
    // Runs before show(), so the window first appears at its stored place and size.
    applyGeometry();
    show();
    splash.close();

    LOG_DEBUG_AT(Constructor, 176) << "scanning for previous sessions...";
    // Needs the recover hook that buildCentralWidget() set, and runs before sessionImport(), so
    // sessions of earlier runs are dealt with first.
    scanSessions();
    offerHostPlugin();
    LOG_DEBUG_AT(Constructor, 240) << "importing...";
    sessionImport();
    LOG_DEBUG_AT(Constructor, 244) << "checking notifications...";
    checkWebNotifications();
    qInfo() << "Ready";
}

// Deletes the children by hand, since the base class would delete them only after this body, when
// the plug-ins are already unloaded. Each pointer is cleared after its object is gone, so code
// reached during the remaining steps finds null and not a dead object.
MainWindow::~MainWindow()
{
    // The tablet column gives the Display panel its contents back while
    // every dock is there.
    m_tabletColumn.reset();
    // The Device page holds a widget that plug-in code built.
    delete m_settings;
    m_settings = nullptr;
    delete m_projectTabs;
    m_projectTabs = nullptr;
    delete m_dataManager;
    m_dataManager = nullptr;
    m_deviceManager.reset();
    delete m_channelsPanel;
    m_channelsPanel = nullptr;
    delete m_historyPanel;
    m_historyPanel = nullptr;
    // The panel showed the model; the model goes once the panel has.
    delete m_historyModel;
    m_historyModel = nullptr;
    delete m_layersPanel;
    m_layersPanel = nullptr;
    delete m_channelsDisplay;
    m_channelsDisplay = nullptr;

    // Must precede unload(): the code of these widgets, destructors included, lies in the plug-in
    // libraries.
    releasePluginWidgets();
    // Deleting a QPluginLoader does not unload its library, so that is asked for explicitly.
    // qAsConst keeps the loop from detaching the list.
    for (QPluginLoader* loader : qAsConst(m_pluginLoaders))
        loader->unload();
    qDeleteAll(m_pluginLoaders);
    m_pluginLoaders.clear();
}

void MainWindow::buildCentralWidget()
{
    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("central"));
    m_centralLayout = new QVBoxLayout(m_central);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    m_centralLayout->setSpacing(0);
    setCentralWidget(m_central);

    // The tab strip stands above the channels display.
    m_projectTabs = new ProjectTabs(this);
    m_centralLayout->addWidget(m_projectTabs);
    // The hooks below capture this pointer and not the window. It stays valid until the destructor
    // deletes the tabs, so no hook may be called after that.
    ProjectTabs* tabs = m_projectTabs;
    m_projectHooks.parse = [tabs](const QString& path, qint64 startSample, int mode, const QString& parentName,
                                  const QString& serverName) {
        return tabs->parse(path, startSample, mode, parentName, serverName);
    };
    m_projectHooks.recover = [tabs] { return tabs->recover(); };
    buildChannelsDisplay();
}

// Creates the panels in the order in which applyGeometry() lists them for their widths. The
// history model comes before its panel, which receives the pointer; the destructor deletes the two
// in reverse.
void MainWindow::buildDockPanels()
{
    m_displayPanel = new DisplayPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_displayPanel);
    m_shortcutHooks.displayPanel = m_displayPanel;
    m_historyModel = new HistoryModel(this);
    m_historyPanel = new HistoryPanel(m_historyModel, this);
    addDockWidget(Qt::RightDockWidgetArea, m_historyPanel);
    m_channelsPanel = new ChannelsPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_channelsPanel);
    m_layersPanel = new LayersPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, m_layersPanel);
    // Docks stacked on each other show their tabs on top; Qt's default is below.
    setTabPosition(Qt::AllDockWidgetAreas, QTabWidget::North);
}

// Announces the start state of the transport as events. The volume of 0 dB means unchanged level,
// a factor of 10^(0/20) = 1.
void MainWindow::sendTransportDefaults()
{
    IEvent::send(this, TransportVolumedBChange, 0.0f, nullptr);
    IEvent::send(this, TransportLoopEnable, appProperty("defaultloopenable").toBool(), nullptr);
    IEvent::send(this, TransportReturnOnStop, appProperty("defaultreturnonstopenable").toBool(), nullptr);
    IEvent::send(this, TransportScrubbingEnable, appProperty("defaultscrubbingenable").toBool(), nullptr);
    const QString scroll = appProperty("defaultscroll").toString().toLower();
    // The property is compared in lower case, so "Page" works too. Any other text, the empty one
    // included, sends no scroll event at all.
    if (scroll == QLatin1String("none"))
        IEvent::send(this, TransportNoScrollActivate, 0, nullptr);
    else if (scroll == QLatin1String("page"))
        IEvent::send(this, TransportPageScrollActivate, 0, nullptr);
    else if (scroll == QLatin1String("continuous"))
        IEvent::send(this, TransportContinuousScrollActivate, 0, nullptr);
}

void MainWindow::applyGeometry()
{
    // Also bounds the resize() below: a stored size of 600 x 400 opens as 720 x 550.
    setMinimumSize(720, 550);
    QRect stored(appProperty("defaultwindowleft").toInt(), appProperty("defaultwindowtop").toInt(),
                 appProperty("defaultwindowwidth").toInt(), appProperty("defaultwindowheight").toInt());
    // A window stored on a screen that is gone (a monitor removed, a smaller
    // desktop) would open where nobody can reach it: it comes back centred
    // on the primary screen, no larger than that screen's free area.
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Only the centre has to lie on a screen, so a window that sticks out partly keeps its place.
    // On a single 1920 x 1040 area, a window 1000 x 700 at left 1500 has its centre at x = 1999
    // and is moved to left 460, top 170.
    if (primary && !QGuiApplication::screenAt(stored.center())) {
        const QRect area = primary->availableGeometry();
        stored.setSize(stored.size().boundedTo(area.size()));
        stored.moveCenter(area.center());
    }
    move(stored.topLeft());
    resize(stored.size());
    // Set after the normal geometry, which the window can return to when it is no longer
    // maximised. The OR keeps other state flags.
    if (appProperty("defaultwindowmaximize").toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    const int dockWidth = appProperty("transportaftertoolsettings").toBool() ? 280 : 250;
    // resizeDocks() pairs the two lists by index, so a dock and its width are always appended
    // together, and a missing panel adds to neither.
    QList<QDockWidget*> docks;
    QList<int> widths;
    if (m_displayPanel) {
        docks << m_displayPanel;
        widths << dockWidth;
    }
    if (m_historyPanel) {
        docks << m_historyPanel;
        widths << dockWidth;
    }
    if (m_channelsPanel) {
        docks << m_channelsPanel;
        widths << dockWidth;
    }
    if (m_layersPanel) {
        docks << m_layersPanel;
        widths << dockWidth;
    }
    if (docks.isEmpty())
        return;
    // The docks take the widths asked for only from a laid-out window, with
    // the minimum sizes its style sheet gives: before its first show the
    // window would lay the docks out again from their size hints.
    ensurePolished();
    layout()->activate();
    resizeDocks(docks, widths, Qt::Horizontal);
}

void MainWindow::scanSessions()
{
    SessionScan::Settings settings;
    settings.folder = SessionFolder::path();
    settings.backupExtension = appProperty("backupextension").toString();
    settings.maxAgeDays = SettingsBounds::count("maxsessiondays");
    SessionScan::tidyAtStart(settings, this, m_projectHooks.recover, QDateTime::currentMSecsSinceEpoch());
}

// The leading :: is essential: the plain name would find this member again and call it without
// end.
void MainWindow::warmUpNotifications()
{
    ::warmUpNotifications();
}

void MainWindow::connectPreferences()
{
    if (!m_settings)
        return;
    connect(m_actions.preferences, &QAction::triggered, m_settings, &Settings::display);
    // With `this` as context object, Qt drops the connection when the window is destroyed, so the
    // lambda cannot run on a dead window.
    connect(m_settings, &Settings::displayUpdated, this, [this] {
        applyStyleSheet(m_actions.tablet->isChecked());
        // Sends the present area again; its value is not altered here.
        IEvent::send(this, DisplayAreaChange, m_displayArea, this);
    });
    // createShortcuts() has already run once in the constructor and runs again on every such
    // signal, so it has to stand repeated calls.
    connect(m_settings, &Settings::shortcutUpdated, this, [this] { createShortcuts(); });
    if (m_deviceManager) {
        // These signatures are matched as text at run time: a change to either parameter list
        // still compiles, and the connection then fails with only a warning.
        connect(m_settings, SIGNAL(deviceUpdated(IDevicePlugin*,QString,QString,QString)), m_deviceManager.get(),
                SLOT(setDevice(IDevicePlugin*,QString,QString,QString)));
    }
}

void MainWindow::offerHostPlugin()
{
    // The property is tested first, so a user who declined for good is spared the search for an
    // installation target as well.
    if (!appProperty("aaxcheck").toBool() || !hostPluginInstallable())
        return;
    // Prompt writes the state of the check box through the pointer in the request, so this
    // variable has to live until ask() returns.
    bool dontAskAgain = false;
    const Prompt::Request offer{Prompt::Kind::Question,
                                this,
                                QStringLiteral("Pro Tools Plugin"),
                                QStringLiteral("Pro Tools Plugins folder found. Would you like to install ")
                                    + QCoreApplication::applicationName() + QStringLiteral(" plugin ?"),
                                QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::NoButton,
                                QStringLiteral("Don't ask again"),
                                &dontAskAgain};
    if (Prompt::ask(offer) == QMessageBox::Yes)
        installHostPlugin();
    // Whatever the answer, so that "Don't ask again" holds from the next start.
    const bool askAgain = !dontAskAgain;
    // Written twice: the settings store carries the choice to the next start, while the
    // application property, which the test at the top reads, holds it for the running process.
    SettingsStore::openStore(QCoreApplication::instance())->setValue(QStringLiteral("aaxcheck"), askAgain);
    QCoreApplication::instance()->setProperty("aaxcheck", askAgain);
}

// The :: picks the free function; the plain name would find this member, which takes no arguments.
void MainWindow::checkWebNotifications()
{
    ::checkWebNotifications(this, false);
}
