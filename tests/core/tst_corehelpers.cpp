#include "core/DataLock.h"
#include "core/FileListing.h"
#include "core/MarkedSaveFile.h"
#include "core/RunRunnable.h"
#include "core/RunnableScratch.h"
#include "core/SettingWords.h"
#include "platform/ProcessLiveness.h"
#include "tests/support/FileSizeLimit.h"

#include "tests/support/WarningCollector.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(WindowType)

namespace {

// Counts its runs and, once gone, its deletion.
class CountingRunnable : public QRunnable
{
public:
    CountingRunnable(bool autoDeleting, std::atomic<int>* deleted) : m_deleted(deleted) { setAutoDelete(autoDeleting); }
    ~CountingRunnable() override { ++*m_deleted; }
    void run() override { ++runs; }
    std::atomic<int> runs{0};

private:
    std::atomic<int>* m_deleted;
};

// Empty files at `names` below `root`, their folders made.
bool touch(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = root + '/' + name;
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

FileListingLimits limitsOf(int maxDepth, int maxEntries)
{
    FileListingLimits limits;
    limits.maxDepth = maxDepth;
    limits.maxEntries = maxEntries;
    return limits;
}

QStringList numbered(const QString& pattern, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << pattern.arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

bool aligned64(const void* pointer)
{
    return reinterpret_cast<quintptr>(pointer) % 64 == 0;
}

// Save files start without a name, or with their marked one, while it lives.
struct UnnamedSaveFiles
{
    explicit UnnamedSaveFiles(bool used) { MarkedSaveFile::setUnnamedFilesUsed(used); }
    ~UnnamedSaveFiles() { MarkedSaveFile::setUnnamedFilesUsed(true); }
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

class TestCoreHelpers : public QObject
{
    Q_OBJECT

private slots:
    void channelsType_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("expected");
        QTest::newRow("audio") << "audio" << 0;
        QTest::newRow("ECG in capitals") << "ECG" << 1;
        QTest::newRow("mixed case") << "Audio" << 0;
        QTest::newRow("generic") << "generic" << 2;
        QTest::newRow("empty") << "" << 2;
        QTest::newRow("prefix is not a match") << "ec" << 2;
    }

    void channelsType()
    {
        QFETCH(QString, word);
        QFETCH(int, expected);
        QCOMPARE(channelsTypeFromString(word), expected);
    }

    void windowType_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<WindowType>("expected");
        QTest::newRow("kaiser-15") << "kaiser-15" << WindowType::Kaiser15;
        QTest::newRow("Blackman-Harris") << "Blackman-Harris" << WindowType::BlackmanHarris;
        QTest::newRow("BLACKMAN-harris") << "BLACKMAN-harris" << WindowType::BlackmanHarris;
        QTest::newRow("blackman") << "Blackman" << WindowType::Blackman;
        QTest::newRow("hann") << "hann" << WindowType::Hann;
        QTest::newRow("hamming") << "HAMMING" << WindowType::Hamming;
        QTest::newRow("bartlett") << "bartlett" << WindowType::Bartlett;
        QTest::newRow("Rectangle is not a setting word") << "Rectangle" << WindowType::Rectangle;
        QTest::newRow("a prefix gives Rectangle") << "blackman-h" << WindowType::Rectangle;
        QTest::newRow("empty") << "" << WindowType::Rectangle;
    }

    void windowType()
    {
        QFETCH(QString, word);
        QFETCH(WindowType, expected);
        QCOMPARE(windowTypeFromName(word), expected);
    }

    void windowNamesReadBack()
    {
        for (int type = 0; type <= 5; ++type)
            QCOMPARE(int(windowTypeFromName(windowTypeName(WindowType(type)))), type);
        QCOMPARE(windowTypeName(WindowType::BlackmanHarris), QStringLiteral("Blackman-Harris"));
        QCOMPARE(windowTypeName(WindowType::Rectangle), QStringLiteral("Rectangle"));
        QCOMPARE(windowTypeName(WindowType(42)), QStringLiteral("Rectangle"));
    }

    void listFilesRecursive()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir dir(root.path());
        QVERIFY(dir.mkpath("b/deep"));
        QVERIFY(dir.mkpath(".hiddenfolder"));
        for (const char* name : {"a.txt", "c.txt", ".hidden", "b/z.txt", "b/deep/x.txt", ".hiddenfolder/y.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A link back to the root must not send the listing round in circles.
        QVERIFY(QFile::link(root.path(), dir.filePath("b/loop")));
        // Links out of the tree, to the whole file system among them, are
        // never followed; one to a folder inside it is.
        QTemporaryDir outside;
        QFile elsewhere(outside.filePath("elsewhere.txt"));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link("/", dir.filePath("b/everything")));
        QVERIFY(QFile::link(outside.path(), dir.filePath("b/out")));
        QVERIFY(QFile::link(dir.filePath("b/deep"), dir.filePath("alias")));

        QStringList files{"kept"};
        ::listFilesRecursive(root.path(), files);
        const QString base = QFileInfo(root.path()).absoluteFilePath() + '/';
        // b/deep was listed through the first name that leads to it.
        QCOMPARE(files, QStringList({"kept", base + "alias/x.txt", base + "b/z.txt", base + "a.txt", base + "c.txt"}));

        QStringList none;
        ::listFilesRecursive(dir.filePath("missing"), none);
        QVERIFY(none.isEmpty());
    }

    // A walk stops at its depth and at its count of entries, and says so.
    void listFilesRecursiveIsBounded_data()
    {
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("warning");
        QTest::newRow("within both") << 3 << 100 << QStringList{"1/2/3/deepest.txt", "1/2/two.txt", "top.txt"}
                                     << QString();
        QTest::newRow("one level less") << 2 << 100 << QStringList{"1/2/two.txt", "top.txt"}
                                        << "folders of ROOT deeper than 2 levels are left out";
        QTest::newRow("the root only") << 0 << 100 << QStringList{"top.txt"}
                                       << "folders of ROOT deeper than 0 levels are left out";
        // Nearest the root first: 1, top.txt, 2 and 3 count; two.txt and
        // deepest.txt are left out.
        QTest::newRow("four entries") << 16 << 4 << QStringList{"top.txt"}
                                      << "ROOT holds more than 4 entries; the rest is left out";
        QTest::newRow("five entries") << 16 << 5 << QStringList{"1/2/two.txt", "top.txt"}
                                      << "ROOT holds more than 5 entries; the rest is left out";
    }

    void listFilesRecursiveIsBounded()
    {
        QFETCH(int, maxDepth);
        QFETCH(int, maxEntries);
        QFETCH(QStringList, listed);
        QFETCH(QString, warning);
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath("1/2/3"));
        for (const char* name : {"top.txt", "1/2/two.txt", "1/2/3/deepest.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable("file listing: " + warning.replace("ROOT", root.path())));
        QStringList files;
        ::listFilesRecursive(root.path(), files, limitsOf(maxDepth, maxEntries));
        for (QString& file : listed)
            file = dir.filePath(file);
        QCOMPARE(files, listed);
    }

    // Sixteen folders, each holding the next and a link to it: 34 entries
    // on disk, however many paths lead through them. Each folder is listed
    // once, so a bound just above that is not reached.
    void listFilesRecursiveVisitsEachFolderOnce()
    {
        QTemporaryDir root;
        QString folder = root.path();
        QString viaLinks = QFileInfo(root.path()).absoluteFilePath();
        for (int level = 0; level < 16; ++level) {
            QVERIFY(QDir(folder).mkdir("n"));
            // The link sorts first, so the walk meets each folder by it.
            QVERIFY(QFile::link("n", folder + "/a"));
            folder += "/n";
            viaLinks += "/a";
        }
        QVERIFY(touch(folder, {"deep.txt"}));
        QVERIFY(touch(root.path(), {"z.txt"}));

        const TestSupport::WarningCollector collector;
        QStringList files;
        ::listFilesRecursive(root.path(), files, limitsOf(16, 40));
        QCOMPARE(files, QStringList({viaLinks + "/deep.txt", root.filePath("z.txt")}));
        QCOMPARE(TestSupport::WarningCollector::warnings(), QStringList());
    }

    // Bounds count the entries read and the files listed; the folders with
    // budgets of their own are listed whatever the rest spent, and only at
    // their own place.
    void listFilesRecursiveBudgets()
    {
        QTemporaryDir root;
        const QString base = QFileInfo(root.path()).absoluteFilePath();
        QVERIFY(touch(base, numbered("Aaa/n%1.so", 30) + numbered("Tools/n%1.so", 30)
                                + QStringList{"Aaa/readme.txt", "Files/one.so", "Files/notes.txt", "Other/two.so",
                                              "top.so"}));
        QVERIFY(QFile::link("../Tools", base + "/Aaa/tools"));
        FileListingLimits limits;
        limits.maxFiles = 4;
        limits.fileEnding = ".so";
        limits.ownBudgets = QStringList{"Files", "Tools", "Missing"};

        const TestSupport::WarningCollector collector;
        QStringList files;
        ::listFilesRecursive(root.path(), files, limits);
        // top.so, nearest the root, is kept over the files of Aaa.
        QStringList expected;
        for (const QString& name : numbered("Aaa/n%1.so", 3) + QStringList{"Files/one.so"} + numbered("Tools/n%1.so", 4)
                                       + QStringList{"top.so"})
            expected << base + '/' + name;
        QCOMPARE(files, expected);
        QCOMPARE(TestSupport::WarningCollector::warnings(),
                 QStringList({"file listing: " + root.path() + " holds more than 4 files ending in \".so\"; "
                                                               "the rest is left out",
                              "file listing: " + base + "/Tools holds more than 4 files ending in \".so\"; "
                                                        "the rest is left out"}));

        // A folder larger than what is left of the entries' bound is read
        // only that far; the folder with its own budget is still listed.
        limits.maxFiles = 100000;
        limits.maxEntries = 12;
        TestSupport::WarningCollector::warnings().clear();
        files.clear();
        ::listFilesRecursive(root.path(), files, limits);
        // Aaa, Other and top.so, then 9 entries of Aaa: its link and
        // readme.txt among them or not, as the file system orders them.
        const QStringList fromAaa = files.filter(base + "/Aaa/");
        QVERIFY2(fromAaa.size() >= 7 && fromAaa.size() <= 9, qPrintable(files.join(' ')));
        QCOMPARE(files.mid(fromAaa.size(), 1), QStringList{base + "/Files/one.so"});
        QCOMPARE(files.filter(base + "/Tools/").size(), 12);
        QCOMPARE(files.last(), base + "/top.so");
        QCOMPARE(files.size(), fromAaa.size() + 14);
        QCOMPARE(TestSupport::WarningCollector::warnings(),
                 QStringList({"file listing: " + root.path() + " holds more than 12 entries; the rest is left out",
                              "file listing: " + base + "/Tools holds more than 12 entries; the rest is left out"}));
    }

    // Every runnable of a batch runs once; the auto-deleting ones are
    // deleted after their run, the others survive. Batches of one and none.
    // A save puts the whole new content in place of the file (the one a
    // link leads to, the link staying) or leaves it as it was, and leaves
    // nothing beside it; while it is written, only a name that tells this
    // process. A replaced file keeps its permissions.
    void markedSaveFile_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::addColumn<bool>("commit");
        for (const bool unnamed : {true, false}) {
            const char* const kind = unnamed ? "unnamed" : "named";
            QTest::addRow("%s, new file", kind) << unnamed << "new" << qint64(0) << true;
            QTest::addRow("%s, new private file", kind) << unnamed << "private" << qint64(0) << true;
            QTest::addRow("%s, over a file", kind) << unnamed << "existing" << qint64(0) << true;
            QTest::addRow("%s, through a link", kind) << unnamed << "link" << qint64(0) << true;
            QTest::addRow("%s, cancelled", kind) << unnamed << "existing" << qint64(0) << false;
            QTest::addRow("%s, disk full", kind) << unnamed << "existing" << qint64(4) << true;
        }
    }

    void markedSaveFile()
    {
        QFETCH(bool, unnamed);
        QFETCH(QString, target);
        QFETCH(qint64, sizeLimit);
        QFETCH(bool, commit);
        const QTemporaryDir dir;
        const QString real = dir.filePath(target == "link" ? "real/song.kvp" : "song.kvp");
        QVERIFY(QDir().mkpath(QFileInfo(real).absolutePath()));
        const QByteArray old = "old content";
        const bool isNew = target == "new" || target == "private";
        if (!isNew) {
            QFile file(real);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
            QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
        }
        if (target == "link")
            QVERIFY(QFile::link(real, dir.filePath("song.kvp")));
        const QDir folder = QFileInfo(real).dir();
        const QStringList before = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);

        const QByteArray content(4096, 'n');
        bool committed = false;
        {
            const UnnamedSaveFiles unnamedFiles(unnamed);
            MarkedSaveFile file(dir.filePath("song.kvp"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QStringList beside = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& name : before)
                beside.removeOne(name);
            if (unnamed) {
                QCOMPARE(beside, QStringList());
            } else {
                QCOMPARE(beside.size(), 1);
                QString of;
                qint64 id = 0;
                qint64 start = 0;
                QVERIFY(MarkedSaveFile::readMark(beside.first(), &of, &id, &start));
                QCOMPARE(of, QStringLiteral("song.kvp"));
                QCOMPARE(id, QCoreApplication::applicationPid());
                QCOMPARE(start, qint64(processStartTime(id)));
            }
            std::unique_ptr<TestSupport::FileSizeLimit> limit;
            if (sizeLimit > 0) {
                limit = std::make_unique<TestSupport::FileSizeLimit>(sizeLimit);
                QVERIFY(limit->isOk());
            }
            file.write(content);
            if (target == "private")
                QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            if (commit) {
                QString error;
                committed = file.commit(&error);
                QCOMPARE(error.isEmpty(), committed);
            } else {
                file.cancelWriting();
            }
        }
        QCOMPARE(committed, commit && sizeLimit == 0);
        QCOMPARE(contentOf(real), committed ? content : isNew ? QByteArray("(none)") : old);
        QStringList after = before;
        if (committed && isNew)
            after << "song.kvp";
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden | QDir::System), after);
        if (target == "link")
            QVERIFY(QFileInfo(dir.filePath("song.kvp")).isSymLink());
        if (committed) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            struct stat info = {};
            QVERIFY(::stat(QFile::encodeName(real).constData(), &info) == 0);
            QCOMPARE(info.st_mode & 0777, target == "private" ? mode_t(0600) : isNew ? 0666 & ~mask : mode_t(0640));
        }
    }

    void runRunnables_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("many") << 200;
    }

    void runRunnables()
    {
        QFETCH(int, count);
        std::atomic<int> deleted{0};
        std::vector<std::unique_ptr<CountingRunnable>> kept;
        QVector<QRunnable*> batch;
        for (int i = 0; i < count; ++i) {
            if (i % 2 == 0) {
                kept.push_back(std::make_unique<CountingRunnable>(false, &deleted));
                batch.append(kept.back().get());
            } else {
                batch.append(new CountingRunnable(true, &deleted));
            }
        }
        ::runRunnables(batch);
        QCOMPARE(deleted.load(), count / 2);
        for (const auto& runnable : kept)
            QCOMPARE(runnable->runs.load(), 1);
    }

    // The pieces of a chunked run cover every index exactly once, whatever
    // the count and however many pool threads may help; what the pieces
    // wrote is there when the call returns.
    void runChunked_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("poolThreads");
        QTest::newRow("none") << 0 << 8;
        QTest::newRow("one") << 1 << 8;
        QTest::newRow("fewer than threads") << 3 << 8;
        QTest::newRow("many") << 100000 << 8;
        QTest::newRow("pool of one") << 1000 << 1;
    }

    void runChunked()
    {
        QFETCH(int, count);
        QFETCH(int, poolThreads);
        QThreadPool* pool = QThreadPool::globalInstance();
        const int before = pool->maxThreadCount();
        pool->setMaxThreadCount(poolThreads);
        std::vector<int> visits(size_t(count), 0);
        std::atomic<bool> badPiece{false};
        ::runChunked(count, [&](qint64 begin, qint64 end) {
            if (begin < 0 || end > count || begin >= end)
                badPiece = true;
            for (qint64 i = std::max<qint64>(begin, 0); i < std::min<qint64>(end, count); ++i)
                ++visits[size_t(i)];
        });
        pool->setMaxThreadCount(before);
        QVERIFY(!badPiece);
        QCOMPARE(std::count(visits.begin(), visits.end(), 1), qint64(count));
    }

    // The runnables' scratch: aligned blocks; the zero padding of a frame's
    // windowed block is laid down again for every new layout; the zero
    // block stays zero as it grows.
    void runnableScratch()
    {
        RunnableScratch& scratch = RunnableScratch::forThisThread();
        QCOMPARE(&RunnableScratch::forThisThread(), &scratch);
        RunnableScratch::Frame<Complex> frame = scratch.frame<Complex>(8, 32, 17);
        for (const void* block : {static_cast<const void*>(frame.samples), static_cast<const void*>(frame.windowed),
                                  static_cast<const void*>(frame.spectrum),
                                  static_cast<const void*>(frame.timeSpectrum),
                                  static_cast<const void*>(frame.derivativeSpectrum)})
            QVERIFY(aligned64(block));
        for (int i = 0; i < 32; ++i)
            frame.windowed[i] = Complex{7.0f, 7.0f};
        frame = scratch.frame<Complex>(16, 32, 17);
        for (int i = 0; i < 32; ++i)
            QCOMPARE(frame.windowed[i].re, 0.0f);
        // The float kind has blocks of its own.
        RunnableScratch::Frame<float> real = scratch.frame<float>(4, 8, 5);
        QVERIFY(static_cast<void*>(real.windowed) != static_cast<void*>(frame.windowed));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(real.windowed[i], 0.0f);
        QVERIFY(aligned64(scratch.column(100)));
        scratch.zeros(3);
        const float* zeros = scratch.zeros(1000);
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(zeros[i], 0.0f);
    }

    void dataLockIsRecursive()
    {
        QWriteLocker outer(&dataLock);
        QVERIFY(dataLock.tryLockForWrite());
        dataLock.unlock();
    }
};

QTEST_GUILESS_MAIN(TestCoreHelpers)
#include "tst_corehelpers.moc"
