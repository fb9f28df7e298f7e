/*
 * Checks what a newly built main window offers by comparing it with literal lists. The describe()
 * overloads and texts() turn menus, tool bars and actions into string lists, so a failed
 * comparison shows readable entries instead of pointers. Tests call prepare() first, then set
 * application properties, and only then construct the window, since the settings under test have
 * to be in place when its constructor runs. Expected texts keep their "&" mnemonics, and the order
 * of entries counts.
 */
#include "app/MainWindow.h"

#include "engine/DataManager.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolBarExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

// Settings reach the window as dynamic properties of the application object. They outlive the test
// that sets them; an invalid QVariant removes the property.
void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

// A menu as text: "-" for a separator, "Title[...]" for a submenu, and
// " (hidden)" after an entry that is not shown.
QString describe(QAction* action);

// This overload and the one for a single action call each other, so submenus are written out to
// any depth.
QStringList describe(const QMenu* menu)
{
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << describe(action);
    return entries;
}

QString describe(QAction* action)
{
    // Checked first, so a separator is "-" whether it is visible or not.
    if (action->isSeparator())
        return QStringLiteral("-");
    QString text = action->text();
    // The entries of a submenu are joined into one string, so a submenu counts as a single entry
    // of its parent: "Support &Info[&Libraries, Log &Output]".
    if (action->menu())
        text += QLatin1Char('[') + describe(action->menu()).join(QStringLiteral(", ")) + QLatin1Char(']');
    // An action without text that is hidden too comes out as " (hidden)" with its leading space,
    // which is the form the recent-file entries take.
    if (!action->isVisible())
        text += QStringLiteral(" (hidden)");
    return text;
}

// A widget on a tool bar: a tool button by its action's text, a field by
// its object name, a group of the Tools bar by its members.
QStringList describe(QWidget* widget)
{
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        // An empty list adds nothing to the caller's entries, so a button of this name leaves no
        // trace in the comparison.
        if (button->objectName() == QLatin1String("expand"))
            return {};
        // A button without a default action has no text to go by and is written as "button"; the
        // tool settings bar has one.
        return {button->defaultAction() ? button->defaultAction()->text() : QStringLiteral("button")};
    }
    // Has to come before the layout branch: a QStackedWidget has a layout of its own and would be
    // written out as the names of its pages.
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QStackedWidget*>(widget))
        return {widget->objectName()};
    QStringList members;
    if (QLayout* layout = widget->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            // Layout items that are stretches or nested layouts have no widget and are passed
            // over.
            if (QWidget* member = layout->itemAt(i)->widget())
                members << describe(member);
        }
        // The members are returned as separate strings, so a group with two buttons puts two
        // entries into the bar's list, not one.
        return members;
    }
    // Reached by a widget that is neither a button nor a field nor a stack and has no layout.
    return {QStringLiteral("spacer")};
}

QStringList describe(QToolBar* bar)
{
    QStringList entries;
    for (QAction* action : bar->actions()) {
        // QToolBar wraps a widget added to it in a QWidgetAction, whose own text says nothing, so
        // the widget itself is described. For a plain action the text is enough. Hidden actions
        // get no mark here, unlike in menus.
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else if (qobject_cast<QWidgetAction*>(action))
            entries << describe(bar->widgetForAction(action));
        else
            entries << action->text();
    }
    return entries;
}

// Separators and hidden actions are not filtered out; an action without text gives an empty
// string.
QStringList texts(const QList<QAction*>& actions)
{
    QStringList result;
    for (QAction* action : actions)
        result << action->text();
    return result;
}

} // namespace

// What createActions, createToolBars and createMenus build: the menus, the
// tool bars and their rows, the tool group and pages, and the settings that
// change them.
class TestWindowCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;

    // Must run before the window is constructed. Each name in tools is added as a separate plug-in
    // under "Tools/".
    void prepare(const QStringList& tools = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        // Drops whatever an earlier test left in this property, since the application object is
        // shared by all tests in the program.
        setApp("probelog", QVariant());
        // All the tools use the same KORVANE_HOSTPROBE, and the name decides how they appear:
        // "amber_tool_gSelect_menu" shows up as "amber One" with "amber Two" in its menu,
        // "cedar_tool_gRetouch" as plain "cedar" in another group.
        for (const QString& tool : tools)
            QVERIFY2(m_tree->add("Tools/" + tool, KORVANE_HOSTPROBE), qPrintable(tool));
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void menuBarTitles()
    {
        // The zero-width non-joiner (U+200C) after Edit and View cannot be seen on screen but is
        // part of the title, so a comparison without it fails.
        prepare();
        MainWindow window;
        QCOMPARE(texts(window.menuBar()->actions()),
                 QStringList({"&File", QStringLiteral("&Edit\u200C"), "Pro&ject", "&Layer", "&Process", "&Transport",
                              QStringLiteral("&View\u200C"), "&Help"}));
    }

    // The number is the menu's place in the menu bar, counted from 0, so a menu inserted in front
    // shifts the rows after it. Place 4, Process, has no row here.
    void menus_data()
    {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QStringList>("entries");
        // Eight recent-file actions, hidden and without text until the recent
        // list names files.
        const QString recent = "Open &Recent[" + QVector<QString>(8, " (hidden)").toList().join(", ") + "]";
        // The recent list is a single entry in spite of its eight actions, because describe()
        // joins a submenu into one string.
        QTest::newRow("File") << 0
                              << QStringList{"&New Project...", "&Open...", recent, "-",
                                             "&Close Project", "Close All", "&Save Project", "Save Project &As...",
                                             "-", "&Import Audio...", "&Export Audio...", "&Update Host File", "-",
                                             "Generate &Report... (hidden)", "-", "E&xit"};
        // The two "&Heal" are different actions: the outer one opens the submenu, the inner one is
        // the command. repeatedTextsAreSeparateActions() compares the pointers.
        QTest::newRow("Edit") << 1
                              << QStringList{"&Undo", "&Redo", "-", "Cu&t", "&Copy", "Copy from &All Layers",
                                             "&Paste", "Paste to &New Layer", "-", "&Delete",
                                             "&Heal[&Heal, Heal Horizontally, Heal Vertically]", "-",
                                             "Transform...", "-", "Select All", "Deselect", "Reselect",
                                             "Invert Selection",
                                             "Modify Selection[Expand..., Contract..., Smooth..., Sharpen...]", "-",
                                             "&Preferences..."};
        QTest::newRow("Project") << 2
                                 << QStringList{"&Duplicate", "-", "Information...", "-",
                                                "Time Markers and Regions...", "Spectral Markers and Regions...", "-",
                                                "Insert Time...", "Delete Time...", "Crop Time...", "-",
                                                "&Format..."};
        QTest::newRow("Layer") << 3
                               << QStringList{"&New Layer", "New &Group", "-", "&Duplicate", "Duplicate &To...",
                                              "Delete", "&Rename...", "-", "&Group", "&Ungroup", "-",
                                              "Statistics... (hidden)", "-", "&Merge Down", "Merge &Visible",
                                              "Merge &All"};
        QTest::newRow("Transport") << 5
                                   << QStringList{"Stop", "Play", "Record", "-", "Previous Time Marker",
                                                  "Next Time Marker", "Previous Time Event", "Next Time Event", "-",
                                                  "Loop Selection", "Return to Start on Stop",
                                                  "Scrolling[None, Page, Continuous]", "-", "Add Time &Marker",
                                                  "Add Time Region"};
        // Neighbouring literals without a comma between them form one string: the two lines of
        // "&Frequency Unit" are a single entry. A comma added there would split it and shift the
        // rest of the list.
        QTest::newRow("View") << 6
                              << QStringList{"Unit Grid", "Time Markers and Regions", "Spectral Markers and Regions",
                                             "-", "Snap to Grid and Markers", "-",
                                             "&Time Unit[Samples, Decimal, Seconds, Pixels, Custom]",
                                             "Power &Unit[Decibel, Percents, Normalized, -, Lock Waveform to 0]",
                                             "&Frequency Unit[Hertz, Pixels, Octaves, Notes, Normalized, -, "
                                             "Lock Spectrogram to 0Hz]",
                                             "Frequency &Scale[Linear, Mel, Bark, ERB, MIDI-logarithmic]",
                                             "Renderin&g Method[Raw, Linear, Cubic]", "-",
                                             "Toolbars[Command, Transport, Tool Settings, Tools]",
                                             "Panels[Display, History, Channels, Layers]",
                                             "Interface Layout[&Load..., &Save..., -, &Desktop, &Tablet]", "-",
                                             "&Fullscreen"};
        // The tutorials entry is present but hidden; settings() has the row in which a tutorials
        // path makes it visible.
        QTest::newRow("Help") << 7
                              << QStringList{"Online &Help", "&User Manual", "&Tutorials (hidden)",
                                             "Keyboard &Shortcuts", "Support &Info[&Libraries, Log &Output]",
                                             "&About"};
    }

    void menus()
    {
        QFETCH(int, menu);
        QFETCH(QStringList, entries);
        prepare();
        MainWindow window;
        QCOMPARE(describe(window.menuBar()->actions().at(menu)->menu()), entries);
    }

    // Commands whose texts repeat are different actions, each wired alone.
    void repeatedTextsAreSeparateActions()
    {
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        QVERIFY(a.duplicateProject != a.duplicateLayer);
        // menuAction() is the action that stands for the submenu in its parent menu, so it must
        // not be the heal command itself.
        QVERIFY(a.heal != a.healMenu->menuAction());
        QVERIFY(a.del != a.deleteLayer);
        QVERIFY(a.handZoomOut != a.zoomZoomOut);
        // The texts are equal although the actions differ, so looking up an action by its text
        // would not tell these two apart.
        QCOMPARE(a.handZoomOut->text(), a.zoomZoomOut->text());
    }

    // The flag chooses the button under test: the heal button with its three variants or the scale
    // button with its four.
    void buttonsRepeatTheChosenVariant_data()
    {
        QTest::addColumn<bool>("heal");
        QTest::newRow("heal vertically") << true;
        QTest::newRow("scale proportionally") << false;
    }

    // A variant chosen from the button's menu becomes what a plain click
    // runs; the menu's actions keep their places.
    void buttonsRepeatTheChosenVariant()
    {
        QFETCH(bool, heal);
        prepare();
        MainWindow window;
        publishProjectFormat();
        emit window.dataManager()->selectionEnabled(true); // the heal commands need a selection
        const MainWindowActions& a = window.actions();
        QToolButton* button = heal ? a.healButton : a.scaleButton;
        QAction* variant = heal ? a.healVertical : a.scaleProportionally;
        // Before any choice the button runs the plain command, so the change seen further down
        // comes from the menu.
        QCOMPARE(button->defaultAction(), heal ? a.heal : a.scale);
        QSignalSpy runs(variant, &QAction::triggered);
        // showMenu() does not return until the menu is closed. The key press is therefore queued
        // first and runs inside the menu's own event loop; placed after showMenu(), it would never
        // be reached.
        QTimer::singleShot(0, button, [button, variant] {
            // Makes the variant the current entry, so that Return triggers it as it would for a
            // user at the keyboard.
            button->menu()->setActiveAction(variant);
            QTest::keyClick(button->menu(), Qt::Key_Return);
            // Ends the wait in showMenu() even if the key press has not closed the menu.
            button->menu()->close();
        });
        button->showMenu();
        QCOMPARE(button->defaultAction(), variant);
        button->click();
        // One run comes from choosing the variant in the menu, the other from the plain click. A
        // count of 1 would mean that the click ran something else or that the choice itself ran
        // nothing.
        QCOMPARE(runs.size(), 2);
        QCOMPARE(button->menu()->actions().size(), heal ? 3 : 4);
    }

    // The reset button's context menu resets every tool, the tool plug-ins
    // through their own slot.
    void resetAllTools()
    {
        prepare({"amber_tool_gSelect", "birch_tool_gRetouch"});
        MainWindow window;
        const MainWindowActions& a = window.actions();
        // Emitting the signal stands in for a right click. The point is relative to the button,
        // which is why the menu's position is compared after mapToGlobal().
        emit a.resetButton->customContextMenuRequested(QPoint(2, 3));
        // The menu is still open when the emit returns, so the handler must open it without
        // waiting for it to close; a blocking exec() would hold the test here.
        QVERIFY(a.resetMenu->isVisible());
        QCOMPARE(a.resetMenu->pos(), a.resetButton->mapToGlobal(QPoint(2, 3)));
        a.resetMenu->close();
        QCOMPARE(describe(a.resetMenu), QStringList{"Reset All Tools"});
        a.resetAllTools->trigger();
        // One entry for each plug-in, in the order they were added.
        QCOMPARE(probeLog("reset "), QStringList({"amber", "birch"}));
    }

    // Each inner list is one row of the top area from left to right, and the rows run from top to
    // bottom.
    void toolBars_data()
    {
        QTest::addColumn<bool>("transportAfter");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::newRow("transport beside the commands")
            << false << QList<QStringList>{{"Command", "Transport"}, {"Tool Settings"}};
        QTest::newRow("transport after the tool settings")
            << true << QList<QStringList>{{"Command"}, {"Tool Settings", "Transport"}};
    }

    void toolBars()
    {
        QFETCH(bool, transportAfter);
        QFETCH(QList<QStringList>, rows);
        prepare();
        // The value is passed as text, not as a bool, and before the window is constructed.
        setApp("transportaftertoolsettings", transportAfter ? "true" : "false");
        MainWindow window;
        const MainWindowBars& b = window.bars();

        // Rows of the top area, from the bars' places once laid out.
        QMap<int, QMap<int, QString>> places;
        // Only the window's own bars are wanted, so bars nested deeper, such as those inside a
        // settings page, are left out.
        const QList<QToolBar*> windowBars = window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
        for (QToolBar* bar : windowBars) {
            QCOMPARE(bar->iconSize(), QSize(128, 128));
            // Keyed by y and then x, and a QMap iterates in key order. Bars at (0, 0) and (400, 0)
            // share the key y = 0 and form one row, the left one first; a bar at a larger y starts
            // the next row. Bars count as one row only if their y is exactly equal.
            if (window.toolBarArea(bar) == Qt::TopToolBarArea)
                places[bar->y()][bar->x()] = bar->objectName();
        }
        QList<QStringList> seen;
        for (const auto& row : qAsConst(places))
            seen << row.values();
        QCOMPARE(seen, rows);
        QCOMPARE(window.toolBarArea(b.toolsBar), Qt::LeftToolBarArea);
        QCOMPARE(b.toolsBar->objectName(), QStringLiteral("tools"));
        // With the transport bar after the tool settings, that bar is fixed in place and the tool
        // settings bar cannot float; in the other arrangement both are allowed.
        QCOMPARE(b.transportBar->isMovable(), !transportAfter);
        QCOMPARE(b.toolSettingsBar->isFloatable(), !transportAfter);

        // Generate Report appears without a mark although its menu entry is hidden, because the
        // overload for tool bars does not look at visibility.
        QCOMPARE(describe(b.commandBar),
                 QStringList({"&Open...", "&Save Project", "Generate &Report...", "-", "&Undo", "&Redo", "-",
                              "Deselect", "-", "&Delete", "&Heal", "-", "Cu&t", "&Copy", "&Paste"}));
        QStringList transport{"Previous Time Event", "Next Time Event", "-", "Stop", "Play", "Record",
                              "Loop Selection", "transporttime"};
        // Only this arrangement puts a spacer in front. Its expanding width pushes the transport
        // controls to the far end of the bar.
        if (transportAfter) {
            transport.prepend("spacer");
            QWidget* spacer = b.transportBar->widgetForAction(b.transportBar->actions().first());
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        }
        QCOMPARE(describe(b.transportBar), transport);
        QCOMPARE(describe(b.toolSettingsBar), QStringList({"button", "-", "toolssettings"}));
        // Counted from 0 with the separators included: "&Open..." is 0, "&Delete" is 9 and "&Heal"
        // is 10. An entry added before it moves this index.
        QCOMPARE(b.healButtonAction, b.commandBar->actions().at(10));
    }

    // Tool plug-ins stand after the built-in tools, a separator between two
    // groups; a button with a menu gives the menu's actions to the group.
    void toolGroupAndPages()
    {
        // Two tools share gSelect and one has gRetouch, so a separator is expected between birch
        // and cedar but none between amber and birch.
        prepare({"amber_tool_gSelect_menu", "birch_tool_gSelect", "cedar_tool_gRetouch"});
        MainWindow window;
        const MainWindowBars& b = window.bars();
        QCOMPARE(window.toolPlugins().size(), 3);
        QCOMPARE(describe(b.toolsBar), QStringList({"Time Cursor", "3D", "Hand", "Zoom", "-", "Move", "Scale", "-",
                                                    "amber One", "birch", "-", "cedar"}));
        // The group holds more than the bar shows: the three scale variants and "amber Two" are
        // found only in button menus, yet they have to exclude the other tools when chosen. Each
        // stands directly after the action of its button.
        QCOMPARE(texts(b.toolGroup->actions()),
                 QStringList({"Time Cursor", "3D", "Hand", "Zoom", "Move", "Scale", "Scale Time", "Scale Frequency",
                              "Scale Proportionally", "amber One", "amber Two", "birch", "cedar"}));
        QCOMPARE(b.toolGroup->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);

        QStackedWidget* stack = b.toolSettingsStack;
        QList<QWidget*> pages;
        for (int i = 0; i < stack->count(); ++i)
            pages << stack->widget(i);
        // The first page belongs to no tool, so the page of the first tool has index 1.
        QCOMPARE(pages.first()->objectName(), QStringLiteral("toolssettings"));
        // Pages follow the order of the buttons, six built-in ones and then one per plug-in. The
        // scale variants have no pages of their own. The plug-in pages are the very widgets
        // returned by toolBar(), not copies.
        QCOMPARE(pages.mid(1), (QList<QWidget*>{b.timeCursorPage, b.displacePage, b.handPage, b.zoomPage,
                                                b.movePage, b.scalePage, window.toolPlugins().at(0)->toolBar(),
                                                window.toolPlugins().at(1)->toolBar(),
                                                window.toolPlugins().at(2)->toolBar()}));
        // No tool has been chosen yet, so the page without a tool is showing.
        QCOMPARE(stack->currentIndex(), 0);
    }

    // The settings are given as text, including the number. "3" gives 3, "0" and "-2" are raised
    // to 1, and "abc", which is no number, gives 8. The channel type is matched without regard to
    // case, and anything but ecg, an empty text included, gives "Generic".
    void settings_data()
    {
        QTest::addColumn<QString>("channelsType");
        QTest::addColumn<QString>("maxRecent");
        QTest::addColumn<QString>("tutorials");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("recentCount");
        QTest::newRow("ecg, three recent, tutorials") << "ecg" << "3" << "Tutorials/index.html" << "ECG" << 3;
        QTest::newRow("other words, 0 recent is the least, 1") << "other" << "0" << "" << "Generic" << 1;
        QTest::newRow("any case, a word for the count is the shipped 8") << "ECG" << "abc" << "" << "ECG" << 8;
        QTest::newRow("no word") << "" << "-2" << "" << "Generic" << 1;
    }

    void settings()
    {
        QFETCH(QString, channelsType);
        QFETCH(QString, maxRecent);
        QFETCH(QString, tutorials);
        QFETCH(QString, word);
        QFETCH(int, recentCount);
        prepare();
        setApp("channelstype", channelsType);
        setApp("maxrecentprojects", maxRecent);
        // For an empty path the property is removed instead of being set to an empty string.
        setApp("tutorialspath", tutorials.isEmpty() ? QVariant() : QVariant(tutorials));
        MainWindow window;
        const MainWindowActions& a = window.actions();
        // With "ecg" the texts become "&Import ECG..." and "&Export ECG...".
        QCOMPARE(a.importLayer->text(), QString("&Import %1...").arg(word));
        QCOMPARE(a.exportProject->text(), QString("&Export %1...").arg(word));
        QCOMPARE(a.tutorials->isVisible(), !tutorials.isEmpty());
        QVERIFY(a.onlineHelp->isVisible());

        const QList<QAction*> recent = window.recentFileActions();
        QCOMPARE(recent.size(), recentCount);
        // The File menu and the start menu hold the same action objects, so a change to one of
        // them shows in both places.
        QCOMPARE(a.recentMenu->actions(), recent);
        // New, Open and a separator come before the recent files: with three recent files the
        // start menu has 6 entries.
        QCOMPARE(window.startMenu()->actions().size(), 3 + recentCount);
        QCOMPARE(window.startMenu()->actions().mid(0, 2), (QList<QAction*>{a.newProject, a.open}));
        QVERIFY(window.startMenu()->actions().at(2)->isSeparator());
        QCOMPARE(window.startMenu()->actions().mid(3), recent);
        for (QAction* action : recent) {
            QVERIFY(!action->isVisible());
            QVERIFY(action->text().isEmpty());
        }
    }

    // Icons at 32 pixels, or at the image's own size where the catalogue
    // says so; checkable where it says so, and nowhere else.
    void iconsAndChecks()
    {
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        // The two icon lists must not overlap, and an action in neither of them is expected to
        // have no icon at all. A new action with an icon therefore has to be added to one of them.
        const QList<QAction*> small{a.newProject, a.open, a.saveProject, a.importLayer, a.exportProject, a.undo,
                                    a.redo, a.cut, a.copy, a.paste, a.del, a.heal, a.healHorizontal,
                                    a.healVertical, a.deselect, a.newLayer, a.newGroup, a.deleteLayer, a.snap,
                                    a.onlineHelp, a.about, a.displace, a.hand, a.zoom, a.move, a.scale,
                                    a.scaleTime, a.scaleFrequency, a.scaleProportionally};
        const QList<QAction*> native{a.generateReport, a.stop, a.play, a.record, a.previousTimeEvent,
                                     a.nextTimeEvent, a.loopSelection, a.timeCursor};
        // This list is complete in the same way: a checkable action that is missing here fails the
        // test just as a listed one that cannot be checked does.
        const QList<QAction*> checkable = QList<QAction*>{a.loopSelection, a.returnToStart, a.scrollNone,
                                                          a.scrollPage, a.scrollContinuous, a.unitGrid,
                                                          a.showTimeMarkers, a.showSpectralMarkers, a.snap,
                                                          a.lockWaveform, a.lockSpectrogram, a.desktop, a.tablet,
                                                          a.fullscreen, a.timeCursor, a.displace, a.hand, a.zoom,
                                                          a.move, a.scale, a.scaleTime, a.scaleFrequency,
                                                          a.scaleProportionally}
                                          + a.timeUnits->actions() + a.powerUnits->actions()
                                          + a.freqUnits->actions() + a.freqScales->actions()
                                          + a.renderingMethods->actions();

        // The transport defaults and the layout mode check these.
        const QList<QAction*> checkedAtStart{a.returnToStart, a.scrollPage, a.desktop};

        // Collects the actions to examine. Those owned by a group are not direct children of the
        // window, so the groups are added by hand; an action found both ways is just tested twice.
        QList<QAction*> all = window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
        for (QActionGroup* group : {a.scrolling, a.timeUnits, a.powerUnits, a.freqUnits, a.freqScales,
                                    a.renderingMethods, a.layoutModes})
            all += group->actions();
        // The loop below looks only at what was collected. Without this check, a listed action
        // that was not collected would pass without being tested.
        for (QAction* action : small + native + checkable)
            QVERIFY2(all.contains(action), qPrintable(action->text()));
        for (QAction* action : qAsConst(all)) {
            const QString name = action->text();
            // An exact match is required: one size and no other, so an icon that carries
            // additional sizes fails too.
            const QList<QSize> sizes = action->icon().availableSizes();
            if (small.contains(action))
                QVERIFY2(sizes == QList<QSize>{QSize(32, 32)}, qPrintable(name));
            else if (native.contains(action))
                QVERIFY2(sizes == QList<QSize>{QSize(64, 64)}, qPrintable(name));
            else
                QVERIFY2(action->icon().isNull(), qPrintable(name));
            QVERIFY2(action->isCheckable() == checkable.contains(action), qPrintable(name));
            QVERIFY2(action->isChecked() == checkedAtStart.contains(action), qPrintable(name));
        }
        // Without a setting of its own, an action follows the application-wide attribute that can
        // hide icons in menus.
        for (QAction* action : {a.scale, a.scaleTime, a.scaleFrequency, a.scaleProportionally})
            QVERIFY(action->isIconVisibleInMenu());
        // On macOS Qt uses these roles to move the entries into the application menu.
        QCOMPARE(a.exit->menuRole(), QAction::QuitRole);
        QCOMPARE(a.preferences->menuRole(), QAction::PreferencesRole);
        QCOMPARE(a.about->menuRole(), QAction::AboutRole);
        // Object names are what findChild() and style sheet selectors go by, so their spelling,
        // including upper and lower case, matters.
        QCOMPARE(a.generateReport->objectName(), QStringLiteral("GenerateReport"));
        QCOMPARE(a.resetButton->objectName(), QStringLiteral("displaylabel"));
        QCOMPARE(a.transportTime->objectName(), QStringLiteral("transporttime"));
        QVERIFY(a.zoomInToggle->isChecked());
        QVERIFY(!a.zoomOutToggle->isChecked());
        QVERIFY(a.scrubbyZoom->isChecked());
        // The fields start with a fixed number of decimals, three for the time and one for the
        // scale, and the comparison is on the text, not the number.
        QCOMPARE(a.moveTimeField->text(), QStringLiteral("0.000"));
        QCOMPARE(a.scaleTimeField->text(), QStringLiteral("100.0"));
    }
};

QTEST_MAIN(TestWindowCommands)
#include "tst_windowcommands.moc"
