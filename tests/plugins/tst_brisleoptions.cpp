// The selection tool's option bar: what a first start shows, which options
// are stored and come back at the next start, the fields of the harmonics
// mode, the reset, the rank keys, and stored values from a settings file.

#include "app/DefaultShortcuts.h"
#include "app/SettingsStore.h"
#include "app/PluginUtilities.h"
#include "tests/plugins/BrisleBar.h"

#include "pluginapi/IToolPlugin.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QPluginLoader>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QtTest>

#include <memory>

using namespace BrisleBar;

namespace {

// Loads the built selection-tool plug-in and checks its bar from outside, reaching each entry by
// position through the BrisleBar helpers. Option values travel two ways: an edit in a field lands
// in the settings store, while a starting tool takes its values from application properties
// prefixed with this string. loadStoredSettings joins the two, so a restart is an edit, that call,
// then startTool. Each startTool deletes the tool before it, so widget pointers must be fetched
// again afterwards. Store and properties outlive a tool, which is why init resets both before
// every test.
const QString ToolPrefix = QStringLiteral("tool.Frequency Selection.");

} // namespace

// Qt Test finds the private slots by name: initTestCase runs once, init and cleanup run around
// each test and around each row of storedValue_data. A data row therefore starts as fresh as a
// separate test.
class TestBrisleOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsTheDefaults();
    void thicknessIsStoredAndShownAtTheNextStart();
    void harmonicsModeShowsItsFields();
    void autoGreysTheRank();
    void resetStoresTheDefaultsAndSelectsReplace();
    void rankKeysActOnlyInHarmonicsMode();
    void storedValue_data();
    void storedValue();
    void unparsableShortcutBindsNothing();

private:
    // A new plug-in object, readied as the main window readies it.
    IToolPlugin* startTool();
    // Lays the store over the application properties, as start-up does.
    void loadStoredSettings();
    // Each call opens the store anew and the caller owns the result. In an expression such as
    // store()->value(...) the object lives until the end of the statement, so keep values from it,
    // not pointers into it.
    std::unique_ptr<QSettings> store() { return SettingsStore::openStore(qApp); }
    // Shows the bar on its own, wide enough for every entry.
    static void showBar(IToolPlugin* tool);

    QPluginLoader m_loader{QStringLiteral(KORVANE_BRISLE_PLUGIN)};
    // Clears itself when the tool is deleted, so a test may delete the tool itself and the later
    // delete in cleanup then acts on null.
    QPointer<QObject> m_tool;
    // Shared by the successive tools. A QAction leaves its group when it is destroyed, so deleted
    // actions do not pile up here.
    QActionGroup m_toolActions{nullptr};
};

// Runs before the first init, which already opens the store, so the names that scope it have to be
// set here.
void TestBrisleOptions::initTestCase()
{
    // The scope the program stores into: organisation and application name
    // as start-up sets them, and the version properties.
    for (const auto& [key, value] : {std::pair{"vendor", "Korvane Test"}, std::pair{"name", "Korvane"},
                                     std::pair{"major", "5"}, std::pair{"minor", "0"}})
        qApp->setProperty(key, QString::fromLatin1(value));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    // A failure here ends the run at once; otherwise each test would fail separately on a null
    // tool.
    QVERIFY(m_loader.load());
}

void TestBrisleOptions::init()
{
    store()->clear();
    // dynamicPropertyNames returns a list of its own, so removing properties inside the loop is
    // fine; setting an invalid QVariant is what removes one. Without this, a value set by one
    // storedValue row would still be there for the next test.
    for (const QByteArray& name : qApp->dynamicPropertyNames()) {
        if (name.startsWith("tool."))
            qApp->setProperty(name.constData(), QVariant());
    }
    // Put back each time because unparsableShortcutBindsNothing replaces the map, at one point
    // with a plain string.
    qApp->setProperty("shortcuts", defaultShortcuts());
}

void TestBrisleOptions::cleanup()
{
    delete m_tool.data();
}

IToolPlugin* TestBrisleOptions::startTool()
{
    // QPluginLoader keeps returning the same root object while it lives and makes a new one only
    // after it is destroyed. Without the delete, a second start would initialize the old tool
    // again instead of imitating a new program run.
    delete m_tool.data();
    m_tool = m_loader.instance();
    auto* tool = qobject_cast<IToolPlugin*>(m_tool.data());
    if (!tool)
        return nullptr;
    // The table goes in before initialize, the same order ProcessHost keeps for process plug-ins.
    // A null return means the cast or initialize failed, so callers check the result first.
    fillPluginUtilities(tool);
    if (!tool->initialize(QFileInfo(m_loader.fileName()).absolutePath(), nullptr))
        return nullptr;
    joinToolGroup(tool, m_toolActions);
    return tool;
}

void TestBrisleOptions::showBar(IToolPlugin* tool)
{
    // A bar too narrow moves entries into its extension popup, where isVisible would be false for
    // a reason the tests do not mean.
    tool->toolBar()->resize(1800, 40);
    tool->toolBar()->show();
    // A widget counts as visible only when its ancestors are shown too. A failing QVERIFY returns
    // from this helper alone; the calling test runs on.
    QVERIFY(QTest::qWaitForWindowExposed(tool->toolBar()));
}

void TestBrisleOptions::loadStoredSettings()
{
    SettingsStore::applyStored(qApp, *store(), false);
}

void TestBrisleOptions::firstStartShowsTheDefaults()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    QCOMPARE(tool->name(), QStringLiteral("Frequency Selection"));
    QCOMPARE(tool->group(), QStringLiteral("Select"));
    QCOMPARE(tool->toolButton()->defaultAction()->text(), QStringLiteral("Frequency Selection"));
    // Guards the positional lookup: the enum runs from Replace at 0 to LockFrequency at 11, so 12
    // actions are expected. An entry added to the bar without one in the enum would shift every
    // later lookup.
    QCOMPARE(tool->toolBar()->actions().size(), int(EntryCount));

    QCOMPARE(field(tool, Tolerance)->text(), QStringLiteral("6.0"));
    QCOMPARE(field(tool, TimeLimit)->text(), QStringLiteral("0.30"));
    QCOMPARE(field(tool, Spread)->text(), QStringLiteral("3"));
    QVERIFY(button(tool, Replace)->isChecked());
    QVERIFY(!button(tool, Add)->isChecked());
    QVERIFY(button(tool, LockFrequency)->isChecked());
    QCOMPARE(widget(tool, LockFrequency)->objectName(), QStringLiteral("lockfreq"));
    QCOMPARE(button(tool, Subtract)->toolTip(), QStringLiteral("Subtract From Selection (Alt)"));

    showBar(tool);
    for (Entry hidden : {AutoRank, MasterRank, Count, RejectHarmonics}) {
        QVERIFY(!entryAction(tool, hidden)->isVisible());
        QVERIFY(!widget(tool, hidden)->isVisible());
    }
    // Shows that the bar is really on screen; on a bar never shown, the hidden checks above would
    // pass for any entry.
    QVERIFY(widget(tool, Tolerance)->isVisible());
    QVERIFY(widget(tool, LockFrequency)->isVisible());
    // Nothing is stored until an option is edited.
    QVERIFY(store()->allKeys().filter(ToolPrefix).isEmpty());
}

void TestBrisleOptions::thicknessIsStoredAndShownAtTheNextStart()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    type(tool, Spread, QStringLiteral("4"));
    type(tool, Tolerance, QStringLiteral("7.5"));

    const QVariant spread = store()->value(ToolPrefix + QStringLiteral("spread"));
    // The type is checked as well as the value, so the tool must store a number and not the text
    // of the field.
    QCOMPARE(spread.userType(), int(QMetaType::Int));
    QCOMPARE(spread.toInt(), 4);
    const QVariant tolerance = store()->value(ToolPrefix + QStringLiteral("tolerance"));
    QCOMPARE(tolerance.userType(), int(QMetaType::Double));
    QCOMPARE(tolerance.toDouble(), 7.5);

    // Read only at initialize: the running tool keeps what it shows.
    loadStoredSettings();
    tool = startTool();
    QVERIFY(tool);
    QCOMPARE(field(tool, Spread)->text(), QStringLiteral("4"));
    QCOMPARE(field(tool, Tolerance)->text(), QStringLiteral("7.5"));
    // Never edited, so it still shows the default after the restart.
    QCOMPARE(field(tool, TimeLimit)->text(), QStringLiteral("0.30"));
}

void TestBrisleOptions::harmonicsModeShowsItsFields()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    showBar(tool);

    chooseMode(tool, QStringLiteral("Harmonics Selection"));
    QCOMPARE(tool->toolButton()->defaultAction()->text(), QStringLiteral("Harmonics Selection"));
    // Lets the bar carry out layout work it has queued, so that isVisible reflects the new mode.
    QCoreApplication::processEvents();
    for (Entry shown : {AutoRank, MasterRank, Count})
        QVERIFY(widget(tool, shown)->isVisible());
    QCOMPARE(field(tool, MasterRank)->text(), QStringLiteral("1"));
    QCOMPARE(field(tool, Count)->text(), QStringLiteral("20"));
    // Stays hidden in this mode too, so only three of the four entries hidden at the start appear.
    QVERIFY(!widget(tool, RejectHarmonics)->isVisible());

    chooseMode(tool, QStringLiteral("Frequency Selection"));
    QCoreApplication::processEvents();
    for (Entry hidden : {AutoRank, MasterRank, Count, RejectHarmonics})
        QVERIFY(!widget(tool, hidden)->isVisible());
}

void TestBrisleOptions::autoGreysTheRank()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    // Needs no shown bar and no mode change: isEnabled does not depend on visibility, and the rank
    // field exists in the starting mode as well.
    button(tool, AutoRank)->setChecked(true);
    QVERIFY(!field(tool, MasterRank)->isEnabled());
    button(tool, AutoRank)->setChecked(false);
    QVERIFY(field(tool, MasterRank)->isEnabled());
}

void TestBrisleOptions::resetStoresTheDefaultsAndSelectsReplace()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    type(tool, Tolerance, QStringLiteral("20"));
    type(tool, TimeLimit, QStringLiteral("0.8"));
    type(tool, Spread, QStringLiteral("5"));
    type(tool, MasterRank, QStringLiteral("4"));
    type(tool, Count, QStringLiteral("7"));
    // A real click, so the button reports it as it would to a user; setChecked would not emit
    // clicked.
    QTest::mouseClick(button(tool, Add), Qt::LeftButton);
    QVERIFY(button(tool, Add)->isChecked());
    button(tool, AutoRank)->setChecked(true);
    button(tool, RejectHarmonics)->setChecked(true);
    button(tool, LockFrequency)->setChecked(false);
    // Proves the edit reached the store, so the 6.0 found there after the reset must have been
    // written by the reset.
    QCOMPARE(store()->value(ToolPrefix + QStringLiteral("tolerance")).toDouble(), 20.0);

    tool->resetSettings();

    QVERIFY(button(tool, Replace)->isChecked());
    QVERIFY(!button(tool, Add)->isChecked());
    const QList<QPair<Entry, QString>> shown = {{Tolerance, "6.0"}, {TimeLimit, "0.30"}, {Spread, "3"},
                                                {MasterRank, "1"},  {Count, "20"}};
    for (const auto& [entry, text] : shown)
        QCOMPARE(field(tool, entry)->text(), text);
    QVERIFY(!button(tool, AutoRank)->isChecked());
    QVERIFY(field(tool, MasterRank)->isEnabled());
    QVERIFY(!button(tool, RejectHarmonics)->isChecked());
    QVERIFY(button(tool, LockFrequency)->isChecked());

    // Three keys remain although rank, count, both harmonics buttons, the lock and the Add mode
    // were changed too: those leave nothing in the store.
    QCOMPARE(store()->value(ToolPrefix + QStringLiteral("tolerance")).toDouble(), 6.0);
    QCOMPARE(store()->value(ToolPrefix + QStringLiteral("timeLimit")).toDouble(), 0.3);
    QCOMPARE(store()->value(ToolPrefix + QStringLiteral("spread")).toInt(), 3);
    // The harmonic series is never stored.
    QCOMPARE(store()->allKeys().filter(ToolPrefix).size(), 3);
}

void TestBrisleOptions::rankKeysActOnlyInHarmonicsMode()
{
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    QMainWindow window;
    // The tool goes first, whatever the test's outcome: the window must not
    // delete the bar the tool holds.
    const auto removeToolFirst = qScopeGuard([this] { delete m_tool.data(); });
    window.addToolBar(tool->toolBar());
    window.resize(1800, 200);
    window.show();
    window.activateWindow();
    // Qt delivers shortcuts only to the active window, so the key clicks below would do nothing
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy requests(tool, SIGNAL(requestMouseEvent()));
    QLineEdit* rank = field(tool, MasterRank);

    // In the starting mode the key neither moves the rank nor asks for a mouse event; in harmonics
    // mode each press does both, taking the rank from 1 to 2 and back with the count going to 1,
    // then 2.
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QCOMPARE(rank->text(), QStringLiteral("1"));
    QCOMPARE(requests.count(), 0);

    chooseMode(tool, QStringLiteral("Harmonics Selection"));
    QCoreApplication::processEvents();
    QVERIFY(rank->isVisible());
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QCOMPARE(rank->text(), QStringLiteral("2"));
    QCOMPARE(requests.count(), 1);
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    QCOMPARE(rank->text(), QStringLiteral("1"));
    QCOMPARE(requests.count(), 2);

    // Only the lower bound holds the rank.
    type(tool, MasterRank, QStringLiteral("10"));
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QCOMPARE(rank->text(), QStringLiteral("11"));

    // The actions show their keys in the context menu.
    QAction* increment = menuAction(tool->menu(), QStringLiteral("Increment Rank"));
    QVERIFY(increment);
    QCOMPARE(increment->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_BracketRight)});

    // The bar leaves the window with the tool.
    delete m_tool.data();
    QVERIFY(window.findChildren<QToolBar*>().isEmpty());
}

void TestBrisleOptions::storedValue_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    // Held as int, which QFETCH handles without registering the enum; storedValue casts it back.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tolerance") << "tolerance" << QVariant("12.5") << int(Tolerance) << "12.5";
    QTest::newRow("tolerance not a number") << "tolerance" << QVariant("loud") << int(Tolerance) << "6.0";
    QTest::newRow("tolerance not finite") << "tolerance" << QVariant("inf") << int(Tolerance) << "6.0";
    // Numbers outside 0 to 32 are pulled to the nearer end, so 100 shows 32.0 and -3 shows 0.0,
    // whereas text that is no finite number falls back to the default 6.0.
    QTest::newRow("tolerance above") << "tolerance" << QVariant("100") << int(Tolerance) << "32.0";
    QTest::newRow("tolerance below") << "tolerance" << QVariant("-3") << int(Tolerance) << "0.0";
    // The time limit has a lower bound only: 5 is kept, while -1 becomes 0.00.
    QTest::newRow("width above is kept") << "timeLimit" << QVariant("5") << int(TimeLimit) << "5.00";
    QTest::newRow("width below") << "timeLimit" << QVariant("-1") << int(TimeLimit) << "0.00";
    QTest::newRow("width empty") << "timeLimit" << QVariant("") << int(TimeLimit) << "0.30";
    // Rounded to a whole number, a half going up, and held within 1 to 5: 4.5 gives 5, 9 gives 5
    // and 0 gives 1.
    QTest::newRow("thickness rounded") << "spread" << QVariant("4.5") << int(Spread) << "5";
    QTest::newRow("thickness above") << "spread" << QVariant("9") << int(Spread) << "5";
    QTest::newRow("thickness below") << "spread" << QVariant("0") << int(Spread) << "1";
    // QSettings reads an unquoted comma in an INI value as a string list, so an edited file can
    // yield this type; it counts as no number and gives the default.
    QTest::newRow("thickness as a list") << "spread" << QVariant(QStringList{"1", "2"}) << int(Spread) << "3";
}

void TestBrisleOptions::storedValue()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, entry);
    QFETCH(QString, shown);
    // Set straight on the application, bypassing the store, and before startTool because the
    // running tool would not pick it up.
    qApp->setProperty((ToolPrefix + key).toLatin1().constData(), stored);
    IToolPlugin* tool = startTool();
    QVERIFY(tool);
    QCOMPARE(field(tool, Entry(entry))->text(), shown);
}

void TestBrisleOptions::unparsableShortcutBindsNothing()
{
    QVariantMap shortcuts = defaultShortcuts();
    shortcuts.insert(QStringLiteral("Tools/Increase Primary Tool Setting"), QStringLiteral("Ctrl+Nonsense"));
    // The first part of this list is a valid key, the second is incomplete; the whole entry must
    // then bind nothing, not just its bad part.
    shortcuts.insert(QStringLiteral("Tools/Decrease Primary Tool Setting"), QStringLiteral("[; Ctrl+"));
    qApp->setProperty("shortcuts", shortcuts);
    IToolPlugin* tool = startTool();
    QVERIFY(tool);

    // Keys show up in two places, as QShortcut children of the rank field and as shortcuts listed
    // on the menu actions, so both are checked.
    QVERIFY(field(tool, MasterRank)->findChildren<QShortcut*>().isEmpty());
    for (const QString& text : {QStringLiteral("Increment Rank"), QStringLiteral("Decrement Rank")}) {
        QAction* action = menuAction(tool->menu(), text);
        QVERIFY(action);
        QVERIFY(action->shortcuts().isEmpty());
    }

    // No map at all binds nothing either, and the actions stay in the menu.
    qApp->setProperty("shortcuts", QStringLiteral("not a map"));
    tool = startTool();
    QVERIFY(tool);
    QVERIFY(field(tool, MasterRank)->findChildren<QShortcut*>().isEmpty());
    QVERIFY(menuAction(tool->menu(), QStringLiteral("Increment Rank")));
    QVERIFY(menuAction(tool->menu(), QStringLiteral("Deselect")));
}

// Supplies a main with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestBrisleOptions)
#include "tst_brisleoptions.moc"
