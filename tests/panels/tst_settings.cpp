/*
 * Drives the whole Preferences dialog through its widgets and checks what reaches the application
 * properties, the stored settings, the fixture device and the dialog's signals. The device is
 * loaded and configured once; init() then gives each case its own properties and a new dialog, and
 * cleanup() drops both. Cases that need the dialog on screen set up a ModalAnswer before
 * display(); its lambda does the clicking while the dialog is open, and most results are compared
 * afterwards. record() turns the signals into one list of lines, so that the order across
 * different signals can be compared as well.
 */
#include "panels/Settings.h"

#include "panels/DeviceSettings.h"
#include "panels/DisplaySettings.h"
#include "panels/HostPluginInstaller.h"
#include "panels/InterfaceSettings.h"
#include "panels/ShortcutSettings.h"
#include "panels/SystemSettings.h"
#include "tests/panels/HostPluginTestSupport.h"
#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/IDevicePlugin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Makes the interface pointer known to Qt's meta types; initTestCase() then registers it under the
// name used in the signal's signature.
Q_DECLARE_METATYPE(IDevicePlugin*)

using PreferencesTest::appValue;
using PreferencesTest::button;
using PreferencesTest::stored;
using TestSupport::AppPropertyScope;
using TestSupport::ModalAnswer;

namespace {

// Every application property but the defaults copy, and every stored value.
QVariantMap everything()
{
    QVariantMap all;
    for (const QByteArray& name : QCoreApplication::instance()->dynamicPropertyNames()) {
        // The two prefixes keep a property and a stored value of the same key apart: "property
        // deviceinput" and "stored deviceinput" are separate entries, so a change to either one
        // shows.
        if (name != "defaultsettings")
            all.insert("property " + QString::fromLatin1(name), appValue(name.constData()));
    }
    const auto store = UserSettings::open(QCoreApplication::instance());
    for (const QString& key : store->allKeys())
        all.insert("stored " + key, store->value(key));
    return all;
}

} // namespace

// The Preferences dialog: its window, the order of its broadcasts and
// signals, OK, Cancel and the resets, with the fixture device and a small
// shortcut map.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void okOrder();
    void okWritesEveryKeyPropertyFirst();
    void cancelAfterEditsAndResetsChangesNothing_data();
    void cancelAfterEditsAndResetsChangesNothing();
    void pageResetLeavesTheOtherPages();
    void escapeInAKeyFieldIsAKey();
    void installStaysAfterCancel();

private:
    // Records the dialog's signals by name, in order.
    void record();

    // Owns the plug-in's root object; m_device merely points into it and must not be deleted here.
    QPluginLoader m_loader{QStringLiteral(KORVANE_FIXTURE_DEVICE)};
    IDevicePlugin* m_device = nullptr;
    // Declared before m_dialog, so that even without cleanup() the dialog would be destroyed
    // first.
    std::unique_ptr<AppPropertyScope> m_scope;
    std::unique_ptr<Settings> m_dialog;
    // One list for all recorded signals, because separate spies would not show which signal came
    // before which.
    QStringList m_signals;
};

void TestSettings::initTestCase()
{
    qRegisterMetaType<IDevicePlugin*>("IDevicePlugin*");
    m_device = qobject_cast<IDevicePlugin*>(m_loader.instance());
    // A failure here keeps Qt Test from running any of the cases, so they can use m_device without
    // checking it for null.
    QVERIFY2(m_device, qPrintable(m_loader.errorString()));
    // Two inputs give the cases something to switch between: index 0 is "In 1" and index 1 is "In
    // 2".
    QVERIFY(PreferencesTest::configureDevice(
        m_device, {{"inputs", QStringList{"In 1", "In 2"}}, {"outputs", QStringList{"Out"}}}));
}

void TestSettings::init()
{
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    // The chosen input is the second one, so both an edit to index 0 and a fall back to the first
    // entry can be told from leaving it alone.
    PreferencesTest::setDeviceChoice(*m_scope, "Fixture", "In 2", "Out", "Fixture");
    const QVariantMap shortcuts{{"Edit/Copy", "Ctrl+C"}, {"File/Save", "Ctrl+S"}};
    m_scope->set("shortcuts", shortcuts);
    QVariantHash defaults;
    // These keys differ from the current ones above, so a reset field (Ctrl+Ins) cannot be
    // mistaken for an untouched one (Ctrl+C). The defaults name no device input, which is why a
    // device reset ends at "In 1".
    defaults.insert("shortcuts", QVariantMap{{"Edit/Copy", "Ctrl+Ins"}, {"File/Save", "F2"}});
    m_scope->set("colorgrid", "#303030");
    defaults.insert("colorgrid", "#303030");
    for (const auto& limit : {std::make_pair("mintransformsize", 32), std::make_pair("maxtransformsize", 32768),
                              std::make_pair("minoverlap", 1), std::make_pair("maxoverlap", 4)})
        m_scope->set(limit.first, limit.second);
    m_scope->set("defaultsettings", defaults);
    // Built last, when all the properties it may start from are in place.
    m_dialog = std::make_unique<Settings>(QList<IDevicePlugin*>{m_device});
    // The same test object serves every case, so lines from the case before would otherwise still
    // be in the list.
    m_signals.clear();
}

void TestSettings::cleanup()
{
    // The dialog goes first, while the properties it was built over still exist.
    m_dialog.reset();
    m_scope.reset();
}

void TestSettings::record()
{
    // The connections end when the dialog is destroyed, so calling this once in each case never
    // records a signal twice.
    Settings* dialog = m_dialog.get();
    connect(dialog, &Settings::deviceUpdated, this,
            [this](IDevicePlugin* plugin, QString api, QString input, QString output) {
                // A null plug-in is written as "none", so a broadcast without a device and with
                // empty names reads "device none //", while the choice made in init() reads
                // "device fixture Fixture/In 2/Out".
                m_signals << QStringLiteral("device %1 %2/%3/%4")
                                 .arg(plugin == m_device ? "fixture" : plugin ? "other" : "none", api, input, output);
            });
    connect(dialog, &Settings::displayUpdated, this, [this] { m_signals << "display"; });
    // Notes the dialog's visibility and the stored Edit/Copy keys at the moment of the signal,
    // which shows whether hiding and storing had already happened by then.
    connect(dialog, &Settings::shortcutUpdated, this, [this, dialog] {
        m_signals << QStringLiteral("shortcuts %1 %2")
                         .arg(dialog->isVisible() ? "shown" : "hidden",
                              stored("shortcuts").toMap().value("Edit/Copy").toString());
    });
}

void TestSettings::window()
{
    Settings* dialog = m_dialog.get();
    QCOMPARE(dialog->windowTitle(), QString("Preferences"));
    QVERIFY(dialog->isModal());
    // Equal minimum and maximum fix the width at 560; the height is not checked.
    QCOMPARE(dialog->minimumWidth(), 560);
    QCOMPARE(dialog->maximumWidth(), 560);
    QVERIFY(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QTabWidget* tabs = dialog->tabs();
    QCOMPARE(tabs->count(), 5);
    const QList<QWidget*> pages{dialog->devicePage(), dialog->interfacePage(), dialog->displayPage(),
                                dialog->systemPage(), dialog->shortcutPage()};
    const QStringList titles{"Device", "Interface", "Display", "System", "Shortcuts"};
    for (int i = 0; i < tabs->count(); ++i) {
        QCOMPARE(tabs->tabText(i), titles.at(i));
        // The Shortcuts list scrolls itself; the other pages scroll in an area.
        if (pages.at(i) == dialog->shortcutPage()) {
            QCOMPARE(tabs->widget(i), pages.at(i));
            continue;
        }
        auto* area = qobject_cast<QScrollArea*>(tabs->widget(i));
        QVERIFY(area);
        QCOMPARE(area->widget(), pages.at(i));
    }
    for (const char* text : {"Reset All", "OK", "Cancel"})
        QVERIFY2(button(dialog, text), text);
}

void TestSettings::okOrder()
{
    // Connected before display(), because opening the dialog already sends a device signal.
    record();
    ShortcutSettings* shortcuts = m_dialog->shortcutPage();
    // Field 0 is Edit/Copy, as the map is sorted by path. Ctrl+S already belongs to File/Save, so
    // OK meets a duplicate.
    shortcuts->shortcutField(0)->setKeySequence(QKeySequence("Ctrl+S"));
    QStringList warnedWhile;
    Prompt::setResponder([this, &warnedWhile](const Prompt::Request& request) {
        warnedWhile << (m_dialog->isVisible() ? "shown " : "hidden ") + request.title;
        return QMessageBox::Ok;
    });
    {
        ModalAnswer<Settings> answer(
            [this](Settings* dialog) {
                // By the time the dialog is up it has announced that no device is in use, and
                // nothing else.
                QCOMPARE(m_signals, QStringList({"device none //"}));
                QTest::mouseClick(button(dialog, "OK"), Qt::LeftButton);
            });
        m_dialog->display();
        QVERIFY(answer.found());
    }
    // The responder refers to the local list, so it has to be removed before this function ends.
    Prompt::setResponder({});
    QVERIFY(!m_dialog->isVisible());
    // After the opening line, OK gives the device, two display signals and then the shortcuts. The
    // last line also proves that the dialog was hidden and the new map stored before that signal
    // went out.
    QCOMPARE(m_signals, QStringList({"device none //", "device fixture Fixture/In 2/Out", "display", "display",
                                     "shortcuts hidden Ctrl+S"}));
    // The warning comes once, and only after the dialog has been hidden.
    QCOMPARE(warnedWhile, QStringList({"hidden Duplicate Shortcuts"}));
    // A duplicate is reported but not refused: File/Save keeps Ctrl+S although Edit/Copy now has
    // it too.
    QCOMPARE(stored("shortcuts").toMap().value("File/Save").toString(), QString("Ctrl+S"));
    QCOMPARE(stored("deviceinput").toString(), QString("In 2"));
}

void TestSettings::cancelAfterEditsAndResetsChangesNothing_data()
{
    // The caption of the button to press after the edits; an empty one means that no reset is
    // pressed.
    QTest::addColumn<QString>("reset");
    QTest::newRow("edits only") << "";
    QTest::newRow("Reset All") << "Reset All";
    QTest::newRow("each page's Reset") << "Reset";
}

void TestSettings::cancelAfterEditsAndResetsChangesNothing()
{
    QFETCH(QString, reset);
    // Puts a value into the store before the snapshot, so that overwriting it would show as well
    // as adding a key.
    UserSettings::open(QCoreApplication::instance())->setValue("deviceinput", "In 2");
    const QVariantMap before = everything();
    // The fixture counts how often settings are applied to it; an equal count later means that
    // Cancel applied none.
    const int appliesBefore = PreferencesTest::deviceSnapshot(m_device).value("applies").toInt();
    record();
    {
        ModalAnswer<Settings> answer([this, reset](Settings* dialog) {
            dialog->devicePage()->inputBox()->setCurrentIndex(0);
            dialog->systemPage()->findChild<QLineEdit*>("maxlogs")->setText("3");
            dialog->systemPage()->findChild<QCheckBox*>("webnotificationscheck")->toggle();
            dialog->shortcutPage()->shortcutField(0)->clear();
            {
                // Answers the colour dialog that click() opens, and is limited to this block so
                // that it covers just that one click. The picked colour reads back as "#123456".
                TestSupport::ColorAnswer picked{QColor(0x12, 0x34, 0x56)};
                dialog->interfacePage()->colorButton(1)->click();
            }
            dialog->interfacePage()->scrollBox()->setCurrentIndex(2);
            dialog->displayPage()->brightnessField()->stepUp();
            dialog->displayPage()->compositeButton()->toggle();
            if (reset == "Reset All") {
                QTest::mouseClick(button(dialog, "Reset All"), Qt::LeftButton);
            } else if (reset == "Reset") {
                // Each button is looked up within its own page, since all five pages have one with
                // the caption "Reset".
                for (QWidget* page : {static_cast<QWidget*>(dialog->devicePage()),
                                      static_cast<QWidget*>(dialog->interfacePage()),
                                      static_cast<QWidget*>(dialog->displayPage()),
                                      static_cast<QWidget*>(dialog->systemPage()),
                                      static_cast<QWidget*>(dialog->shortcutPage())})
                    QTest::mouseClick(button(page, "Reset"), Qt::LeftButton);
            }
            QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
        });
        m_dialog->display();
        QVERIFY(answer.found());
    }
    QCOMPARE(everything(), before);
    QCOMPARE(PreferencesTest::deviceSnapshot(m_device).value("applies").toInt(), appliesBefore);
    // Opening gives up the device and Cancel announces the earlier choice again, "In 2", although
    // the box now shows "In 1". No display or shortcut signal may appear.
    QCOMPARE(m_signals, QStringList({"device none //", "device fixture Fixture/In 2/Out"}));
    // The widgets keep what was left in them for the next showing.
    const bool resetDone = !reset.isEmpty();
    // The same in all three rows: the edit picked "In 1", and a reset without a default input
    // lands there too.
    QCOMPARE(m_dialog->devicePage()->inputBox()->currentText(), QString("In 1"));
    QCOMPARE(m_dialog->shortcutPage()->shortcutField(0)->keySequence(),
             resetDone ? QKeySequence("Ctrl+Ins") : QKeySequence());
    QCOMPARE(m_dialog->interfacePage()->colorOf(1), resetDone ? QString("#303030") : QString("#123456"));
    QCOMPARE(m_dialog->displayPage()->compositeButton()->isChecked(), !resetDone);
    // The defaults here lack the System page's keys.
    QCOMPARE(m_dialog->systemPage()->findChild<QLineEdit*>("maxlogs")->text(), QString(resetDone ? "0" : "3"));
}

void TestSettings::pageResetLeavesTheOtherPages()
{
    DeviceSettings* device = m_dialog->devicePage();
    ShortcutSettings* shortcuts = m_dialog->shortcutPage();
    device->inputBox()->setCurrentIndex(1);
    QCOMPARE(device->inputBox()->currentText(), QString("In 2"));
    button(shortcuts, "Reset")->click();
    // Row 1 is File/Save, whose default is F2.
    QCOMPARE(shortcuts->shortcutField(1)->keySequence(), QKeySequence("F2"));
    QCOMPARE(device->inputBox()->currentText(), QString("In 2"));

    // F9 is neither the current key nor the default, so the check after the device reset can tell
    // an untouched field from a reloaded or reset one.
    shortcuts->shortcutField(1)->setKeySequence(QKeySequence("F9"));
    button(device, "Reset")->click();
    QCOMPARE(device->inputBox()->currentText(), QString("In 1"));
    QCOMPARE(shortcuts->shortcutField(1)->keySequence(), QKeySequence("F9"));

    // OK stores the reset page's defaults and the other page as it stands.
    m_dialog->accept();
    QCOMPARE(stored("deviceinput").toString(), QString("In 1"));
    QCOMPARE(stored("shortcuts").toMap().value("File/Save").toString(), QString("F9"));
}

void TestSettings::escapeInAKeyFieldIsAKey()
{
    bool stillShown = false;
    QKeySequence recorded;
    {
        ModalAnswer<Settings> answer(
            [&](Settings* dialog) {
                // Index 4 is the Shortcuts tab; a field on a page that is not current could not
                // take the focus.
                dialog->tabs()->setCurrentIndex(4);
                QApplication::setActiveWindow(dialog);
                QVERIFY(QTest::qWaitForWindowActive(dialog));
                QKeySequenceEdit* field = dialog->shortcutPage()->shortcutField(0);
                field->setFocus(Qt::OtherFocusReason);
                QVERIFY(QApplication::focusWidget());
                // The focus may sit on a child inside the key field rather than on the field
                // itself, so both are accepted.
                QVERIFY(field->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == field);
                // Sent to the widget that has the focus, as a typed key would be. An Escape that
                // the field did not take would go on to the dialog, and a QDialog closes on it.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                // Copied out to be compared after the dialog is gone: a failed check in the lambda
                // leaves only the lambda, and the empty values would then fail below.
                recorded = field->keySequence();
                stillShown = dialog->isVisible();
            },
            ModalAnswer<Settings>::Close::Reject);
        m_dialog->display();
        QVERIFY(answer.found());
    }
    QCOMPARE(recorded, QKeySequence(Qt::Key_Escape));
    QCOMPARE(recorded.toString(QKeySequence::PortableText), QString("Esc"));
    QVERIFY(stillShown);
}

// One OK writes every key of every page, in tab order, each property
// before its stored value.
void TestSettings::okWritesEveryKeyPropertyFirst()
{
    // Every page, in tab order: 54 keys.
    const QStringList keys = QStringList{"deviceapi", "deviceinput", "deviceoutput"} + PreferencesTest::interfaceKeys()
                             + PreferencesTest::displayKeys() + PreferencesTest::systemKeys()
                             + QStringList{"shortcuts"};
    // Guards the list itself: three device keys and "shortcuts" leave 50 for the three helper
    // lists.
    QCOMPARE(keys.size(), 54);
    // Removed, so that even an unchanged value shows as a write.
    for (const QString& key : keys)
        m_scope->set(key.toLatin1().constData(), QVariant());
    record();
    // Created after the removals, so that these do not count among the writes of accept().
    PreferencesTest::PropertyWrites writes;
    m_dialog->accept();
    QCOMPARE(writes.keys(), keys);
    QCOMPARE(writes.storedFirst(), QStringList());
    // Both lists are sorted because the store does not list its keys in the order of writing; that
    // order was checked above.
    QStringList storedKeys = UserSettings::open(QCoreApplication::instance())->allKeys();
    storedKeys.sort();
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    QCOMPARE(storedKeys, sortedKeys);
    for (const QString& key : keys)
        QCOMPARE(stored(key), appValue(key.toLatin1().constData()));
    // There is no "device none //" line because the dialog was never displayed. The values are
    // still those of init(), so they come from the widgets, not from the properties removed above.
    QCOMPARE(m_signals,
             QStringList({"device fixture Fixture/In 2/Out", "display", "display", "shortcuts hidden Ctrl+C"}));
}

// The plug-in goes in at once; cancelling the dialog neither takes it out
// nor stores the start-up box.
void TestSettings::installStaysAfterCancel()
{
    HostPluginTest::Installation installation;
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), "folder"));
    // A second dialog, built once the installation is prepared; the one from init() is older than
    // that.
    Settings dialog(QList<IDevicePlugin*>{m_device});
    {
        ModalAnswer<Settings> answer([](Settings* shown) {
            QTest::mouseClick(button(shown->systemPage(), "Install Pro Tools Plugin"), Qt::LeftButton);
            shown->systemPage()->findChild<QCheckBox*>("aaxcheck")->setChecked(false);
            QTest::mouseClick(button(shown, "Cancel"), Qt::LeftButton);
        });
        dialog.display();
        QVERIFY(answer.found());
    }
    QVERIFY(QFileInfo(installation.x64() + "/" + HostPluginTest::Bundle + "/Contents/Info.plist").isFile());
    QVERIFY(!hostPluginInstallable());
    // An invalid value means that the key was never stored, which is stricter than finding it
    // unchanged.
    QVERIFY(!stored("aaxcheck").isValid());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
