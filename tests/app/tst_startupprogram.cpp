#include "app/SettingsStore.h"
#include "tests/app/TinyWav.h"

#include <QDirIterator>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A fresh home for one start of the staged program: its own documents,
// settings and temporary folders. Message boxes are answered (and written to
// standard error) by the program's test hook, the event loop quits at once,
// and a restart is printed instead of started.
class Home
{
public:
    Home()
    {
        QDir root(m_dir.path());
        root.mkpath("config");
        root.mkpath("tmp");
        root.mkpath("runtime");
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", m_dir.path());
        m_environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_environment.insert("XDG_DATA_HOME", m_dir.filePath("data"));
        m_environment.insert("XDG_CACHE_HOME", m_dir.filePath("cache"));
        m_environment.insert("TMPDIR", m_dir.filePath("tmp"));
        m_environment.insert("XDG_RUNTIME_DIR", runtime());
        m_environment.insert("KORVANE_TEST_QUIT", "1");
        m_environment.insert("KORVANE_TEST_PROMPTS", "");
        m_environment.insert("KORVANE_TEST_PRINT_RESTART", "1");
    }

    QString documents() const { return m_dir.filePath("Documents"); }
    QString runtime() const { return m_dir.filePath("runtime"); }
    // The running instance's session socket.
    QString sessionSocket() const { return runtime() + "/kvp5srv"; }
    QProcessEnvironment& environment() { return m_environment; }
    QString logs() const { return documents() + "/" + defaults().property("name").toString() + " logs"; }

    // The program's store in this home, as the platform keeps it here.
    std::unique_ptr<QSettings> store() const
    {
        const QObject& settings = defaults();
        const QString file = QString("%1/config/%2/%3 %4.%5.conf")
                                 .arg(m_dir.path(), settings.property("vendor").toString(),
                                      settings.property("name").toString(), settings.property("major").toString(),
                                      settings.property("minor").toString());
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }

    // A store the program keeps: written by a program of this settings version.
    void storeValues(const QVariantMap& values) const
    {
        auto settings = store();
        settings->setValue("settingsversion", defaults().property("settingsversion"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings->setValue(it.key(), it.value());
    }

    Result run(const QStringList& arguments, const QString& workingDirectory = QString()) const
    {
        QProcess process;
        start(&process, arguments, workingDirectory);
        return finish(&process);
    }

    void start(QProcess* process, const QStringList& arguments, const QString& workingDirectory = QString()) const
    {
        process->setProcessEnvironment(m_environment);
        process->setWorkingDirectory(workingDirectory.isEmpty() ? m_dir.path() : workingDirectory);
        process->start(KORVANE_PROGRAM, arguments);
    }

    static Result finish(QProcess* process)
    {
        Result result;
        if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process->exitCode();
        result.out = QString::fromUtf8(process->readAllStandardOutput());
        result.err = QString::fromUtf8(process->readAllStandardError());
        return result;
    }

    static const QObject& defaults()
    {
        static QObject s_defaults;
        static bool s_loaded = false;
        if (!s_loaded) {
            QString edition;
            s_loaded = SettingsStore::load(&s_defaults, &edition);
        }
        return s_defaults;
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
};

QStringList lines(const QString& text)
{
    return text.split('\n', Qt::SkipEmptyParts);
}

QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return lines(QString::fromUtf8(file.readAll()));
}

QStringList testLines(const Result& result, const QString& kind)
{
    return lines(result.err).filter(QRegularExpression("^KORVANE_TEST " + kind + "\\|"));
}

// The plug-in libraries staged beside the program.
int stagedPluginCount()
{
    QStringList libraries;
    QDirIterator it(QFileInfo(KORVANE_PROGRAM).absolutePath() + "/../Plugins", {"*.so"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        libraries << it.next();
    return libraries.size();
}

// The session logs in `folder`.
QStringList logFiles(const QString& folder)
{
    QStringList logs = QDir(folder).entryList(QDir::Files, QDir::Name);
    return logs.filter(QRegularExpression("^\\d{4}\\.\\d\\d\\.\\d\\d-\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\.txt$"));
}

} // namespace

class TestStartupProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        QVERIFY(QFileInfo(KORVANE_PROGRAM).isExecutable());
        QVERIFY(Home::defaults().property("name").isValid());
    }

    void earlyEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("lone critical error") << QStringList{"-criticalerror"}
                                             << "KORVANE_TEST prompt|Critical|Critical Error ()||Ok";
        QTest::newRow("critical error from the crash guard")
            << QStringList{"-criticalerror", "11", "no OpenGL 3.3 context"}
            << "KORVANE_TEST prompt|Critical|Critical Error (11)|no OpenGL 3.3 context|Ok";
        QTest::newRow("unknown edition") << QStringList{"-edition", "nosuch"}
                                         << "KORVANE_TEST prompt|Warning|Error|nosuch is not a valid edition id.|Ok";
    }

    void earlyEnds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, prompt);
        Home home;
        const Result result = home.run(arguments);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(testLines(result, "prompt"), QStringList{prompt});
        QVERIFY(!result.out.contains("launching"));
        QVERIFY(!QFileInfo::exists(home.logs()));
    }

    void normalStartAndEnd()
    {
        Home home;
        const Result result = home.run({});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(!result.err.contains("CRITICAL"), qPrintable(result.err));
        QVERIFY(testLines(result, "prompt").isEmpty());
        QVERIFY(result.out.contains("INFO\tlaunching Korvane Pro (5.0.130 - x64 - Qt "));
        QVERIFY(!result.out.contains("DEBUG"));
        // The WAV file plug-in at least is staged, and every staged plug-in loads.
        QVERIFY(stagedPluginCount() >= 1);
        QVERIFY2(lines(result.out).contains(QString("INFO\t%1 Plugins loaded").arg(stagedPluginCount())),
                 qPrintable(result.out));
        QVERIFY(lines(result.out).contains("INFO\tReady"));
        QCOMPARE(lines(result.out).last(), QStringLiteral("INFO\tsession ended"));
        const QStringList logs = logFiles(home.logs());
        QCOMPARE(logs.size(), 1);
        const QStringList logLines = linesOf(home.logs() + "/" + logs.first());
        // The log opens once the settings are known: the banner comes first.
        QVERIFY(logLines.first().endsWith("\tINFO\t" + QString(KORVANE_PROGRAM) + " "));
        QVERIFY(logLines.last().endsWith("\tINFO\tsession ended"));
    }

    // A file on the command line reaches the import queue of the window.
    void fileArgumentIsImported()
    {
        Home home;
        QTemporaryDir folder;
        const QString song = folder.filePath("song.wav");
        QVERIFY(writeTinyWav(song));
        const Result result = home.run({song});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(!result.err.contains("CRITICAL"), qPrintable(result.err));
        QVERIFY2(lines(result.out).contains("INFO\tsession import (edit) " + song + " (start: 0 samples) from song.wav"),
                 qPrintable(result.out));
        QCOMPARE(lines(result.out).last(), QStringLiteral("INFO\tsession ended"));
    }

    void specialFileArgumentIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a link to the root folder") << "root";
    }

    // A file named like a sound file that is no regular file is never handed
    // to the file plug-in, which would wait on a FIFO for a writer: the
    // window comes up and says the file could not be read.
    void specialFileArgumentIsRefused()
    {
        QFETCH(QString, kind);
        Home home;
        QTemporaryDir folder;
        const QString path = folder.filePath("x.wav");
        if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else
            QVERIFY(QFile::link("/", path));
        const Result result = home.run({path});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(lines(result.out).contains("INFO\tReady"), qPrintable(result.out));
        QCOMPARE(testLines(result, "prompt"),
                 QStringList{"KORVANE_TEST prompt|Critical|Unsupported Format|"
                             "The file you selected could not be read (unsupported format).|Ok"});
        QVERIFY2(result.err.contains("import of " + path + " refused: it is no regular file"), qPrintable(result.err));
    }

    void debugLogStartsInDocumentsAndMoves()
    {
        Home home;
        const Result result = home.run({"-debug"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(QDir(home.documents()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QFileInfo(home.logs()).fileName()});
        const QStringList logs = logFiles(home.logs());
        QCOMPARE(logs.size(), 1);
        const QStringList logLines = linesOf(home.logs() + "/" + logs.first());
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\tDEBUG\\tmain\\+\\d+ log started$")
                     .match(logLines.first())
                     .hasMatch(),
                 qPrintable(logLines.first()));
        QVERIFY(logLines.last().endsWith("\tINFO\tsession ended"));
    }

    void scaleFactorRestartsOnce_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("restart");
        QTest::newRow("too large for 1200 pixels") << "2.5" << QStringList{} << "KORVANE_TEST restart|-dpiscaling|1";
        QTest::newRow("fits") << "2" << QStringList{"-threads", "2"}
                              << "KORVANE_TEST restart|-threads|2|-dpiscaling|2";
    }

    void scaleFactorRestartsOnce()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, arguments);
        QFETCH(QString, restart);
        Home home;
        home.storeValues({{"dpiscaling", stored}});
        const Result first = home.run(arguments);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(testLines(first, "restart"), QStringList{restart});
        QVERIFY(!first.out.contains("launching"));

        const QStringList restarted = restart.split('|').mid(1);
        const Result second = home.run(restarted);
        QCOMPARE(second.exitCode, 0);
        QVERIFY(testLines(second, "restart").isEmpty());
        QCOMPARE(lines(second.out).last(), QStringLiteral("INFO\tsession ended"));
        // The stored factor itself is left as it was.
        QCOMPARE(home.store()->value("dpiscaling").toString(), stored);
    }

    // The screen is 1200 pixels high: a factor of 4 from the command line
    // would make a window larger than it, and is lowered to 1 by one restart.
    void scaleFactorArgumentIsCapped()
    {
        Home home;
        const Result first = home.run({"-dpiscaling", "4", "-threads", "2"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(testLines(first, "restart"), QStringList{"KORVANE_TEST restart|-threads|2|-dpiscaling|1"});
        QVERIFY(!first.out.contains("launching"));

        const Result second = home.run({"-threads", "2", "-dpiscaling", "1"});
        QCOMPARE(second.exitCode, 0);
        QVERIFY(testLines(second, "restart").isEmpty());
        QVERIFY(lines(second.out).contains("INFO\tReady"));

        const Result fits = home.run({"-dpiscaling", "2"});
        QCOMPARE(fits.exitCode, 0);
        QVERIFY(testLines(fits, "restart").isEmpty());
        QVERIFY(lines(fits.out).contains("INFO\tReady"));

        // At 3.1 the screen is 387 pixels high (1199.7 device pixels as Qt
        // rounds it): the warning gives the whole figure its decision used.
        const Result odd = home.run({"-dpiscaling", "3.1"});
        QCOMPARE(testLines(odd, "restart"), QStringList{"KORVANE_TEST restart|-dpiscaling|1"});
        QCOMPARE(lines(odd.err).filter("-dpiscaling 3.1 is too large"),
                 QStringList{"WARNING\t-dpiscaling 3.1 is too large for this screen: at that factor it is 387 pixels "
                             "high, below the 500 a window needs; restarting with 1"});
    }

    // A buffer limit at the top of its type is corrected once, to what the
    // machine holds; a file's buffers lay out no more slots than its frames
    // need, so the window comes up with the file as usual.
    void largestBufferLimitStarts()
    {
        Home home;
        home.storeValues({{"maxbuffersizemb", "2147483647"}});
        QTemporaryDir folder;
        const QString song = folder.filePath("song.wav");
        QVERIFY(writeTinyWav(song));
        const Result result = home.run({song});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(lines(result.out).contains("INFO\tsession import (edit) " + song + " (start: 0 samples) from song.wav"),
                 qPrintable(result.out));
        QVERIFY2(lines(result.out).contains("INFO\tReady"), qPrintable(result.out));
        QCOMPARE(lines(result.err).filter("maxbuffersizemb").size(), 1);
        QVERIFY(testLines(result, "prompt").isEmpty());
    }

    // A negative "maxlogs" is clamped to 0: only this session's log is kept,
    // and nothing but old session logs is deleted.
    void logPruningWithANegativeMaxLogs()
    {
        Home home;
        home.storeValues({{"maxlogs", "-5"}});
        QVERIFY(QDir().mkpath(home.logs()));
        for (const char* name : {"2020.01.01-00.00.00.000.txt", "2020.01.02-00.00.00.000.txt", "notes.txt"}) {
            QFile file(home.logs() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const Result result = home.run({});
        QCOMPARE(result.exitCode, 0);
        const QStringList remaining = QDir(home.logs()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(remaining.size(), 2);
        QVERIFY(remaining.contains("notes.txt"));
        QVERIFY(!remaining.contains("2020.01.02-00.00.00.000.txt"));
    }

    void secondStartHandsOver_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("a file from another folder") << true;
        QTest::newRow("no file") << false;
    }

    // The running instance A receives the file of a second start B, which
    // ends at once; A quits after that socket (a test hook).
    void secondStartHandsOver()
    {
        QFETCH(bool, withFile);
        Home home;
        home.environment().remove("KORVANE_TEST_QUIT");
        home.environment().insert("KORVANE_TEST_QUIT_AFTER_SOCKET", "1");
        QProcess instance;
        home.start(&instance, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home.sessionSocket()) || instance.state() == QProcess::NotRunning,
                                 30000);
        QVERIFY(QFileInfo(home.sessionSocket()).isWritable());

        QTemporaryDir folder;
        QVERIFY(writeTinyWav(folder.filePath("song.wav")));
        const Result second = home.run(withFile ? QStringList{"song.wav"} : QStringList{}, folder.path());
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(!second.out.contains("launching"), qPrintable(second.out));

        const Result first = Home::finish(&instance);
        QCOMPARE(first.exitCode, 0);
        QVERIFY2(!first.err.contains("CRITICAL"), qPrintable(first.err));
        const QStringList imports = lines(first.out).filter(QRegularExpression("^INFO\tsession import "));
        QCOMPARE(imports, withFile ? QStringList{"INFO\tsession import (edit) " + folder.filePath("song.wav")
                                                 + " (start: 0 samples) from song.wav"}
                                   : QStringList());
        // The socket file goes with the instance.
        QVERIFY(!QFileInfo::exists(home.sessionSocket()));
    }

    // An instance that goes before reading everything: the second start
    // does not pass for one whose files were handed over.
    void goneInstanceFailsTheSecondStart()
    {
        Home home;
        QTemporaryDir folder;
        QVERIFY(writeTinyWav(folder.filePath("song.wav")));
        // More than a socket holds unread.
        QStringList arguments;
        for (int i = 0; i < 4000; ++i)
            arguments << QStringLiteral("song.wav");
        QLocalServer fake;
        QVERIFY(fake.listen(home.sessionSocket()));
        QProcess second;
        home.start(&second, arguments, folder.path());
        QVERIFY(fake.waitForNewConnection(30000));
        delete fake.nextPendingConnection();
        fake.close();
        const Result result = Home::finish(&second);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(lines(result.err).filter(QRegularExpression("^CRITICAL\tcould not hand the command line to the "
                                                             "running instance: "))
                         .size()
                     == 1,
                 qPrintable(result.err));
    }

    void resetClearsTheStore()
    {
        Home home;
        home.storeValues({{"maxlogs", "5"}});
        QCOMPARE(home.run({"-reset"}).exitCode, 0);
        // The cleared store gets back only what the Display panel writes at
        // every start: the sections the settings hide.
        const QStringList hiddenSections{"show3dsettings", "showwavesettings", "showwindowsettings"};
        QCOMPARE(home.store()->allKeys(), hiddenSections);
        QCOMPARE(home.run({}).exitCode, 0);
        QCOMPARE(home.store()->allKeys(), QStringList{"settingsversion"} + hiddenSections);
    }
};

QTEST_GUILESS_MAIN(TestStartupProgram)
#include "tst_startupprogram.moc"
