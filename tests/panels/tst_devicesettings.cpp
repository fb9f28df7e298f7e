/*
 * Checks the device page against two live instances of a fixture plug-in: what its boxes list,
 * which settings widget it shows, and what OK, Cancel and reset announce, apply and store. Before
 * each test, init empties the settings store, loads both instances, brings B into the test's
 * thread and gives each its offer. A test then builds a page, works its boxes and reads the result
 * from the signals, the stored keys and the counters the plug-ins keep. The page must be gone
 * before cleanup unloads the libraries, which is why each test holds it in a local pointer.
 */
#include "panels/DeviceSettings.h"

#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"

#include "pluginapi/IDevicePlugin.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPluginLoader>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(IDevicePlugin*)

using PreferencesTest::appValue;
using PreferencesTest::stored;
using TestSupport::AppPropertyScope;

namespace {

QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The call is direct, so it runs in the test's thread even for A, and the result is there on
// return.
QVariantMap snapshot(IDevicePlugin* device)
{
    return PreferencesTest::deviceSnapshot(device);
}

// A failed QVERIFY leaves only this helper: the test is marked as failed, but the caller goes on.
void configure(IDevicePlugin* device, const QVariantMap& offer)
{
    QVERIFY(PreferencesTest::configureDevice(device, offer));
}

// The object name carries the plug-in's label, as in latency.B, and so tells whose widget the page
// shows. Without a page the result is null.
QLineEdit* latencyField(QWidget* page, const QString& label)
{
    return page ? page->findChild<QLineEdit*>("latency." + label) : nullptr;
}

using Update = QList<QVariant>;
// The device is held as a plain pointer value, so two updates are equal when they name the same
// instance and the same three texts.
Update update(IDevicePlugin* device, const QString& api, const QString& input, const QString& output)
{
    return {QVariant::fromValue<void*>(device), api, input, output};
}
Update asUpdate(const QList<QVariant>& signal)
{
    return update(signal.at(0).value<IDevicePlugin*>(), signal.at(1).toString(), signal.at(2).toString(),
                  signal.at(3).toString());
}

} // namespace

// The Device page with two fixture devices: "A" in a thread of its own
// (asked for its devices through a blocking queued call) serving "Alpha"
// and "Shared", "B" in the page's thread serving "Shared".
class TestDeviceSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoPluginsOnOneApi();
    void anotherInputRebuildsTheWidgetWithoutApplying();
    void apiChangeSelectsThePluginsDefault_data();
    void apiChangeSelectsThePluginsDefault();
    void storedInputNoLongerOffered();
    void withoutPlugins();
    void displayReleasesAndRejectRestores();
    void resetReachesEveryPlugin();
    void oddAnswersShowAsTheyCome();

private:
    std::unique_ptr<DeviceSettings> makePage(const QList<IDevicePlugin*>& plugins);
    // A comes before B; the expected order of API entries, device lists and signals depends on it.
    std::unique_ptr<DeviceSettings> makePage() { return makePage({m_a, m_b}); }

    QTemporaryDir m_folder;
    std::unique_ptr<QPluginLoader> m_loaderA;
    std::unique_ptr<QPluginLoader> m_loaderB;
    IDevicePlugin* m_a = nullptr;
    IDevicePlugin* m_b = nullptr;
    std::unique_ptr<AppPropertyScope> m_scope;
};

void TestDeviceSettings::initTestCase()
{
    // QSignalSpy can record an argument only if its type is registered under the name used in the
    // signal.
    qRegisterMetaType<IDevicePlugin*>("IDevicePlugin*");
    // Two copies of the library give two plug-in instances.
    QVERIFY(QFile::copy(KORVANE_FIXTURE_DEVICE, m_folder.filePath("devicea.so")));
    QVERIFY(QFile::copy(KORVANE_FIXTURE_DEVICE, m_folder.filePath("deviceb.so")));
}

void TestDeviceSettings::init()
{
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    // Both plug-ins serve Shared, while the default API Alpha belongs to A alone, so a reset is
    // visible as a change of API.
    PreferencesTest::setDeviceChoice(*m_scope, "Shared", "", "", "Alpha");

    // Loaders on one path would share one root object, hence a file for each.
    m_loaderA = std::make_unique<QPluginLoader>(m_folder.filePath("devicea.so"));
    m_loaderB = std::make_unique<QPluginLoader>(m_folder.filePath("deviceb.so"));
    m_a = qobject_cast<IDevicePlugin*>(m_loaderA->instance());
    m_b = qobject_cast<IDevicePlugin*>(m_loaderB->instance());
    QVERIFY(m_a && m_b && m_a != m_b);
    QVERIFY(QMetaObject::invokeMethod(m_b, "request", Qt::DirectConnection, Q_ARG(QString, "relocate"),
                                      Q_ARG(QVariant, QVariant::fromValue<QObject*>(this)),
                                      Q_ARG(QVariant, QVariant())));
    // A QObject has to be moved from the thread it lives in, so this step runs in B's thread while
    // the test waits. The blocking call would deadlock if B were already in the current thread.
    QVERIFY(QMetaObject::invokeMethod(m_b, "perform", Qt::BlockingQueuedConnection));
    QCOMPARE(m_b->thread(), QThread::currentThread());
    QVERIFY(m_a->thread() != QThread::currentThread());
    // The default inputs are second in their lists, so a test can tell a chosen default from a box
    // left at its first entry.
    configure(m_a, {{"label", "A"},
                    {"apis", QStringList{"Alpha", "Shared"}},
                    {"inputs", QStringList{"a1", "a2"}},
                    {"outputs", QStringList{"ao1"}},
                    {"defaultInput", "a2"},
                    {"defaultOutput", "ao1"}});
    configure(m_b, {{"label", "B"},
                    {"apis", QStringList{"Shared"}},
                    {"inputs", QStringList{"b1", "b2"}},
                    {"outputs", QStringList{"bo1", "bo2"}},
                    {"defaultInput", "b2"},
                    {"defaultOutput", "bo2"}});
}

void TestDeviceSettings::cleanup()
{
    for (IDevicePlugin* device : {m_a, m_b}) {
        if (device)
            QCOMPARE(snapshot(device).value("foreignQueries").toInt(), 0);
    }
    // Unloading deletes the plug-in objects, so the pointers are cleared first.
    m_a = m_b = nullptr;
    m_loaderA->unload();
    m_loaderB->unload();
    m_scope.reset();
}

std::unique_ptr<DeviceSettings> TestDeviceSettings::makePage(const QList<IDevicePlugin*>& plugins)
{
    return std::make_unique<DeviceSettings>(plugins);
}

void TestDeviceSettings::twoPluginsOnOneApi()
{
    const auto page = makePage();
    QSignalSpy updates(page.get(), &DeviceSettings::deviceUpdated);
    // Each API of each plug-in gets its own entry, so Shared appears twice and the stored name
    // picks the first, index 1. The device lists join both plug-ins' offers for that API.
    QCOMPARE(items(page->apiBox()), QStringList({"Alpha", "Shared", "Shared"}));
    QCOMPARE(page->apiBox()->currentIndex(), 1);
    QCOMPARE(items(page->inputBox()), QStringList({"a1", "a2", "b1", "b2"}));
    QCOMPARE(items(page->outputBox()), QStringList({"ao1", "bo1", "bo2"}));
    // Nothing stored: the last answer's defaults.
    QCOMPARE(page->inputBox()->currentText(), QString("b2"));
    QCOMPARE(page->outputBox()->currentText(), QString("bo2"));
    // Both serve Shared but a single widget is shown, that of B, the later plug-in.
    QCOMPARE(page->settingsArea()->count(), 1);
    QWidget* widget = page->settingsArea()->currentWidget();
    QVERIFY(latencyField(widget, "B"));
    QVERIFY(!latencyField(widget, "A"));
    QCOMPARE(snapshot(m_a).value("queries").toInt(), 1);
    QCOMPARE(updates.size(), 0);

    latencyField(widget, "B")->setText("512");
    page->accept();
    // One update goes out for each plug-in that serves the chosen API, in page order. A is sent b2
    // and bo2 as well, although it offers neither.
    QCOMPARE(updates.size(), 2);
    QCOMPARE(asUpdate(updates[0]), update(m_a, "Shared", "b2", "bo2"));
    QCOMPARE(asUpdate(updates[1]), update(m_b, "Shared", "b2", "bo2"));
    // Both apply the same widget; A finds none of its controls in it.
    QCOMPARE(snapshot(m_a).value("applies").toInt(), 1);
    QVERIFY(!snapshot(m_a).contains("appliedLatency"));
    QCOMPARE(snapshot(m_b).value("appliedLatency").toString(), QString("512"));
    for (const char* key : {"deviceapi", "deviceinput", "deviceoutput"})
        QCOMPARE(stored(key), appValue(key));
    QCOMPARE(stored("deviceapi").toString(), QString("Shared"));
    QCOMPARE(stored("deviceinput").toString(), QString("b2"));
    QCOMPARE(stored("deviceoutput").toString(), QString("bo2"));
}

void TestDeviceSettings::anotherInputRebuildsTheWidgetWithoutApplying()
{
    m_scope->set("deviceinput", "b1");
    m_scope->set("deviceoutput", "ao1");
    const auto page = makePage();
    QCOMPARE(page->inputBox()->currentText(), QString("b1"));
    QCOMPARE(page->outputBox()->currentText(), QString("ao1"));
    QCOMPARE(snapshot(m_b).value("setupChoice").toStringList(), QStringList({"Shared", "b1", "ao1"}));
    // A QPointer turns null once its widget is deleted, so the check after the change proves that
    // the old widget is gone at once, not merely hidden.
    QPointer<QWidget> before = page->settingsArea()->currentWidget();

    page->inputBox()->setCurrentIndex(0);
    QVERIFY(before.isNull());
    QCOMPARE(page->settingsArea()->count(), 1);
    QCOMPARE(snapshot(m_b).value("setupChoice").toStringList(), QStringList({"Shared", "a1", "ao1"}));
    QCOMPARE(snapshot(m_a).value("applies").toInt() + snapshot(m_b).value("applies").toInt(), 0);
}

// Qt Test runs the test of the same name once for each row. Ghost is not among a1 and a2, so the
// box is left with no entry chosen and its text is empty.
void TestDeviceSettings::apiChangeSelectsThePluginsDefault_data()
{
    QTest::addColumn<QVariant>("defaultInput");
    QTest::addColumn<QString>("selected");
    QTest::newRow("listed default") << QVariant("a2") << "a2";
    QTest::newRow("default not in the list: none") << QVariant("Ghost") << "";
    QTest::newRow("no default: the first stays") << QVariant("") << "a1";
}

void TestDeviceSettings::apiChangeSelectsThePluginsDefault()
{
    QFETCH(QVariant, defaultInput);
    QFETCH(QString, selected);
    const auto page = makePage();
    // The offer changes after the page was built, so the Ghost row passes only if the page asks A
    // again when the API changes.
    configure(m_a, {{"label", "A"},
                    {"apis", QStringList{"Alpha", "Shared"}},
                    {"inputs", QStringList{"a1", "a2"}},
                    {"outputs", QStringList{"ao1"}},
                    {"defaultInput", defaultInput}});
    page->apiBox()->setCurrentIndex(0);
    QCOMPARE(items(page->inputBox()), QStringList({"a1", "a2"}));
    QCOMPARE(page->inputBox()->currentText(), selected);
    QVERIFY(latencyField(page->settingsArea()->currentWidget(), "A"));
    QCOMPARE(snapshot(m_a).value("setupChoice").toStringList(), QStringList({"Alpha", selected, "ao1"}));

    page->accept();
    QCOMPARE(stored("deviceapi").toString(), QString("Alpha"));
    QCOMPARE(stored("deviceinput").toString(), selected);
}

void TestDeviceSettings::storedInputNoLongerOffered()
{
    m_scope->set("deviceapi", "Alpha");
    m_scope->set("deviceinput", "Vanished");
    m_scope->set("deviceoutput", "ao1");
    const auto page = makePage();
    QCOMPARE(page->apiBox()->currentText(), QString("Alpha"));
    // A vanished input falls back to the first entry, a1, and not to A's default a2; the output is
    // still offered and stays.
    QCOMPARE(page->inputBox()->currentText(), QString("a1"));
    QCOMPARE(page->outputBox()->currentText(), QString("ao1"));
}

void TestDeviceSettings::withoutPlugins()
{
    const auto page = makePage({});
    QSignalSpy updates(page.get(), &DeviceSettings::deviceUpdated);
    QCOMPARE(page->apiBox()->count(), 0);
    QCOMPARE(page->inputBox()->count(), 0);
    QCOMPARE(page->settingsArea()->count(), 0);
    page->reset();
    page->accept();
    QCOMPARE(updates.size(), 0);
    for (const char* key : {"deviceapi", "deviceinput", "deviceoutput"}) {
        QCOMPARE(appValue(key).toString(), QString(""));
        QCOMPARE(stored(key).toString(), QString(""));
        // An absent key would read as empty text too; isValid shows that OK did write it.
        QVERIFY(stored(key).isValid());
    }
}

void TestDeviceSettings::displayReleasesAndRejectRestores()
{
    m_scope->set("deviceinput", "a1");
    m_scope->set("deviceoutput", "bo1");
    const auto page = makePage();
    QSignalSpy updates(page.get(), &DeviceSettings::deviceUpdated);
    page->display();
    QCOMPARE(updates.size(), 1);
    QCOMPARE(asUpdate(updates[0]), update(nullptr, "", "", ""));

    // Cancel names the stored device, not the boxes' choice, which stays.
    page->apiBox()->setCurrentIndex(0);
    page->reject();
    QCOMPARE(updates.size(), 3);
    QCOMPARE(asUpdate(updates[1]), update(m_a, "Shared", "a1", "bo1"));
    QCOMPARE(asUpdate(updates[2]), update(m_b, "Shared", "a1", "bo1"));
    QCOMPARE(page->apiBox()->currentText(), QString("Alpha"));
    QCOMPARE(snapshot(m_a).value("applies").toInt() + snapshot(m_a).value("resets").toInt(), 0);
    // The choice was given as properties and init emptied the store, so a value here would mean
    // that the page had written it.
    QVERIFY(!stored("deviceapi").isValid());

    // A stored API that no plug-in serves names nothing.
    m_scope->set("deviceapi", "Gone");
    // The property is read when Cancel happens, not when the page was built, so the new name
    // counts and the number of updates stays at three.
    page->reject();
    QCOMPARE(updates.size(), 3);
}

void TestDeviceSettings::resetReachesEveryPlugin()
{
    m_scope->set("deviceinput", "b1");
    const auto page = makePage();
    page->apiBox()->setCurrentIndex(0);
    latencyField(page->settingsArea()->currentWidget(), "A")->setText("64");
    page->accept();
    QCOMPARE(snapshot(m_a).value("appliedLatency").toString(), QString("64"));
    // Moving from a2 to a1 builds a new widget. The 64 in its field therefore comes from what A
    // applied, not from the old field.
    page->inputBox()->setCurrentIndex(0);
    QCOMPARE(latencyField(page->settingsArea()->currentWidget(), "A")->text(), QString("64"));
    page->apiBox()->setCurrentIndex(1);
    const QVariantList before{appValue("deviceapi"), appValue("deviceinput"), stored("deviceapi"),
                              stored("deviceinput")};

    QSignalSpy updates(page.get(), &DeviceSettings::deviceUpdated);
    page->reset();
    QCOMPARE(page->apiBox()->currentText(), QString("Alpha"));
    QCOMPARE(page->inputBox()->currentText(), QString("a2"));
    QCOMPARE(page->outputBox()->currentText(), QString("ao1"));
    QCOMPARE(latencyField(page->settingsArea()->currentWidget(), "A")->text(), QString("256"));
    // B serves no Alpha, yet is asked too, with A's widget.
    QCOMPARE(snapshot(m_a).value("resets").toInt(), 1);
    QCOMPARE(snapshot(m_b).value("resets").toInt(), 1);
    QCOMPARE(updates.size(), 0);
    const QVariantList after{appValue("deviceapi"), appValue("deviceinput"), stored("deviceapi"),
                             stored("deviceinput")};
    QCOMPARE(after, before);
}

void TestDeviceSettings::oddAnswersShowAsTheyCome()
{
    configure(m_a, {{"label", "A"}, {"apis", QStringList{"Alpha", "Shared"}}, {"answers", false}});
    configure(m_b, {{"label", "B"},
                    {"apis", QStringList{"Shared", "", "Shared"}},
                    {"inputs", QStringList{"dup", "", "dup"}},
                    {"outputs", QStringList{"<b>bold</b>"}},
                    {"defaultInput", "dup"}});
    const auto page = makePage();
    // Two entries come from A and three from B, with the repeated and the empty name kept. The
    // inputs of Shared still list B's offer once, although B names that API twice.
    QCOMPARE(items(page->apiBox()), QStringList({"Alpha", "Shared", "Shared", "", "Shared"}));
    QCOMPARE(items(page->inputBox()), QStringList({"dup", "", "dup"}));
    QCOMPARE(page->inputBox()->currentIndex(), 0);
    QCOMPARE(items(page->outputBox()), QStringList({"<b>bold</b>"}));

    // A plug-in without answers leaves its part empty.
    page->apiBox()->setCurrentIndex(0);
    QCOMPARE(page->inputBox()->count(), 0);
    QCOMPARE(page->inputBox()->currentText(), QString());
}

QTEST_MAIN(TestDeviceSettings)
#include "tst_devicesettings.moc"
