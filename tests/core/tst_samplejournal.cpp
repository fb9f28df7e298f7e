#include "core/SampleFile.h"
#include "core/SampleJournal.h"
#include "bench/support/LayerFixtures.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

constexpr qint64 Block = SampleJournal::BlockBytes;
constexpr qint64 FileBytes = 3 * Block + Block / 2;
constexpr quint64 Key = 0x5eed;
const QString Backup = QStringLiteral("backup.kvx");

QByteArray patternBytes(qint64 bytes, int seed)
{
    QByteArray data(int(bytes), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + seed * 13) % 251);
    return data;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A journal as its writer lays it out: the header with `key` and the size
// `base`, then records of {offset, length} and that many bytes.
QByteArray journalBytes(quint64 key, quint64 base, const QList<QPair<qint64, qint64>>& records = {})
{
    QByteArray bytes("KVJRNL1\n");
    auto number = [&bytes](quint64 value) {
        char out[8];
        qToLittleEndian(value, out);
        bytes.append(out, 8);
    };
    number(key);
    number(base);
    for (const auto& record : records) {
        number(quint64(record.first));
        number(quint64(record.second));
        bytes.append(QByteArray(int(record.second), 'j'));
    }
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

enum class Leftover { Fifo, Folder, Link, SecondName };

enum class Change { MappingWrite, RepeatedMappingWrite, FileWrite, CopyFrom, Shrink, Growth, ShrinkThenGrowth };

} // namespace
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Leftover)

// A sample file a backup names keeps, before it changes in place, what it
// held, so that recovery puts back exactly what the backup saw; the journal
// goes once the next backup holds the step, and a journal of another
// backup, or a record a crash cut short, is never applied.
class TestSampleJournal : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup()
    {
        SampleFile::releaseBackupFiles(Backup);
        m_session.reset();
    }

    void rollBackGivesWhatTheBackupSaw_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("write through the mapping") << Change::MappingWrite;
        QTest::newRow("same bytes written twice") << Change::RepeatedMappingWrite;
        QTest::newRow("write through the file across a block edge") << Change::FileWrite;
        QTest::newRow("copy from another file") << Change::CopyFrom;
        QTest::newRow("shrink") << Change::Shrink;
        QTest::newRow("growth, then writes inside and past the old end") << Change::Growth;
        QTest::newRow("shrink, then growth over the dropped bytes") << Change::ShrinkThenGrowth;
    }

    void rollBackGivesWhatTheBackupSaw()
    {
        QFETCH(Change, change);
        QString error;
        std::unique_ptr<SampleFile> file = namedFile(&error);
        QVERIFY2(file, qPrintable(error));
        const QString path = file->path();
        const QByteArray before = contents(path);
        const QByteArray other = patternBytes(FileBytes, 2);

        auto mappingWrite = [&](qint64 offset, qint64 bytes, char value) {
            QVERIFY2(file->keepPrior(offset, bytes, &error), qPrintable(error));
            QVERIFY(file->isPriorKept(offset, bytes));
            std::memset(reinterpret_cast<char*>(file->data()) + offset, value, size_t(bytes));
        };
        QVERIFY(!file->isPriorKept(0, 1));
        switch (change) {
        case Change::MappingWrite:
            mappingWrite(Block + 100, 100, 'a');
            break;
        case Change::RepeatedMappingWrite:
            mappingWrite(10, 100, 'a');
            mappingWrite(20, 50, 'b');
            break;
        case Change::FileWrite:
            QVERIFY2(file->write(2 * Block - 1000, other.constData(), 5000, &error), qPrintable(error));
            break;
        case Change::CopyFrom: {
            const std::unique_ptr<SampleFile> source = SampleFile::create(FileBytes, &error);
            QVERIFY(source && source->write(0, other.constData(), FileBytes, &error));
            QVERIFY2(file->copyFrom(*source, 0, 1000, 2 * Block, &error), qPrintable(error));
            break;
        }
        case Change::Shrink:
            QVERIFY2(file->resize(Block + 1000, &error), qPrintable(error));
            break;
        case Change::Growth:
            QVERIFY2(file->resize(FileBytes + Block, &error), qPrintable(error));
            QVERIFY(file->write(FileBytes + 100, other.constData(), 1000, &error));
            mappingWrite(FileBytes - 1000, 2000, 'a');
            break;
        case Change::ShrinkThenGrowth:
            QVERIFY2(file->resize(Block / 2, &error), qPrintable(error));
            QVERIFY2(file->resize(2 * Block, &error), qPrintable(error));
            QVERIFY(file->write(Block / 2 + 100, other.constData(), Block, &error));
            break;
        }
        QVERIFY(contents(path) != before);
        QVERIFY(QFile::exists(SampleJournal::pathFor(path)));

        // As recovery after a crash in the middle of the step finds it.
        const QByteArray changed = contents(path);
        QVERIFY(QFile::copy(path, path + QStringLiteral(".copy")));
        QVERIFY2(SampleJournal::rollBack(path, Key, path + QStringLiteral(".copy"), false, &error),
                 qPrintable(error));
        QCOMPARE(contents(path + QStringLiteral(".copy")), before);
        QCOMPARE(contents(path), changed);
        QVERIFY(QFile::exists(SampleJournal::pathFor(path)));
        file.reset(); // stays on disk: the backup names it
        QVERIFY2(SampleJournal::rollBack(path, Key, path, true, &error), qPrintable(error));
        QCOMPARE(contents(path), before);
        QVERIFY(!QFile::exists(SampleJournal::pathFor(path)));
    }

    void completedStepLeavesNoJournal()
    {
        QString error;
        const std::unique_ptr<SampleFile> file = namedFile(&error);
        QVERIFY2(file, qPrintable(error));
        const QString path = file->path();
        QVERIFY(file->write(0, patternBytes(1000, 3).constData(), 1000, &error));
        QVERIFY(QFile::exists(SampleJournal::pathFor(path)));
        const QByteArray done = contents(path);

        // The next backup holds the step: its journal goes, and the next
        // change begins one of the new key.
        SampleFile::keepBackupFiles(Backup, {path}, Key + 1);
        QVERIFY(!QFile::exists(SampleJournal::pathFor(path)));
        QVERIFY(!file->isPriorKept(0, 1000));
        QVERIFY(file->write(0, patternBytes(1000, 4).constData(), 1000, &error));
        QVERIFY(QFile::exists(SampleJournal::pathFor(path)));

        // A crash after the backup was written, before its journals went:
        // the journal of the former key is dropped, never applied.
        QVERIFY(SampleJournal::rollBack(path, Key, path + QStringLiteral(".none"), true, &error));
        QVERIFY(!QFile::exists(SampleJournal::pathFor(path)));
        QVERIFY(!QFile::exists(path + QStringLiteral(".none")));
        QVERIFY(contents(path) != done);
    }

    void recordCutShortIsIgnored()
    {
        QString error;
        std::unique_ptr<SampleFile> file = namedFile(&error);
        QVERIFY2(file, qPrintable(error));
        const QString path = file->path();
        const QByteArray before = contents(path);
        QVERIFY(file->write(0, patternBytes(100, 5).constData(), 100, &error));
        const qint64 firstRecordEnd = QFileInfo(SampleJournal::pathFor(path)).size();
        // The crash came while the second record was written: its change
        // never began.
        QVERIFY(file->keepPrior(2 * Block + 100, 100, &error));
        QFile journal(SampleJournal::pathFor(path));
        QVERIFY(journal.resize(firstRecordEnd + 100));
        file.reset();

        QVERIFY2(SampleJournal::rollBack(path, Key, path, true, &error), qPrintable(error));
        QCOMPARE(contents(path), before);
    }

    void unnamedFileKeepsNoJournal()
    {
        QString error;
        const std::unique_ptr<SampleFile> file = SampleFile::create(FileBytes, &error);
        QVERIFY2(file, qPrintable(error));
        QVERIFY(file->write(0, patternBytes(FileBytes, 1).constData(), FileBytes, &error));
        QVERIFY(file->resize(FileBytes / 2, &error));
        QVERIFY(file->keepPrior(0, 100, &error));
        QVERIFY(file->isPriorKept(0, FileBytes / 2));
        QVERIFY(!QFile::exists(SampleJournal::pathFor(file->path())));
    }

    // A journal whose size does not fit what its records and the backup's
    // layer need is never applied: the file is neither grown nor cut, and
    // recovery is told why (the layer is reported damaged).
    void misfitJournalIsNotApplied_data()
    {
        QTest::addColumn<QByteArray>("journal");
        QTest::addColumn<qint64>("frameBytes");
        QTest::addColumn<qint64>("backupBytes");
        QTest::newRow("a size of one TiB, no records") << journalBytes(Key, quint64(1) << 40) << qint64(8)
                                                       << qint64(-1);
        QTest::newRow("a size past the file, its end not kept")
            << journalBytes(Key, FileBytes + Block, {{0, 1000}}) << qint64(4) << qint64(-1);
        QTest::newRow("a cut the backup does not know") << journalBytes(Key, 100) << qint64(4) << FileBytes;
        QTest::newRow("a size of no whole frames") << journalBytes(Key, FileBytes - 4) << qint64(8) << qint64(-1);
        QTest::newRow("a record past the size") << journalBytes(Key, FileBytes, {{FileBytes - 10, 100}})
                                                << qint64(4) << FileBytes;
    }

    void misfitJournalIsNotApplied()
    {
        QFETCH(QByteArray, journal);
        QFETCH(qint64, frameBytes);
        QFETCH(qint64, backupBytes);
        const QString path = QDir(m_session->path()).filePath(QStringLiteral("layer(0).pcm"));
        const QByteArray before = patternBytes(FileBytes, 1);
        QVERIFY(writeFile(path, before));
        QVERIFY(writeFile(SampleJournal::pathFor(path), journal));

        QString error;
        QVERIFY(!SampleJournal::rollBack(path, Key, path, true, &error, frameBytes, backupBytes));
        QVERIFY(error.contains(QStringLiteral("does not fit")));
        QCOMPARE(contents(path), before);
        QCOMPARE(contents(SampleJournal::pathFor(path)), journal);
    }

    // Something at a journal's name that this program did not write is
    // neither read (no wait on a FIFO, no link followed) nor removed, and a
    // layer whose file it blocks still takes its edits: they go to a new
    // file, and the file the backup names stays as the backup saw it.
    void leftoverAtJournalNameIsLeftAlone_data()
    {
        QTest::addColumn<Leftover>("leftover");
        QTest::newRow("a FIFO") << Leftover::Fifo;
        QTest::newRow("a folder") << Leftover::Folder;
        QTest::newRow("a link to a journal elsewhere") << Leftover::Link;
        QTest::newRow("a second name of a file elsewhere") << Leftover::SecondName;
    }

    void leftoverAtJournalNameIsLeftAlone()
    {
        QFETCH(Leftover, leftover);
        const QString path = QDir(m_session->path()).filePath(QStringLiteral("layer(0).pcm"));
        const QByteArray before = patternBytes(FileBytes, 1);
        QVERIFY(writeFile(path, before));
        const QByteArray journalName = QFile::encodeName(SampleJournal::pathFor(path));
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("journal"));
        const QByteArray cutting = journalBytes(Key, 100);
        switch (leftover) {
        case Leftover::Fifo: QCOMPARE(::mkfifo(journalName.constData(), 0600), 0); break;
        case Leftover::Folder: QCOMPARE(::mkdir(journalName.constData(), 0700), 0); break;
        case Leftover::Link:
            QVERIFY(writeFile(target, cutting));
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), journalName.constData()), 0);
            break;
        case Leftover::SecondName:
            QVERIFY(writeFile(target, cutting));
            QCOMPARE(::link(QFile::encodeName(target).constData(), journalName.constData()), 0);
            break;
        }
        auto sameLeftover = [&] {
            struct stat info = {};
            if (::lstat(journalName.constData(), &info) != 0)
                return false;
            switch (leftover) {
            case Leftover::Fifo: return S_ISFIFO(info.st_mode);
            case Leftover::Folder: return S_ISDIR(info.st_mode);
            case Leftover::Link: return S_ISLNK(info.st_mode) && contents(target) == cutting;
            case Leftover::SecondName: return info.st_nlink == 2 && contents(target) == cutting;
            }
            return false;
        };

        QString error;
        QVERIFY2(SampleJournal::rollBack(path, Key, path, true, &error, 4, FileBytes), qPrintable(error));
        QCOMPARE(contents(path), before);
        QVERIFY(sameLeftover());

        // The file recovered in place, under the backup that names it.
        const SamplingFormat mono = makeFormat(1);
        const LayerPtr layer = Layer::create(mono, QStringLiteral("A"), true, false, 1, 1.0f, Qt::red, 0, path,
                                             false, true);
        QVERIFY(layer);
        SampleFile::keepBackupFiles(Backup, {path}, Key);
        const std::vector<float> loud(1000, 0.75f);
        QVERIFY(layer->writeSamples(loud.data(), {500, 1000}, -1, true));
        auto* plain = static_cast<Layer*>(layer.data());
        QCOMPARE(plain->takeRefusal(), QString());
        QVERIFY(layer->fileName() != path);
        std::vector<float> read(1000);
        layer->readSamples(read.data(), {500, 1000}, -1, true, false, 1.0f);
        QCOMPARE(read, loud);
        QCOMPARE(layer->range(false), (Range{0, FileBytes / 4}));
        QCOMPARE(contents(path), before);
        QVERIFY(sameLeftover());
        SampleFile::releaseBackupFiles(Backup);
    }

private:
    // A file of FileBytes patterned bytes that the backup names with Key.
    std::unique_ptr<SampleFile> namedFile(QString* error)
    {
        std::unique_ptr<SampleFile> file = SampleFile::create(FileBytes, error);
        if (!file || !file->write(0, patternBytes(FileBytes, 1).constData(), FileBytes, error))
            return nullptr;
        SampleFile::keepBackupFiles(Backup, {file->path()}, Key);
        return file;
    }

    QScopedPointer<SessionFolderFixture> m_session;
};

QTEST_GUILESS_MAIN(TestSampleJournal)
#include "tst_samplejournal.moc"
