/*
 * Checks the Shortcuts page on its own, without the dialog around it. Each case builds a page over
 * a map from action path to key text, where "; " separates the keys, then edits fields and
 * compares the marks, the property and the stored map. The page must be built after the property
 * is set, since its rows come from it; a map that grows later is picked up by display(). Edits and
 * resets stay in the fields until accept() writes them.
 */
#include "panels/ShortcutSettings.h"

#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/ModalTestSupport.h"

#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

using PreferencesTest::appValue;
using PreferencesTest::stored;
using TestSupport::AppPropertyScope;
using TestSupport::PromptRecorder;

namespace {

// Compared as exact text, so it has to match the page's style sheet character for character.
const QString Red = QStringLiteral("QWidget{color:red;}");

QString portable(const QKeySequenceEdit* field)
{
    // The portable form does not depend on the platform or language, unlike the native text of a
    // key.
    return field->keySequence().toString(QKeySequence::PortableText);
}

} // namespace

// The Shortcuts page: rows from the map, the shared-key marks, OK, Reset,
// the clear cells, the filter and the rows the map gains later.
class TestShortcutSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsShowFirstAndLastKey_data();
    void rowsShowFirstAndLastKey();
    void sharedKeysAreMarked();
    void sameKeyTwiceInOneRow();
    void clearingOneSharedFieldUnmarksTheOther();
    void filterIgnoresCase();
    void okWarnsOnceAndStoresAll();
    void resetThenOkStoresTheDefaults();
    void displayAddsEntriesTheMapGained();
    void resetBringsBackActionsTheMapLost();

private:
    // Builds the page over `map` as the property "shortcuts".
    void build(const QVariantMap& map);
    // Finds a row by its path instead of a fixed number, because rows can be added in between and
    // move the others down.
    int rowOf(const QString& path) const;
    QKeySequenceEdit* shortcut(const QString& path) const { return m_page->shortcutField(rowOf(path)); }
    QKeySequenceEdit* alternate(const QString& path) const { return m_page->alternateField(rowOf(path)); }

    // Declared before the page, so that the page is destroyed first in any case.
    std::unique_ptr<AppPropertyScope> m_scope;
    std::unique_ptr<ShortcutSettings> m_page;
};

void TestShortcutSettings::init()
{
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    QVariantHash defaults;
    // One, two and three keys: a row has just two fields, so Edit/Copy resets to Ctrl+C and F3,
    // and Ctrl+Ins is dropped.
    defaults.insert("shortcuts", QVariantMap{{"File/Open...", "Ctrl+O"},
                                             {"File/Save", "Ctrl+S; F2"},
                                             {"Edit/Copy", "Ctrl+C; Ctrl+Ins; F3"}});
    m_scope->set("defaultsettings", defaults);
}

void TestShortcutSettings::cleanup()
{
    // The page goes before the properties it was built over.
    m_page.reset();
    m_scope.reset();
}

void TestShortcutSettings::build(const QVariantMap& map)
{
    m_scope->set("shortcuts", map);
    m_page = std::make_unique<ShortcutSettings>();
}

int TestShortcutSettings::rowOf(const QString& path) const
{
    QTableWidget* table = m_page->table();
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == path)
            return row;
    }
    // Ends the whole test program, since a wrong path is a mistake in the test; no caller has to
    // handle -1.
    qFatal("no row %s", qPrintable(path));
    return -1;
}

void TestShortcutSettings::rowsShowFirstAndLastKey_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("alternate");
    QTest::addColumn<QString>("storedAfterOk");
    QTest::newRow("one key") << "Ctrl+A" << "Ctrl+A" << "" << "Ctrl+A";
    QTest::newRow("two keys") << "Ctrl+A; Shift+F4" << "Ctrl+A" << "Shift+F4" << "Ctrl+A; Shift+F4";
    // The middle key has no field, so OK loses it: three keys come back as "Ctrl+A; Ctrl+C".
    QTest::newRow("three keys: first and last") << "Ctrl+A; Ctrl+B; Ctrl+C" << "Ctrl+A" << "Ctrl+C"
                                                << "Ctrl+A; Ctrl+C";
    QTest::newRow("empty") << "" << "" << "" << "";
    // Text that names no key leaves the field empty, and OK then stores empty text in place of the
    // old one.
    QTest::newRow("unparsable") << "Ctrl+Frobnicate" << "" << "" << "";
    // Unreadable parts are dropped before first and last are chosen, so Ctrl+C is still the
    // alternate key.
    QTest::newRow("unparsable part left out") << "Ctrl+A; Nonsense; Ctrl+C" << "Ctrl+A" << "Ctrl+C"
                                              << "Ctrl+A; Ctrl+C";
}

void TestShortcutSettings::rowsShowFirstAndLastKey()
{
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, alternate);
    QFETCH(QString, storedAfterOk);
    // The row under test lies between two others in path order, which makes it row 1 and lets the
    // neighbour's key be checked for side effects.
    build({{"Edit/Copy", "Ctrl+Q"}, {"File/Save", text}, {"View/Zoom", ""}});

    QTableWidget* table = m_page->table();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 0)->text(), QString("File/Save"));
    // Live (in the live text colour), but neither chosen nor edited.
    QCOMPARE(table->item(1, 0)->flags(), Qt::ItemIsEnabled);
    QCOMPARE(table->item(1, 3)->text(), QString("Clear"));
    QCOMPARE(table->item(1, 3)->flags(), Qt::ItemIsEnabled);
    QCOMPARE(portable(m_page->shortcutField(1)), shortcut);
    QCOMPARE(portable(m_page->alternateField(1)), alternate);

    m_page->accept();
    const QVariant value = stored("shortcuts");
    // The types are checked too, because toMap() and toString() would also convert other stored
    // types without complaint.
    QCOMPARE(value.type(), QVariant::Map);
    const QVariantMap map = value.toMap();
    QCOMPARE(map.value("File/Save").type(), QVariant::String);
    QCOMPARE(map.value("File/Save").toString(), storedAfterOk);
    QCOMPARE(map.value("Edit/Copy").toString(), QString("Ctrl+Q"));
    // The property and the store must end up with the same map.
    QCOMPARE(appValue("shortcuts").toMap(), map);
}

void TestShortcutSettings::sharedKeysAreMarked()
{
    // Ctrl+K is held by A/One, C/Three and the alternate field of B/Two, and Ctrl+J by B/Two and
    // D/Four. Clashes therefore cross both rows and columns.
    build({{"A/One", "Ctrl+K"}, {"B/Two", "Ctrl+J; Ctrl+K"}, {"C/Three", "Ctrl+K"}, {"D/Four", "Ctrl+J; F5"}});
    QVERIFY(m_page->checkTable());

    // Other users of the key, the lowest row first, each followed by a blank.
    QCOMPARE(shortcut("A/One")->styleSheet(), Red);
    QCOMPARE(shortcut("A/One")->toolTip(), QString("Used by C/Three B/Two "));
    QCOMPARE(alternate("B/Two")->toolTip(), QString("Used by C/Three A/One "));
    QCOMPARE(shortcut("C/Three")->toolTip(), QString("Used by B/Two A/One "));
    // B/Two takes part in two clashes, and each of its fields names only the users of its own key:
    // D/Four for Ctrl+J here, the other two rows for Ctrl+K above.
    QCOMPARE(shortcut("B/Two")->styleSheet(), Red);
    QCOMPARE(shortcut("B/Two")->toolTip(), QString("Used by D/Four "));
    // Marks belong to a field, not to a row: F5 is used once and stays plain although the field
    // beside it is marked.
    QCOMPARE(alternate("D/Four")->styleSheet(), QString());
    QCOMPARE(alternate("D/Four")->toolTip(), QString());
    QCOMPARE(alternate("A/One")->styleSheet(), QString());

    // Giving one of them another key updates every mark at once.
    shortcut("D/Four")->setKeySequence(QKeySequence("F6"));
    // With D/Four on F6, B/Two is the last user of Ctrl+J, so its mark and tip go without another
    // call of checkTable().
    QCOMPARE(shortcut("B/Two")->styleSheet(), QString());
    QCOMPARE(shortcut("B/Two")->toolTip(), QString());
    QCOMPARE(shortcut("D/Four")->styleSheet(), QString());
}

void TestShortcutSettings::sameKeyTwiceInOneRow()
{
    build({{"A/One", "Ctrl+K; Ctrl+K"}, {"B/Two", "Ctrl+L"}});
    QVERIFY(m_page->checkTable());
    for (QKeySequenceEdit* field : {shortcut("A/One"), alternate("A/One")}) {
        QCOMPARE(field->styleSheet(), Red);
        // The tip lists other rows only, so a clash within one row turns red but has no one to
        // name.
        QCOMPARE(field->toolTip(), QString());
    }
    alternate("A/One")->clear();
    // checkTable() returns true while any key is shared, so false here means that the last clash
    // is gone.
    QVERIFY(!m_page->checkTable());
    QCOMPARE(shortcut("A/One")->styleSheet(), QString());
}

void TestShortcutSettings::clearingOneSharedFieldUnmarksTheOther()
{
    build({{"A/One", "Ctrl+K"}, {"B/Two", "F3; Ctrl+K"}});
    m_page->resize(600, 300);
    // The page has to be on screen, because the click below is aimed at the position of a cell.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QCOMPARE(shortcut("A/One")->styleSheet(), Red);

    QTableWidget* table = m_page->table();
    QTableWidgetItem* clear = table->item(rowOf("B/Two"), 3);
    // "Clear" is a table cell and not a button, so the click goes to the viewport, which is where
    // a table receives its mouse events.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(clear).center());
    QVERIFY(shortcut("B/Two")->keySequence().isEmpty());
    QVERIFY(alternate("B/Two")->keySequence().isEmpty());
    // A/One was not touched; its mark goes because the clear emptied the other field with Ctrl+K.
    QCOMPARE(shortcut("A/One")->styleSheet(), QString());
    QCOMPARE(shortcut("A/One")->toolTip(), QString());

    m_page->accept();
    QCOMPARE(stored("shortcuts").toMap().value("B/Two").toString(), QString(""));
}

void TestShortcutSettings::filterIgnoresCase()
{
    build({{"Edit/Copy", "Ctrl+C"}, {"File/Save", "Ctrl+S"}, {"File/Save As...", ""}, {"View/Unsaved", ""}});
    QTableWidget* table = m_page->table();
    // The text may stand anywhere in the path: "save" also finds "View/Unsaved", while "Edit/Copy"
    // does not contain it.
    m_page->filterField()->setText("save");
    QVERIFY(table->isRowHidden(rowOf("Edit/Copy")));
    QVERIFY(!table->isRowHidden(rowOf("File/Save")));
    QVERIFY(!table->isRowHidden(rowOf("File/Save As...")));
    QVERIFY(!table->isRowHidden(rowOf("View/Unsaved")));

    // Hidden rows are stored like the others.
    shortcut("Edit/Copy")->setKeySequence(QKeySequence("Ctrl+Ins"));
    m_page->accept();
    QCOMPARE(stored("shortcuts").toMap().value("Edit/Copy").toString(), QString("Ctrl+Ins"));

    m_page->filterField()->clear();
    for (int row = 0; row < table->rowCount(); ++row)
        QVERIFY(!table->isRowHidden(row));
}

void TestShortcutSettings::okWarnsOnceAndStoresAll()
{
    build({{"A/One", "Ctrl+K"}, {"B/Two", "Ctrl+K"}});
    // Has to exist before accept(), so that the warning is recorded.
    PromptRecorder prompts;
    QStringList seenAtSignal;
    connect(m_page.get(), &ShortcutSettings::shortcutUpdated, this, [&seenAtSignal] {
        // Written before the signal, so the window binds the new map.
        seenAtSignal << stored("shortcuts").toMap().value("B/Two").toString()
                     << appValue("shortcuts").toMap().value("B/Two").toString();
    });
    m_page->accept();
    // Two fields are marked, yet there is one warning for the whole table.
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Warning);
    QCOMPARE(prompts.requests[0].parent, m_page.get());
    QCOMPARE(prompts.requests[0].title, QString("Duplicate Shortcuts"));
    QCOMPARE(prompts.requests[0].text, QString("Keyboard shortcuts contain duplicates."));
    QCOMPARE(seenAtSignal, QStringList({"Ctrl+K", "Ctrl+K"}));
    QCOMPARE(stored("shortcuts").toMap().value("A/One").toString(), QString("Ctrl+K"));

    // Without shared keys there is no warning.
    shortcut("B/Two")->clear();
    m_page->accept();
    // Still the one request from before, so the second accept() asked nothing.
    QCOMPARE(prompts.requests.size(), 1);
}

void TestShortcutSettings::resetThenOkStoresTheDefaults()
{
    // Every row holds another row's defaults, so the reset passes through
    // shared keys; one action has no default at all.
    build({{"Edit/Copy", "Ctrl+O"}, {"File/Open...", "Ctrl+S; F2"}, {"File/Save", "Ctrl+C; F3"},
           {"Help/Custom", "Ctrl+H; Ctrl+J"}});
    const QVariantMap before = appValue("shortcuts").toMap();
    QSignalSpy updated(m_page.get(), &ShortcutSettings::shortcutUpdated);
    // Rows change one after another: while Edit/Copy already has Ctrl+C and F3, File/Save may
    // still hold the same two.
    m_page->reset();
    // Reset touches the fields alone: the property, the store and the signal wait for accept().
    QCOMPARE(appValue("shortcuts").toMap(), before);
    QVERIFY(!stored("shortcuts").isValid());
    QCOMPARE(updated.size(), 0);
    QVERIFY(!m_page->checkTable());
    // Marks set on the way through must not be left behind once the keys are distinct again.
    QCOMPARE(shortcut("Edit/Copy")->styleSheet(), QString());

    m_page->accept();
    // Help/Custom has no default, so both its keys are cleared, but its row stays in the map with
    // empty text.
    const QVariantMap expected{{"Edit/Copy", "Ctrl+C; F3"},
                               {"File/Open...", "Ctrl+O"},
                               {"File/Save", "Ctrl+S; F2"},
                               {"Help/Custom", ""}};
    QCOMPARE(stored("shortcuts").toMap(), expected);
}

void TestShortcutSettings::displayAddsEntriesTheMapGained()
{
    build({{"Edit/Copy", "Ctrl+C"}, {"View/Zoom", "Ctrl+Z"}});
    // An edit not yet accepted; display() must not overwrite it with the Ctrl+C that the property
    // still holds.
    shortcut("Edit/Copy")->setKeySequence(QKeySequence("Ctrl+Ins"));
    m_page->filterField()->setText("zoom");

    // The binding adds the plug-ins' commands to the property afterwards.
    QVariantMap grown = appValue("shortcuts").toMap();
    grown.insert("Process/Reduce", "");
    // Takes the key of View/Zoom on purpose, so that adding the row creates a clash.
    grown.insert("Tools/Fixture Gain", "Ctrl+Z");
    m_scope->set("shortcuts", grown);
    m_page->display();

    QTableWidget* table = m_page->table();
    QCOMPARE(table->rowCount(), 4);
    const QStringList paths{table->item(0, 0)->text(), table->item(1, 0)->text(), table->item(2, 0)->text(),
                            table->item(3, 0)->text()};
    // New rows go to their sorted place, not to the end, so existing rows can change their number.
    QCOMPARE(paths, QStringList({"Edit/Copy", "Process/Reduce", "Tools/Fixture Gain", "View/Zoom"}));
    QCOMPARE(portable(shortcut("Edit/Copy")), QString("Ctrl+Ins"));
    QCOMPARE(portable(shortcut("Tools/Fixture Gain")), QString("Ctrl+Z"));
    // The added row is included in the check for shared keys straight away.
    QCOMPARE(shortcut("View/Zoom")->styleSheet(), Red);
    // The filter "zoom" is still set and applies to rows added under it.
    QVERIFY(table->isRowHidden(rowOf("Tools/Fixture Gain")));

    // Showing again adds nothing more; the new rows work like the others.
    m_page->display();
    QCOMPARE(table->rowCount(), 4);
    shortcut("Tools/Fixture Gain")->setKeySequence(QKeySequence("Ctrl+G"));
    // Editing the new row lifts the mark from View/Zoom, so its fields are connected like those
    // built at the start.
    QCOMPARE(shortcut("View/Zoom")->styleSheet(), QString());
    m_page->accept();
    const QVariantMap expected{{"Edit/Copy", "Ctrl+Ins"},
                               {"Process/Reduce", ""},
                               {"Tools/Fixture Gain", "Ctrl+G"},
                               {"View/Zoom", "Ctrl+Z"}};
    QCOMPARE(stored("shortcuts").toMap(), expected);
}

// A map that holds only the plug-ins' commands, as the binding leaves one
// that was stored of another type: Reset gives every default action its
// row and keys again, and OK stores them.
void TestShortcutSettings::resetBringsBackActionsTheMapLost()
{
    build({{"Tools/Fixture Gain", "Ctrl+G"}});
    QCOMPARE(m_page->table()->rowCount(), 1);
    m_page->reset();
    QTableWidget* table = m_page->table();
    QStringList paths;
    for (int row = 0; row < table->rowCount(); ++row)
        paths << table->item(row, 0)->text();
    // The three default actions are added around the one row that was there, again in path order.
    QCOMPARE(paths, QStringList({"Edit/Copy", "File/Open...", "File/Save", "Tools/Fixture Gain"}));
    QCOMPARE(portable(alternate("File/Save")), QString("F2"));
    m_page->accept();
    // The plug-in command is not among the defaults, so Reset empties its Ctrl+G while keeping the
    // row.
    const QVariantMap expected{{"Edit/Copy", "Ctrl+C; F3"},
                               {"File/Open...", "Ctrl+O"},
                               {"File/Save", "Ctrl+S; F2"},
                               {"Tools/Fixture Gain", ""}};
    QCOMPARE(stored("shortcuts").toMap(), expected);
}

QTEST_MAIN(TestShortcutSettings)
#include "tst_shortcutsettings.moc"
