// The host plug-in library as the workstation sees it: its exports, its
// effect descriptions and the real-time exchange with the editor's bridge
// device, for the x86-64 build and for the i386 build under qemu. The fake
// workstation loads the library; the fake device is the editor side.

#include "tests/hostbridge/Peer.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <memory>

#include <sys/mman.h>

namespace {

// Pairs a library with a workstation of the same architecture, since a process can load only
// libraries built for its own.
struct Build
{
    const char* name;
    bool emulated;
    const char* workstation;
    const char* library;
};

// The order is fixed: startWorkstation() takes index 0 for the native build and 1 for the emulated
// one.
const Build kBuilds[] = {
    { "x86-64", false, HB_FAKE_WORKSTATION64, HB_PLUGIN },
    { "i386", true, HB_FAKE_WORKSTATION32, HB_VANTLE },
};

// Starts a new workstation process with the library of the chosen build. The caller owns the Peer,
// and the tests check isRunning() before they send anything.
std::unique_ptr<Peer> startWorkstation(bool emulated)
{
    const Build& build = kBuilds[emulated ? 1 : 0];
    // Here qemu is the program started, and the workstation and its library are arguments to it.
    // "-L /" makes it look for the i386 ELF interpreter below the host's root.
    if (emulated)
        return std::make_unique<Peer>(HB_QEMU_I386, QStringList { "-L", "/", build.workstation, build.library });
    return std::make_unique<Peer>(build.workstation, QStringList { build.library });
}

} // namespace

// The export test reads the library files directly, the description test needs a workstation
// alone, and the exchange test runs a device and a workstation that meet in a shared memory block.
// That block has a system-wide name, so two runs at the same time would disturb each other.
class TestHostBridge : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void exports_data();
    void exports();
    void descriptions_data();
    void descriptions();
    void exchange_data();
    void exchange();
};

// Qt Test calls this after every data row, passed or failed, when the row's local Peer objects are
// already gone.
void TestHostBridge::cleanup()
{
    // Removes the block's name so that the next row does not find old contents. Rows that created
    // no block make the call fail, which is harmless and ignored.
    shm_unlink("/buffer.audio.kvp");
}

void TestHostBridge::exports_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("elfClass");
    QTest::addColumn<int>("machine");
    // ELF header values: class 2 is 64-bit and machine 62 is x86-64; in the next row, class 1 is
    // 32-bit and machine 3 is i386.
    QTest::newRow("plugin") << HB_PLUGIN << 2 << 62;
    QTest::newRow("vantle") << HB_VANTLE << 1 << 3;
}

void TestHostBridge::exports()
{
    QFETCH(QString, library);
    QFETCH(int, elfClass);
    QFETCH(int, machine);

    QFile file(library);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // 20 bytes reach just past the machine field, which occupies bytes 18 and 19.
    const QByteArray header = file.read(20);
    // The literal is split because "\x7fE" would be read as one longer hex escape, E being a hex
    // digit.
    QCOMPARE(header.left(4), QByteArray("\x7f" "ELF"));
    QCOMPARE(int(header[4]), elfClass);
    // Puts the little-endian field together: bytes 62 and 0 give 62 + 0 * 256 = 62. The uchar
    // casts keep a byte above 127 from turning negative.
    QCOMPARE(int(uchar(header[18])) | int(uchar(header[19])) << 8, machine);

    QProcess nm;
    // Lists the dynamic symbols the library itself defines; imported ones are left out.
    nm.start(HB_NM, { "-D", "--defined-only", library });
    QVERIFY(nm.waitForFinished(Peer::kWaitMs));
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    // The symbol name is the last field of an nm line, after address and type.
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        symbols << line.section(' ', -1);
    // An exact match of the whole list, so one additional exported symbol fails the test.
    QCOMPARE(symbols, QStringList { "GetEffectDescriptions" });
}

void TestHostBridge::descriptions_data()
{
    QTest::addColumn<bool>("emulated");
    QTest::newRow("x86-64") << false;
    QTest::newRow("i386") << true;
}

void TestHostBridge::descriptions()
{
    QFETCH(bool, emulated);
    QFile golden(HB_GOLDEN);
    QVERIFY(golden.open(QIODevice::ReadOnly | QIODevice::Text));
    // Both builds are held to the same golden file. Skipping empty parts drops the piece after the
    // final line break.
    const QStringList expected = QString::fromUtf8(golden.readAll()).split('\n', Qt::SkipEmptyParts);

    auto workstation = startWorkstation(emulated);
    QVERIFY(workstation->isRunning());
    workstation->send("describe");
    const QStringList described = workstation->linesUntil("end");
    // Comparing line by line first makes a failure show the first differing line. qMin keeps the
    // index within both lists, and the size check afterwards catches missing or surplus lines.
    for (int i = 0; i < qMin(described.size(), expected.size()); ++i)
        QCOMPARE(described[i], expected[i]);
    QCOMPARE(described.size(), expected.size());

    // A collection that hands out no descriptor fails the description.
    workstation->send("describe nodescriptor");
    const QStringList failed = workstation->linesUntil("end");
    // Guards the index below: the result is expected in the last line but one.
    QVERIFY(failed.size() >= 2);
    QCOMPARE(failed[failed.size() - 2], QString("result -20004"));
}

// Each step of a script is one of
//   "device wrongsize"           (first step only) how the device starts
//   "dev <command>"              a device command, answered by "ok"
//   "dev show => <line>"         the block's format fields as the device reads them
//   "dev await delivered"        waits until the serving device has delivered
//   "ws describe"                describes the effects again
//   "ws call <args> => <line> [| <lowMs>..<highMs>]"
//                                one real-time call: its outputs and, when
//                                given, the range its duration must lie in
void TestHostBridge::exchange_data()
{
    QTest::addColumn<bool>("emulated");
    QTest::addColumn<QStringList>("script");

    // Outputs are run lengths per channel: P5Z3 is 5 delivered samples, then 3 zeros. Time limits
    // follow from the buffer's duration: 24000 frames at 48000 Hz last 500 ms, so a limit of 150
    // ms proves that the call did not wait that long, while 9600 frames last 200 ms, the least a
    // stalled call must take. One call carries at most 131071 frames, so a buffer of 131072 ends
    // in one zero.
    const QList<QPair<const char*, QStringList>> scenarios = {
        { "never stamped: silence at once",
          { "ws call Ster 48000 24000 => length=24000 out=Z24000,Z24000 | 0..150" } },
        { "stale editor: silence at once",
          { "dev stamp stale", "ws call Mono 48000 24000 => length=24000 out=Z24000 | 0..150" } },
        { "a delivery made before the call is taken at once",
          { "dev deliver 8 2", "dev stamp stale", "ws call Ster 48000 24000 => length=8 out=P8Z23992,P8Z23992 | 0..150",
            "dev show => sampleRate=48000 channelCount=2 channelMask=0 framesRequested=24000 framesReady=0 hostName=Pro Tools" } },
        { "over-delivery: only the buffer, never replayed",
          { "dev deliver 16 2", "ws call Ster 48000 8 => length=8 out=P8,P8",
            "dev show => sampleRate=48000 channelCount=2 channelMask=0 framesRequested=8 framesReady=0 hostName=Pro Tools",
            "ws call Ster 48000 8 => length=8 out=Z8,Z8" } },
        { "partial delivery: the tail is zeroed",
          { "dev deliver 5 4", "ws call Quad 48000 8 => length=5 out=P5Z3,P5Z3,P5Z3,P5Z3" } },
        { "LCRS and quad alike, in channel order",
          { "dev deliver 4 4", "ws call LCRS 48000 4 => length=4 out=P4,P4,P4,P4",
            "dev deliver 4 4", "ws call Quad 48000 4 => length=4 out=P4,P4,P4,P4" } },
        { "the format written has channelMask 0",
          { "dev junk", "ws call LCR 44100.9 8 => length=8 out=Z8,Z8,Z8",
            "dev show => sampleRate=44100 channelCount=3 channelMask=0 framesRequested=8 framesReady=0 hostName=Pro Tools" } },
        { "negative count: nothing delivered",
          { "dev count -5", "ws call Ster 48000 8 => length=0 out=Z8,Z8",
            "dev show => sampleRate=48000 channelCount=2 channelMask=0 framesRequested=8 framesReady=0 hostName=Pro Tools" } },
        { "huge count: clamped to the buffer",
          { "dev count 2147483647", "ws call 5_1 48000 8 => length=8 out=P8,P8,P8,P8,P8,P8" } },
        { "buffer longer than the block: the rest is silent",
          { "dev count 2147483647",
            "ws call 7_1S 48000 131072 => length=131071 out=P131071Z1,P131071Z1,P131071Z1,P131071Z1,P131071Z1,P131071Z1,P131071Z1,P131071Z1",
            "dev show => sampleRate=48000 channelCount=8 channelMask=0 framesRequested=131071 framesReady=0 hostName=Pro Tools" } },
        { "stalled editor: silence within the buffer, its frames next call",
          { "dev serve 2 1000", "ws call Ster 48000 9600 => length=9600 out=Z9600,Z9600 | 200..700",
            "dev await delivered", "ws call Ster 48000 9600 => length=9600 out=P9600,P9600 | 0..100" } },
        // A long buffer: the device must answer within its duration even on
        // a loaded machine.
        { "timely device",
          { "dev serve 1 0", "ws call Mono 48000 24000 => length=24000 out=P24000",
            "ws call Mono 48000 24000 => length=24000 out=P24000" } },
        { "a second context is silenced",
          { "dev deliver 8 2", "ws call Ster 48000 8 2 => length=8 out=P8,P8 ctx1=Z8,Z8" } },
        { "describing again leaves the block but its host name",
          { "dev junk", "dev name Other", "dev deliver 3 1", "ws describe",
            "dev show => sampleRate=-1 channelCount=-1 channelMask=-1 framesRequested=-1 framesReady=3 hostName=Pro Tools" } },
        { "a block of the wrong size: silence",
          { "device wrongsize", "ws call Ster 48000 8 => length=8 out=Z8,Z8" } },
    };
    // Crosses both builds with all scenarios, giving row names such as "i386: timely device".
    for (const Build& build : kBuilds) {
        for (const auto& scenario : scenarios) {
            QTest::addRow("%s: %s", build.name, scenario.first) << build.emulated << scenario.second;
        }
    }
}

void TestHostBridge::exchange()
{
    QFETCH(bool, emulated);
    QFETCH(QStringList, script);

    QStringList deviceArguments;
    // Takes the step out of the script, so the loop below does not meet it. mid(7) drops "device
    // ", leaving "wrongsize" as the argument.
    if (script.first().startsWith("device "))
        deviceArguments << script.takeFirst().mid(7);
    Peer device(HB_FAKE_DEVICE, deviceArguments);
    // The device must be ready before the workstation describes, because describing already writes
    // the host name into the block.
    QVERIFY(!device.await("ready").isNull());

    auto workstation = startWorkstation(emulated);
    QVERIFY(workstation->isRunning());
    workstation->send("describe");
    QVERIFY(workstation->linesUntil("end").contains("result 0"));

    // For "ws call Mono 48000 24000 => length=24000 out=Z24000 | 0..150" the captures are the
    // command from "call" on, the expected outputs, 0 and 150. The second group is lazy; a greedy
    // one would swallow the optional range into the outputs.
    static const QRegularExpression callStep(R"(^ws (call .*) => (.*?)(?: \| (\d+)\.\.(\d+))?$)");
    for (const QString& step : script) {
        // The two special forms have to be tested before the general "dev " branch, which would
        // send their whole text to the device as a command.
        if (step.startsWith("dev show => ")) {
            device.send("show");
            QCOMPARE(device.await("sampleRate="), step.mid(12));
        } else if (step == "dev await delivered") {
            // Sends nothing; it waits for a line the device prints by itself once the delayed
            // frames are in, so the next call finds them.
            QVERIFY(!device.await("delivered").isNull());
        } else if (step.startsWith("dev ")) {
            device.send(step.mid(4));
            // Waiting for "ok" keeps the two processes in step: the next workstation call starts
            // after the device has answered this command.
            QCOMPARE(device.answer(), QString("ok"));
        } else if (step == "ws describe") {
            workstation->send("describe");
            QVERIFY(workstation->linesUntil("end").contains("result 0"));
        } else {
            const QRegularExpressionMatch match = callStep.match(step);
            // Any step not recognised above ends up here, so a misspelled one fails with its text
            // instead of being skipped.
            QVERIFY2(match.hasMatch(), qPrintable(step));
            workstation->send(match.captured(1));
            const QString answer = workstation->answer();
            // The duration differs from run to run, so it is cut off at the last " ms=" and the
            // rest can be compared exactly.
            const int durationAt = answer.lastIndexOf(" ms=");
            QVERIFY2(durationAt > 0, qPrintable(answer));
            QCOMPARE(answer.left(durationAt), match.captured(2));
            const double ms = answer.mid(durationAt + 4).toDouble();
            // Without a range in the step this capture is empty and the duration goes unchecked.
            // With one, both ends are inclusive.
            if (!match.captured(3).isEmpty()) {
                QVERIFY2(ms >= match.captured(3).toDouble() && ms <= match.captured(4).toDouble(),
                         qPrintable(QString("%1 ms").arg(ms)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestHostBridge)
#include "tst_hostbridge.moc"
