#include "app/SessionScan.h"
#include "project/ProjectTabs.h"
#include "widgets/Prompt.h"

#include "tests/project/ProjectFileFixture.h"

#include "core/SessionFolder.h"
#include <QDateTime>
#include <QProcess>
#include <QtTest>

#include <csignal>

using namespace TestSupport;

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// A run killed at any moment leaves nothing in the session folder once the
// next start recovered its project and that project was closed: the helper
// program of the crash test edits a project with seeded steps and is killed
// between steps, at a layer change or in the middle of a stroke. The files
// of this process's own project, whose writer runs, stay as they are.
class TestSessionCleanup : public QObject
{
    Q_OBJECT

private slots:
    void killedRunLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seed");
        QTest::newRow("between steps") << "none" << 11;
        QTest::newRow("at a layer change") << "content" << 12;
        QTest::newRow("in a stroke") << "stroke" << 13;
    }

    void killedRunLeavesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, seed);
        const SessionFolderFixture session;
        QList<Prompt::Request> questions;
        // Yes to the recovery, No to saving the recovered project.
        Prompt::setResponder([&questions](const Prompt::Request& request) {
            questions << request;
            return request.title == QLatin1String("Recover Session") ? QMessageBox::Yes : QMessageBox::No;
        });

        // Files of a run that goes on stay: its backup, a layer file it
        // names and one it does not (an undo step's, say).
        const QString named = QStringLiteral("layer(%1%2).pcm").arg(SessionFolder::creatorDigits(), QString(16, '1'));
        const QString unnamed = QStringLiteral("layer(%1%2).pcm").arg(SessionFolder::creatorDigits(), QString(16, '2'));
        QVERIFY(write(session.filePath(named), QByteArray(800, '\0')) && write(session.filePath(unnamed), QByteArray()));
        QVERIFY(write(session.filePath(QStringLiteral("session_live_project_1.kvx")),
                      QStringLiteral("<kvxml version=\"1.0\" processid=\"%1\"><project><layer path=\"%2\"/>"
                                     "</project></kvxml>")
                          .arg(QCoreApplication::applicationPid())
                          .arg(named)
                          .toUtf8()));
        const QStringList live = session.files();

        const int steps = 12;
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(KORVANE_CRASH_HELPER),
                     {"run", session.path(), QString::number(seed), QString::number(steps), QString::number(steps),
                      kind});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        while (helper.state() != QProcess::NotRunning || helper.bytesAvailable() > 0) {
            if (helper.bytesAvailable() == 0 && !helper.waitForReadyRead(60000))
                break;
            output += helper.readAll();
            if (kind == QLatin1String("none") && output.contains("done\n") && helper.state() == QProcess::Running)
                ::kill(pid_t(helper.processId()), SIGKILL);
        }
        QVERIFY(helper.state() == QProcess::NotRunning || helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        QVERIFY2(session.files().size() > live.size() + 1, qPrintable(session.files().join(' ')));

        qApp->setProperty("sessionid", QStringLiteral("recovery"));
        ProjectTabs tabs;
        SessionScan::Settings settings;
        settings.folder = session.path();
        settings.backupExtension = qApp->property("backupextension").toString();
        settings.maxAgeDays = 7;
        SessionScan::tidyAtStart(settings, nullptr, [&tabs] { return tabs.recover(); },
                                 QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(tabs.count(), 1);
        QVERIFY(tabs.close(0));
        QCOMPARE(questions.size(), 2);
        Prompt::setResponder({});
        QCOMPARE(session.files(), live);
    }
};

QTEST_MAIN(TestSessionCleanup)
#include "tst_sessioncleanup.moc"
