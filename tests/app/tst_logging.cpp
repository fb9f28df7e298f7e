/*
 * Exercises the message handler, the log file behind it and the removal of old logs, using real
 * files in temporary folders. The handler and its open file are shared by the whole process, so
 * InstalledHandler puts the handler in for one scope and undoes that at its end, and
 * CapturedStdout does the same for standard output. Where a test has an inner scope, it reads the
 * files back after that scope, when the log is closed and the output restored. The pruning test
 * needs neither helper: it creates empty files under log names and compares which remain.
 */
#include "app/LogPruning.h"
#include "app/Logging.h"

#include <QtTest>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Skipping empty parts keeps the final newline from counting as a line. A file that cannot be
// opened gives an empty list, which the callers' checks on the number of lines then turn into a
// failure.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Sends standard output into a file for the object's lifetime.
class CapturedStdout
{
public:
    explicit CapturedStdout(const QString& path)
    {
        // Text buffered so far belongs to the real output. Without this flush it would end up in
        // the file.
        std::fflush(stdout);
        // Keeps the real output reachable under another descriptor, from which the destructor puts
        // it back.
        m_saved = ::dup(STDOUT_FILENO);
        FILE* target = std::fopen(QFile::encodeName(path).constData(), "w");
        ::dup2(fileno(target), STDOUT_FILENO);
        // The capture outlives this close, because dup2 has made the standard output descriptor a
        // second handle on the same open file.
        std::fclose(target);
    }
    ~CapturedStdout()
    {
        // Lines still in the buffer must reach the file before the descriptor is turned back, or
        // they would go to the real output and be missing from the count.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
    }

private:
    int m_saved = -1;
};

// Our handler installed for the object's lifetime, the log file closed after.
class InstalledHandler
{
public:
    // qInstallMessageHandler returns the handler it replaces, which is kept for the destructor to
    // restore.
    InstalledHandler() : m_previous(qInstallMessageHandler(messageHandler)) {}
    ~InstalledHandler()
    {
        setLogFile(QString(), false);
        qInstallMessageHandler(m_previous);
    }

private:
    QtMessageHandler m_previous;
};

// The index becomes the day, counted from one and padded to two digits: 0 gives 2024.05.01 and 24
// gives 2024.05.25. The names therefore sort by age. An index above 30 would name no day of May.
QString logName(int index)
{
    return QStringLiteral("2024.05.%1-09.30.12.345.txt").arg(index + 1, 2, 10, QLatin1Char('0'));
}

// QVERIFY returns from this helper alone, so after a failure the test is marked as failed but its
// caller carries on.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void concurrentWritersGiveWholeLines()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("session.txt");
        const QString console = dir.filePath("console.txt");
        const int perThread = 400;
        {
            // The order of these objects matters, as they are destroyed in reverse: standard
            // output is restored first, then the log is closed and the old handler put back.
            InstalledHandler handler;
            QVERIFY(setLogFile(log, false));
            CapturedStdout capture(console);
            auto writer = [perThread](char name) {
                for (int i = 0; i < perThread; ++i)
                    qInfo().noquote().nospace() << "thread " << name << " line " << i << " of a longer message";
            };
            std::thread first(writer, 'A');
            std::thread second(writer, 'B');
            // Both threads must have ended before the scope does, since they write through the
            // handler and the redirected output.
            first.join();
            second.join();
        }

        const QRegularExpression fileLine(
            "^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\tINFO\\tthread ([AB]) line (\\d+) of a longer message$");
        const QRegularExpression consoleLine("^INFO\\tthread ([AB]) line (\\d+) of a longer message$");
        // The same 800 lines are expected in both places, with the time in front in the file and
        // without it on the console.
        for (const auto& [path, pattern] : {std::make_pair(log, fileLine), std::make_pair(console, consoleLine)}) {
            const QStringList lines = readLines(path);
            QCOMPARE(lines.size(), 2 * perThread);
            // Holds the number expected next from each thread. A name not seen before starts at 0,
            // so a lost, repeated or reordered line breaks the sequence.
            QHash<QString, int> next;
            for (const QString& line : lines) {
                const QRegularExpressionMatch match = pattern.match(line);
                QVERIFY2(match.hasMatch(), qPrintable(line));
                // Each thread's lines arrive whole and in its own order.
                QCOMPARE(match.captured(2).toInt(), next[match.captured(1)]++);
            }
        }
    }

    void debugLinesOnlyWithTheFlag()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("session.txt");
        {
            InstalledHandler handler;
            QVERIFY(setLogFile(log, false));
            LOG_DEBUG("TestLogging::debug") << "hidden";
            qDebug() << "hidden too";
            qWarning() << "shown";
            // Opening the same file again with the flag on must keep its content: the warning
            // written before is still the first of the two lines, and of the four messages the two
            // hidden ones are absent.
            QVERIFY(setLogFile(log, true));
            LOG_DEBUG("Class::function") << "visible";
        }
        const QStringList lines = readLines(log);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("\tWARNING\tshown"));
        QVERIFY2(QRegularExpression("\\tDEBUG\\tClass::function\\+\\d+ visible$").match(lines.at(1)).hasMatch(),
                 qPrintable(lines.at(1)));
    }

    // The early log in the documents folder continues in the logs folder.
    void movedLogContinuesInOneFile()
    {
        QTemporaryDir documents;
        QTemporaryDir logs;
        const QString early = documents.filePath("2024.05.01-09.30.12.345.txt");
        const QString late = logs.filePath("2024.05.01-09.30.12.345.txt");
        {
            InstalledHandler handler;
            QVERIFY(setLogFile(early, true));
            qInfo() << "first";
            QCOMPARE(openLogFile(), early);
            // The switch has to carry the first line over into the new file and remove the old
            // one, so that both messages are later read from one file in their order.
            QVERIFY(setLogFile(late, true));
            qInfo() << "second";
            QCOMPARE(openLogFile(), late);
        }
        QVERIFY(!QFile::exists(early));
        const QStringList lines = readLines(late);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith("\tINFO\tfirst"));
        QVERIFY(lines.at(1).endsWith("\tINFO\tsecond"));
    }

    // A log holds file paths: readable by its owner only, also as moved. A
    // start that wrote nothing (one that only handed its files over) leaves
    // no log behind to crowd out the real ones; one that wrote keeps it.
    void privateLogsAndNoEmptyOnes()
    {
        QTemporaryDir logs;
        const QString first = logs.filePath("2024.05.01-09.30.12.345.txt");
        const QString moved = logs.filePath("2024.05.01-09.30.12.346.txt");
        const QString empty = logs.filePath("2024.05.01-09.30.12.347.txt");
        InstalledHandler handler;
        QVERIFY(setLogFile(first, false));
        // Qt keeps the rights of owner, user, group and others in one hex digit each. The expected
        // value is 0x6600, read and write for owner and user and nothing for the rest.
        QCOMPARE(QFile::permissions(first) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                          | QFile::WriteUser);
        qInfo() << "kept";
        // The first file already holds a line at this point. The count of 1 further down shows
        // that the move neither lost nor doubled it.
        QVERIFY(setLogFile(moved, false));
        QCOMPARE(QFile::permissions(moved) & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                                          | QFile::WriteUser);
        closeLogFile();
        QVERIFY(openLogFile().isEmpty());
        QCOMPARE(readLines(moved).size(), 1);

        // Nothing is logged between opening and closing, so closing must remove the file.
        QVERIFY(setLogFile(empty, false));
        closeLogFile();
        QVERIFY(!QFile::exists(empty));
    }

    void unwritableLogReportsFailure()
    {
        QTemporaryDir dir;
        InstalledHandler handler;
        // Starts with no log open, so that the empty name checked at the end cannot be hidden by a
        // log left from before.
        QVERIFY(setLogFile(QString(), false));
        QVERIFY(!setLogFile(dir.filePath("missing/folder/log.txt"), false));
        QVERIFY(openLogFile().isEmpty());
    }

    void pruning_data()
    {
        QTest::addColumn<int>("logCount");
        QTest::addColumn<int>("maxLogs");
        QTest::addColumn<int>("openIndex");
        QTest::addColumn<QList<int>>("kept");
        // Holds 6 to 24, which is nineteen logs for a limit of 20. When logs have to go, one fewer
        // than the limit is kept, and the open log is among those kept even when that number is
        // zero or less, as in the two rows that follow.
        QList<int> newest19;
        for (int i = 6; i < 25; ++i)
            newest19 << i;
        QTest::newRow("20 of 25") << 25 << 20 << 24 << newest19;
        QTest::newRow("none allowed") << 25 << 0 << 24 << QList<int>{24};
        QTest::newRow("one allowed") << 5 << 1 << 4 << QList<int>{4};
        QTest::newRow("under the limit") << 3 << 20 << 2 << QList<int>{0, 1, 2};
        // With a limit of 3, two logs stay. The open log takes one place although it is the
        // oldest, and the newest takes the other, so logs 1 to 3 go.
        QTest::newRow("open log is the oldest") << 5 << 3 << 0 << QList<int>{0, 4};
        // An index of -1 makes the test pass an empty path for the open log. The two newest stay,
        // again one fewer than the limit.
        QTest::newRow("no open log") << 5 << 3 << -1 << QList<int>{3, 4};
    }

    void pruning()
    {
        QFETCH(int, logCount);
        QFETCH(int, maxLogs);
        QFETCH(int, openIndex);
        QFETCH(QList<int>, kept);
        QTemporaryDir dir;
        QDir folder(dir.path());
        for (int i = 0; i < logCount; ++i)
            touch(folder.filePath(logName(i)));
        // Each of these fails to match the full form of a log name, though one merely adds .bak to
        // it. They must remain whatever the limit.
        const QStringList foreign = {"notes.txt", "2024.txt", "2024.05.01-09.30.12.345.txt.bak", "song.wav"};
        for (const QString& name : foreign)
            touch(folder.filePath(name));
        QVERIFY(folder.mkdir("old"));
        // A proper log name, but in a subfolder: pruning must not reach below the folder it is
        // given.
        touch(folder.filePath("old/" + logName(0)));

        pruneLogs(dir.path(), maxLogs, openIndex >= 0 ? folder.filePath(logName(openIndex)) : QString());

        QStringList expected = foreign;
        for (int i : kept)
            expected << logName(i);
        // The folder is listed in order of name, so the expected names are sorted too before the
        // lists are compared.
        expected.sort();
        QStringList remaining = folder.entryList(QDir::Files, QDir::Name);
        QCOMPARE(remaining, expected);
        QVERIFY(QFile::exists(folder.filePath("old/" + logName(0))));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
