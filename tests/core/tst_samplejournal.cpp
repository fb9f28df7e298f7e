#include "core/SampleFile.h"
#include "core/SampleJournal.h"
#include "bench/support/LayerFixtures.h"

#include <QtTest>

#include <cstring>
#include <memory>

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

enum class Change { MappingWrite, RepeatedMappingWrite, FileWrite, CopyFrom, Shrink, Growth, ShrinkThenGrowth };

} // namespace
Q_DECLARE_METATYPE(Change)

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
