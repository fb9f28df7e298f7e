/*
 * Fills the main window's tool bars and menus with actions that already exist in m_actions, and
 * keeps the bars, pages and menus it makes in m_bars. createToolBars lays out the rows, then has
 * the built-in tools and the tool plug-ins added, each with its choices in one exclusive group and
 * a settings page in one stack. createMenus builds the menu bar and calls createViewMenu, which
 * lists the tool bars and panels found at that moment, so those must be created first. Bars and
 * menus share the same action objects, so enabling or checking one shows in both.
 */
#include "app/MainWindow.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"
#include "panels/ChannelsPanel.h"
#include "panels/DisplayPanel.h"
#include "panels/HistoryPanel.h"
#include "panels/LayersPanel.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolBarExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// A tool bar of the top row or rows; "Tools" is the only other.
QToolBar* makeTopBar(const QString& title, const QString& name, QWidget* parent)
{
    auto* bar = new QToolBar(title, parent);
    // saveState() and restoreState() recognise a bar by its object name, so the name must stay
    // fixed and untranslated, unlike the title. The caller still has to add the bar to the window.
    bar->setObjectName(name);
    bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    bar->setFloatable(true);
    bar->setMovable(true);
    return bar;
}

// Takes away the handle and the floating state, so the user cannot drag the bar out of the row it
// shares.
void pinBar(QToolBar* bar)
{
    bar->setFloatable(false);
    bar->setMovable(false);
}

QToolBar* addPage(QStackedWidget* stack, const QList<QWidget*>& widgets)
{
    // The page is a tool bar whose parent is the stack. It is therefore no direct child of the
    // window, and the searches for the window's own bars pass over it.
    auto* page = new QToolBar(stack);
    for (QWidget* widget : widgets)
        page->addWidget(widget);
    stack->addWidget(page);
    return page;
}

// A submenu of the View menu listing one group's choices in index order.
QAction* addChoiceMenu(QMenu* parent, const QString& title, QActionGroup* choices)
{
    QMenu* menu = parent->addMenu(title);
    // The actions keep their group, so a choice made in the submenu also unchecks the previous one
    // wherever else it is shown.
    menu->addActions(choices->actions());
    return menu->menuAction();
}

} // namespace

void MainWindow::createToolBars()
{
    MainWindowBars& b = m_bars;
    const MainWindowActions& a = m_actions;
    // One group holds the built-in tools, the scale variants and the plug-ins' actions, so
    // checking any of these tools unchecks the one before.
    b.toolGroup = new QActionGroup(this);
    b.toolGroup->setExclusive(true);

    b.commandBar = makeTopBar(tr("Command"), QStringLiteral("Command"), this);
    addToolBar(Qt::TopToolBarArea, b.commandBar);
    // With the transport after the tool settings, both share the second row
    // and the transport's buttons sit at its right end.
    const bool transportAfterToolSettings = appProperty("transportaftertoolsettings").toBool();
    b.transportBar = makeTopBar(tr("Transport"), QStringLiteral("Transport"), this);
    if (transportAfterToolSettings) {
        // The expanding spacer takes the spare width and pushes the buttons added later to the
        // right. The bar is not put into the window yet: bars line up in the order they are added,
        // and this one has to follow the tool settings.
        auto* spacer = new QWidget(b.transportBar);
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b.transportBar->addWidget(spacer);
        pinBar(b.transportBar);
    } else {
        // Without the setting, the transport shares the first row with the command bar.
        addToolBar(Qt::TopToolBarArea, b.transportBar);
    }

    // Bars added to the top area from here on begin a second row.
    addToolBarBreak(Qt::TopToolBarArea);
    b.toolSettingsBar = makeTopBar(tr("Tool Settings"), QStringLiteral("Tool Settings"), this);
    addToolBar(Qt::TopToolBarArea, b.toolSettingsBar);
    b.toolSettingsStack = new QStackedWidget(this);
    b.toolSettingsStack->setObjectName(QStringLiteral("toolssettings"));
    // The first page added becomes the current one, so this empty page shows until another is
    // selected.
    auto* noTool = new QWidget(b.toolSettingsStack);
    noTool->setObjectName(QStringLiteral("toolssettings"));
    b.toolSettingsStack->addWidget(noTool);
    // The reset button sits outside the stack and so stays visible whichever page is shown.
    b.toolSettingsBar->addWidget(a.resetButton);
    b.toolSettingsBar->addSeparator();
    b.toolSettingsBar->addWidget(b.toolSettingsStack);
    if (transportAfterToolSettings) {
        // Both bars of the shared row are pinned, which keeps the transport at the right end.
        pinBar(b.toolSettingsBar);
        addToolBar(Qt::TopToolBarArea, b.transportBar);
    }
    addToolBarBreak(Qt::TopToolBarArea);

    b.toolsBar = new QToolBarExt(tr("Tools"), this);
    b.toolsBar->setObjectName(QStringLiteral("tools"));
    // The stored state is applied before the signal is connected, so restoring it cannot call
    // storeToolBarExpanded.
    b.toolsBar->expand(appProperty("toolbarexpanded").toBool());
    connect(b.toolsBar, &QToolBarExt::expanded, this, &MainWindow::storeToolBarExpanded);
    addToolBar(Qt::LeftToolBarArea, b.toolsBar);

    b.commandBar->addActions({a.open, a.saveProject, a.generateReport});
    b.commandBar->addSeparator();
    b.commandBar->addActions({a.undo, a.redo});
    b.commandBar->addSeparator();
    b.commandBar->addAction(a.deselect);
    b.commandBar->addSeparator();
    b.commandBar->addAction(a.del);
    // A widget in a tool bar is shown or hidden through the action returned here, not through the
    // widget itself, so the action is kept.
    b.healButtonAction = b.commandBar->addWidget(a.healButton);
    b.commandBar->addSeparator();
    b.commandBar->addActions({a.cut, a.copy, a.paste});

    b.transportBar->addActions({a.previousTimeEvent, a.nextTimeEvent});
    b.transportBar->addSeparator();
    b.transportBar->addActions({a.stop, a.play, a.record, a.loopSelection});
    b.transportBar->addWidget(a.transportTime);

    // The group passes on the triggers of every action it holds, so this one connection also
    // covers tools added to it afterwards.
    connect(b.toolGroup, &QActionGroup::triggered, this, &MainWindow::updateResetButton);
    // The built-in tools must come first: they set the order of the buttons and of the pages in
    // the stack, and the plug-ins are appended after them.
    fillBuiltInTools();
    fillToolPlugins();

    // All the window's bars have to exist by now, since a bar made later would miss this set-up.
    // Only direct children are taken, which leaves out the settings pages.
    const QList<QToolBar*> windowBars = findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolBar* bar : windowBars) {
        bar->setIconSize(QSize(128, 128));
        QToolBarExt::setUpOverflow(bar);
    }
}

void MainWindow::fillBuiltInTools()
{
    MainWindowBars& b = m_bars;
    const MainWindowActions& a = m_actions;
    // Puts a tool on the bar and into the exclusive group in one step; a tool missing from the
    // group could stay checked beside another.
    const auto addTool = [&b](QAction* tool) {
        b.toolsBar->addAction(tool);
        b.toolGroup->addAction(tool);
    };
    addTool(a.timeCursor);
    // Pages are appended in the order of these calls. The empty page has index 0, this one 1, and
    // the scale page below 6, so the plug-ins' pages start at 7.
    b.timeCursorPage = addPage(b.toolSettingsStack, {a.playWhileScrubbing});
    addTool(a.displace);
    b.displacePage = addPage(b.toolSettingsStack, {a.reset3D});
    addTool(a.hand);
    b.handPage = addPage(b.toolSettingsStack, {a.handZoomOut});
    addTool(a.zoom);
    b.zoomPage = addPage(b.toolSettingsStack, {a.zoomZoomOut, a.zoomInToggle, a.zoomOutToggle, a.scrubbyZoom});
    b.toolsBar->addSeparator();

    addTool(a.move);
    b.movePage = addPage(b.toolSettingsStack, {a.moveTimeField});
    // Scaling takes one button on the bar. Its four variants join only the group, where they
    // exclude the other tools and each other, and they share a single settings page.
    b.toolsBar->addWidget(a.scaleButton);
    for (QAction* variant : {a.scale, a.scaleTime, a.scaleFrequency, a.scaleProportionally})
        b.toolGroup->addAction(variant);
    b.scalePage = addPage(b.toolSettingsStack, {a.scaleTimeField, a.scaleFrequencyField});
    b.toolsBar->addSeparator();
}

void MainWindow::fillToolPlugins()
{
    MainWindowBars& b = m_bars;
    for (int i = 0; i < m_toolPlugins.size(); ++i) {
        IToolPlugin* tool = m_toolPlugins.at(i);
        // A separator goes where the group changes: groups A, A, B give one, before the third
        // tool. Tools of a group must therefore be neighbours in the list, as A, B, A would give
        // two. The first tool needs none, because fillBuiltInTools ends with a separator.
        if (i >= 1 && tool->group() != m_toolPlugins.at(i - 1)->group())
            b.toolsBar->addSeparator();
        QToolButton* button = tool->toolButton();
        b.toolsBar->addWidget(button);
        // A button with a menu offers that menu's actions as its tools; one without offers the
        // actions set on the button itself.
        const QList<QAction*> toolActions = button->menu() ? button->menu()->actions() : button->actions();
        for (QAction* action : toolActions)
            b.toolGroup->addAction(action);
        // The stack becomes the parent of the plug-in's tool bar, so the bar is not listed among
        // the window's own.
        b.toolSettingsStack->addWidget(tool->toolBar());
        // The index is captured by value and names a place in m_toolPlugins, so the order of that
        // list must not change while these buttons are in use.
        connect(button, &QToolButton::triggered, this, [this, i] { activateToolPlugin(i); });
    }
}

void MainWindow::createMenus()
{
    MainWindowBars& b = m_bars;
    const MainWindowActions& a = m_actions;
    QMenuBar* bar = menuBar();
    // Platforms that add entries of their own to menus titled Edit and View
    // know them by their title: an invisible mark keeps these two ours.
    const QChar mark(0x200C);

    b.fileMenu = bar->addMenu(tr("&File"));
    b.fileMenu->addActions({a.newProject, a.open});
    // The submenu was made beforehand, and adding it does not pass on its ownership. The returned
    // action stands for its entry in the File menu; the other stored menu actions below serve
    // likewise.
    b.recentMenuAction = b.fileMenu->addMenu(a.recentMenu);
    b.fileMenu->addSeparator();
    b.fileMenu->addActions({a.closeProject, a.closeAll, a.saveProject, a.saveProjectAs});
    b.fileMenu->addSeparator();
    b.fileMenu->addActions({a.importLayer, a.exportProject, a.updateHostFile});
    b.fileMenu->addSeparator();
    b.fileMenu->addAction(a.generateReport);
    b.fileMenu->addSeparator();
    b.fileMenu->addAction(a.exit);
    // This menu has no parent and belongs to the member pointer. It shares its actions with the
    // File menu, so a recent entry whose text or visibility changes does so in both.
    m_startMenu = std::make_unique<QMenu>();
    m_startMenu->addActions({a.newProject, a.open});
    m_startMenu->addSeparator();
    // The shorter of the two limits ends the loop: 20 actions with a bound of 10 add 10, while 6
    // actions add all 6.
    for (int i = 0; i < m_recentFileActions.size() && i < SettingsBounds::count("maxrecentprojects"); ++i) {
        a.recentMenu->addAction(m_recentFileActions.at(i));
        m_startMenu->addAction(m_recentFileActions.at(i));
    }

    b.editMenu = bar->addMenu(tr("&Edit") + mark);
    b.editMenu->addActions({a.undo, a.redo});
    b.editMenu->addSeparator();
    b.editMenu->addActions({a.cut, a.copy, a.copyFromAll, a.paste, a.pasteToNew});
    b.editMenu->addSeparator();
    b.editMenu->addAction(a.del);
    b.healMenuAction = b.editMenu->addMenu(a.healMenu);
    b.editMenu->addSeparator();
    b.editMenu->addAction(a.transform);
    b.editMenu->addSeparator();
    b.editMenu->addActions({a.selectAll, a.deselect, a.reselect, a.invertSelection});
    b.modifySelectionMenuAction = b.editMenu->addMenu(a.modifySelectionMenu);
    b.editMenu->addSeparator();
    b.editMenu->addAction(a.preferences);

    b.projectMenu = bar->addMenu(tr("Pro&ject"));
    b.projectMenu->addAction(a.duplicateProject);
    b.projectMenu->addSeparator();
    b.projectMenu->addAction(a.information);
    b.projectMenu->addSeparator();
    b.projectMenu->addActions({a.editTimeMarkers, a.editSpectralMarkers});
    b.projectMenu->addSeparator();
    b.projectMenu->addActions({a.insertTime, a.deleteTime, a.cropTime});
    b.projectMenu->addSeparator();
    b.projectMenu->addAction(a.format);

    b.layerMenu = bar->addMenu(tr("&Layer"));
    b.layerMenu->addActions({a.newLayer, a.newGroup});
    b.layerMenu->addSeparator();
    b.layerMenu->addActions({a.duplicateLayer, a.duplicateTo, a.deleteLayer, a.rename});
    b.layerMenu->addSeparator();
    b.layerMenu->addActions({a.group, a.ungroup});
    b.layerMenu->addSeparator();
    b.layerMenu->addAction(a.statistics);
    b.layerMenu->addSeparator();
    b.layerMenu->addActions({a.mergeDown, a.mergeVisible, a.mergeAll});

    // The Process menu is a member object, not one created by the menu bar. Only its title and its
    // place between Layer and Transport are set here.
    m_processMenu.setTitle(tr("&Process"));
    bar->addMenu(&m_processMenu);

    b.transportMenu = bar->addMenu(tr("&Transport"));
    b.transportMenu->addActions({a.stop, a.play, a.record});
    b.transportMenu->addSeparator();
    b.transportMenu->addActions({a.previousTimeMarker, a.nextTimeMarker, a.previousTimeEvent, a.nextTimeEvent});
    b.transportMenu->addSeparator();
    b.transportMenu->addActions({a.loopSelection, a.returnToStart});
    b.scrollingMenuAction = b.transportMenu->addMenu(a.scrollingMenu);
    b.transportMenu->addSeparator();
    b.transportMenu->addActions({a.addTimeMarker, a.addTimeRegion});

    // Adding the menu at this point places it between Transport and Help; createViewMenu only
    // builds it.
    b.viewMenu = createViewMenu();
    bar->addMenu(b.viewMenu);

    b.helpMenu = bar->addMenu(tr("&Help"));
    b.helpMenu->addActions({a.onlineHelp, a.userManual, a.tutorials, a.keyboardShortcuts});
    b.supportInfoMenuAction = b.helpMenu->addMenu(a.supportInfoMenu);
    b.helpMenu->addAction(a.about);
}

QMenu* MainWindow::createViewMenu()
{
    MainWindowBars& b = m_bars;
    const MainWindowActions& a = m_actions;
    // The menu bar as parent owns the menu, but does not show it until it is added there.
    auto* view = new QMenu(tr("&View") + QChar(0x200C), menuBar()); // marked like Edit
    view->addActions({a.unitGrid, a.showTimeMarkers, a.showSpectralMarkers});
    view->addSeparator();
    view->addAction(a.snap);
    view->addSeparator();
    b.timeUnitMenuAction = addChoiceMenu(view, tr("&Time Unit"), a.timeUnits);
    b.powerUnitMenuAction = addChoiceMenu(view, tr("Power &Unit"), a.powerUnits);
    // The lock action follows the unit choices, behind a separator, in the same submenu. The
    // frequency units below are built the same way.
    b.powerUnitMenuAction->menu()->addSeparator();
    b.powerUnitMenuAction->menu()->addAction(a.lockWaveform);
    b.freqUnitMenuAction = addChoiceMenu(view, tr("&Frequency Unit"), a.freqUnits);
    b.freqUnitMenuAction->menu()->addSeparator();
    b.freqUnitMenuAction->menu()->addAction(a.lockSpectrogram);
    b.freqScaleMenuAction = addChoiceMenu(view, tr("Frequency &Scale"), a.freqScales);
    b.renderingMenuAction = addChoiceMenu(view, tr("Renderin&g Method"), a.renderingMethods);
    view->addSeparator();

    // The window's own tool bars, not the tool pages inside the stack.
    QMenu* toolbars = view->addMenu(tr("Toolbars"));
    // The list is taken once, so createToolBars must have run before; a bar added later would have
    // no entry. Each entry is the bar's own toggle action, which follows the bar when it is shown
    // or hidden by other means.
    const QList<QToolBar*> windowBars = findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolBar* windowBar : windowBars)
        toolbars->addAction(windowBar->toggleViewAction());
    b.toolbarsMenuAction = toolbars->menuAction();
    QMenu* panels = view->addMenu(tr("Panels"));
    // A panel that was not created is left out, so the menu lists only those that exist.
    if (m_displayPanel)
        panels->addAction(m_displayPanel->toggleViewAction());
    if (m_historyPanel)
        panels->addAction(m_historyPanel->toggleViewAction());
    if (m_channelsPanel)
        panels->addAction(m_channelsPanel->toggleViewAction());
    if (m_layersPanel)
        panels->addAction(m_layersPanel->toggleViewAction());
    b.panelsMenuAction = panels->menuAction();
    QMenu* layout = view->addMenu(tr("Interface Layout"));
    layout->addActions({a.loadLayout, a.saveLayout});
    layout->addSeparator();
    layout->addActions(a.layoutModes->actions());
    b.layoutMenuAction = layout->menuAction();
    view->addSeparator();
    // The check mark of this action is kept in step by followWindowState, also when the platform
    // itself changes the window's state.
    view->addAction(a.fullscreen);
    return view;
}
