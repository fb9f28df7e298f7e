#pragma once

class QAction;
class QActionGroup;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolBarExt;

// Where the main window's commands are placed: its tool bars, the tool
// pages, the menus of the menu bar and the entries through which submenus
// sit in their menus. Made once by MainWindow::createToolBars and
// MainWindow::createMenus; owned by the window.
struct MainWindowBars
{
    // Every tool action: the built-in tools, the scale variants and the tool
    // plug-ins' actions. Exclusive: a click never unchecks the chosen tool.
    QActionGroup* toolGroup = nullptr;

    QToolBar* commandBar = nullptr;      // "Command"
    QToolBar* transportBar = nullptr;    // "Transport"
    QToolBar* toolSettingsBar = nullptr; // "Tool Settings"
    QToolBarExt* toolsBar = nullptr;     // "Tools", object name "tools"
    // One page per tool; the first, empty, page is shown before any tool is.
    QStackedWidget* toolSettingsStack = nullptr;
    QAction* healButtonAction = nullptr; // the heal button on commandBar

    QToolBar* timeCursorPage = nullptr;
    QToolBar* displacePage = nullptr;
    QToolBar* handPage = nullptr;
    QToolBar* zoomPage = nullptr;
    QToolBar* movePage = nullptr;
    QToolBar* scalePage = nullptr; // all four scale variants

    QMenu* fileMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* projectMenu = nullptr;
    QMenu* layerMenu = nullptr;
    QMenu* transportMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* helpMenu = nullptr;

    // Submenu entries in their parent menus.
    QAction* recentMenuAction = nullptr;
    QAction* healMenuAction = nullptr;
    QAction* modifySelectionMenuAction = nullptr;
    QAction* scrollingMenuAction = nullptr;
    QAction* timeUnitMenuAction = nullptr;
    QAction* powerUnitMenuAction = nullptr;
    QAction* freqUnitMenuAction = nullptr;
    QAction* freqScaleMenuAction = nullptr;
    QAction* renderingMenuAction = nullptr;
    QAction* toolbarsMenuAction = nullptr;
    QAction* panelsMenuAction = nullptr;
    QAction* layoutMenuAction = nullptr;
    QAction* supportInfoMenuAction = nullptr;
};
