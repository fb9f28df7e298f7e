#include "platform/ProcessLiveness.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

// Whether the writer of a session file still runs: the process of that id
// that started at that time, whatever program it runs; anything undecidable
// counts as gone, except a file of an older build that recorded no start time.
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
        QVERIFY(!isWriterRunning(processId, -1));
        QVERIFY(!isWriterRunning(processId, 0));
        QCOMPARE(processStartTime(processId), -1LL);
    }

    // Only the start time this process has counts: another one is a later
    // process given the same id.
    void thisProcessRuns()
    {
        const qint64 id = QCoreApplication::applicationPid();
        const long long started = processStartTime(id);
        QVERIFY(started >= 0);
        QVERIFY(isWriterRunning(id, started));
        QVERIFY(!isWriterRunning(id, started + 1));
        QVERIFY(isWriterRunning(id, -1));
    }

    // Another build of the program, at another path, runs until it ends; its
    // files are no orphans meanwhile.
    void anotherProgramRuns()
    {
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("other-build"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess other;
        other.start(copy, {"-waitforinput"});
        QVERIFY(other.waitForStarted());
        const qint64 id = other.processId();
        const long long started = processStartTime(id);
        QVERIFY(started >= 0);
        QVERIFY(isWriterRunning(id, started));
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished());
        QVERIFY(!isWriterRunning(id, started));
        QVERIFY(!isWriterRunning(id, -1));
        QCOMPARE(processStartTime(id), -1LL);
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
