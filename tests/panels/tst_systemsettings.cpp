/*
 * Drives the settings page as a user would and checks what reaches the application's properties
 * and the user's store. The page takes its values from properties when it is constructed, so each
 * test sets those first, then builds the page, then edits fields or clicks buttons found by object
 * name or caption. OK writes edits to properties and store, while Reset and the choosers change
 * the fields alone and the plug-in buttons act on disk at once. Prompts and file choosers are
 * answered by helper objects that have to exist before the click. A fresh set of properties is
 * made before each test and data row and dropped after it.
 */
#include "panels/SystemSettings.h"

#include "tests/panels/HostPluginTestSupport.h"
#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using HostPluginTest::Bundle;
using HostPluginTest::Installation;
using PreferencesTest::appValue;
using PreferencesTest::button;
using PreferencesTest::stored;
using PreferencesTest::systemKeys;
using TestSupport::AppPropertyScope;
using TestSupport::FileAnswer;
using TestSupport::PromptRecorder;

// The System page: its fields from the properties, OK's ten keys, Reset,
// the choosers, the workstation plug-in controls and the manual check.
class TestSystemSettings : public QObject
{
    Q_OBJECT

private slots:
    // The notification test takes a QNetworkReply* out of a QSignalSpy, which records arguments as
    // variants and so needs the pointer type registered.
    void initTestCase() { qRegisterMetaType<QNetworkReply*>(); }
    void init();
    void cleanup();

    void okWritesTheTenKeysPropertyFirst();
    void numbersAreClampedAndRounded_data();
    void numbersAreClampedAndRounded();
    void resetTakesTheDefaultsAndStoresNothing();
    void choosers_data();
    void choosers();
    void hostPluginControls_data();
    void hostPluginControls();
    void installAndUninstallActAtOnce();
    void failedInstallKeepsTheButtons();
    void displayTakesAChangedStartupCheck();
    void checkNotificationsAsksEvenWhenSwitchedOff();
    void longPathsShowTheirStart();

private:
    // A widget's object name is the key of the property it edits, so one string reaches both the
    // field and its value. The result is null when the page has no such child.
    QLineEdit* field(const char* key) const { return m_page->findChild<QLineEdit*>(key); }
    QCheckBox* checkBox(const char* key) const { return m_page->findChild<QCheckBox*>(key); }
    // Call this after the properties are set: later changes to them reach the page only through
    // display().
    void build() { m_page = std::make_unique<SystemSettings>(); }

    std::unique_ptr<AppPropertyScope> m_scope;
    std::unique_ptr<Installation> m_installation;
    std::unique_ptr<SystemSettings> m_page;
};

// Runs before each test and each data row, so a test states only the values in which it differs
// from these.
void TestSystemSettings::init()
{
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    // As start-up leaves them: the resource's texts, the run-time folders.
    m_scope->set("sessionpath", "/tmp/vendor-1000");
    m_scope->set("logspath", "/home/user/Documents/Korvane logs");
    // The numbers are text here, while OK writes them as int or qint64: the page has to read both
    // forms.
    m_scope->set("maxsessiondays", "7");
    m_scope->set("maxlogs", "20");
    m_scope->set("maxrecentprojects", "8");
    m_scope->set("maxhistory", "24");
    m_scope->set("wysiwyglimit", "2000000");
    m_scope->set("externalwaveeditor", QVariant());
    m_scope->set("aaxcheck", "true");
    m_scope->set("webnotificationscheck", "true");
    // No workstation plug-in unless a test builds one.
    m_scope->set("include@aaxplugin", QVariant());
}

// Takes things down in the reverse of the order in which they were made, so the page goes while
// its folders and properties still exist.
void TestSystemSettings::cleanup()
{
    m_page.reset();
    m_installation.reset();
    m_scope.reset();
}

// Edits two fields, blanks the properties, presses OK and then compares the order, the values and
// the types of what was written.
void TestSystemSettings::okWritesTheTenKeysPropertyFirst()
{
    m_scope->set("maxsessiondays", 12);
    m_scope->set("externalwaveeditor", "/usr/bin/editor");
    m_scope->set("webnotificationscheck", false);
    build();
    QCOMPARE(field("sessionpath")->text(), QString("/tmp/vendor-1000"));
    QVERIFY(field("sessionpath")->isReadOnly());
    QCOMPARE(field("maxsessiondays")->text(), QString("12"));
    // The limit is kept in units and shown in millions with one decimal: 2000000 becomes "2.0",
    // and OK turns it back into 2000000.
    QCOMPARE(field("wysiwyglimit")->text(), QString("2.0"));
    QVERIFY(checkBox("aaxcheck")->isChecked());
    QVERIFY(!checkBox("webnotificationscheck")->isChecked());
    field("logspath")->setText("/var/log/korvane");
    checkBox("aaxcheck")->setChecked(false);

    // Equal values would not show as writes.
    const QStringList keys = systemKeys();
    for (const QString& key : keys)
        m_scope->set(key.toLatin1().constData(), QVariant());
    // Made after the blanking above, so that only the writes of accept() are recorded.
    PreferencesTest::PropertyWrites writes;
    m_page->accept();
    QCOMPARE(writes.keys(), keys);
    QCOMPARE(writes.storedFirst(), QStringList());
    // Untouched fields are written too: 20, 8 and 24 came in as text and go out as int, and the
    // limit goes out as qint64. The two false values are the box cleared here and the one built
    // from a false property.
    const QList<QVariant> expected = {QString("/tmp/vendor-1000"), QString("/var/log/korvane"), 12, 20, 8, 24,
                                      qint64(2000000), QString("/usr/bin/editor"), false, false};
    for (int i = 0; i < keys.size(); ++i) {
        const QByteArray key = keys[i].toLatin1();
        QCOMPARE(appValue(key), expected[i]);
        // Variants of different types can compare equal after a conversion, the text "12" and the
        // number 12 for one, so the type needs its own check.
        QCOMPARE(appValue(key).type(), expected[i].type());
        QCOMPARE(stored(keys[i]), expected[i]);
    }
}

// A row holds the property the page is built from, the text typed if any, the text shown after OK
// and the value stored.
void TestSystemSettings::numbersAreClampedAndRounded_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<QVariant>("typed"); // invalid: left as built
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QVariant>("stored");

    // Even an untouched field is stored as shown: 1234567 is shown as "1.2" and goes back as
    // 1200000, so the digits behind the first decimal are lost.
    QTest::newRow("limit shown in millions, one decimal")
        << "wysiwyglimit" << QVariant("1234567") << QVariant() << "1.2" << QVariant(qint64(1200000));
    QTest::newRow("limit typed") << "wysiwyglimit" << QVariant(2000000) << QVariant("2.5") << "2.5"
                                 << QVariant(qint64(2500000));
    // The range is 1.0 to 10.0 million, and the clamped number also replaces the typed one in the
    // field.
    QTest::newRow("limit above its range") << "wysiwyglimit" << QVariant(2000000) << QVariant("12") << "10.0"
                                           << QVariant(qint64(10000000));
    QTest::newRow("limit below its range") << "wysiwyglimit" << QVariant(2000000) << QVariant("0.25") << "1.0"
                                           << QVariant(qint64(1000000));
    // Zero is within the range of the days, so an emptied field stays empty and stores 0. The
    // recent projects below start at 1, so there the 1 is filled in.
    QTest::newRow("days emptied") << "maxsessiondays" << QVariant(7) << QVariant("") << "" << QVariant(0);
    QTest::newRow("days above their range") << "maxsessiondays" << QVariant(7) << QVariant("45") << "30"
                                            << QVariant(30);
    QTest::newRow("recent projects emptied") << "maxrecentprojects" << QVariant(8) << QVariant("") << "1"
                                             << QVariant(1);
    // Rounding applies to the stored number alone: 8 is written while the field goes on showing
    // "7.6".
    QTest::newRow("history rounded") << "maxhistory" << QVariant(24) << QVariant("7.6") << "7.6" << QVariant(8);
    // Qt's conversion of text to a double accepts "nan" and reports success, so a test of that
    // success would let it through. The page has to come up with 24 instead.
    QTest::newRow("history stored as no number") << "maxhistory" << QVariant("nan") << QVariant() << "24"
                                                 << QVariant(24);
}

void TestSystemSettings::numbersAreClampedAndRounded()
{
    QFETCH(QString, key);
    QFETCH(QVariant, property);
    QFETCH(QVariant, typed);
    QFETCH(QString, shown);
    QFETCH(QVariant, stored);
    // Kept in a variable because constData() points into it and is used down to the last line.
    const QByteArray name = key.toLatin1();
    m_scope->set(name.constData(), property);
    build();
    QLineEdit* edit = field(name.constData());
    // 50 pixels wide, or wider where the style's padding needs it.
    QVERIFY(edit->sizeHint().width() >= 50);
    QCOMPARE(edit->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    // An invalid variant leaves the field alone, whereas QVariant("") is valid and empties it.
    if (typed.isValid())
        edit->setText(typed.toString()); // OK comes before the edit ended
    m_page->accept();
    QCOMPARE(edit->text(), shown);
    // The fetched column hides the helper of the same name, hence the full qualification.
    QCOMPARE(PreferencesTest::stored(key), stored);
    QCOMPARE(appValue(name.constData()).type(), stored.type());
}

// Builds the page from values unlike the defaults, clicks Reset and checks that the fields changed
// while neither a property nor the store was written.
void TestSystemSettings::resetTakesTheDefaultsAndStoresNothing()
{
    // Nine of the ten keys: "externalwaveeditor" is left out on purpose, to see what Reset does
    // with a key that has no default.
    QVariantHash defaults;
    defaults.insert("sessionpath", "/tmp/default-session");
    defaults.insert("logspath", "/home/user/Documents/Korvane logs");
    defaults.insert("maxsessiondays", "7");
    defaults.insert("maxlogs", "20");
    defaults.insert("maxrecentprojects", "8");
    defaults.insert("maxhistory", "24");
    defaults.insert("wysiwyglimit", "2000000");
    defaults.insert("aaxcheck", "true");
    defaults.insert("webnotificationscheck", "false");
    m_scope->set("defaultsettings", defaults);
    // These differ from the defaults, as does the notification check set to "true" by init(), so a
    // Reset that did nothing would be noticed.
    m_scope->set("sessionpath", "/data/sessions");
    m_scope->set("maxlogs", 3);
    m_scope->set("wysiwyglimit", qint64(5500000));
    m_scope->set("externalwaveeditor", "/usr/bin/editor");
    m_scope->set("aaxcheck", false);
    build();
    QCOMPARE(field("wysiwyglimit")->text(), QString("5.5"));

    // Recording starts once the page is built, so what it catches comes from Reset.
    PreferencesTest::PropertyWrites writes;
    button(m_page.get(), "Reset")->click();
    QCOMPARE(field("sessionpath")->text(), QString("/tmp/default-session"));
    QCOMPARE(field("maxlogs")->text(), QString("20"));
    QCOMPARE(field("wysiwyglimit")->text(), QString("2.0"));
    // A key the defaults lack: empty.
    QCOMPARE(field("externalwaveeditor")->text(), QString());
    QVERIFY(checkBox("aaxcheck")->isChecked());
    QVERIFY(!checkBox("webnotificationscheck")->isChecked());
    QVERIFY(writes.writes.isEmpty());
    QVERIFY(UserSettings::open(QCoreApplication::instance())->allKeys().isEmpty());

    // A double-click still brings back what the field showed when built.
    QTest::mouseDClick(field("wysiwyglimit"), Qt::LeftButton);
    QCOMPARE(field("wysiwyglimit")->text(), QString("5.5"));
}

// The last column tells whether the chooser opens at the field's present path. Where it is false
// the request carries an empty directory.
void TestSystemSettings::choosers_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("current"); // "folder", "file", "missing" or "empty"
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("startsThere");

    const int folder = int(Prompt::FileMode::Folder);
    const int open = int(Prompt::FileMode::Open);
    QTest::newRow("session folder exists") << "sessionpath" << "folder" << "/chosen" << folder
                                           << "Select session folder" << true;
    QTest::newRow("session folder missing") << "sessionpath" << "missing" << "/chosen" << folder
                                            << "Select session folder" << false;
    // An empty answer means the user cancelled, and the field then keeps its text.
    QTest::newRow("logs folder, cancelled") << "logspath" << "folder" << "" << folder << "Select logs folder" << true;
    QTest::newRow("logs folder empty") << "logspath" << "empty" << "/chosen" << folder << "Select logs folder"
                                       << false;
    QTest::newRow("editor exists") << "externalwaveeditor" << "file" << "/chosen" << open
                                   << "Select external editor" << true;
    // Existing is not enough for the editor: the path has to be a file, so a folder is not used as
    // the starting place.
    QTest::newRow("editor names a folder") << "externalwaveeditor" << "folder" << "/chosen" << open
                                           << "Select external editor" << false;
    QTest::newRow("editor, cancelled") << "externalwaveeditor" << "missing" << "" << open
                                       << "Select external editor" << false;
}

// Builds the page with one path, clicks that field's button and compares the request made to the
// chooser with the row.
void TestSystemSettings::choosers()
{
    QFETCH(QString, key);
    QFETCH(QString, current);
    QFETCH(QString, answer);
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(bool, startsThere);
    // Supplies real paths for the checks of existence: its own folder, the file "editor" written
    // next, and "gone", which is not created.
    QTemporaryDir temporary;
    QVERIFY(HostPluginTest::writeFile(temporary.filePath("editor"), "#!"));
    const QString text = current == "folder" ? temporary.path()
                         : current == "file" ? temporary.filePath("editor")
                         : current == "missing" ? temporary.filePath("gone")
                                                : QString();
    const QByteArray name = key.toLatin1();
    m_scope->set(name.constData(), text);
    build();
    QLineEdit* edit = field(name.constData());
    QCOMPARE(edit->text(), text);

    // Answers in place of the modal dialog, so click() returns with the choice already made.
    FileAnswer chooser(answer);
    // Each field's own "Browse..." sits beside it.
    QPushButton* browse = button(edit->parentWidget(), "Browse...");
    QVERIFY(browse);
    browse->click();
    QCOMPARE(chooser.requests.size(), 1);
    const Prompt::FileRequest& request = chooser.requests.first();
    QCOMPARE(int(request.mode), mode);
    QCOMPARE(request.caption, title);
    QCOMPARE(request.parent, static_cast<QWidget*>(m_page.get()));
    QCOMPARE(request.directory, startsThere ? text : QString());
    QCOMPARE(request.filter, QString());
    QCOMPARE(edit->text(), answer.isEmpty() ? text : answer);
    // Choosing fills the field only. The store has to wait for OK.
    QVERIFY(!stored(key).isValid());
}

// The state is what the workstation's plug-in folder holds before the page is built, since the
// page looks at it then.
void TestSystemSettings::hostPluginControls_data()
{
    QTest::addColumn<QString>("state"); // of the 64-bit workstation folder; "none": no bundle setting
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("installEnabled");
    QTest::newRow("no bundle: hidden") << "none" << false << false;
    QTest::newRow("installable") << "folder" << true << true;
    QTest::newRow("installed") << "installed" << true << false;
}

// Prepares the folder as the row says, builds the page and compares what is hidden and what is
// enabled.
void TestSystemSettings::hostPluginControls()
{
    QFETCH(QString, state);
    QFETCH(bool, shown);
    QFETCH(bool, installEnabled);
    if (state != "none") {
        m_installation = std::make_unique<Installation>();
        QVERIFY(m_installation->prepare("avidfolder@x64", m_installation->x64(), state));
    }
    m_scope->set("aaxcheck", "true");
    build();
    QPushButton* install = button(m_page.get(), "Install Pro Tools Plugin");
    QPushButton* uninstall = button(m_page.get(), "Uninstall Pro Tools Plugin");
    QCheckBox* check = checkBox("aaxcheck");
    QVERIFY(install && uninstall);
    QCOMPARE(check->text(), QString("Check Pro Tools plugin at startup"));
    // The page itself is not shown in this test, so isVisible() would be false for all three
    // widgets. isHidden() tells whether the widget was hidden explicitly.
    for (QWidget* widget : {static_cast<QWidget*>(install), static_cast<QWidget*>(uninstall),
                            static_cast<QWidget*>(check)})
        QCOMPARE(widget->isHidden(), !shown);
    QCOMPARE(install->isEnabled(), installEnabled);
    // The two buttons exclude each other. This holds for the hidden row as well, where uninstall
    // is the enabled one.
    QCOMPARE(uninstall->isEnabled(), !installEnabled);

    // Hidden or not, the box is stored.
    m_page->accept();
    QCOMPARE(stored("aaxcheck"), QVariant(true));
}

// Neither accept() nor a rebuild is needed: the files and both buttons have to be right as soon as
// click() returns.
void TestSystemSettings::installAndUninstallActAtOnce()
{
    m_installation = std::make_unique<Installation>();
    QVERIFY(m_installation->prepare("avidfolder@x64", m_installation->x64(), "folder"));
    QVERIFY(m_installation->prepare("avidfolder@x86", m_installation->x86(), "folder"));
    build();
    QPushButton* install = button(m_page.get(), "Install Pro Tools Plugin");
    QPushButton* uninstall = button(m_page.get(), "Uninstall Pro Tools Plugin");
    // A file deep in the bundle, in the second of the two folders: finding it shows that the copy
    // went below the top level and did not stop after the first folder.
    const QString installed = m_installation->x86() + "/" + Bundle + "/Contents/Info.plist";

    install->click();
    QVERIFY(QFileInfo::exists(installed));
    QVERIFY(!install->isEnabled());
    QVERIFY(uninstall->isEnabled());

    uninstall->click();
    // The whole bundle has to be gone from both folders, not just the file looked for above.
    QVERIFY(!QFileInfo::exists(m_installation->x86() + "/" + Bundle));
    QVERIFY(!QFileInfo::exists(m_installation->x64() + "/" + Bundle));
    QVERIFY(install->isEnabled());
    QVERIFY(!uninstall->isEnabled());
}

void TestSystemSettings::failedInstallKeepsTheButtons()
{
    // Catches the warning, which would otherwise open a modal dialog and stop the test.
    PromptRecorder prompts;
    m_installation = std::make_unique<Installation>();
    QVERIFY(m_installation->prepare("avidfolder@x64", m_installation->x64(), "folder"));
    // 64 KiB against the 4096 bytes allowed below, so copying this file has to fail partway. It is
    // written before the limit applies.
    QVERIFY(HostPluginTest::writeFile(m_installation->source() + "/" + Bundle + "/Contents/x64/large.so",
                                      QByteArray(64 * 1024, 'x')));
    build();
    QPushButton* install = button(m_page.get(), "Install Pro Tools Plugin");
    {
        // A full disk.
        TestSupport::FileSizeLimit limit(4096);
        // Without the limit the install would succeed and the checks below would fail for the
        // wrong reason.
        QVERIFY(limit.isOk());
        install->click();
    }
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests.first().title, QString("Pro Tools Plugin"));
    // The buttons stand as before the click: an install that broke off counts as not installed.
    QVERIFY(install->isEnabled());
    QVERIFY(!button(m_page.get(), "Uninstall Pro Tools Plugin")->isEnabled());
}

// display() has to tell a property that changed behind the page from an edit the user left in it.
void TestSystemSettings::displayTakesAChangedStartupCheck()
{
    build();
    QCheckBox* check = checkBox("aaxcheck");
    QVERIFY(check->isChecked());
    // The start-up offer's "Don't ask again", after the page was built.
    m_scope->set("aaxcheck", false);
    m_page->display();
    QVERIFY(!check->isChecked());
    // An edit left by Cancel stays while the property keeps its value.
    check->setChecked(true);
    m_page->reject();
    // The property is still false, as at the last display(), so there is nothing new to take and
    // the ticked box stays ticked.
    m_page->display();
    QVERIFY(check->isChecked());
}

// Plays the notification service on a loopback port and follows one manual check from the click to
// the finished reply.
void TestSystemSettings::checkNotificationsAsksEvenWhenSwitchedOff()
{
    QTcpServer service;
    // No port is given, so the system picks a free one, and the address below is built from it.
    QVERIFY(service.listen(QHostAddress::LocalHost));
    m_scope->set("notifyurl", QStringLiteral("http://127.0.0.1:%1/n.json").arg(service.serverPort()));
    m_scope->set("build", 130);
    m_scope->set("webnotificationscheck", false);
    build();
    QSignalSpy connected(&service, &QTcpServer::newConnection);
    button(m_page.get(), "Check Notifications...")->click();
    QVERIFY(connected.wait(20000));
    QCOMPARE(m_page->findChildren<QNetworkAccessManager*>().size(), 1);

    // An empty notice ends the check without a word.
    QNetworkAccessManager* manager = m_page->findChild<QNetworkAccessManager*>();
    // Attached before the answer is written, so the signal cannot be missed.
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    std::unique_ptr<QTcpSocket> socket(service.nextPendingConnection());
    QByteArray request;
    // A request may arrive in pieces, so reading goes on to the blank line that ends the headers,
    // or until a wait gives up after 20 seconds.
    while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(20000))
        request += socket->readAll();
    QVERIFY(request.startsWith("GET /n.json?build=130&os="));
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    // Closes only after the bytes written above have been sent.
    socket->disconnectFromHost();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().first().value<QNetworkReply*>()->error(), QNetworkReply::NoError);
}

// A path wider than its field shows where it starts, when the page opens,
// after a chooser, after Reset and after an edit; the tool tip holds it whole.
void TestSystemSettings::longPathsShowTheirStart()
{
    // 191 characters: 11, then 12 times 14, then 12. That is far more than a field on a page 480
    // pixels wide can show.
    const QString deep = "/home/user/" + QString("nested folder/").repeated(12) + "Korvane logs";
    const QString chosen = "/media/archive/" + QString("kept/").repeated(30) + "logs";
    QVariantHash defaults;
    defaults.insert("logspath", "/srv/" + QString("default/").repeated(25) + "logs");
    m_scope->set("defaultsettings", defaults);
    m_scope->set("logspath", deep);
    build();
    m_page->resize(480, m_page->sizeHint().height());
    m_page->show();
    // The cursor's place is only meaningful once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QLineEdit* logs = field("logspath");
    // Checks the text, that it really is too wide for the field, the tool tip and the scroll
    // position.
    const auto verifyStartShown = [logs](const QString& path) {
        QCOMPARE(logs->text(), path);
        QVERIFY(logs->fontMetrics().horizontalAdvance(path) > logs->width());
        QCOMPARE(logs->toolTip(), path);
        logs->grab(); // lays the text out where a paint puts it
        QCOMPARE(logs->cursorPosition(), 0);
        const int cursorX = logs->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        // With the text scrolled to its end, the cursor at position 0 would lie far left of the
        // field. Near the left edge it proves that the start is in view.
        QVERIFY2(cursorX > -5 && cursorX < logs->width() / 4, qPrintable(QString::number(cursorX)));
    };
    verifyStartShown(deep);

    {
        FileAnswer chooser(chosen);
        button(logs->parentWidget(), "Browse...")->click();
    }
    verifyStartShown(chosen);

    button(m_page.get(), "Reset")->click();
    verifyStartShown(defaults.value("logspath").toString());

    // Typed into at its end and left: the start again.
    QApplication::setActiveWindow(m_page.get());
    logs->setFocus();
    QVERIFY(logs->hasFocus());
    logs->setReadOnly(false);
    logs->end(false);
    logs->insert("/x");
    // Makes sure the field really stands at its end, or the return to the start would prove
    // nothing.
    QCOMPARE(logs->cursorPosition(), logs->text().size());
    logs->clearFocus();
    verifyStartShown(defaults.value("logspath").toString() + "/x");
}

QTEST_MAIN(TestSystemSettings)
#include "tst_systemsettings.moc"
