// The option bar of the four brush tools (Eraser, Amplifier, selection
// brush, Noise Spray): what a first start shows, the two unit modes, which
// values are stored and come back at the next start, the reset, the
// stepping keys, stored values and shortcut texts that do not read, and the
// Noise Spray's keys under another interface language.

#include "app/DefaultShortcuts.h"
#include "app/PluginUtilities.h"
#include "app/SettingsStore.h"
#include "tests/plugins/BrushBar.h"

#include "pluginapi/IToolPlugin.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMainWindow>
#include <QPluginLoader>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QShortcut>
#include <QTranslator>
#include <QtTest>

#include <map>
#include <memory>

using namespace BrushBar;

namespace {

// Drives four tool plug-ins through their option bars and compares widgets, application properties
// and the settings store. The libraries are loaded once; before each test row the store, the tool
// properties and the shortcuts are put back to a known state. startTool then creates a new plug-in
// object, which picks up its options from the properties, and the BrushBar helpers operate its
// fields. Changes made in the bar are looked up in the store. A restart is imitated by
// loadStoredSettings followed by another startTool, in that order, because a tool takes its values
// when it starts.
const QStringList Tools{QStringLiteral("Eraser"), QStringLiteral("Amplifier"), QStringLiteral("Selection Brush"),
                        QStringLiteral("Noise Spray")};

// The key and default of a tool's strength field.
QPair<QString, QVariant> strengthDefault(const QString& tool)
{
    // Noise Spray is the one tool with its own key here. The fallback below also answers for the
    // selection brush, which has no strength field, so callers check for the field first.
    if (tool == QLatin1String("Noise Spray"))
        return {QStringLiteral("factor"), -18.0};
    return {QStringLiteral("opacity"), 100.0};
}

// An interface language that knows one text of the tools.
class OneTextTranslator : public QTranslator
{
public:
    // Keeps the source pointer without copying the text, so it must outlive the translator; a
    // string literal does.
    OneTextTranslator(const char* source, const QString& translation) : m_source(source), m_translation(translation)
    {
    }
    // A translator with no loaded file counts as empty by default. This one answers from its
    // members, so it has to report that it has content.
    bool isEmpty() const override { return false; }
    // Matches on context and source text alone and ignores disambiguation and plural count. A null
    // string for any other text lets Qt go on to its other translators and finally to the source
    // text.
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override
    {
        return qstrcmp(context, "ToolPlugin") == 0 && qstrcmp(sourceText, m_source) == 0 ? m_translation
                                                                                          : QString();
    }

private:
    const char* m_source;
    QString m_translation;
};

// The same text starts both the property name and the store key, for example "tool.Eraser."
// followed by "opacity". The closing dot ends the tool name, so a longer name with the same
// beginning does not match.
QString prefix(const QString& tool)
{
    return QStringLiteral("tool.") + tool + QLatin1Char('.');
}

// The order counts: the first-start test joins this list and the next one and compares the result
// with the menu's actions one by one.
const QStringList ScreenActions{"Increase Size", "Decrease Size", "Increase Aspect Ratio", "Decrease Aspect Ratio"};
const QStringList SpectralActions{"Increase Width", "Decrease Width", "Increase Height", "Decrease Height"};

} // namespace

// Qt Test runs the private slots: a slot ending in _data supplies the rows for the slot it is
// named after, and init and cleanup run around every row. The two maps are the state that lasts
// between rows.
class TestBrushOptions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsTheDefaults_data();
    void firstStartShowsTheDefaults();
    void storedSpectralUnitsShowWidthAndHeight_data();
    void storedSpectralUnitsShowWidthAndHeight();
    void typedValueIsStoredAndComesBack_data();
    void typedValueIsStoredAndComesBack();
    void resetUnderSpectralUnitsStoresEveryDefault_data();
    void resetUnderSpectralUnitsStoresEveryDefault();
    void keysStepTheShownField_data();
    void keysStepTheShownField();
    void amplifierGainLeavesTheEraserOpacity();
    void storedValue_data();
    void storedValue();
    void unparsableShortcutBindsNothing();
    void noiseSprayKeysFollowTheLanguage_data();
    void noiseSprayKeysFollowTheLanguage();

private:
    // A new plug-in object of the tool, readied as the main window readies it.
    IToolPlugin* startTool(const QString& tool);
    // Lays the store over the application properties, as start-up does.
    void loadStoredSettings();
    // Each call opens a settings object that the caller owns. In the one-line uses it lives until
    // the end of the whole expression, which is long enough to read, write or clear.
    std::unique_ptr<QSettings> store() { return SettingsStore::openStore(qApp); }
    // filter keeps keys that contain the prefix anywhere, not just at the start. The tests use the
    // number of keys to show that nothing else was written.
    QStringList storedKeys(const QString& tool) { return store()->allKeys().filter(prefix(tool)); }
    static void showBar(IToolPlugin* tool);
    static void addToolColumn();

    // Keyed by the names in Tools and filled once, so the same loader can hand out a new object
    // for each start.
    std::map<QString, std::unique_ptr<QPluginLoader>> m_loaders;
    // The guarded pointers turn null when a tool is deleted, so startTool, a test's own guard and
    // cleanup can each delete the entry without a double delete.
    std::map<QString, QPointer<QObject>> m_tools;
};

void TestBrushOptions::initTestCase()
{
    // The scope the program stores into: organisation and application name
    // as start-up sets them, and the version properties.
    for (const auto& [key, value] : {std::pair{"vendor", "Korvane Test"}, std::pair{"name", "Korvane"},
                                     std::pair{"major", "5"}, std::pair{"minor", "0"}})
        qApp->setProperty(key, QString::fromLatin1(value));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane Test"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    // The order must match Tools, because the loop below pairs both lists by index: the first path
    // becomes the Eraser's loader, the last the Noise Spray's.
    const QStringList paths{QStringLiteral(KORVANE_GOLVET_PLUGIN), QStringLiteral(KORVANE_HASTRY_PLUGIN),
                            QStringLiteral(KORVANE_DORVEL_PLUGIN), QStringLiteral(KORVANE_FENNIC_PLUGIN)};
    for (int i = 0; i < Tools.size(); ++i) {
        auto loader = std::make_unique<QPluginLoader>(paths[i]);
        // When initTestCase fails, Qt Test runs none of the test functions, so they can look up a
        // loader with at() without checking that it exists.
        QVERIFY2(loader->load(), qPrintable(loader->errorString()));
        m_loaders[Tools[i]] = std::move(loader);
    }
}

void TestBrushOptions::init()
{
    // An empty store lets the tests compare the number of stored keys with an exact figure, and
    // keeps one row's values from reaching the next.
    store()->clear();
    // The loop runs over a returned list of names, so removing properties inside it is fine.
    // Setting an invalid QVariant removes a dynamic property; without this, an option set by one
    // row would be restored by the next row's tool.
    for (const QByteArray& name : qApp->dynamicPropertyNames()) {
        if (name.startsWith("tool."))
            qApp->setProperty(name.constData(), QVariant());
    }
    // Set again for every row because the shortcut test replaces the whole map with an altered
    // one.
    qApp->setProperty("shortcuts", defaultShortcuts());
}

void TestBrushOptions::cleanup()
{
    // The entries stay in the map with null pointers, and deleting a null pointer does nothing, so
    // tools that a test already removed are no special case.
    for (auto& [name, tool] : m_tools)
        delete tool.data();
}

// Returns null when the object is not a tool plug-in, refuses to initialize or reports another
// name. The map keeps the object in each of these cases, so cleanup still deletes it.
IToolPlugin* TestBrushOptions::startTool(const QString& name)
{
    // Must come before instance(): QPluginLoader returns the same object as long as it exists and
    // creates a new one only after it was deleted. On a tool's first start the lookup inserts a
    // null pointer. Any pointer a test still holds from an earlier start dangles after this line.
    delete m_tools[name].data();
    QPluginLoader& loader = *m_loaders.at(name);
    m_tools[name] = loader.instance();
    auto* tool = qobject_cast<IToolPlugin*>(m_tools[name].data());
    if (!tool)
        return nullptr;
    // The utilities are filled in before initialize, so they are in place when the tool sets
    // itself up.
    fillPluginUtilities(tool);
    if (!tool->initialize(QFileInfo(loader.fileName()).absolutePath(), nullptr))
        return nullptr;
    // Catches a library paired with the wrong entry of Tools. It also rules this method out for a
    // tool started under a translated name.
    return tool->name() == name ? tool : nullptr;
}

// Call it before startTool; a tool that is already running is not expected to take up the new
// properties.
void TestBrushOptions::loadStoredSettings()
{
    SettingsStore::applyStored(qApp, *store(), false);
}

void TestBrushOptions::showBar(IToolPlugin* tool)
{
    // A QToolBar moves entries that do not fit into an extension popup, and they would then count
    // as not visible. The large width keeps that from blurring the visibility checks.
    tool->toolBar()->resize(2000, 40);
    tool->toolBar()->show();
    // On failure this returns from the helper only; the test is marked as failed, but the calling
    // function goes on.
    QVERIFY(QTest::qWaitForWindowExposed(tool->toolBar()));
}

void TestBrushOptions::addToolColumn()
{
    // Called first in each data function, so the tool name is always the first value streamed into
    // a row.
    QTest::addColumn<QString>("tool");
}

void TestBrushOptions::firstStartShowsTheDefaults_data()
{
    addToolColumn();
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("strength");
    QTest::newRow("Eraser") << "Eraser" << "Retouch" << "100";
    QTest::newRow("Amplifier") << "Amplifier" << "Retouch" << "100";
    // The empty strength marks a tool without a strength field; the test derives its expected
    // entry count from it.
    QTest::newRow("Selection Brush") << "Selection Brush" << "Select" << QString();
    QTest::newRow("Noise Spray") << "Noise Spray" << "Draw" << "-18.0";
}

void TestBrushOptions::firstStartShowsTheDefaults()
{
    QFETCH(QString, tool);
    QFETCH(QString, group);
    QFETCH(QString, strength);
    // Read through the loader, so the interface id and class name are checked on the library
    // itself before an object is created.
    const QJsonObject metaData = m_loaders.at(tool)->metaData();
    QCOMPARE(metaData.value(QLatin1String("IID")).toString(), QStringLiteral("com.Application.IToolPlugin"));
    QCOMPARE(metaData.value(QLatin1String("className")).toString(), QStringLiteral("ToolPlugin"));
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    // The meta-object declares the signal and the slot the program connects, and nothing else.
    const QMetaObject* meta = plugin->metaObject();
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 2);
    // moc lists signals ahead of slots, so the signal sits at the class's own offset and the slot
    // directly after it. methodOffset skips the inherited methods.
    QCOMPARE(meta->method(meta->methodOffset()).methodSignature(), QByteArray("requestMouseEvent()"));
    QCOMPARE(meta->method(meta->methodOffset() + 1).methodSignature(), QByteArray("resetSettings()"));
    QCOMPARE(plugin->group(), group);
    QAction* toolAction = plugin->toolButton()->defaultAction();
    QVERIFY(toolAction && toolAction->isCheckable());
    QCOMPARE(toolAction->text(), tool);
    QVERIFY(!toolAction->icon().isNull());
    QCOMPARE(plugin->toolButton()->text(), tool);

    const bool hasStrength = !strength.isEmpty();
    // The mode buttons' entries count only for the selection brush. Separator + 1 covers the
    // zero-based entries up to and including the separator, and two more follow it where there is
    // a strength field, otherwise one.
    const int entries = (hasModeButtons(plugin) ? int(ModeEntryCount) : 0) + Separator + 1 + (hasStrength ? 2 : 1);
    QCOMPARE(plugin->toolBar()->actions().size(), entries);
    QVERIFY(entryAction(plugin, Separator)->isSeparator());
    QCOMPARE(box(plugin, Shape)->currentIndex(), 0);
    QCOMPARE(box(plugin, Shape)->count(), 2);
    QCOMPARE(box(plugin, Shape)->toolTip(), QStringLiteral("Brush Shape"));
    QVERIFY(!box(plugin, Shape)->itemIcon(1).isNull());
    QCOMPARE(box(plugin, Unit)->currentText(), QStringLiteral("Screen Units"));
    QCOMPARE(box(plugin, Unit)->itemText(1), QStringLiteral("Spectral Units"));
    // The texts also fix the number of decimals: none for size and hardness, two for ratio and
    // width, one for height.
    const QList<QPair<Entry, QString>> shown = {
        {Size, "32"}, {Ratio, "1.00"}, {Width, "0.50"}, {Height, "500.0"}, {Hardness, "50"}};
    for (const auto& [entry, text] : shown)
        QCOMPARE(field(plugin, entry)->text(), text);
    QCOMPARE(field(plugin, Height)->objectName(), QStringLiteral("brushfreqrange"));
    if (hasStrength) {
        QCOMPARE(field(plugin, Strength)->text(), strength);
        // Exactly one entry follows the strength field, so the one after it must be the last of
        // the bar.
        QCOMPARE(entryAction(plugin, Entry(Strength + 1)), plugin->toolBar()->actions().last());
    }
    QVERIFY(penButton(plugin)->isChecked());
    QCOMPARE(penButton(plugin)->toolTip(), QStringLiteral("pen pressure controls strength"));
    if (hasModeButtons(plugin)) {
        QVERIFY(modeButton(plugin, Replace)->isChecked());
        QCOMPARE(modeButton(plugin, Subtract)->toolTip(), QStringLiteral("Subtract From Selection (Alt)"));
    }

    // The menu: the stepping actions in order, the selection brush's Deselect last.
    QStringList menuTexts;
    for (QAction* action : plugin->menu()->actions())
        menuTexts << action->text();
    QCOMPARE(menuTexts, ScreenActions + SpectralActions + (hasModeButtons(plugin) ? QStringList{"Deselect"}
                                                                                   : QStringList()));
    // An action's own visibility does not depend on the menu being open, so the unit mode can be
    // checked here before anything is shown.
    for (const QString& text : ScreenActions)
        QVERIFY(menuAction(plugin, text)->isVisible());
    for (const QString& text : SpectralActions)
        QVERIFY(!menuAction(plugin, text)->isVisible());
    QCOMPARE(menuAction(plugin, "Increase Size")->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_BracketRight)});

    // Needed before the widget checks: isVisible is false for every widget of an unshown bar, so
    // the checks for hidden fields would pass without proving anything.
    showBar(plugin);
    for (Entry hidden : {Width, Height})
        QVERIFY(!widget(plugin, hidden)->isVisible());
    for (Entry visible : {Shape, Unit, Size, Ratio, Hardness})
        QVERIFY(widget(plugin, visible)->isVisible());
    QVERIFY(penButton(plugin)->isVisible());
    // Nothing is stored until an option changes, and the pen button never.
    penButton(plugin)->click();
    QVERIFY(storedKeys(tool).isEmpty());
}

void TestBrushOptions::storedSpectralUnitsShowWidthAndHeight_data()
{
    addToolColumn();
    // One row per tool. Two other data functions call this one, so a column added here must also
    // be fetched or tolerated by their tests.
    for (const QString& tool : Tools)
        QTest::newRow(qPrintable(tool)) << tool;
}

void TestBrushOptions::storedSpectralUnitsShowWidthAndHeight()
{
    QFETCH(QString, tool);
    // Set before the start, and as text rather than a number, so the restore has to convert it.
    qApp->setProperty((prefix(tool) + "unitSelect").toLatin1().constData(), QStringLiteral("1"));
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    QCOMPARE(box(plugin, Unit)->currentIndex(), 1);
    showBar(plugin);
    for (Entry shown : {Width, Height})
        QVERIFY(widget(plugin, shown)->isVisible());
    for (Entry hidden : {Size, Ratio})
        QVERIFY(!widget(plugin, hidden)->isVisible());
    for (const QString& text : SpectralActions)
        QVERIFY(menuAction(plugin, text)->isVisible());
    for (const QString& text : ScreenActions)
        QVERIFY(!menuAction(plugin, text)->isVisible());
    // Restoring stores nothing.
    QVERIFY(storedKeys(tool).isEmpty());
}

void TestBrushOptions::typedValueIsStoredAndComesBack_data()
{
    addToolColumn();
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    for (const QString& tool : Tools) {
        // Returns the row by reference so that each call can stream the remaining columns after
        // the tool name.
        const auto row = [&tool](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(tool + ", " + name)) << tool;
        };
        // Rows named "above its maximum" expect the typed value unchanged, so 150 stays 150, while
        // "clamped" rows expect the nearest bound, so a ratio of 7 becomes 5. The type inside the
        // QVariant matters too: int for size and hardness, double for the others.
        row("size above its maximum") << int(Size) << "150" << "150" << "sizeSlider" << QVariant(150);
        row("width above its maximum") << int(Width) << "8" << "8.00" << "timeSlider" << QVariant(8.0);
        row("height above its maximum") << int(Height) << "12000" << "12000.0" << "freqSlider" << QVariant(12000.0);
        row("ratio clamped above") << int(Ratio) << "7" << "5.00" << "ratioSlider" << QVariant(5.0);
        row("ratio clamped below") << int(Ratio) << "0.05" << "0.20" << "ratioSlider" << QVariant(0.2);
        row("hardness clamped above") << int(Hardness) << "120" << "100" << "hardnessSlider" << QVariant(100);
        row("size clamped below") << int(Size) << "1" << "2" << "sizeSlider" << QVariant(2);
    }
    // Eraser and Amplifier use the same key name with different upper limits: 300 ends as 100 for
    // the Eraser but stays 300 for the Amplifier.
    QTest::newRow("Eraser, opacity clamped above") << "Eraser" << int(Strength) << "300" << "100" << "opacity"
                                                   << QVariant(100.0);
    QTest::newRow("Amplifier, gain above 100") << "Amplifier" << int(Strength) << "300" << "300" << "opacity"
                                               << QVariant(300.0);
    QTest::newRow("Amplifier, gain clamped below") << "Amplifier" << int(Strength) << "-5" << "0" << "opacity"
                                                   << QVariant(0.0);
    QTest::newRow("Noise Spray, power below its minimum") << "Noise Spray" << int(Strength) << "-50" << "-50.0"
                                                          << "factor" << QVariant(-50.0);
    QTest::newRow("Noise Spray, power above its maximum") << "Noise Spray" << int(Strength) << "7" << "7.0"
                                                          << "factor" << QVariant(7.0);
}

void TestBrushOptions::typedValueIsStoredAndComesBack()
{
    QFETCH(QString, tool);
    QFETCH(int, entry);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    type(plugin, Entry(entry), typed);
    // A typed value within the clamped bounds keeps the typed text.
    QCOMPARE(field(plugin, Entry(entry))->text().toDouble(), shown.toDouble());
    const QVariant value = store()->value(prefix(tool) + key);
    // Checked separately because QVariant treats an int and a double of equal value as equal,
    // which would hide a value stored with the wrong type.
    QCOMPARE(value.userType(), stored.userType());
    QCOMPARE(value, stored);
    // Typing into one field must write that field's key and no other.
    QCOMPARE(storedKeys(tool).size(), 1);

    // From here on the start is repeated with the stored value. The earlier plug-in pointer is
    // replaced because startTool deletes its object.
    loadStoredSettings();
    plugin = startTool(tool);
    QVERIFY(plugin);
    // Now the exact text is compared, since the field is filled by the tool and not by typing: "8"
    // typed as a width comes back as "8.00".
    QCOMPARE(field(plugin, Entry(entry))->text(), shown);
}

void TestBrushOptions::resetUnderSpectralUnitsStoresEveryDefault_data()
{
    storedSpectralUnitsShowWidthAndHeight_data();
}

void TestBrushOptions::resetUnderSpectralUnitsStoresEveryDefault()
{
    QFETCH(QString, tool);
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    showBar(plugin);
    // Every option is moved off its default first, otherwise the checks after the reset could pass
    // without the reset doing anything.
    box(plugin, Shape)->setCurrentIndex(1);
    box(plugin, Unit)->setCurrentIndex(1);
    QCOMPARE(store()->value(prefix(tool) + "unitSelect"), QVariant(1));
    // 3 lies inside the bounds of the size (from 2) and the ratio (0.20 to 5.00) and differs from
    // all five defaults. Size and ratio are typed while hidden, as spectral units are on.
    for (Entry entry : {Size, Ratio, Width, Height, Hardness})
        type(plugin, entry, QStringLiteral("3"));
    // The selection brush is the tool with mode buttons, and it is the one without a strength
    // field.
    const bool hasStrength = !hasModeButtons(plugin);
    if (hasStrength)
        type(plugin, Strength, QStringLiteral("40"));
    penButton(plugin)->setChecked(false);

    plugin->resetSettings();

    QCOMPARE(box(plugin, Shape)->currentIndex(), 0);
    QCOMPARE(box(plugin, Unit)->currentIndex(), 0);
    QVERIFY(penButton(plugin)->isChecked());
    // The reset has to swap the visible fields back as well, not just the unit box's index.
    QVERIFY(widget(plugin, Size)->isVisible());
    QVERIFY(!widget(plugin, Width)->isVisible());
    QCOMPARE(field(plugin, Size)->text(), QStringLiteral("32"));
    QCOMPARE(field(plugin, Width)->text(), QStringLiteral("0.50"));
    QList<QPair<QString, QVariant>> defaults = {
        {"shapeSelect", 0}, {"unitSelect", 0},     {"sizeSlider", 32},     {"ratioSlider", 1.0},
        {"timeSlider", 0.5}, {"freqSlider", 500.0}, {"hardnessSlider", 50}};
    if (hasStrength)
        defaults << strengthDefault(tool);
    for (const auto& [key, value] : defaults)
        QCOMPARE(store()->value(prefix(tool) + key), value);
    // Seven common options plus the strength where there is one. The pen button was switched off
    // and reset too, yet adds no key.
    QCOMPARE(storedKeys(tool).size(), hasStrength ? 8 : 7);
}

void TestBrushOptions::keysStepTheShownField_data()
{
    storedSpectralUnitsShowWidthAndHeight_data();
}

void TestBrushOptions::keysStepTheShownField()
{
    QFETCH(QString, tool);
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    // Declared ahead of the guard below, so it is destroyed after the guard has run.
    QMainWindow window;
    // The tool goes first, whatever the test's outcome: the window must not
    // delete the bar the tool holds.
    const auto removeToolFirst = qScopeGuard([this, tool] { delete m_tools[tool].data(); });
    window.addToolBar(plugin->toolBar());
    window.resize(2000, 200);
    window.show();
    window.activateWindow();
    // Shortcuts are delivered only in the active window, so the simulated keys would have no
    // effect before this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The signal is declared in the plug-in's own meta-object, so the spy finds it by its text at
    // run time.
    QSignalSpy requests(plugin, SIGNAL(requestMouseEvent()));

    // Screen units: the primary keys step the size, the secondary the ratio;
    // the width and height commands bound to the same keys do nothing.
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QCOMPARE(field(plugin, Size)->text(), QStringLiteral("36"));
    QCOMPARE(store()->value(prefix(tool) + "sizeSlider"), QVariant(36));
    // Each step asks for one mouse event, so the running count also proves that a key did not
    // trigger a second command. After the three keys of this part it is 3.
    QCOMPARE(requests.count(), 1);
    QTest::keyClick(&window, Qt::Key_BraceRight);
    QCOMPARE(field(plugin, Ratio)->text(), QStringLiteral("1.15"));
    // One step up and one down cancel out: 32 to 36 and back to 32.
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    QCOMPARE(field(plugin, Size)->text(), QStringLiteral("32"));
    QCOMPARE(field(plugin, Width)->text(), QStringLiteral("0.50"));
    QCOMPARE(field(plugin, Height)->text(), QStringLiteral("500.0"));
    QCOMPARE(requests.count(), 3);

    // Spectral units: the same keys step width and height.
    box(plugin, Unit)->setCurrentIndex(1);
    // Lets events left over from the unit switch be handled before the next key arrives.
    QCoreApplication::processEvents();
    QTest::keyClick(&window, Qt::Key_BracketRight);
    QTest::keyClick(&window, Qt::Key_BraceLeft);
    QCOMPARE(field(plugin, Size)->text(), QStringLiteral("32"));
    QCOMPARE(field(plugin, Ratio)->text(), QStringLiteral("1.15"));
    // Only the change is checked for width and height; the size and ratio above must still hold
    // the values they had before the switch.
    QVERIFY(field(plugin, Width)->text() != QLatin1String("0.50"));
    QVERIFY(field(plugin, Height)->text() != QLatin1String("500.0"));
    QCOMPARE(store()->value(prefix(tool) + "timeSlider").toDouble(), field(plugin, Width)->text().toDouble());
    QCOMPARE(requests.count(), 5);

    // The commands also step from the menu.
    menuAction(plugin, "Decrease Width")->trigger();
    // One key press up and one menu step down bring the width back to its starting 0.50.
    QCOMPARE(field(plugin, Width)->text(), QStringLiteral("0.50"));
    QCOMPARE(requests.count(), 6);
}

// Both tools store under the key name "opacity", so only the tool name in the prefix keeps them
// apart. Both run at once, and 250 lies above the Eraser's limit of 100, so a mix-up would show.
void TestBrushOptions::amplifierGainLeavesTheEraserOpacity()
{
    IToolPlugin* eraser = startTool(QStringLiteral("Eraser"));
    IToolPlugin* amplifier = startTool(QStringLiteral("Amplifier"));
    QVERIFY(eraser && amplifier);
    type(eraser, Strength, QStringLiteral("40"));
    type(amplifier, Strength, QStringLiteral("250"));
    QCOMPARE(store()->value(prefix("Eraser") + "opacity"), QVariant(40.0));
    QCOMPARE(store()->value(prefix("Amplifier") + "opacity"), QVariant(250.0));

    loadStoredSettings();
    eraser = startTool(QStringLiteral("Eraser"));
    amplifier = startTool(QStringLiteral("Amplifier"));
    QVERIFY(eraser && amplifier);
    QCOMPARE(field(eraser, Strength)->text(), QStringLiteral("40"));
    QCOMPARE(field(amplifier, Strength)->text(), QStringLiteral("250"));
}

void TestBrushOptions::storedValue_data()
{
    addToolColumn();
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");
    const auto row = [](const char* name, const char* tool) -> QTestData& {
        return QTest::newRow(name) << QString(tool);
    };
    // Stored values are given as text. One that is not a number does not bring back the default:
    // size "big" gives 2 and not 32, opacity "opaque" 0 and not 100, power "loud" 0.0 and not
    // -18.0.
    row("size restored", "Eraser") << "sizeSlider" << QVariant("150") << int(Size) << "150";
    row("size 1 comes up to 2", "Amplifier") << "sizeSlider" << QVariant("1") << int(Size) << "2";
    row("size halves round up", "Selection Brush") << "sizeSlider" << QVariant("4.5") << int(Size) << "5";
    row("size not a number", "Eraser") << "sizeSlider" << QVariant("big") << int(Size) << "2";
    row("width not a number", "Selection Brush") << "timeSlider" << QVariant("wide") << int(Width) << "0.00";
    // "inf" has a row of its own because Qt can read it as a number, so it must be turned down by
    // a test other than a failed conversion.
    row("width not finite", "Eraser") << "timeSlider" << QVariant("inf") << int(Width) << "0.00";
    row("height", "Eraser") << "freqSlider" << QVariant("123.45") << int(Height) << "123.5";
    row("ratio below", "Amplifier") << "ratioSlider" << QVariant("0.01") << int(Ratio) << "0.20";
    row("hardness above", "Eraser") << "hardnessSlider" << QVariant("130") << int(Hardness) << "100";
    row("hardness not a number", "Selection Brush") << "hardnessSlider" << QVariant("soft") << int(Hardness)
                                                    << "0";
    row("opacity not a number", "Eraser") << "opacity" << QVariant("opaque") << int(Strength) << "0";
    row("gain above 100", "Amplifier") << "opacity" << QVariant("300") << int(Strength) << "300";
    row("power restored", "Noise Spray") << "factor" << QVariant("-24.5") << int(Strength) << "-24.5";
    row("power not a number", "Noise Spray") << "factor" << QVariant("loud") << int(Strength) << "0.0";
    row("square", "Eraser") << "shapeSelect" << QVariant("1") << int(Shape) << "1";
    row("shape not a number", "Eraser") << "shapeSelect" << QVariant("round") << int(Shape) << "0";
    // For the two choice boxes the shown column holds an index. One outside the two items, 7 or
    // -1, falls back to the first.
    row("shape beyond the items", "Amplifier") << "shapeSelect" << QVariant("7") << int(Shape) << "0";
    row("units beyond the items", "Selection Brush") << "unitSelect" << QVariant("-1") << int(Unit) << "0";
}

void TestBrushOptions::storedValue()
{
    QFETCH(QString, tool);
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(int, entry);
    QFETCH(QString, shown);
    // The value goes straight into the property and bypasses the store, so the check at the end
    // can show that restoring, even with a corrected value, writes nothing back.
    qApp->setProperty((prefix(tool) + key).toLatin1().constData(), stored);
    IToolPlugin* plugin = startTool(tool);
    QVERIFY(plugin);
    // box gives null for an entry that is not a combo box, which selects the comparison by text.
    if (QComboBox* choice = box(plugin, Entry(entry)))
        QCOMPARE(QString::number(choice->currentIndex()), shown);
    else
        QCOMPARE(field(plugin, Entry(entry))->text(), shown);
    QVERIFY(storedKeys(tool).isEmpty());
}

void TestBrushOptions::unparsableShortcutBindsNothing()
{
    QVariantMap shortcuts = defaultShortcuts();
    // Two ways to end up without a key: a text that is no key sequence, and an entry missing from
    // the map. Each setting serves one command per unit mode, so the first affects size and width,
    // the second ratio and height.
    shortcuts.insert(QStringLiteral("Tools/Increase Primary Tool Setting"), QStringLiteral("Ctrl+Nonsense"));
    shortcuts.remove(QStringLiteral("Tools/Decrease Secondary Tool Setting"));
    qApp->setProperty("shortcuts", shortcuts);
    IToolPlugin* plugin = startTool(QStringLiteral("Eraser"));
    QVERIFY(plugin);

    for (const char* text : {"Increase Size", "Increase Width", "Decrease Aspect Ratio", "Decrease Height"}) {
        QAction* action = menuAction(plugin, QLatin1String(text));
        // Checked before use, as a missing action would otherwise crash the test; the message
        // names the action.
        QVERIFY2(action, text);
        QVERIFY2(action->shortcuts().isEmpty(), text);
    }
    // Only the decrease key stays on the size; the other fields keep one key each.
    QCOMPARE(field(plugin, Size)->findChildren<QShortcut*>().size(), 1);
    QCOMPARE(field(plugin, Size)->findChildren<QShortcut*>().first()->key(), QKeySequence(Qt::Key_BracketLeft));
    // Width lost its increase key like the size; ratio and height lost their decrease key instead.
    QCOMPARE(field(plugin, Width)->findChildren<QShortcut*>().size(), 1);
    QCOMPARE(field(plugin, Ratio)->findChildren<QShortcut*>().size(), 1);
    QCOMPARE(field(plugin, Height)->findChildren<QShortcut*>().size(), 1);
}

void TestBrushOptions::noiseSprayKeysFollowTheLanguage_data()
{
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("keyName");
    QTest::newRow("Latin-1 name") << QStringLiteral("Bruit Rose") << QStringLiteral("Bruit Rose");
    QTest::newRow("name beyond Latin-1") << QString::fromUtf8("\xd0\xa8\xd1\x83\xd0\xbc") << QStringLiteral("???");
}

void TestBrushOptions::noiseSprayKeysFollowTheLanguage()
{
    QFETCH(QString, translation);
    QFETCH(QString, keyName);
    // A value stored under the English name, there to show that the renamed tool does not pick it
    // up.
    qApp->setProperty((prefix("Noise Spray") + "factor").toLatin1().constData(), QStringLiteral("-6"));
    OneTextTranslator translator("Noise Spray", translation);
    QCoreApplication::installTranslator(&translator);
    // Takes the translator out even when a check returns early, so later tests see the
    // untranslated names. The guard runs before the translator itself is destroyed.
    const auto removeTranslator = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    // Repeats the steps of startTool by hand, since that method returns null when the tool's name
    // differs from the one asked for. The translator is already installed, so the new object gets
    // its name in the other language.
    delete m_tools[QStringLiteral("Noise Spray")].data();
    QObject* object = m_loaders.at(QStringLiteral("Noise Spray"))->instance();
    // Entered in the map so that cleanup deletes this object as well.
    m_tools[QStringLiteral("Noise Spray")] = object;
    auto* plugin = qobject_cast<IToolPlugin*>(object);
    QVERIFY(plugin);
    fillPluginUtilities(plugin);
    QVERIFY(plugin->initialize(QString(), nullptr));
    QCOMPARE(plugin->name(), translation);
    QCOMPARE(plugin->toolButton()->defaultAction()->text(), translation);
    // The options start from their defaults under the new name.
    QCOMPARE(field(plugin, Strength)->text(), QStringLiteral("-18.0"));
    type(plugin, Strength, QStringLiteral("-30"));
    QCOMPARE(store()->value(prefix(keyName) + "factor"), QVariant(-30.0));
    // The value set at the start was only a property, so the store has no key under the English
    // name unless the tool wrote one there.
    QVERIFY(storedKeys(QStringLiteral("Noise Spray")).isEmpty());
}

// Provides main with an application object, which the widgets need. The include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestBrushOptions)
#include "tst_brushoptions.moc"
