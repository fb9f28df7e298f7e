#include "app/MainWindow.h"

#include "app/DefaultShortcuts.h"
#include "app/ShortcutTable.h"
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "display/ChannelsDisplay.h"
#include "engine/DataManager.h"
#include "engine/DeviceManager.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/ProgressWatch.h"
#include "tests/support/TestProject.h"
#include "tests/support/TestSupport.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

QVariantMap shortcutMap()
{
    return QCoreApplication::instance()->property("shortcuts").toMap();
}

void setEntry(const QString& name, const QVariant& value)
{
    QVariantMap map = shortcutMap();
    map.insert(name, value);
    setApp("shortcuts", map);
}

QList<QKeySequence> keysOf(const QString& name)
{
    return ShortcutTable::parseKeys(shortcutMap().value(name));
}

QString native(const QList<QKeySequence>& keys)
{
    return QKeySequence::listToString(keys, QKeySequence::NativeText);
}

// The channels display as the binding sees it: a widget with its commands'
// slots, each call logged by name.
class ChannelsStandIn : public QWidget
{
    Q_OBJECT

public:
    QStringList calls;

public slots:
    void activateAbove() { calls << "activateAbove"; }
    void activateBelow() { calls << "activateBelow"; }
    void mute() { calls << "mute"; }
    void solo() { calls << "solo"; }
    void moveLeft() { calls << "moveLeft"; }
    void moveRight() { calls << "moveRight"; }
    void moveToStartOfLayer() { calls << "moveToStartOfLayer"; }
    void moveToEndOfLayer() { calls << "moveToEndOfLayer"; }
    void moveToStartOfProject() { calls << "moveToStartOfProject"; }
    void moveToEndOfProject() { calls << "moveToEndOfProject"; }
    void selectLeft() { calls << "selectLeft"; }
    void selectRight() { calls << "selectRight"; }
    void selectPreviousEvent() { calls << "selectPreviousEvent"; }
    void selectNextEvent() { calls << "selectNextEvent"; }
    void selectPreviousMarker() { calls << "selectPreviousMarker"; }
    void selectNextMarker() { calls << "selectNextMarker"; }
    void selectStartOfLayer() { calls << "selectStartOfLayer"; }
    void selectEndOfLayer() { calls << "selectEndOfLayer"; }
    void selectStartOfProject() { calls << "selectStartOfProject"; }
    void selectEndOfProject() { calls << "selectEndOfProject"; }
    void zoomIn() { calls << "zoomIn"; }
    void zoomOut() { calls << "zoomOut"; }
    void zoomFullyOut() { calls << "zoomFullyOut"; }
    void zoomTimeIn() { calls << "zoomTimeIn"; }
    void zoomTimeOut() { calls << "zoomTimeOut"; }
    void zoomFreqIn() { calls << "zoomFreqIn"; }
    void zoomFreqOut() { calls << "zoomFreqOut"; }
};

// Counts the visible-area changes on the bus.
class AreaCounter : public IEvent
{
public:
    AreaCounter() : IEvent(QStringLiteral("AreaCounter")) {}
    int areas = 0;
    void onDisplayAreaChange(int, const Area&) override { ++areas; }
};

// Records the addresses that QDesktopServices is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// A live QShortcut as "<parent object name or class> <key>".
QStringList liveShortcuts(const QWidget& window)
{
    QStringList found;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        QObject* parent = shortcut->parent();
        const QString owner =
            parent->objectName().isEmpty() ? QLatin1String(parent->metaObject()->className()) : parent->objectName();
        found << owner + QLatin1Char(' ') + shortcut->key().toString(QKeySequence::PortableText);
    }
    found.sort();
    return found;
}

// A key pressed and released in the focus widget. No text: QTest knows the
// text of few keys beyond ASCII, and shortcuts match on the key code.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(key), QString(), modifiers);
}

} // namespace

// MainWindow::createShortcuts: entries to actions and QShortcuts, contexts,
// plug-in entries and tool tips; and the Keyboard Shortcuts window.
class TestWindowShortcuts : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<MainWindow> m_window;
    ChannelsStandIn* m_channels = nullptr;

    void prepare(const QStringList& plugins = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        setApp("probelog", QVariant());
        setApp("shortcuts", defaultShortcuts());
        for (const QString& plugin : plugins)
            QVERIFY2(m_tree->add(plugin, KORVANE_HOSTPROBE), qPrintable(plugin));
    }

    // The window, active, with the channels display stand-in in its central
    // widget and the keys bound again for it.
    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_channels = new ChannelsStandIn;
        m_channels->setObjectName(QStringLiteral("channels"));
        m_channels->setFocusPolicy(Qt::StrongFocus);
        m_window->centralWidget()->layout()->addWidget(m_channels);
        m_channels->show();
        m_window->shortcutHooks().channelsDisplay = m_channels;
        m_window->createShortcuts();
        m_window->actions().scaleButton->setObjectName(QStringLiteral("scale"));
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    // What the last binding should have made: the keys of the entries of
    // commands without an action whose owner exists, the scale button's and
    // the tool plug-ins'.
    QStringList expectedShortcuts() const
    {
        QStringList expected;
        const auto add = [&expected](const QString& owner, const QString& entry) {
            for (const QKeySequence& key : keysOf(entry))
                expected << owner + QLatin1Char(' ') + key.toString(QKeySequence::PortableText);
        };
        for (const ShortcutTable::ShortcutEntry& entry : ShortcutTable::shortcutEntries()) {
            if (entry.owner == ShortcutTable::Owner::ChannelsDisplay)
                add(QStringLiteral("channels"), QLatin1String(entry.name));
            else if (entry.owner == ShortcutTable::Owner::MainWindow)
                add(QStringLiteral("MainWindow"), QLatin1String(entry.name));
            else if (entry.owner == ShortcutTable::Owner::DisplayPanel)
                add(QStringLiteral("DisplayPanel"), QLatin1String(entry.name));
        }
        add(QStringLiteral("scale"), ShortcutTable::scaleEntry());
        for (IToolPlugin* tool : m_window->toolPlugins())
            add(QLatin1String(tool->toolButton()->metaObject()->className()),
                QStringLiteral("Tools/") + tool->toolButton()->text());
        expected.sort();
        return expected;
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void cleanup()
    {
        m_window.reset();
        m_channels = nullptr;
        m_tree.reset();
    }

    // Every named entry of the built-in map reaches exactly one command:
    // an action of its own, a command without an action, the first visible
    // help action or the scale button; the generated ones reach the View
    // menu's choices by their texts. The tool plug-ins bind the four
    // tool-setting entries themselves, so they reach nothing here.
    void everyEntryHasOneTarget()
    {
        prepare();
        MainWindow window;
        const QVariantMap defaults = defaultShortcuts();
        const QList<ShortcutTable::ActionEntry> actions = ShortcutTable::actionEntries(window.actions());
        QSet<QAction*> boundActions;
        QStringList tableNames;
        for (const ShortcutTable::ActionEntry& entry : actions) {
            QVERIFY2(entry.action, qPrintable(entry.name));
            QVERIFY2(!boundActions.contains(entry.action), qPrintable(entry.name));
            boundActions.insert(entry.action);
            tableNames << entry.name;
        }
        for (const ShortcutTable::ShortcutEntry& entry : ShortcutTable::shortcutEntries())
            tableNames << QLatin1String(entry.name);
        tableNames << ShortcutTable::helpEntry() << ShortcutTable::scaleEntry();
        for (const ShortcutTable::GroupEntry& group : ShortcutTable::groupEntries(window.actions())) {
            for (QAction* choice : group.group->actions())
                tableNames << group.prefix + choice->text();
        }
        const QStringList toolSettings = ShortcutTable::toolSettingEntries();
        for (const QString& name : defaults.keys()) {
            const int expected = toolSettings.contains(name) ? 0 : 1;
            QVERIFY2(tableNames.count(name) == expected, qPrintable(name));
        }
        for (const QString& name : qAsConst(tableNames))
            QVERIFY2(defaults.contains(name), qPrintable(name));
        // Texts that repeat belong to separate actions.
        QVERIFY(boundActions.contains(window.actions().heal));
        QVERIFY(boundActions.contains(window.actions().duplicateProject));
        QVERIFY(boundActions.contains(window.actions().duplicateLayer));
    }

    // The live QShortcuts are exactly the last call's, however often the
    // keys are bound again; every action holds its entry's keys.
    void bindingMatchesTheMap()
    {
        prepare({"Tools/amber_tool", "Tools/birch_tool_menu"});
        setEntry(QStringLiteral("Tools/amber"), QStringLiteral("Y; Shift+Y"));
        openWindow();
        const QStringList expected = expectedShortcuts();
        QVERIFY(expected.contains(QStringLiteral("channels Left")));
        QVERIFY(expected.contains(QStringLiteral("MainWindow Space")));
        QVERIFY(expected.contains(QStringLiteral("scale X")));
        QCOMPARE(liveShortcuts(*m_window), expected);
        for (int i = 0; i < 100; ++i)
            m_window->createShortcuts();
        QCOMPARE(liveShortcuts(*m_window), expected);

        const MainWindowActions& a = m_window->actions();
        for (const ShortcutTable::ActionEntry& entry : ShortcutTable::actionEntries(a))
            QVERIFY2(entry.action->shortcuts() == keysOf(entry.name), qPrintable(entry.name));
        QCOMPARE(a.timeUnits->actions().at(2)->text(), QStringLiteral("Seconds"));
        setEntry(QStringLiteral("View/Time Unit/Seconds"), QStringLiteral("Ctrl+Alt+S"));
        m_window->createShortcuts();
        QCOMPARE(a.timeUnits->actions().at(2)->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Alt+S")});

        // A parent gone first takes its QShortcuts along; the next call copes.
        delete m_channels;
        m_channels = nullptr;
        m_window->createShortcuts();
        QVERIFY(!liveShortcuts(*m_window).contains(QStringLiteral("channels Left")));
    }

    // Cleared and unreadable entries give no key; the stored map is not
    // completed from the built-in one.
    void storedEntriesAsTheyAre()
    {
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        QVERIFY(!a.undo->shortcuts().isEmpty());
        setEntry(QStringLiteral("Edit/Undo"), QStringLiteral(""));
        setEntry(QStringLiteral("Edit/Redo"), QStringLiteral("Nonsense+Key; Ctrl+Alt+Y"));
        QVariantMap map = shortcutMap();
        map.remove(QStringLiteral("Edit/Cut"));
        setApp("shortcuts", map);
        window.createShortcuts();
        QVERIFY(a.undo->shortcuts().isEmpty());
        QCOMPARE(a.redo->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Alt+Y")});
        QVERIFY(a.cut->shortcuts().isEmpty());
        QVERIFY(!shortcutMap().contains(QStringLiteral("Edit/Cut")));
    }

    // The channels display's keys act only with the focus inside it, so a
    // text field elsewhere keeps them; both sequences of an entry act.
    void channelsKeysNeedTheFocus_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus"); // "channels", "field" or "button"
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("Left in the channels display")
            << int(Qt::Key_Left) << QStringLiteral("channels") << QStringList{"moveLeft"};
        QTest::newRow("Audio Rewind in the channels display")
            << int(Qt::Key_AudioRewind) << QStringLiteral("channels") << QStringList{"moveLeft"};
        QTest::newRow("Shift+M in the channels display")
            << int(Qt::SHIFT + Qt::Key_M) << QStringLiteral("channels") << QStringList{"mute"};
        QTest::newRow("Left in a line edit") << int(Qt::Key_Left) << QStringLiteral("field") << QStringList{};
        QTest::newRow("Home in a line edit") << int(Qt::Key_Home) << QStringLiteral("field") << QStringList{};
        QTest::newRow("Left on a button elsewhere") << int(Qt::Key_Left) << QStringLiteral("button") << QStringList{};
        QTest::newRow("Shift+M on a button elsewhere")
            << int(Qt::SHIFT + Qt::Key_M) << QStringLiteral("button") << QStringList{};
    }

    void channelsKeysNeedTheFocus()
    {
        QFETCH(int, key);
        QFETCH(QString, focus);
        QFETCH(QStringList, calls);
        prepare();
        openWindow();
        auto* field = new QLineEdit(m_window->centralWidget());
        auto* button = new QPushButton(QStringLiteral("elsewhere"), m_window->centralWidget());
        for (QWidget* widget : {static_cast<QWidget*>(field), static_cast<QWidget*>(button)}) {
            m_window->centralWidget()->layout()->addWidget(widget);
            widget->show();
        }
        field->setText(QStringLiteral("12345"));
        field->setCursorPosition(3);
        QWidget* target = focus == QLatin1String("channels") ? m_channels
                          : focus == QLatin1String("field")  ? static_cast<QWidget*>(field)
                                                             : button;
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        pressKey(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QCOMPARE(m_channels->calls, calls);
        // The field keeps its own keys.
        if (target == field)
            QVERIFY(field->cursorPosition() != 3);
    }

    // The window's own channels display owns its keys: each of its entries
    // names a slot it has, and a key reaches the display once the pointer
    // entered it; the time event and marker actions move through it too.
    void realChannelsDisplayKeys()
    {
        prepare();
        m_window = std::make_unique<MainWindow>();
        ChannelsDisplay* display = m_window->channelsDisplay();
        QVERIFY(display);
        QCOMPARE(m_window->shortcutHooks().channelsDisplay.data(), static_cast<QWidget*>(display));
        for (const ShortcutTable::ShortcutEntry& entry : ShortcutTable::shortcutEntries()) {
            if (entry.owner == ShortcutTable::Owner::ChannelsDisplay && entry.receiver == ShortcutTable::Receiver::Owner)
                QVERIFY2(display->metaObject()->indexOfSlot(entry.slot) >= 0, entry.slot);
        }
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->actions().transportTime->setFocus();
        QTRY_VERIFY(!display->hasFocus());

        AreaCounter counter;
        const QList<QKeySequence> keys = keysOf(QStringLiteral("Display/Zoom Fully Out"));
        QVERIFY(!keys.isEmpty());
        const int key = keys.first()[0];
        pressKey(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QCOMPARE(counter.areas, 0);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(display, &enter);
        QTRY_VERIFY(display->hasFocus());
        pressKey(key & ~Qt::KeyboardModifierMask, Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
        QCOMPARE(counter.areas, 1);

        const MainWindowActions& a = m_window->actions();
        for (QAction* action : {a.previousTimeEvent, a.nextTimeEvent, a.previousTimeMarker, a.nextTimeMarker})
            action->trigger();
        QCOMPARE(counter.areas, 5);
    }

    // The three transport keys reach the real transport: Play Or Stop
    // wherever the focus is in the window, the previews from the channels
    // display.
    void transportKeys()
    {
        prepare();
        QVERIFY(m_tree->add("Devices/fixturedevice", KORVANE_FIXTURE_DEVICE));
        setApp("deviceapi", "Fixture");
        openWindow();
        DeviceManager* transport = m_window->deviceManager();
        TestSupport::TestProject project(TestSupport::stereo(1000.0));
        const LayerPtr layer =
            project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 1000, 50.0));
        project.root().setActiveLayer(layer);
        project.publish();
        const std::vector<float> selected(400, 0.25f);
        QVERIFY(project.root().layer(LayerRoot::Selection)->writeSamples(selected.data(), Range{100, 200}, -1, true));

        QToolBar* bar = m_window->bars().commandBar;
        QWidget* onBar = nullptr;
        for (QAction* action : bar->actions()) {
            if (!onBar && qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                onBar = bar->widgetForAction(action);
        }
        QVERIFY(onBar);
        onBar->setFocus();
        QCOMPARE(QApplication::focusWidget(), onBar);
        pressKey(Qt::Key_Space);
        QVERIFY(transport->isRunning());
        pressKey(Qt::Key_Space);
        QVERIFY(!transport->isRunning());

        m_channels->setFocus();
        pressKey(Qt::Key_Tab);
        QVERIFY(transport->isTimedActive());
        pressKey(Qt::Key_Tab);
        QVERIFY(!transport->isTimedActive());
        pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(transport->isTimedActive());
        transport->triggerStop();

        // Outside the channels display the previews do nothing.
        onBar->setFocus();
        pressKey(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(!transport->isTimedActive());
    }

    // A key given to two live bindings in overlapping contexts is
    // ambiguous: neither acts.
    void sharedKeyFiresNeither()
    {
        prepare();
        setEntry(QStringLiteral("Transport/Move Right"), QStringLiteral("Left"));
        setEntry(QStringLiteral("View/Grid"), QStringLiteral("Ctrl+K"));
        setEntry(QStringLiteral("View/Snap to Grid and Markers"), QStringLiteral("Ctrl+K"));
        openWindow();
        publishProjectFormat();
        const MainWindowActions& a = m_window->actions();
        QVERIFY(a.unitGrid->isEnabled() && a.snap->isEnabled());
        m_channels->setFocus();
        pressKey(Qt::Key_Left);
        pressKey(Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(m_channels->calls, QStringList{});
        QVERIFY(!a.unitGrid->isChecked());
        QVERIFY(!a.snap->isChecked());
        // One binding alone acts.
        setEntry(QStringLiteral("View/Snap to Grid and Markers"), QStringLiteral(""));
        m_window->createShortcuts();
        pressKey(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(a.unitGrid->isChecked());
    }

    // While a heal runs the window runs no other command: keys of its
    // shortcuts, given where the system may leave them (the main window
    // active, the channels display focused), and a click on its bar change
    // nothing; Escape there cancels the heal as its Cancel button does. All
    // of it inside the heal's first report.
    void healHoldsTheWindowsCommands()
    {
        prepare();
        QVERIFY(m_tree->add("Devices/fixturedevice", KORVANE_FIXTURE_DEVICE));
        setApp("deviceapi", "Fixture");
        openWindow();
        DeviceManager* transport = m_window->deviceManager();
        TestSupport::TestProject project(TestSupport::stereo(8000.0));
        const LayerPtr layer =
            project.addLayer(QStringLiteral("A"), TestSupport::sineFrames(project.format(), 16000, 440.0));
        project.root().setActiveLayer(layer);
        project.publish();
        const LayerPtr selection = project.root().layer(LayerRoot::Selection);
        std::vector<float> selected(4000, 0.0f);
        layer->readSamples(selected.data(), Range{6000, 2000}, -1, true, false, 1.0f);
        QVERIFY(selection->writeSamples(selected.data(), Range{6000, 2000}, -1, true));
        // A step that Undo could take back.
        m_window->dataManager()->commit(QStringLiteral("Select"), QIcon());
        QCOMPARE(project.state().history.size(), 2);
        const QVector<float> layerBefore = TestSupport::frames(layer, Range{0, 16000});
        const QVector<float> selectionBefore = TestSupport::frames(selection, Range{6000, 2000});

        const MainWindowActions& a = m_window->actions();
        QWidget* undoButton = m_window->bars().commandBar->widgetForAction(a.undo);
        QVERIFY(undoButton);
        bool shownModal = false;
        bool canceledByEscape = false;
        int historyRowsMeanwhile = -1;
        TestSupport::ProgressWatch watch(QStringLiteral("Analyzing..."), 0, [&](QProgressDialog* dialog) {
            shownModal = dialog->isVisible() && dialog->windowModality() == Qt::ApplicationModal;
            QApplication::setActiveWindow(m_window.get());
            m_channels->setFocus();
            const QList<QPair<int, Qt::KeyboardModifiers>> keys{
                {Qt::Key_Space, Qt::NoModifier},       {Qt::Key_Right, Qt::ShiftModifier},
                {Qt::Key_Home, Qt::NoModifier},        {Qt::Key_Z, Qt::ControlModifier},
                {Qt::Key_A, Qt::ControlModifier},      {Qt::Key_Delete, Qt::ControlModifier}};
            for (const auto& key : keys)
                QTest::sendKeyEvent(QTest::Click, m_channels, Qt::Key(key.first), QString(), key.second);
            QTest::mouseClick(undoButton, Qt::LeftButton);
            historyRowsMeanwhile = project.state().history.size();
            QTest::sendKeyEvent(QTest::Click, m_channels, Qt::Key_Escape, QString(), Qt::NoModifier);
            canceledByEscape = dialog->wasCanceled();
        });

        a.heal->trigger();

        QVERIFY(watch.acted);
        QVERIFY(shownModal);
        QCOMPARE(m_channels->calls, QStringList{});
        QVERIFY(!transport->isRunning());
        QCOMPARE(historyRowsMeanwhile, 2);
        QVERIFY(canceledByEscape);
        QCOMPARE(project.state().history.size(), 2);
        QCOMPARE(project.state().historyRow, 1);
        QVERIFY(TestSupport::frames(layer, Range{0, 16000}) == layerBefore);
        QVERIFY(TestSupport::frames(selection, Range{6000, 2000}) == selectionBefore);
        QCOMPARE(selection->range(false), (Range{6000, 2000}));

        // Afterwards the window takes its keys again.
        QApplication::setActiveWindow(m_window.get());
        m_channels->setFocus();
        pressKey(Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(m_channels->calls, QStringList{QStringLiteral("selectRight")});
    }

    // "Help/Help" goes to the first visible help action only.
    void helpKeyReachesTheFirstVisibleHelp()
    {
        prepare();
        setApp("helppath", QVariant());
        setApp("manualpath", QStringLiteral("https://manual.invalid/start"));
        setApp("tutorialspath", QVariant());
        UrlRecorder urls;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        openWindow();
        const MainWindowActions& a = m_window->actions();
        QVERIFY(a.onlineHelp->shortcuts().isEmpty());
        QCOMPARE(a.userManual->shortcuts(), keysOf(ShortcutTable::helpEntry()));
        if (!keysOf(ShortcutTable::helpEntry()).isEmpty()) {
            m_channels->setFocus();
            pressKey(Qt::Key_F1);
            QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://manual.invalid/start"))});
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // The plug-ins' commands get entries, empty unless stored; a stored key
    // binds the tool's button and shows in the tool tips of its actions.
    void pluginEntries()
    {
        prepare({"Tools/amber_tool", "Tools/birch_tool_menu", "Process/cedar_process_sFilters_aBlur_aSharpen",
                 "Process/dune_process_aHalve"});
        setEntry(QStringLiteral("Tools/birch One"), QStringLiteral("Y"));
        setEntry(QStringLiteral("Process/Filters/Sharpen"), QStringLiteral("Ctrl+Alt+P"));
        openWindow();
        publishProjectFormat();
        const QVariantMap map = shortcutMap();
        for (const char* name : {"Tools/amber", "Process/Filters/Blur", "Process/Halve"}) {
            QVERIFY2(map.contains(QLatin1String(name)), name);
            QVERIFY2(!map.value(QLatin1String(name)).isNull(), name);
            QVERIFY2(map.value(QLatin1String(name)).toString().isEmpty(), name);
        }
        QCOMPARE(map.value(QStringLiteral("Tools/birch One")).toString(), QStringLiteral("Y"));

        QAction* sharpen = nullptr;
        for (QAction* entry : m_window->processMenu()->actions()) {
            if (entry->menu() && entry->text() == QLatin1String("Filters"))
                sharpen = entry->menu()->actions().value(1);
        }
        QVERIFY(sharpen);
        QCOMPARE(sharpen->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Alt+P")});

        IToolPlugin* birch = nullptr;
        for (IToolPlugin* tool : m_window->toolPlugins()) {
            if (tool->name() == QLatin1String("birch"))
                birch = tool;
        }
        QVERIFY(birch);
        QToolButton* button = birch->toolButton();
        QStringList tips;
        for (QAction* action : button->menu()->actions())
            tips << action->toolTip();
        const QString key = native({QKeySequence("Y")});
        QCOMPARE(tips, QStringList({"birch One (" + key + ")", "birch Two (" + key + ")"}));
        QSignalSpy clicked(button, &QToolButton::clicked);
        m_channels->setFocus();
        pressKey(Qt::Key_Y);
        QCOMPARE(clicked.size(), 1);
    }

    // The tools' tool tips always name their keys, an empty list giving the
    // bare text; the tool bars' actions with keys name them.
    void toolTips()
    {
        prepare();
        setEntry(QStringLiteral("Tools/Hand"), QStringLiteral(""));
        setEntry(QStringLiteral("Transport/Play"), QStringLiteral("Shift+Space; Media Play"));
        openWindow();
        const MainWindowActions& a = m_window->actions();
        QCOMPARE(a.timeCursor->toolTip(), "Time Cursor (" + native({QKeySequence("T")}) + ")");
        QCOMPARE(a.hand->toolTip(), QStringLiteral("Hand"));
        QCOMPARE(a.scaleProportionally->toolTip(), "Scale Proportionally (" + native({QKeySequence("X")}) + ")");
        QCOMPARE(a.play->toolTip(),
                 "Play (" + native({QKeySequence("Shift+Space"), QKeySequence(Qt::Key_MediaPlay)}) + ")");
    }

    // The Keyboard Shortcuts window: every entry in name order with its keys
    // in native text, nothing selectable or editable.
    void shortcutsWindowRows()
    {
        prepare({"Tools/amber_tool"});
        openWindow();
        const QVariantMap map = shortcutMap();
        QStringList names;
        QString deleteKeys;
        QString importKeys = QStringLiteral("unset");
        bool selectable = false;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Keyboard Shortcuts"));
                auto* table = dialog->findChild<QTableWidget*>();
                QVERIFY(table);
                for (int row = 0; row < table->rowCount(); ++row) {
                    names << table->item(row, 0)->text();
                    // Live (in the live text colour), but neither chosen nor edited.
                    selectable = selectable || table->item(row, 0)->flags() != Qt::ItemIsEnabled
                                 || table->item(row, 1)->flags() != Qt::ItemIsEnabled;
                    if (names.last() == QLatin1String("Edit/Delete"))
                        deleteKeys = table->item(row, 1)->text();
                    if (names.last() == QLatin1String("File/Import..."))
                        importKeys = table->item(row, 1)->text();
                }
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->showShortcuts();
        QVERIFY(answer.found());
        QCOMPARE(names, map.keys());
        QVERIFY(names.contains(QStringLiteral("Tools/amber")));
        QVERIFY(names.indexOf(QStringLiteral("Display/Zoom In")) < names.indexOf(QStringLiteral("Edit/Copy")));
        QCOMPARE(deleteKeys, native({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}));
        QCOMPARE(importKeys, QString());
        QVERIFY(!selectable);
    }

    void shortcutsWindowFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        const QStringList heal{"Edit/Heal", "Edit/Heal Horizontally", "Edit/Heal Vertically"};
        QTest::newRow("heal") << QStringLiteral("heal") << heal;
        QTest::newRow("HEAL") << QStringLiteral("HEAL") << heal;
        // Many keys hold Ctrl, no entry name does.
        QTest::newRow("ctrl matches names only") << QStringLiteral("ctrl") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList(defaultShortcuts().keys());
    }

    void shortcutsWindowFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        prepare();
        openWindow();
        QStringList visible;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                auto* table = dialog->findChild<QTableWidget*>();
                auto* field = dialog->findChild<QLineEdit*>();
                QVERIFY(table && field);
                QCOMPARE(dialog->focusWidget(), static_cast<QWidget*>(field));
                // Through a text that hides every row, so that the empty one filters too.
                field->setText(QStringLiteral("\x01"));
                field->setText(filter);
                for (int row = 0; row < table->rowCount(); ++row) {
                    if (!table->isRowHidden(row))
                        visible << table->item(row, 0)->text();
                }
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->showShortcuts();
        QVERIFY(answer.found());
        QCOMPARE(visible, shown);
    }
};

QTEST_MAIN(TestWindowShortcuts)
#include "tst_windowshortcuts.moc"
