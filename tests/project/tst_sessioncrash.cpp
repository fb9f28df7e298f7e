#include "project/ProjectTabs.h"

#include "tests/project/CrashReplay.h"
#include "tests/project/ProjectFileFixture.h"
#include "tests/support/ModalTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace TestSupport;

namespace {

// KORVANE_CRASH_RUNS and KORVANE_CRASH_SEED, for long runs by hand.
qint64 environmentNumber(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

// A run killed at any moment loses at most the step under way: the helper
// program edits a project with seeded steps and is killed (by the test after
// a seeded step, by itself right after a step announced its first change, or
// in the middle of a stroke); recovering its backup under a new session gives
// the project of the last step it announced, or of the step under way, bit
// for bit: never one half applied. The test's own backup, whose writer still
// runs, stays as it is.
class TestSessionCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsRecover()
    {
        const quint32 seed = quint32(environmentNumber("KORVANE_CRASH_SEED", 1));
        const qint64 runs = environmentNumber("KORVANE_CRASH_RUNS", 12);
        QRandomGenerator random(seed);
        for (qint64 run = 0; run < runs; ++run) {
            const quint32 runSeed = random.generate();
            const int steps = 8 + int(random.bounded(10u));
            const char* kinds[] = {"none", "content", "stroke"};
            const QString kind = QLatin1String(kinds[run % 3]);
            const int killStep = 1 + int(random.bounded(quint32(steps)));
            const QString what = QStringLiteral("run %1 of seed %2 (%3 steps, kill %4 at %5)")
                                     .arg(run).arg(seed).arg(steps).arg(kind).arg(killStep);
            killedRun(runSeed, steps, killStep, kind, what);
            if (QTest::currentTestFailed())
                return;
        }
    }

private:
    void killedRun(quint32 seed, int steps, int killStep, const QString& kind, const QString& what)
    {
        const SessionFolderFixture session;
        const PromptRecorder prompts;
        const QStringList common = {session.path(), QString::number(seed), QString::number(steps),
                                    QString::number(killStep), kind};

        // This process's own project and backup, whose writer runs.
        qApp->setProperty("sessionid", QStringLiteral("live"));
        auto liveTabs = std::make_unique<ProjectTabs>();
        liveTabs->addProject(nestedProject(100, liveTabs->newProjectState().number));
        QVERIFY(liveTabs->backup());
        const QString liveBackup = session.filePath(QStringLiteral("session_live_project_1.kvx"));
        QFile liveFile(liveBackup);
        QVERIFY(liveFile.open(QIODevice::ReadOnly));
        const QByteArray liveBytes = liveFile.readAll();
        liveFile.close();

        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(KORVANE_CRASH_HELPER), QStringList({"run"}) + common);
        QVERIFY2(helper.waitForStarted(), qPrintable(what));
        int announced = 0;
        bool killed = false;
        QByteArray pending;
        while (helper.state() != QProcess::NotRunning || helper.bytesAvailable() > 0) {
            if (helper.bytesAvailable() == 0 && !helper.waitForReadyRead(60000))
                break;
            pending += helper.readAll();
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("step "))
                    announced = line.mid(5).toInt();
                // A kill step that changes nothing leaves the killing to the test.
                const bool due = (kind == QLatin1String("none") && announced >= killStep) || line == "done";
                if (due && !killed) {
                    ::kill(pid_t(helper.processId()), SIGKILL);
                    killed = true;
                }
            }
        }
        QVERIFY2(helper.state() == QProcess::NotRunning || helper.waitForFinished(60000), qPrintable(what));
        QVERIFY2(helper.exitStatus() == QProcess::CrashExit, qPrintable(what + QStringLiteral(" was not killed")));

        QProcess replay;
        replay.setProcessChannelMode(QProcess::ForwardedChannels);
        const QTemporaryDir replayFolder;
        const QString replayFile = replayFolder.filePath(QStringLiteral("replay"));
        QStringList replayArguments = QStringList({"replay"}) + common;
        replayArguments[1] = replayFolder.path();
        replay.start(QStringLiteral(KORVANE_CRASH_HELPER), replayArguments << QString::number(announced) << replayFile);
        QVERIFY2(replay.waitForFinished(60000) && replay.exitStatus() == QProcess::NormalExit && replay.exitCode() == 0,
                 qPrintable(what + QStringLiteral(" did not replay")));
        CrashReplay expected;
        QFile file(replayFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream stream(&file);
        stream >> expected;
        QCOMPARE(stream.status(), QDataStream::Ok);

        qApp->setProperty("sessionid", QStringLiteral("recovery"));
        ProjectTabs tabs;
        QVERIFY(tabs.recover());
        QVERIFY2(tabs.count() == 1, qPrintable(what));
        QVERIFY2(prompts.requests.isEmpty(), qPrintable(what));
        const ProjectSnapshot recovered = ProjectSnapshot::of(tabs.projects().at(0));
        const QStringList toDone = recovered.differences(expected.done);
        const QStringList toNext =
            expected.stepUnderWay ? recovered.differences(expected.next) : QStringList(QStringLiteral("no next step"));
        QVERIFY2(toDone.isEmpty() || toNext.isEmpty(),
                 qPrintable(QStringLiteral("%1 after step %2: %3 / %4")
                                .arg(what)
                                .arg(announced)
                                .arg(toDone.join(QStringLiteral(", ")), toNext.join(QStringLiteral(", ")))));

        const QStringList backups = session.files().filter(QStringLiteral(".kvx"));
        QCOMPARE(backups, QStringList({"session_live_project_1.kvx",
                                       QStringLiteral("session_recovery_project_%1.kvx").arg(tabs.projects().at(0).number)}));
        // Applied or obsolete, the killed run's journals are gone.
        QVERIFY2(session.files().filter(QStringLiteral(".journal")).isEmpty(), qPrintable(what));
        QVERIFY(liveFile.open(QIODevice::ReadOnly));
        QCOMPARE(liveFile.readAll(), liveBytes);
    }
};

QTEST_MAIN(TestSessionCrash)
#include "tst_sessioncrash.moc"
