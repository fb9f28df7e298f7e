#pragma once

class QAction;
class QActionGroup;
class QCheckBox;
class QLineEditExt;
class QMenu;
class QPushButton;
class QToolButton;
class QToolButtonExt;

// The main window's commands and the widgets of its built-in tools, made
// once by MainWindow::createActions and owned by the window (the scale
// button's menu by that button). Several commands share a text ("&Duplicate"
// of the Project and Layer menus, "&Heal" as submenu and action, the two
// "Zoom out" buttons): each is its own member, and nothing is ever looked up
// by its text. The unit, scale and rendering choices are reached through
// their exclusive groups, whose actions stand in index order.
struct MainWindowActions
{
    // File
    QAction* newProject = nullptr;
    QAction* open = nullptr;
    QMenu* recentMenu = nullptr; // "Open &Recent"
    QAction* closeProject = nullptr;
    QAction* closeAll = nullptr;
    QAction* saveProject = nullptr;
    QAction* saveProjectAs = nullptr;
    QAction* importLayer = nullptr;   // "&Import %1..."
    QAction* exportProject = nullptr; // "&Export %1..."
    QAction* updateHostFile = nullptr;
    QAction* generateReport = nullptr;
    QAction* exit = nullptr;

    // Edit
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* cut = nullptr;
    QAction* copy = nullptr;
    QAction* copyFromAll = nullptr;
    QAction* paste = nullptr;
    QAction* pasteToNew = nullptr;
    QAction* del = nullptr; // "&Delete"
    QMenu* healMenu = nullptr;
    QAction* heal = nullptr;
    QAction* healHorizontal = nullptr;
    QAction* healVertical = nullptr;
    QAction* transform = nullptr;
    QAction* selectAll = nullptr;
    QAction* deselect = nullptr;
    QAction* reselect = nullptr;
    QAction* invertSelection = nullptr;
    QMenu* modifySelectionMenu = nullptr;
    QAction* expandSelection = nullptr;
    QAction* contractSelection = nullptr;
    QAction* smoothSelection = nullptr;
    QAction* sharpenSelection = nullptr;
    QAction* preferences = nullptr;

    // Project
    QAction* duplicateProject = nullptr;
    QAction* information = nullptr;
    QAction* editTimeMarkers = nullptr;
    QAction* editSpectralMarkers = nullptr;
    QAction* insertTime = nullptr;
    QAction* deleteTime = nullptr;
    QAction* cropTime = nullptr;
    QAction* format = nullptr;

    // Layer
    QAction* newLayer = nullptr;
    QAction* newGroup = nullptr;
    QAction* duplicateLayer = nullptr;
    QAction* duplicateTo = nullptr;
    QAction* deleteLayer = nullptr; // "Delete"
    QAction* rename = nullptr;
    QAction* group = nullptr;
    QAction* ungroup = nullptr;
    QAction* statistics = nullptr;
    QAction* mergeDown = nullptr;
    QAction* mergeVisible = nullptr;
    QAction* mergeAll = nullptr;

    // Transport
    QAction* stop = nullptr;
    QAction* play = nullptr;
    QAction* record = nullptr;
    QAction* previousTimeMarker = nullptr;
    QAction* nextTimeMarker = nullptr;
    QAction* previousTimeEvent = nullptr;
    QAction* nextTimeEvent = nullptr;
    QAction* loopSelection = nullptr;
    QAction* returnToStart = nullptr;
    QMenu* scrollingMenu = nullptr;
    QActionGroup* scrolling = nullptr; // None, Page, Continuous
    QAction* scrollNone = nullptr;
    QAction* scrollPage = nullptr;
    QAction* scrollContinuous = nullptr;
    QAction* addTimeMarker = nullptr;
    QAction* addTimeRegion = nullptr;
    QLineEditExt* transportTime = nullptr; // "transporttime"

    // View
    QAction* unitGrid = nullptr;
    QAction* showTimeMarkers = nullptr;
    QAction* showSpectralMarkers = nullptr;
    QAction* snap = nullptr;
    QActionGroup* timeUnits = nullptr;
    QActionGroup* powerUnits = nullptr;
    QAction* lockWaveform = nullptr;
    QActionGroup* freqUnits = nullptr;
    QAction* lockSpectrogram = nullptr;
    QActionGroup* freqScales = nullptr;
    QActionGroup* renderingMethods = nullptr;
    QAction* loadLayout = nullptr;
    QAction* saveLayout = nullptr;
    QActionGroup* layoutModes = nullptr; // Desktop, Tablet
    QAction* desktop = nullptr;
    QAction* tablet = nullptr;
    QAction* fullscreen = nullptr;

    // Help
    QAction* onlineHelp = nullptr;
    QAction* userManual = nullptr;
    QAction* tutorials = nullptr;
    QAction* keyboardShortcuts = nullptr;
    QMenu* supportInfoMenu = nullptr;
    QAction* libraries = nullptr;
    QAction* logOutput = nullptr;
    QAction* about = nullptr;

    // Built-in view tools and their option widgets.
    QAction* timeCursor = nullptr;
    QAction* displace = nullptr; // "3D"
    QAction* hand = nullptr;
    QAction* zoom = nullptr;
    QAction* move = nullptr;
    QAction* scale = nullptr;
    QAction* scaleTime = nullptr;
    QAction* scaleFrequency = nullptr;
    QAction* scaleProportionally = nullptr;
    QCheckBox* playWhileScrubbing = nullptr;
    QPushButton* reset3D = nullptr;
    QPushButton* handZoomOut = nullptr;
    QPushButton* zoomZoomOut = nullptr;
    QToolButton* zoomInToggle = nullptr;
    QToolButton* zoomOutToggle = nullptr;
    QCheckBox* scrubbyZoom = nullptr;
    QLineEditExt* moveTimeField = nullptr;      // seconds
    QLineEditExt* scaleTimeField = nullptr;     // percent
    QLineEditExt* scaleFrequencyField = nullptr; // percent

    // The heal and scale buttons repeat the variant last chosen from their
    // menus; the tool reset button ("displaylabel") offers "Reset All Tools".
    QToolButtonExt* healButton = nullptr;
    QToolButtonExt* scaleButton = nullptr;
    QToolButton* resetButton = nullptr;
    QMenu* resetMenu = nullptr;
    QAction* resetAllTools = nullptr;
};
