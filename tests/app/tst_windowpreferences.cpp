#include "app/MainWindow.h"

#include "app/DefaultShortcuts.h"
#include "app/SettingsStore.h"
#include "panels/DeviceSettings.h"
#include "panels/Settings.h"
#include "panels/ShortcutSettings.h"
#include "panels/SystemSettings.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;
using TestSupport::ModalAnswer;

namespace {

void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

std::unique_ptr<QSettings> store()
{
    return SettingsStore::openStore(QCoreApplication::instance());
}

int rowOf(ShortcutSettings* page, const QString& path)
{
    for (int row = 0; row < page->table()->rowCount(); ++row) {
        if (page->table()->item(row, 0)->text() == path)
            return row;
    }
    return -1;
}

// The System page's field or check box of `key`.
QLineEdit* systemField(Settings* dialog, const char* key)
{
    return dialog->systemPage()->findChild<QLineEdit*>(key);
}

QCheckBox* systemCheckBox(Settings* dialog, const char* key)
{
    return dialog->systemPage()->findChild<QCheckBox*>(key);
}

// What the dialog shows: the device boxes, the System page's fields and
// boxes, then every row's two fields.
QStringList shown(Settings* dialog)
{
    DeviceSettings* device = dialog->devicePage();
    QStringList texts{device->apiBox()->currentText(), device->inputBox()->currentText(),
                      device->outputBox()->currentText()};
    for (const char* key : {"sessionpath", "logspath", "maxsessiondays", "maxlogs", "maxrecentprojects", "maxhistory",
                            "wysiwyglimit", "externalwaveeditor"})
        texts << QString::fromLatin1(key) + QLatin1Char('=') + systemField(dialog, key)->text();
    for (const char* key : {"aaxcheck", "webnotificationscheck"})
        texts << QString::fromLatin1(key) + (systemCheckBox(dialog, key)->isChecked() ? " on" : " off");
    ShortcutSettings* shortcuts = dialog->shortcutPage();
    for (int row = 0; row < shortcuts->table()->rowCount(); ++row) {
        texts << shortcuts->table()->item(row, 0)->text() + QLatin1Char(' ')
                     + shortcuts->shortcutField(row)->keySequence().toString(QKeySequence::PortableText)
                     + QLatin1Char(' ')
                     + shortcuts->alternateField(row)->keySequence().toString(QKeySequence::PortableText);
    }
    return texts;
}

// The visible areas sent on the bus.
class AreaProbe : public IEvent
{
public:
    AreaProbe() : IEvent(QStringLiteral("AreaProbe")) {}
    void onDisplayAreaChange(int, const Area& area) override { areas << area; }
    QList<Area> areas;
};

} // namespace

// The main window with its Preferences dialog: the menu entry, and what the
// window does with the dialog's three signals.
class TestWindowPreferences : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    std::unique_ptr<MainWindow> m_window;

    // The settings as start-up leaves them before the stored values are laid
    // over them, with the fixture device and the probe tool "amber".
    void loadDefaults()
    {
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        setApp("probelog", QVariant());
        setApp("shortcuts", defaultShortcuts());
        SettingsStore::captureDefaults(QCoreApplication::instance());
    }

    void prepare()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(m_tree->add("Devices/fixturedevice", KORVANE_FIXTURE_DEVICE));
        QVERIFY(m_tree->add("Tools/amber_tool", KORVANE_HOSTPROBE));
        loadDefaults();
        // A store as every start leaves it: empty but for the settings version.
        store()->clear();
        SettingsStore::applyStored(QCoreApplication::instance(), *store(), false);
        setApp("deviceapi", "Fixture");
    }

    Settings* dialog() const { return m_window->findChild<Settings*>(); }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }
    void cleanup()
    {
        m_window.reset();
        m_tree.reset();
    }

    // "&Preferences..." shows the dialog, which releases the device; OK and
    // Cancel both hand the transport a device again.
    void preferencesReachTheTransport_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void preferencesReachTheTransport()
    {
        QFETCH(bool, ok);
        prepare();
        m_window = std::make_unique<MainWindow>();
        QVERIFY(dialog());
        LogCapture log;
        QStringList whileShown;
        {
            ModalAnswer<Settings> answer(
                [&](Settings*) { whileShown = log.linesStartingWith("I/O: "); },
                ok ? ModalAnswer<Settings>::Close::Accept : ModalAnswer<Settings>::Close::Reject);
            m_window->actions().preferences->trigger();
            QVERIFY(answer.found());
        }
        QCOMPARE(whileShown, QStringList({"I/O: none"}));
        QCOMPARE(log.linesStartingWith("I/O: "),
                 QStringList({"I/O: none", "I/O: Fixture (Fixture In/Fixture Out)"}));
        QCOMPARE(store()->value("deviceinput").isValid(), ok);
    }

    // displayUpdated: the style sheet of the chosen layout again, and the
    // visible area sent once more to everyone but the window.
    void displayUpdatedRepaints()
    {
        prepare();
        m_window = std::make_unique<MainWindow>();
        m_window->actions().tablet->trigger();
        const QString tabletSheet = qApp->styleSheet();
        QVERIFY(!tabletSheet.isEmpty());
        qApp->setStyleSheet(QString());
        AreaProbe probe;
        const Area area{1.0, 20.0, 3.0, 400.0};
        IEvent::send(nullptr, DisplayAreaChange, area, nullptr);
        probe.areas.clear();

        emit dialog()->displayUpdated();
        QCOMPARE(qApp->styleSheet(), tabletSheet);
        QCOMPARE(probe.areas.size(), 1);
        QCOMPARE(probe.areas[0], area);
        m_window->actions().desktop->trigger();
    }

    // The tool's entry, added by the binding after the page was built, is a
    // row by the next showing; a key given there is stored and bound.
    void pluginToolTakesAKeyFromThePage()
    {
        prepare();
        m_window = std::make_unique<MainWindow>();
        QCOMPARE(m_window->toolPlugins().size(), 1);
        QToolButton* button = m_window->toolPlugins()[0]->toolButton();
        const QString entry = QStringLiteral("Tools/") + button->text();
        QVERIFY(qApp->property("shortcuts").toMap().contains(entry));
        ShortcutSettings* page = dialog()->shortcutPage();
        QCOMPARE(rowOf(page, entry), -1);
        {
            ModalAnswer<Settings> answer(
                [&](Settings*) {
                    const int row = rowOf(page, entry);
                    QVERIFY(row >= 0);
                    page->shortcutField(row)->setKeySequence(QKeySequence("Ctrl+Alt+J"));
                },
                ModalAnswer<Settings>::Close::Accept);
            dialog()->display();
            QVERIFY(answer.found());
        }
        QCOMPARE(store()->value("shortcuts").toMap().value(entry).toString(), QString("Ctrl+Alt+J"));
        QStringList keys;
        for (QShortcut* shortcut : button->findChildren<QShortcut*>())
            keys << shortcut->key().toString(QKeySequence::PortableText);
        QCOMPARE(keys, QStringList({"Ctrl+Alt+J"}));
    }

    // What OK stored is what the next start shows.
    void roundTrip()
    {
        prepare();
        m_window = std::make_unique<MainWindow>();
        QStringList before;
        {
            ModalAnswer<Settings> answer(
                [&](Settings* shownDialog) {
                    ShortcutSettings* page = shownDialog->shortcutPage();
                    page->shortcutField(rowOf(page, "Edit/Copy"))->setKeySequence(QKeySequence("Ctrl+Alt+C"));
                    page->alternateField(rowOf(page, "File/Save"))->clear();
                    systemField(shownDialog, "logspath")->setText(m_tree->session() + "/logs");
                    systemField(shownDialog, "maxlogs")->setText("5");
                    systemField(shownDialog, "wysiwyglimit")->setText("3.5");
                    systemField(shownDialog, "externalwaveeditor")->setText("/usr/bin/editor");
                    systemCheckBox(shownDialog, "aaxcheck")->setChecked(false);
                    systemCheckBox(shownDialog, "webnotificationscheck")->setChecked(false);
                    before = shown(shownDialog);
                },
                ModalAnswer<Settings>::Close::Accept);
            dialog()->display();
            QVERIFY(answer.found());
        }
        m_window.reset();

        const QVariant stored = store()->value("shortcuts");
        QCOMPARE(stored.type(), QVariant::Map);
        const QVariantMap map = stored.toMap();
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry)
            QVERIFY2(entry.value().type() == QVariant::String, qPrintable(entry.key()));
        QCOMPARE(map.value("Edit/Copy").toString(), QString("Ctrl+Alt+C"));
        QCOMPARE(store()->value("wysiwyglimit").toLongLong(), 3500000);

        // A fresh start: the defaults, then the store over them. Keys the
        // resource lacks would otherwise keep what OK set.
        for (const char* key : {"logspath", "externalwaveeditor"})
            setApp(key, QVariant());
        loadDefaults();
        SettingsStore::applyStored(QCoreApplication::instance(), *store(), false);
        m_window = std::make_unique<MainWindow>();
        dialog()->shortcutPage()->display();
        QCOMPARE(shown(dialog()), before);
    }
};

QTEST_MAIN(TestWindowPreferences)
#include "tst_windowpreferences.moc"
