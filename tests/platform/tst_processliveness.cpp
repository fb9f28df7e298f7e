#include "platform/ProcessLiveness.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <cstdio>

// Whether the writer of a session file still runs: only a live process of
// this very program counts; anything undecidable counts as gone.
class TestProcessLiveness : public QObject
{
    Q_OBJECT

private slots:
    void idsThatNameNoRunningProcess_data()
    {
        QTest::addColumn<qlonglong>("processId");
        QTest::newRow("zero") << 0LL;
        QTest::newRow("negative") << -1LL;
        QTest::newRow("beyond any process id") << (1LL << 40);
    }

    void idsThatNameNoRunningProcess()
    {
        QFETCH(qlonglong, processId);
        QVERIFY(!isOwnProgramRunning(processId));
    }

    void thisProcessRuns()
    {
        QVERIFY(isOwnProgramRunning(QCoreApplication::applicationPid()));
    }

    // A process of another program, alive or gone, has not written our files.
    void otherProgramsDoNotCount()
    {
        QProcess other;
        other.start("cat", QStringList());
        QVERIFY(other.waitForStarted());
        const qint64 live = other.processId();
        QVERIFY(!isOwnProgramRunning(live));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished());
        QVERIFY(!isOwnProgramRunning(live));
    }

    // A second run of this program is alive until it ends.
    void anotherRunOfThisProgramCounts()
    {
        QProcess again;
        again.start(QCoreApplication::applicationFilePath(), {"-waitforinput"});
        QVERIFY(again.waitForStarted());
        const qint64 id = again.processId();
        QVERIFY(isOwnProgramRunning(id));
        again.closeWriteChannel();
        QVERIFY(again.waitForFinished());
        QVERIFY(!isOwnProgramRunning(id));
    }
};

// With "-waitforinput" the program only waits for its standard input to
// close, playing another running instance for the test above.
int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "-waitforinput") == 0) {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof(buffer), stdin) > 0) {
        }
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestProcessLiveness test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processliveness.moc"
