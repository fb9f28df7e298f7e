#include "app/SessionScan.h"
#include "core/SessionFolder.h"
#include "platform/ProcessLiveness.h"

#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Answers every question with `answer` and counts the questions.
struct Answer
{
    int questions = 0;
    explicit Answer(QMessageBox::StandardButton answer)
    {
        Prompt::setResponder([this, answer](const Prompt::Request& request) {
            ++questions;
            titles << request.title;
            return answer;
        });
    }
    ~Answer() { Prompt::setResponder({}); }
    QStringList titles;
};

// A process id that no process has any more.
qint64 goneProcessId()
{
    QProcess process;
    process.start("true", QStringList());
    if (!process.waitForStarted())
        return 0;
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

QString backup(qint64 writer, const QStringList& layerFiles = {})
{
    QString text = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvxml version=\"1.0\" processid=\"%1\">\n"
                           "    <project sampletype=\"1\" samplerate=\"48000\">\n")
                       .arg(writer);
    for (const QString& file : layerFiles)
        text += QString("        <layer name=\"L\" path=\"%1\"/>\n").arg(file);
    return text + "    </project>\n</kvxml>\n";
}

qint64 ownId()
{
    return QCoreApplication::applicationPid();
}

} // namespace

class TestSessionScan : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir* m_root = nullptr;
    QString m_folder;

    void write(const QString& name, const QString& content = QString(), int ageDays = 0)
    {
        const QString path = m_folder + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        file.flush();
        if (ageDays > 0) {
            const QDateTime then = QDateTime::currentDateTime().addSecs(-qint64(ageDays) * 86400);
            QVERIFY(file.setFileTime(then, QFileDevice::FileModificationTime));
        }
    }

    bool exists(const QString& name) const { return QFileInfo::exists(m_folder + "/" + name); }

    SessionScan::Settings settings(qint64 maxAgeDays = 7) const
    {
        SessionScan::Settings result;
        result.folder = m_folder;
        result.backupExtension = "kvx";
        result.maxAgeDays = maxAgeDays;
        return result;
    }

    void checkRemaining(const QStringList& deleted, const QStringList& kept)
    {
        for (const QString& name : deleted)
            QVERIFY2(!exists(name), qPrintable(name + " was not deleted"));
        for (const QString& name : kept)
            QVERIFY2(exists(name), qPrintable(name + " was deleted"));
    }

private slots:
    void init()
    {
        m_root = new QTemporaryDir;
        m_folder = m_root->filePath("session");
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanup()
    {
        delete m_root;
        m_root = nullptr;
    }

    void asksOnlyForOrphans_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("asks");
        QTest::newRow("writer still runs") << "session_a_project_1.kvx" << backup(ownId()) << false;
        QTest::newRow("writer gone") << "session_a_project_1.kvx" << backup(goneProcessId()) << true;
        // A writer is the process of its id that started when it did,
        // whatever program it runs; a backup of an older build names no start,
        // and any live process of its id keeps it.
        QTest::newRow("writer still runs, with its start")
            << "session_a_project_1.kvx"
            << backup(ownId()).replace("\">\n", QString("\" processstart=\"%1\">\n").arg(processStartTime(ownId())))
            << false;
        QTest::newRow("a later process of the writer's id")
            << "session_a_project_1.kvx"
            << backup(ownId()).replace("\">\n", QString("\" processstart=\"%1\">\n").arg(processStartTime(ownId()) + 1))
            << true;
        QTest::newRow("older build, its id still used") << "session_a_project_1.kvx" << backup(1) << false;
        QTest::newRow("no XML") << "session_a_project_1.kvx" << "not a backup" << true;
        QTest::newRow("no processid") << "session_a_project_1.kvx" << "<kvxml version=\"1.0\"/>" << true;
        QTest::newRow("processid no number")
            << "session_a_project_1.kvx" << QString("<kvxml processid=\"%1x\"/>").arg(ownId()) << true;
        QTest::newRow("only the first element counts")
            << "session_a_project_1.kvx"
            << QString("<kvxml version=\"1.0\"><project processid=\"%1\"/></kvxml>").arg(ownId()) << true;
        QTest::newRow("any name below the folder") << "old/mix.kvx" << backup(goneProcessId()) << true;
        QTest::newRow("suffix compared exactly") << "session_a_project_1.KVX" << backup(goneProcessId()) << false;
    }

    void asksOnlyForOrphans()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(bool, asks);
        write(name, content);
        write("song.wav");
        Answer no(QMessageBox::No);
        int recovered = 0;
        SessionScan::offerRecovery(settings(), nullptr, [&recovered] { return ++recovered > 0; });
        QCOMPARE(no.questions, asks ? 1 : 0);
        if (asks)
            QCOMPARE(no.titles, QStringList{"Recover Session"});
        QCOMPARE(recovered, 0);
        QVERIFY(exists(name));
    }

    void yesRecovers()
    {
        write("session_a_project_1.kvx", backup(goneProcessId(), {"layer(a1).pcm"}));
        write("layer(a1).pcm");
        Answer yes(QMessageBox::Yes);
        int recovered = 0;
        SessionScan::offerRecovery(settings(), nullptr, [&recovered] { return ++recovered > 0; });
        QCOMPARE(recovered, 1);
        checkRemaining({}, {"session_a_project_1.kvx", "layer(a1).pcm"});
    }

    // Reset discards what a crashed session left, and nothing else: no file a
    // running instance uses, no file of the user's in a folder they chose.
    void resetDiscardsOrphansAndTheirFiles()
    {
        const qint64 gone = goneProcessId();
        write("session_old_project_1.kvx",
              backup(gone, {"layer(a1).pcm", "layer(ab).pcm", "layer(a2).pcm.lock", "song.wav", "../outside.pcm",
                            "sub/layer(d1).pcm"}));
        write("session_junk_project_3.kvx", "not XML");
        write("session_live_project_2.kvx", backup(ownId(), {"layer(b1).pcm", "layer(ab).pcm"}));
        for (const char* name : {"layer(a1).pcm", "layer(ab).pcm", "layer(a2).pcm.lock", "layer(b1).pcm",
                                 "layer(c1).pcm", "song.wav", "notes.txt", "sub/mix.kvx", "sub/layer(d1).pcm"})
            write(name, name == QLatin1String("sub/mix.kvx") ? backup(gone, {"layer(d1).pcm"}) : QString());
        QFile outside(m_root->filePath("outside.pcm"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();

        Answer reset(QMessageBox::Reset);
        SessionScan::offerRecovery(settings(), nullptr, {});
        QCOMPARE(reset.questions, 1);
        checkRemaining({"session_old_project_1.kvx", "session_junk_project_3.kvx", "layer(a1).pcm",
                        "layer(a2).pcm.lock"},
                       {"session_live_project_2.kvx", "layer(ab).pcm", "layer(b1).pcm", "layer(c1).pcm", "song.wav",
                        "notes.txt", "sub/mix.kvx", "sub/layer(d1).pcm"});
        QVERIFY(outside.exists());
    }

    // What runs that are gone left and nothing needs goes; a file of a run
    // that still has its backup, one a backup names, one in use and one of
    // a name the scan does not know stay.
    void leftoversOfGoneRunsGo()
    {
        const qint64 goneA = goneProcessId();
        const qint64 goneB = goneProcessId();
        const auto layerOf = [](const QString& creator, int number) {
            return QString("layer(%1%2).pcm").arg(creator).arg(number, 16, 16, QLatin1Char('0'));
        };
        const QString a = QString("%1%2").arg(goneA, 8, 16, QLatin1Char('0')).arg(1, 16, 16, QLatin1Char('0'));
        const QString b = QString("%1%2").arg(goneB, 8, 16, QLatin1Char('0')).arg(1, 16, 16, QLatin1Char('0'));
        const QString own = SessionFolder::creatorDigits();
        const QString project = m_root->filePath("song.kvp");
        write("session_b_project_1.kvx",
              backup(goneB, {layerOf(a, 2)}).replace("<project ", QString("<project path=\"%1\" ").arg(project)));
        for (int number = 1; number <= 3; ++number)
            write(layerOf(a, number));
        for (const QString& name : {layerOf(b, 1), layerOf(own, 1), QString("layer(c1).pcm"), QString("journal.bin")})
            write(name);
        // Journals go with their layer files, also when those are gone.
        for (const QString& layer : {layerOf(a, 1), layerOf(a, 2), layerOf(a, 4), layerOf(own, 1)})
            write(layer + ".journal");
        write("session_b_project_1.kvx.AbC123");
        write("session_live_project_2.kvx.XyZ789");
        write("session_q_project_3.kvx.Qq1Qq1", backup(ownId()));
        for (const char* name : {"song.kvp", "song.kvp.aB3xY9", "song.kvp.Open12", "other.kvp.aB3xY9"})
            write(QString("../") + name);
        write("../song.kvp.KVPxx1", "KVP02 and more");
        write("../song.kvp.Txt123", "hello");

        // In use: one layer file mapped (its descriptor closed, as the
        // program keeps them), two save files held open.
        const QByteArray mapped = QFile::encodeName(m_folder + "/" + layerOf(a, 3));
        const int fd = ::open(mapped.constData(), O_RDWR);
        QVERIFY(fd >= 0 && ::ftruncate(fd, 4096) == 0);
        void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        QVERIFY(map != MAP_FAILED);
        QFile writing(m_folder + "/session_live_project_2.kvx.XyZ789");
        QFile saving(m_root->filePath("song.kvp.Open12"));
        QVERIFY(writing.open(QIODevice::ReadWrite) && saving.open(QIODevice::ReadWrite));

        SessionScan(settings()).discardLeftovers();
        ::munmap(map, 4096);
        checkRemaining({layerOf(a, 1), layerOf(a, 1) + ".journal", layerOf(a, 4) + ".journal",
                        "session_b_project_1.kvx.AbC123", "../song.kvp.aB3xY9", "../song.kvp.KVPxx1"},
                       {"session_b_project_1.kvx", layerOf(a, 2), layerOf(a, 2) + ".journal", layerOf(a, 3),
                        layerOf(b, 1), layerOf(own, 1), layerOf(own, 1) + ".journal",
                        "layer(c1).pcm", "journal.bin", "session_live_project_2.kvx.XyZ789",
                        "session_q_project_3.kvx.Qq1Qq1", "../song.kvp", "../song.kvp.Open12", "../song.kvp.Txt123",
                        "../other.kvp.aB3xY9"});
    }

    void expiredOwnFilesGo()
    {
        write("session_old_project_1.kvx", backup(goneProcessId(), {"layer(a1).pcm"}), 8);
        write("session_live_project_2.kvx", backup(ownId(), {"layer(b1).pcm"}), 8);
        for (const char* name : {"layer(a1).pcm", "layer(b1).pcm", "layer(b1).pcm.journal", "layer(c1).pcm",
                                 "layer(c1).pcm.journal", "layer(c2).lock",
                                 "session_x_project_4.lock", "song.wav", "take.WAV", "notes.pcm", "sub/mix.kvx",
                                 "sub/layer(d1).pcm"})
            write(name, QString(), 8);
        write("layer(y1).pcm", QString(), 6);

        SessionScan(settings(7)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        checkRemaining({"session_old_project_1.kvx", "layer(a1).pcm", "layer(c1).pcm", "layer(c1).pcm.journal",
                        "layer(c2).lock", "session_x_project_4.lock"},
                       {"session_live_project_2.kvx", "layer(b1).pcm", "layer(b1).pcm.journal", "song.wav", "take.WAV", "notes.pcm",
                        "sub/mix.kvx", "sub/layer(d1).pcm", "layer(y1).pcm"});
    }

    void ageLimit_data()
    {
        QTest::addColumn<int>("maxAgeDays");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("8 days of 7") << 7 << 8 << true;
        QTest::newRow("6 days of 7") << 7 << 6 << false;
        QTest::newRow("31 days of 30, past 32 bits") << 30 << 31 << true;
        QTest::newRow("29 days of 30") << 30 << 29 << false;
    }

    void ageLimit()
    {
        QFETCH(int, maxAgeDays);
        QFETCH(int, ageDays);
        QFETCH(bool, deleted);
        write("layer(1).pcm", QString(), ageDays);
        SessionScan(settings(maxAgeDays)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(!exists("layer(1).pcm"), deleted);
    }
};

QTEST_MAIN(TestSessionScan)
#include "tst_sessionscan.moc"
