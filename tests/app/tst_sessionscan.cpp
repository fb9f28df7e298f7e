/*
 * Checks what a scan of a session folder does with files that earlier runs left there: when it
 * offers recovery, and which files it deletes on a reset, as leftovers or for their age. Each case
 * fills a fresh temporary folder with backups, layer files and save files, calls one entry point
 * of the scan and then looks at which names remain. Whether a writer or maker counts as running
 * rests on process ids: those of ended children stand for crashed sessions, those of the test
 * itself or of a waiting child for live ones. Questions go to a responder that must be installed
 * before the scan starts, so no case waits for a person.
 */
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
        // The responder holds `this`, so the object must stay in scope until the scan has
        // returned. The destructor installs an empty responder, or the next question would write
        // into a destroyed object.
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
    // Runs a short program to its end and waits for it, so that the system has released the id by
    // the time it is returned. Gives 0 if the program cannot be started.
    QProcess process;
    process.start("true", QStringList());
    if (!process.waitForStarted())
        return 0;
    // Has to be read before waitForFinished(): QProcess reports 0 once no process is running.
    const qint64 id = process.processId();
    process.waitForFinished();
    return id;
}

// Builds the text of a backup with the writer's id on the root element and one layer element per
// file. Tests alter the result with replace(): a quote, `>` and a line break end both the kvxml
// and the project tag, but not the XML declaration or a layer, so both opening tags receive an
// added processstart.
QString backup(qint64 writer, const QStringList& layerFiles = {})
{
    QString text = QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvxml version=\"1.0\" processid=\"%1\">\n"
                           "    <project sampletype=\"1\" samplerate=\"48000\">\n")
                       .arg(writer);
    // Names are inserted without XML escaping, so they must not contain quotes, `&` or `<`.
    for (const QString& file : layerFiles)
        text += QString("        <layer name=\"L\" path=\"%1\"/>\n").arg(file);
    return text + "    </project>\n</kvxml>\n";
}

qint64 ownId()
{
    return QCoreApplication::applicationPid();
}

// The first 24 of the 40 digits a session file's name gives its maker: the
// process id and its start time (-1: unknown).
QString makerDigits(qint64 processId, qint64 startTime = 1)
{
    // Eight hex digits of the id, then sixteen of the start time, both padded with zeros: id 4660
    // with start 1 gives 00001234 followed by 0000000000000001. The cast turns -1 into sixteen
    // digits f.
    return QString("%1%2").arg(processId, 8, 16, QLatin1Char('0')).arg(quint64(startTime), 16, 16, QLatin1Char('0'));
}

QString layerOf(const QString& creator, int number)
{
    // The number fills the last 16 digits, so a creator of 24 digits makes a full name of 40.
    return QString("layer(%1%2).pcm").arg(creator).arg(number, 16, 16, QLatin1Char('0'));
}

// A save file's name as MarkedSaveFile makes it.
QString saveFileOf(const QString& target, const QString& creator)
{
    // Sixteen fives bring the 24 digits of the creator to the full 40.
    return target + ".save(" + creator + QString(16, '5') + ")";
}

} // namespace

class TestSessionScan : public QObject
{
    Q_OBJECT

private:
    // Owned; made anew for each test and data row, and deleted with everything in it by cleanup().
    QTemporaryDir* m_root = nullptr;
    // A subfolder of m_root rather than the root itself, so that tests can put files beside the
    // session folder under names with "../" and still have them removed.
    QString m_folder;

    // Creates a file below or, with "../", beside the session folder, making parent folders as
    // needed. A positive age moves the modification time back by that many days. A failed QVERIFY
    // in here marks the test as failed but returns only from this helper.
    void write(const QString& name, const QString& content = QString(), int ageDays = 0)
    {
        const QString path = m_folder + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        // Must come before the time is set: bytes still in the buffer would be written on closing
        // and make the file new again.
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

    // Stops at the first name that is not as expected, so a failure reports one file and leaves
    // the later ones unchecked.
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
        // Qt Test calls this after a failed test too, so a case may return early without leaving
        // files behind.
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
        // Same id as the running test, but a start time off by one: the id alone must not make the
        // writer count as alive.
        QTest::newRow("a later process of the writer's id")
            << "session_a_project_1.kvx"
            << backup(ownId()).replace("\">\n", QString("\" processstart=\"%1\">\n").arg(processStartTime(ownId()) + 1))
            << true;
        // Process 1 lives as long as the system does, and this backup has no processstart to
        // compare.
        QTest::newRow("older build, its id still used") << "session_a_project_1.kvx" << backup(1) << false;
        QTest::newRow("no XML") << "session_a_project_1.kvx" << "not a backup" << true;
        QTest::newRow("no processid") << "session_a_project_1.kvx" << "<kvxml version=\"1.0\"/>" << true;
        // The digits before the x are the id of the running test. A lenient parse would find a
        // live writer and ask nothing.
        QTest::newRow("processid no number")
            << "session_a_project_1.kvx" << QString("<kvxml processid=\"%1x\"/>").arg(ownId()) << true;
        // The id of a live process stands on the inner element, so reading it there would wrongly
        // suppress the question.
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
        // An ordinary file beside the backup, which must not add a question of its own.
        write("song.wav");
        Answer no(QMessageBox::No);
        int recovered = 0;
        SessionScan::offerRecovery(settings(), nullptr, [&recovered] { return ++recovered > 0; });
        QCOMPARE(no.questions, asks ? 1 : 0);
        if (asks)
            QCOMPARE(no.titles, QStringList{"Recover Session"});
        // Answering No neither starts the recovery nor deletes the backup, whichever row runs.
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
        // Of the six names in this orphan, only layer(a1).pcm and layer(a2).pcm.lock may go. The
        // live backup also names layer(ab).pcm, song.wav is no layer file, and the last two lie
        // outside the folder's own level.
        write("session_old_project_1.kvx",
              backup(gone, {"layer(a1).pcm", "layer(ab).pcm", "layer(a2).pcm.lock", "song.wav", "../outside.pcm",
                            "sub/layer(d1).pcm"}));
        write("session_junk_project_3.kvx", "not XML");
        write("session_live_project_2.kvx", backup(ownId(), {"layer(b1).pcm", "layer(ab).pcm"}));
        // The backup in the subfolder is an orphan as well, yet Reset leaves it and its layer file
        // alone. Nothing names layer(c1).pcm, so it stays too.
        for (const char* name : {"layer(a1).pcm", "layer(ab).pcm", "layer(a2).pcm.lock", "layer(b1).pcm",
                                 "layer(c1).pcm", "song.wav", "notes.txt", "sub/mix.kvx", "sub/layer(d1).pcm"})
            write(name, name == QLatin1String("sub/mix.kvx") ? backup(gone, {"layer(d1).pcm"}) : QString());
        QFile outside(m_root->filePath("outside.pcm"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();

        Answer reset(QMessageBox::Reset);
        SessionScan::offerRecovery(settings(), nullptr, {});
        // Three orphans, the one in the subfolder included, lead to a single question.
        QCOMPARE(reset.questions, 1);
        checkRemaining({"session_old_project_1.kvx", "session_junk_project_3.kvx", "layer(a1).pcm",
                        "layer(a2).pcm.lock"},
                       {"session_live_project_2.kvx", "layer(ab).pcm", "layer(b1).pcm", "layer(c1).pcm", "song.wav",
                        "notes.txt", "sub/mix.kvx", "sub/layer(d1).pcm"});
        QVERIFY(outside.exists());
    }

    // What runs that are gone left and nothing needs goes; a file of a run
    // that still has its backup, one a backup names, one in use, one whose
    // maker runs and one whose name tells no maker stay, beside the project
    // too, whatever it holds.
    void leftoversOfGoneRunsGo()
    {
        // Run b still has its backup, while run a has none of its own and only its layer 2 is
        // named, by b's backup.
        const qint64 goneB = goneProcessId();
        const QString a = makerDigits(goneProcessId());
        const QString b = makerDigits(goneB);
        const QString own = SessionFolder::creatorDigits();
        const QString project = m_root->filePath("song.kvp");
        // Adds the project's path to the backup, which ties the session to song.kvp outside the
        // session folder.
        write("session_b_project_1.kvx",
              backup(goneB, {layerOf(a, 2)}).replace("<project ", QString("<project path=\"%1\" ").arg(project)));
        // Three layer files of the same gone maker with three fates: nothing needs 1, the backup
        // names 2, and 3 is mapped further down.
        for (int number = 1; number <= 3; ++number)
            write(layerOf(a, number));
        for (const QString& name : {layerOf(b, 1), layerOf(own, 1), QString("layer(c1).pcm"), QString("journal.bin")})
            write(name);
        // Journals go with their layer files, also when those are gone.
        for (const QString& layer : {layerOf(a, 1), layerOf(a, 2), layerOf(a, 4), layerOf(own, 1)})
            write(layer + ".journal");
        const QString goneSave = saveFileOf("session_b_project_1.kvx", a);
        const QString openSave = saveFileOf("session_live_project_2.kvx", a);
        const QString liveSave = saveFileOf("session_q_project_3.kvx", own);
        for (const QString& name : {goneSave, openSave, liveSave, QString("session_b_project_1.kvx.AbC123")})
            write(name);
        // Only the save file of song.kvp made by run a may go. The one by b is held open, the one
        // by `own` has a live maker, other.kvp is not the project named in the backup, and the
        // remaining names carry no maker digits.
        const QStringList beside = {"song.kvp", saveFileOf("song.kvp", a), saveFileOf("song.kvp", b),
                                    saveFileOf("song.kvp", own), saveFileOf("other.kvp", a), "song.kvp.aB3xY9",
                                    "song.kvp.backup", "song.kvp.201226"};
        // All get the same content, so only name, maker and use can make the difference.
        for (const QString& name : beside)
            write("../" + name, "KVP02 and more");
        // A link of a save file's name leads to a file of the user's.
        const QString linked = "../" + saveFileOf("song.kvp", makerDigits(goneProcessId()));
        write("../mine.kvp", "KVP02");
        QVERIFY(QFile::link(m_root->filePath("mine.kvp"), m_folder + "/" + linked));

        // In use: one layer file mapped (its descriptor closed, as the
        // program keeps them), two save files held open.
        const QByteArray mapped = QFile::encodeName(m_folder + "/" + layerOf(a, 3));
        // The new file is empty, so it is extended to 4096 bytes to put the whole mapped range
        // inside it. The mapping outlasts the descriptor and is then the only sign of use.
        const int fd = ::open(mapped.constData(), O_RDWR);
        QVERIFY(fd >= 0 && ::ftruncate(fd, 4096) == 0);
        void* map = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        QVERIFY(map != MAP_FAILED);
        QFile writing(m_folder + "/" + openSave);
        QFile saving(m_root->filePath(saveFileOf("song.kvp", b)));
        // ReadWrite opens without truncating, and both files stay open until the test function
        // ends.
        QVERIFY(writing.open(QIODevice::ReadWrite) && saving.open(QIODevice::ReadWrite));

        SessionScan(settings()).discardLeftovers();
        ::munmap(map, 4096);
        checkRemaining({layerOf(a, 1), layerOf(a, 1) + ".journal", layerOf(a, 4) + ".journal", goneSave,
                        "../" + saveFileOf("song.kvp", a)},
                       {"session_b_project_1.kvx", layerOf(a, 2), layerOf(a, 2) + ".journal", layerOf(a, 3),
                        layerOf(b, 1), layerOf(own, 1), layerOf(own, 1) + ".journal", "layer(c1).pcm", "journal.bin",
                        openSave, liveSave, "session_b_project_1.kvx.AbC123", "../" + saveFileOf("song.kvp", b),
                        "../" + saveFileOf("song.kvp", own), "../" + saveFileOf("other.kvp", a),
                        "../song.kvp", "../song.kvp.aB3xY9", "../song.kvp.backup", "../song.kvp.201226",
                        "../mine.kvp"});
        // Asks about the link itself, since exists() would follow it to mine.kvp.
        QVERIFY(QFileInfo(m_folder + "/" + linked).isSymLink());
    }

    // Once the recovery was answered, a backup keeps only the files it
    // names; one that cannot be read to its end keeps its run's files.
    void answeredBackupKeepsWhatItNames()
    {
        const qint64 goneA = goneProcessId();
        const qint64 goneB = goneProcessId();
        // With -1 the names say that the start time is unknown, and the backups below name none
        // either.
        const QString a = makerDigits(goneA, -1);
        const QString b = makerDigits(goneB, -1);
        write("session_a_project_1.kvx", backup(goneA, {layerOf(a, 1)}));
        // Cutting 12 characters removes the closing kvxml tag with its line break and the end of
        // `</project>`. The layer element is still whole, but the XML ends too early.
        write("session_b_project_2.kvx", backup(goneB, {layerOf(b, 1)}).chopped(12));
        for (const QString& name : {layerOf(a, 1), layerOf(a, 2), layerOf(a, 2) + ".journal", layerOf(b, 1),
                                    layerOf(b, 2)})
            write(name);

        // With false, the unnamed layer 2 of each run is protected by the mere presence of that
        // run's backup.
        SessionScan(settings()).discardLeftovers(false);
        checkRemaining({}, {layerOf(a, 2), layerOf(a, 2) + ".journal", layerOf(b, 2)});
        // With true, a's layer 2 and its journal go because a's backup is complete and does not
        // name them. The cut backup of b might have named more, so b's layer 2 stays.
        SessionScan(settings()).discardLeftovers(true);
        checkRemaining({layerOf(a, 2), layerOf(a, 2) + ".journal"},
                       {"session_a_project_1.kvx", layerOf(a, 1), "session_b_project_2.kvx", layerOf(b, 1),
                        layerOf(b, 2)});
    }

    void expiredOwnFilesGo()
    {
        // Each call runs another child, so this maker is separate from the writers of the backups
        // below, and files survive only through being named, not through a shared id.
        const QString gone = makerDigits(goneProcessId());
        const QString own = SessionFolder::creatorDigits();
        write("session_old_project_1.kvx", backup(goneProcessId(), {layerOf(gone, 1)}), 8);
        // Past the limit of 7 days, but its writer is this test, so the backup stays and protects
        // layer 2 together with its journal.
        write("session_live_project_2.kvx", backup(ownId(), {layerOf(gone, 2)}), 8);
        // A young backup keeps the old layer file it names.
        write("session_young_project_3.kvx", backup(goneProcessId(), {layerOf(gone, 3)}), 1);
        // All are 8 days old. Layer 1 is named only by a backup that expires in the same pass, and
        // layer 4 by none, so both go; the names without maker digits and the files in the
        // subfolder stay despite their age.
        for (const QString& name : {layerOf(gone, 1), layerOf(gone, 2), layerOf(gone, 2) + ".journal",
                                    layerOf(gone, 3), layerOf(gone, 4), layerOf(gone, 4) + ".journal",
                                    layerOf(own, 1), saveFileOf("session_old_project_1.kvx", gone),
                                    QString("layer(c1).pcm"), QString("layer(c2).lock"),
                                    QString("session_x_project_4.lock"), QString("song.wav"), QString("notes.pcm"),
                                    QString("sub/mix.kvx"), QString("sub/") + layerOf(gone, 5)})
            write(name, QString(), 8);
        // Named by no backup and made by a gone process, so only its age of 6 days keeps it.
        write(layerOf(gone, 6), QString(), 6);

        SessionScan(settings(7)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        checkRemaining({"session_old_project_1.kvx", layerOf(gone, 1), layerOf(gone, 4), layerOf(gone, 4) + ".journal",
                        saveFileOf("session_old_project_1.kvx", gone)},
                       {"session_live_project_2.kvx", layerOf(gone, 2), layerOf(gone, 2) + ".journal",
                        "session_young_project_3.kvx", layerOf(gone, 3), layerOf(own, 1), "layer(c1).pcm",
                        "layer(c2).lock", "session_x_project_4.lock", "song.wav", "notes.pcm", "sub/mix.kvx",
                        "sub/" + layerOf(gone, 5), layerOf(gone, 6)});
    }

    // Another instance left open for longer than the limit keeps its files,
    // its undo copies that no backup names among them, until it ends.
    void liveInstanceFilesSurviveExpiry()
    {
        QProcess instance;
        // Without input `cat` waits until its standard input closes, so the test decides when this
        // instance ends.
        instance.start("cat", QStringList());
        QVERIFY(instance.waitForStarted());
        const qint64 id = instance.processId();
        // Uses the real start time, as the names have to match the running process and not just
        // its id.
        const QString maker = makerDigits(id, processStartTime(id));
        write("session_other_project_1.kvx",
              backup(id, {layerOf(maker, 1)}).replace("\">\n", QString("\" processstart=\"%1\">\n").arg(processStartTime(id))),
              8);
        // The backup names only the first of these; the others can survive only because their
        // maker runs.
        const QStringList files = {layerOf(maker, 1), layerOf(maker, 2), layerOf(maker, 2) + ".journal",
                                   layerOf(maker, 3), saveFileOf("session_other_project_1.kvx", maker)};
        for (const QString& name : files)
            write(name, QString(), 30);

        SessionScan(settings(7)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        checkRemaining({}, files + QStringList{"session_other_project_1.kvx"});

        // Closing the input ends `cat`, and waiting for it collects the child, so its id no longer
        // belongs to a process.
        instance.closeWriteChannel();
        QVERIFY(instance.waitForFinished());
        // Files, ages and limit are the same as in the first pass; only the end of the maker has
        // changed.
        SessionScan(settings(7)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        checkRemaining(files + QStringList{"session_other_project_1.kvx"}, {});
    }

    void ageLimit_data()
    {
        QTest::addColumn<int>("maxAgeDays");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("8 days of 7") << 7 << 8 << true;
        QTest::newRow("6 days of 7") << 7 << 6 << false;
        // 30 days are 2,592,000,000 ms, above the 2,147,483,647 that a signed 32-bit number holds,
        // while 7 days are 604,800,000 ms and fit.
        QTest::newRow("31 days of 30, past 32 bits") << 30 << 31 << true;
        // Counterpart of the row above: a limit wrapped to 32 bits would turn negative and make
        // this younger file look expired.
        QTest::newRow("29 days of 30") << 30 << 29 << false;
    }

    void ageLimit()
    {
        QFETCH(int, maxAgeDays);
        QFETCH(int, ageDays);
        QFETCH(bool, deleted);
        const QString layer = layerOf(makerDigits(goneProcessId()), 1);
        // No backup names the file and its maker is gone, so the age alone decides.
        write(layer, QString(), ageDays);
        SessionScan(settings(maxAgeDays)).deleteExpired(QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(!exists(layer), deleted);
    }
};

QTEST_MAIN(TestSessionScan)
#include "tst_sessionscan.moc"
