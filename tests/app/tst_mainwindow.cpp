/*
 * Starts a real main window on a temporary plug-in folder and checks what it publishes, which
 * device it picks and how it runs the records of its import queue. Input goes in as properties of
 * the application object and as SessionCommandWriter messages, which are queued and then worked
 * through by sessionImport. Results come back through an event listener, a replaced parse hook,
 * the probe plug-ins' log, captured log lines and the same application properties. Each test calls
 * prepare first, and a listener or log capture that must see start-up itself is created ahead of
 * the window.
 */
#include "app/MainWindow.h"

#include "app/SessionCommandWriter.h"
#include "core/Metatypes.h"
#include "engine/DeviceManager.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"

#include "pluginapi/IDevicePlugin.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

// Records what the window publishes at start-up and from its import queue.
struct Listener : IEvent
{
    Listener() : IEvent(QStringLiteral("Listener")) {}

    // Each handler appends its id here, so this one list keeps the order of events across
    // handlers; the other lists hold the values of a single kind.
    QList<int> ids;
    QList<bool> flags;
    QList<Area> areas;
    QList<SamplingFormat> formats;

    void onSamplingFormatChange(int id, const SamplingFormat& format) override
    {
        ids << id;
        formats << format;
    }
    void onTransportVolumedBChange(int id, const float&) override { ids << id; }
    // Loop, return on stop and scrubbing all arrive here; the id tells them apart, and flags keeps
    // their values in order of arrival.
    void onTransportEnable(int id, const bool& enabled) override
    {
        ids << id;
        flags << enabled;
    }
    // The id itself says which scroll mode is meant, so the integer is dropped; startupEvents
    // compares the transport's scroll mode with the recorded id.
    void onTransportScrollActivate(int id, const int&) override { ids << id; }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        ids << id;
        areas << area;
    }
};

// The parse hooks fill this by position from a braced list, so the order of the fields must match
// theirs.
struct ParseCall
{
    QString path;
    qint64 start;
    int mode;
    QString parent;
    QString server;
};

// The properties sit on the one application object and so outlast the test that set them; a test
// sets its own after prepare and before it builds the window.
void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

// A property that was not set reads as an empty string.
QString appText(const char* name)
{
    return QCoreApplication::instance()->property(name).toString();
}

// Adds to the bytes waiting in the application's importqueue property; the tests then call
// sessionImport to have them run.
void queue(const QByteArray& message)
{
    appendToImportQueue(message);
}

} // namespace

// Qt Test runs the private slots as tests, feeding each from the slot of the same name ending in
// _data where there is one. The helpers are plain private members so that they are not taken for
// tests.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Replaced by each prepare. The windows are locals of the tests, so they are gone before their
    // plug-in folder is.
    std::unique_ptr<PluginTree> m_tree;

    // Gives the test a fresh folder with one copy of the probe library per name. A failed QVERIFY
    // here returns from this helper, not from the test that called it.
    void prepare(const QStringList& probes)
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        for (const QString& probe : probes)
            QVERIFY2(m_tree->add("Devices/" + probe, KORVANE_HOSTPROBE), qPrintable(probe));
    }

    // A window whose parse hook records every call.
    std::unique_ptr<MainWindow> recordingWindow(QList<ParseCall>* calls)
    {
        auto window = std::make_unique<MainWindow>();
        // The hook keeps a bare pointer to the caller's list, so the list has to outlive the
        // window; the tests declare it first for that. Returning true reports the parse as done
        // without opening a file.
        window->projectHooks().parse = [calls](const QString& path, qint64 start, int mode, const QString& parent,
                                               const QString& server) {
            calls->append({path, start, mode, parent, server});
            return true;
        };
        return window;
    }

private slots:
    void initTestCase()
    {
        // Resources linked in from a static library are not registered by themselves, so this
        // comes before the first window.
        Q_INIT_RESOURCE(korvane);
    }

    void startupEvents_data()
    {
        QTest::addColumn<QString>("scroll");
        QTest::addColumn<QList<int>>("ids");
        // These four come first in each row, which puts a scroll event, if there is one, at index
        // 4.
        const QList<int> head{TransportVolumedBChange, TransportLoopEnable, TransportReturnOnStop,
                              TransportScrubbingEnable};
        QTest::newRow("Continuous") << "Continuous"
                                    << head + QList<int>{TransportContinuousScrollActivate, SamplingFormatChange};
        QTest::newRow("none") << "none" << head + QList<int>{TransportNoScrollActivate, SamplingFormatChange};
        QTest::newRow("page") << "page" << head + QList<int>{TransportPageScrollActivate, SamplingFormatChange};
        QTest::newRow("another word sends no scroll") << "sideways" << head + QList<int>{SamplingFormatChange};
    }

    // The transport defaults and then the empty format reach every listener.
    void startupEvents()
    {
        QFETCH(QString, scroll);
        QFETCH(QList<int>, ids);
        prepare({});
        // Three spellings of a switch are covered: "true" turns looping on, while "0" and "false"
        // both give false.
        setApp("defaultscroll", scroll);
        setApp("defaultloopenable", "true");
        setApp("defaultreturnonstopenable", "0");
        setApp("defaultscrubbingenable", "false");
        // The events are sent while the window is being constructed, so the listener has to exist
        // before it.
        Listener listener;
        MainWindow window;
        QCOMPARE(listener.ids, ids);
        // In the order of the ids: loop, return on stop, scrubbing.
        QCOMPARE(listener.flags, QList<bool>({true, false, false}));
        QCOMPARE(listener.formats.size(), 1);
        QVERIFY(listener.formats.first() == SamplingFormat());
        // The transport took them.
        const DeviceManager* transport = window.deviceManager();
        QVERIFY(!transport->parent());
        // The listener drops the volume it is sent, so the value is checked here on the transport.
        QCOMPARE(transport->volumeDb(), 0.0f);
        QVERIFY(transport->isLooping());
        QVERIFY(!transport->returnsToStart());
        QVERIFY(!transport->isScrubbing());
        // For "sideways" index 4 holds SamplingFormatChange, not a scroll mode, so the comparison
        // is left out for that row.
        if (ids.contains(TransportNoScrollActivate) || ids.contains(TransportPageScrollActivate)
            || ids.contains(TransportContinuousScrollActivate))
            QCOMPARE(transport->scrollMode(), ids.at(4));
    }

    void deviceSelection_data()
    {
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<QStringList>("stored"); // deviceapi, deviceinput, deviceoutput, defaultdeviceapi
        QTest::addColumn<QStringList>("chosen"); // deviceapi, deviceinput, deviceoutput after start-up
        // getDevices calls: the Device preferences page's, built first, then the selection's.
        QTest::addColumn<QStringList>("asked");

        // Both plug-ins serve X, so the page asks both, amber then birch; the selection asks birch
        // alone, which gives three calls.
        QTest::newRow("the last plug-in serving the API")
            << QStringList{"amber_device_apiX", "birch_device_apiX_apiY"}
            << QStringList{"X", "birch In 2", "birch Out 2", "Z"} << QStringList{"X", "birch In 2", "birch Out 2"}
            << QStringList{"amber X host-thread", "birch X host-thread", "birch X host-thread"};
        // Input and output are judged apart: "gone" falls back to "amber In", while the stored
        // "amber Out 2" is still offered and stays.
        QTest::newRow("devices no longer offered give the defaults")
            << QStringList{"amber_device_apiX"} << QStringList{"X", "gone", "amber Out 2", "Z"}
            << QStringList{"X", "amber In", "amber Out 2"}
            << QStringList{"amber X host-thread", "amber X host-thread"};
        // The page's call goes to amber under X although the stored API is "Nope"; the selection
        // then takes the default Y and asks birch.
        QTest::newRow("the default API when none serves the stored one")
            << QStringList{"amber_device_apiX", "birch_device_apiY"} << QStringList{"Nope", "", "", "Y"}
            << QStringList{"Y", "birch In", "birch Out"}
            << QStringList{"amber X host-thread", "birch Y host-thread"};
        // "x" does not match "X", and the default "Z" has no plug-in either, so the stored names
        // stay untouched and the one call is the page's.
        QTest::newRow("APIs compared with case") << QStringList{"amber_device_apiX"}
                                                 << QStringList{"x", "kept", "kept too", "Z"}
                                                 << QStringList{"x", "kept", "kept too"}
                                                 << QStringList{"amber X host-thread"};
        QTest::newRow("a device in a thread of its own")
            << QStringList{"amber_device_apiX_thread"} << QStringList{"X", "", "", "Z"}
            << QStringList{"X", "amber In", "amber Out"}
            << QStringList{"amber X device-thread", "amber X device-thread"};
    }

    // Stores one row's choice, starts a window and compares the names left in the properties, the
    // calls the probes saw and the line logged for the binding.
    void deviceSelection()
    {
        QFETCH(QStringList, devices);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, asked);
        prepare(devices);
        setApp("deviceapi", stored.at(0));
        setApp("deviceinput", stored.at(1));
        setApp("deviceoutput", stored.at(2));
        setApp("defaultdeviceapi", stored.at(3));
        // The "I/O: " line is written during construction, so capturing starts before the window.
        LogCapture log;
        MainWindow window;
        QCOMPARE(QStringList({appText("deviceapi"), appText("deviceinput"), appText("deviceoutput")}), chosen);
        QCOMPARE(probeLog("getDevices "), asked);
        // No match binds nothing: the transport is not even told "none".
        const QStringList bound = log.linesStartingWith("I/O: ");
        // "x" marks the one row where no plug-in matches. The first row, by contrast, logs "I/O: X
        // (birch In 2/birch Out 2)".
        if (chosen.at(0) == QLatin1String("x"))
            QVERIFY(bound.isEmpty());
        else
            QCOMPARE(bound, QStringList{QString("I/O: %1 (%2/%3)").arg(chosen.at(0), chosen.at(1), chosen.at(2))});
    }

    // Two copies of the fixture device: the later one is the transport's.
    void transportOpensTheLastMatchingDevice()
    {
        prepare({});
        QVERIFY(m_tree->add("Devices/fixturedevice_a", KORVANE_FIXTURE_DEVICE));
        QVERIFY(m_tree->add("Devices/fixturedevice_b", KORVANE_FIXTURE_DEVICE));
        setApp("deviceapi", "Fixture");
        MainWindow window;
        QCOMPARE(window.devicePlugins().size(), 2);
        QCOMPARE(appText("deviceinput"), QString("Fixture In"));

        // Start-up sent an empty format; this one, with a rate and channels, is what makes the
        // chosen device open.
        SamplingFormat format;
        format.sampleRate = 48000;
        format.channels = 2;
        format.channelsMask = 3;
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        QList<int> opens;
        // A blocking queued call deadlocks if the object lives in the calling thread, so this
        // relies on each device having a thread of its own.
        for (IDevicePlugin* device : window.devicePlugins()) {
            QVariantMap snapshot;
            // Queued after the open the format change sent to the device's thread.
            QVERIFY(QMetaObject::invokeMethod(device, "snapshot", Qt::BlockingQueuedConnection,
                                              Q_RETURN_ARG(QVariantMap, snapshot)));
            opens << snapshot.value("opens").toInt();
        }
        // The list follows devicePlugins: the first copy was not opened, the second was opened
        // once.
        QCOMPARE(opens, QList<int>({0, 1}));
    }

    // Three records in one message must give three parse calls in the order written, each with the
    // mode of its command.
    void fileRecordsReachTheProjectTabs()
    {
        prepare({});
        QList<ParseCall> calls;
        auto window = recordingWindow(&calls);
        SessionCommandWriter writer;
        writer.writeFile(SessionCommand::Edit, "/music/a.wav", 0, "", "");
        writer.writeFile(SessionCommand::Merge, "/music/b.wav", 1200, "Host", "hostsrv");
        writer.writeFile(SessionCommand::Replace, "/music/c.wav", 7, "Host", "");
        queue(writer.message());
        LogCapture log;
        window->sessionImport();

        QCOMPARE(calls.size(), 3);
        const QList<int> modes{calls.at(0).mode, calls.at(1).mode, calls.at(2).mode};
        // Edit, Merge and Replace reach the hook as 0, 1 and 2.
        QCOMPARE(modes, QList<int>({0, 1, 2}));
        QCOMPARE(calls.at(1).path, QString("/music/b.wav"));
        QCOMPARE(calls.at(1).start, 1200);
        QCOMPARE(calls.at(1).parent, QString("Host"));
        QCOMPARE(calls.at(1).server, QString("hostsrv"));
        // The first record names no parent, so the file's own name stands in for it, in the call
        // and in the log line.
        QCOMPARE(calls.at(0).parent, QString("a.wav"));
        QCOMPARE(log.linesStartingWith("session import "),
                 QStringList({"session import (edit) /music/a.wav (start: 0 samples) from a.wav",
                              "session import (merge) /music/b.wav (start: 1200 samples) from Host",
                              "session import (replace) /music/c.wav (start: 7 samples) from Host"}));
        // The queue is emptied by the import; records left in it would run again at the next one.
        QVERIFY(QCoreApplication::instance()->property("importqueue").toByteArray().isEmpty());
    }

    // Newer records that a record's dialog lets in wait for it, and for the
    // rest of its own queue: no record runs inside another.
    void newerRecordsWaitForTheRecordRunning()
    {
        prepare({});
        QList<ParseCall> calls;
        auto window = std::make_unique<MainWindow>();
        MainWindow* target = window.get();
        // The hook is stored inside the window it calls, so it captures a plain pointer and not
        // the owning one.
        window->projectHooks().parse = [&calls, target](const QString& path, qint64, int, const QString&,
                                                         const QString&) {
            calls.append({path, 0, 0, QString(), QString()});
            // Limited to a.wav, since a hook that queued c.wav for each path would also do so for
            // c.wav and not come to an end.
            if (path.endsWith("a.wav")) {
                SessionCommandWriter newer;
                newer.writeFile(SessionCommand::Edit, "/music/c.wav", 0, "", "");
                queue(newer.message());
                // Called from inside the running import, this must return without parsing c.wav.
                target->sessionImport();
            }
            return true;
        };
        SessionCommandWriter writer;
        writer.writeFile(SessionCommand::Edit, "/music/a.wav", 0, "", "");
        writer.writeFile(SessionCommand::Edit, "/music/b.wav", 0, "", "");
        queue(writer.message());
        window->sessionImport();
        QStringList order;
        for (const ParseCall& call : calls)
            order << call.path;
        // Had the inner import run its record at once, the order would be a, c, b.
        QCOMPARE(order, QStringList({"/music/a.wav", "/music/b.wav", "/music/c.wav"}));
    }

    // Ranges from a second start or a peer on the session socket reach the
    // views fitted to the project opened before them: 2 s at 8 kHz, so
    // samples 0 to 16000 and 0 to 4000 Hz.
    void rangesMoveTheVisibleArea_data()
    {
        // Each row holds one encoded record, whether an area event should follow, and the area. An
        // Area is written as time, frequency, time length, frequency length.
        QTest::addColumn<QByteArray>("records");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<Area>("expected");
        const Area whole{0.0, 0.0, 16000.0, 4000.0};
        auto time = [](qint64 start, qint64 length) {
            SessionCommandWriter writer;
            writer.writeTimeRange(start, length);
            return writer.message();
        };
        auto frequency = [](double start, double extent) {
            SessionCommandWriter writer;
            writer.writeFreqRange(start, extent);
            return writer.message();
        };
        // A negative length loses its sign and the start stays: 4000 with -8000 shows samples 4000
        // to 12000, not -4000 to 4000.
        QTest::newRow("time, length turned") << time(4000, -8000) << true << Area{4000.0, 0.0, 8000.0, 4000.0};
        // The range would end at 108000; cut at 16000 it leaves 8000 samples.
        QTest::newRow("time past the end cut") << time(8000, 100000) << true << Area{8000.0, 0.0, 8000.0, 4000.0};
        // Start and length add up to 0, so the range holds no sample of the file and the whole is
        // shown. The values sit at the edge of qint64, where careless sums would overflow.
        QTest::newRow("time at the ends of 64 bits")
            << time(-9223372036854775807LL, 9223372036854775807LL) << true << whole;
        QTest::newRow("time empty") << time(0, 0) << true << whole;
        // The range ends at -400, before the first sample; like an empty one it gives the whole
        // file, not an empty view.
        QTest::newRow("time outside") << time(-500, 100) << true << whole;
        QTest::newRow("frequency, extent turned") << frequency(100.0, -50.0) << true << Area{0.0, 100.0, 16000.0, 50.0};
        QTest::newRow("frequency huge") << frequency(-1e300, 2e300) << true << whole;
        QTest::newRow("frequency huge top") << frequency(0.0, 1e300) << true << whole;
        QTest::newRow("frequency empty") << frequency(1000.0, 0.0) << true << whole;
        // Rejected rows send no area, so their last column is a filler that is not compared.
        QTest::newRow("frequency not a number") << frequency(std::nan(""), 10.0) << false << Area();
        QTest::newRow("frequency infinite") << frequency(0.0, INFINITY) << false << Area();
    }

    // Opens a real file through the import queue, then sends one range record and looks at the
    // single area event it causes.
    void rangesMoveTheVisibleArea()
    {
        QFETCH(QByteArray, records);
        QFETCH(bool, sent);
        QFETCH(Area, expected);
        prepare({});
        // No parse hook is replaced here: the file plug-in has to read the file so that the views
        // have an extent to be fitted to.
        QVERIFY(m_tree->add("Files/wav", KORVANE_FILE_PLUGIN));
        QTemporaryDir files;
        const QString path = files.filePath("two.wav");
        const double hz[2] = {440.0, 1500.0};
        QVERIFY(writeTwoSines(path, hz));
        MainWindow window;
        SessionCommandWriter file;
        file.writeFile(SessionCommand::Edit, path, 0, "", "");
        queue(file.message());
        window.sessionImport();
        // Created after the project is open, so the areas sent while opening it are not recorded.
        Listener listener;
        LogCapture log;
        queue(records);
        window.sessionImport();
        // A rejected range leaves one warning and no area event; the comparisons below would have
        // nothing to look at.
        if (!sent) {
            QCOMPARE(log.linesStartingWith("import queue: "),
                     QStringList{"import queue: a frequency range that is not finite is ignored"});
            QVERIFY(listener.areas.isEmpty());
            return;
        }
        QCOMPARE(listener.areas.size(), 1);
        const Area area = listener.areas.first();
        QCOMPARE(area.time, expected.time);
        QCOMPARE(area.timeLength, expected.timeLength);
        QCOMPARE(area.frequency, expected.frequency);
        QCOMPARE(area.frequencyLength, expected.frequencyLength);
    }

    void damagedQueueStops_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("recordAfter");
        QTest::addColumn<QString>("warning");
        // Gives the two bytes of a record code alone, as QDataStream writes a qint16: 99 becomes
        // 0x00 0x63.
        auto code = [](qint16 value) {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << value;
            return bytes;
        };
        SessionCommandWriter file;
        file.writeFile(SessionCommand::Edit, "/music/z.wav", 0, "", "");
        const QString dropped = "; the rest of the queue is dropped";
        QTest::newRow("unknown code") << code(99) << true << "import queue: unknown record code 99" + dropped;
        QTest::newRow("negative code") << code(-2) << true << "import queue: unknown record code -2" + dropped;
        // No record follows in this row or the next, because its bytes would be read as the
        // missing ones and hide the cut.
        QTest::newRow("record cut short") << file.message().left(9) << false
                                          << "import queue: a record is cut short" + dropped;
        QTest::newRow("half a code") << QByteArray(1, '\0') << false << "import queue: a record is cut short" + dropped;
    }

    // Records carry no length: nothing after an unknown code is executed, and
    // a record the bytes cut short is not executed with empty fields.
    void damagedQueueStops()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, recordAfter);
        QFETCH(QString, warning);
        prepare({});
        QList<ParseCall> calls;
        auto window = recordingWindow(&calls);
        SessionCommandWriter before;
        before.writeFile(SessionCommand::Edit, "/music/a.wav", 0, "", "");
        SessionCommandWriter after;
        after.writeFile(SessionCommand::Edit, "/music/b.wav", 0, "", "");
        // All parts go in as one queue: a good record, the damage, and where the row asks for it
        // another good record.
        queue(before.message() + damage + (recordAfter ? after.message() : QByteArray()));
        LogCapture log;
        window->sessionImport();
        // The record before the damage still runs; b.wav, where present, does not.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().path, QString("/music/a.wav"));
        QCOMPARE(log.linesStartingWith("import queue: "), QStringList{warning});
    }

    // Walks through switching between two APIs, where an empty name means going back to the
    // previous one. The probes' log shows which records really led to a new selection.
    void deviceApiRecordsSwitchAndReturn()
    {
        prepare({"amber_device_apiX", "birch_device_apiY"});
        setApp("deviceapi", "X");
        // No plug-in serves Z, so an unknown API cannot end up at a default.
        setApp("defaultdeviceapi", "Z");
        MainWindow window;
        // The Device preferences page's, then the selection's.
        QCOMPARE(probeLog("getDevices "), QStringList({"amber X host-thread", "amber X host-thread"}));

        // Sends one API record through the queue and gives back the API in force afterwards.
        const auto record = [&window](const QString& api) {
            SessionCommandWriter writer;
            writer.writeDeviceApi(api);
            queue(writer.message());
            window.sessionImport();
            return appText("deviceapi");
        };
        // The API in force changes nothing, not even the one to return to.
        QCOMPARE(record("X"), QString("X"));
        QCOMPARE(probeLog("getDevices ").size(), 2);
        // No switch has happened yet, so there is nothing else to return to and X stays.
        QCOMPARE(record(""), QString("X"));
        // Y comes into force and X becomes the one to return to; the two empty records after it
        // swap the pair back and forth, giving X and then Y.
        QCOMPARE(record("Y"), QString("Y"));
        QCOMPARE(record(""), QString("X"));
        QCOMPARE(record(""), QString("Y"));
        // Served by nobody: nothing changes but the API to return to.
        QCOMPARE(record("Nope"), QString("Y"));
        // The failed "Nope" made Y itself the API to return to, so X is no longer reached.
        QCOMPARE(record(""), QString("Y"));
        // Reading the log does not clear it: the two calls from start-up are followed by one for
        // each real switch, to Y, X and Y. The last two records add none.
        QCOMPARE(probeLog("getDevices "),
                 QStringList({"amber X host-thread", "amber X host-thread", "birch Y host-thread",
                              "amber X host-thread", "birch Y host-thread"}));
    }
};

// Supplies main and the application object that carries the properties. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
