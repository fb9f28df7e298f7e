#include "app/SessionScan.h"
#include "core/GuardedSettings.h"
#include "core/SessionFolder.h"
#include "project/ProjectTabs.h"
#include "project/SessionBackup.h"
#include "widgets/Prompt.h"

#include "tests/project/ProjectFileFixture.h"
#include "tests/support/SettingsFolderScope.h"

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace TestSupport;

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs the crash test's helper program on the session folder and kills it:
// between steps ("none"), at a layer change ("content") or in a stroke.
// True when it ended killed, leaving files.
bool killedRun(const QString& folder, const QString& kind, int seed, const QString& projectPath = QString())
{
    const int steps = 12;
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!projectPath.isEmpty())
        environment.insert(QStringLiteral("KORVANE_CRASH_PROJECT_PATH"), projectPath);
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(KORVANE_CRASH_HELPER),
                 {"run", folder, QString::number(seed), QString::number(steps), QString::number(steps), kind});
    if (!helper.waitForStarted())
        return false;
    QByteArray output;
    while (helper.state() != QProcess::NotRunning || helper.bytesAvailable() > 0) {
        if (helper.bytesAvailable() == 0 && !helper.waitForReadyRead(60000))
            break;
        output += helper.readAll();
        if (kind == QLatin1String("none") && output.contains("done\n") && helper.state() == QProcess::Running)
            ::kill(pid_t(helper.processId()), SIGKILL);
    }
    return (helper.state() == QProcess::NotRunning || helper.waitForFinished(60000))
           && helper.exitStatus() == QProcess::CrashExit;
}

// What start-up does with the session folder, recovering into `tabs`.
void tidyAtStart(const QString& folder, ProjectTabs& tabs)
{
    SessionScan::Settings settings;
    settings.folder = folder;
    settings.backupExtension = qApp->property("backupextension").toString();
    settings.maxAgeDays = 7;
    SessionScan::tidyAtStart(settings, nullptr, [&tabs] { return tabs.recover(); },
                             QDateTime::currentMSecsSinceEpoch());
}

// Every file below `folder` by its path relative to it: a symbolic link by
// where it leads, any other file by its bytes.
QMap<QString, QByteArray> contentBelow(const QString& folder)
{
    QMap<QString, QByteArray> content;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info(path);
        QFile file(path);
        content[QDir(folder).relativeFilePath(path)] =
            info.isSymLink() ? "link to " + QFile::encodeName(info.symLinkTarget())
                             : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return content;
}

// A name as MarkedSaveFile gives a save file of `target`, made by a process
// that is gone.
QString goneMakersSaveFile(const QString& target)
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    const qint64 id = process.waitForStarted() ? process.processId() : 0;
    process.waitForFinished();
    return target + QStringLiteral(".save(%1%2)").arg(id, 8, 16, QLatin1Char('0')).arg(QString(32, '7'));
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

        QVERIFY(killedRun(session.path(), kind, seed));
        QVERIFY2(session.files().size() > live.size() + 1, qPrintable(session.files().join(' ')));

        qApp->setProperty("sessionid", QStringLiteral("recovery"));
        ProjectTabs tabs;
        tidyAtStart(session.path(), tabs);
        QCOMPARE(tabs.count(), 1);
        QVERIFY(tabs.close(0));
        QCOMPARE(questions.size(), 2);
        Prompt::setResponder({});
        QCOMPARE(session.files(), live);
    }

    // A start after a crash leaves every file of the user's byte for byte:
    // copies beside the project the killed run had open, however they are
    // named and whatever they hold, copies of the settings, and the files
    // beside the file a linked settings file leads to. What the run made and
    // its backup does not name goes at that start whatever the answer, and
    // after "No" the backup keeps the files it names.
    void userFilesSurviveTheStart_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("linkedSettings");
        QTest::newRow("yes, settings file") << int(QMessageBox::Yes) << false;
        QTest::newRow("no, linked settings file") << int(QMessageBox::No) << true;
    }

    void userFilesSurviveTheStart()
    {
        QFETCH(int, answer);
        QFETCH(bool, linkedSettings);
        const SessionFolderFixture session;
        const QTemporaryDir home;
        const SettingsFolderScope settingsFolder(home.filePath("config"));
        const QString project = home.filePath("song.kvp");
        const QByteArray binaryProject = QByteArray("KVP02") + QByteArray(40, '\x01');
        QVERIFY(write(project, binaryProject));
        QVERIFY(write(project + ".backup", binaryProject));
        QVERIFY(write(project + ".201226", binaryProject));
        QVERIFY(write(project + ".todo01", QByteArray()));
        QVERIFY(write(home.filePath("other.kvp.aB3xY9"), QByteArray()));

        const QString configFolder = home.filePath("config/TRELMO");
        const QString settingsFile = configFolder + "/Korvane Pro 5.0.conf";
        const QString linkedFolder = home.filePath("dotfiles");
        const QByteArray settings = "[General]\ncoloricon=#010203\n";
        QVERIFY(QDir().mkpath(configFolder));
        if (linkedSettings) {
            QVERIFY(write(linkedFolder + "/korvane.conf", settings));
            QVERIFY(QFile::link(linkedFolder + "/korvane.conf", settingsFile));
            for (const QString& name : QStringList{"korvane.conf.backup", "korvane.conf.old123", "korvane.conf.README",
                                        "korvane.conf.lock"})
                QVERIFY(write(linkedFolder + "/" + name, "someone's " + name.toUtf8()));
            // A name like the store's own, in the folder the link leads to.
            QVERIFY(write(goneMakersSaveFile(linkedFolder + "/korvane.conf").replace(".save(", ".kept("), settings));
        } else {
            QVERIFY(write(settingsFile, settings));
        }
        for (const QString& name : QStringList{".backup", ".before", ".aB3xY9"})
            QVERIFY(write(settingsFile + name, settings));
        for (const QString& name : QStringList{"notes.txt", "session_x_project_1.kvx.AbC123", "take.wav"})
            QVERIFY(write(session.filePath(name), name.toUtf8()));
        const QMap<QString, QByteArray> userFiles = contentBelow(home.path());
        const QStringList userSessionFiles = session.files();

        QVERIFY(killedRun(session.path(), "content", 12, project));
        // A save file of the project that the killed run left goes.
        const QString leftSaveFile = goneMakersSaveFile(project);
        QVERIFY(write(leftSaveFile, binaryProject));
        const QStringList orphans = SessionBackup::orphaned();
        QCOMPARE(orphans.size(), 1);
        QStringList kept = userSessionFiles + QStringList{QFileInfo(orphans.first()).fileName()};
        for (const QString& name : SessionScan::namedFiles(orphans.first())) {
            kept << name;
            if (QFileInfo::exists(session.filePath(name + ".journal")))
                kept << name + ".journal";
        }
        kept.sort();

        qApp->setProperty("sessionid", QStringLiteral("recovery"));
        Prompt::setResponder([answer](const Prompt::Request& request) {
            return request.title == QLatin1String("Recover Session") ? QMessageBox::StandardButton(answer)
                                                                     : QMessageBox::No;
        });
        {
            GuardedSettings store("TRELMO", "Korvane Pro 5.0");
            QCOMPARE(store.fileName(), settingsFile);
            store.removeLeftovers();
        }
        ProjectTabs tabs;
        tidyAtStart(session.path(), tabs);
        if (answer == QMessageBox::Yes) {
            QCOMPARE(tabs.count(), 1);
            QCOMPARE(tabs.projects().first().filePath, project);
            QVERIFY(tabs.close(0));
            kept = userSessionFiles;
        }
        Prompt::setResponder({});

        const QMap<QString, QByteArray> after = contentBelow(home.path());
        for (auto file = userFiles.cbegin(); file != userFiles.cend(); ++file)
            QVERIFY2(after.value(file.key()) == file.value(), qPrintable(file.key()));
        QVERIFY(!QFileInfo::exists(leftSaveFile));
        QCOMPARE(after.size(), userFiles.size());
        QCOMPARE(session.files(), kept);
    }
};

QTEST_MAIN(TestSessionCleanup)
#include "tst_sessioncleanup.moc"
