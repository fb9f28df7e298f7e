#include "core/FolderCopy.h"

#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The target a link stores, as written.
QByteArray storedTarget(const QString& path)
{
    char target[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof(target));
    return size < 0 ? QByteArray() : QByteArray(target, int(size));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry below `root` as "relative path" plus, for a link, " -> " and
// its stored target, for a file "=" and its contents; sorted.
QStringList tree(const QString& root)
{
    QStringList entries;
    QDir dir(root);
    const QFileInfoList infos
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        const QString name = info.fileName();
        if (info.isSymLink()) {
            entries << name + " -> " + QString::fromLocal8Bit(storedTarget(info.filePath()));
        } else if (info.isDir()) {
            entries << name + "/";
            for (const QString& below : tree(info.filePath()))
                entries << name + "/" + below;
        } else {
            entries << name + "=" + QString::fromUtf8(readFile(info.filePath()));
        }
    }
    return entries;
}

} // namespace

class TestFolderCopy : public QObject
{
    Q_OBJECT

private slots:
    void copiesTheWholeTree();
    void emptyAndMissingSources();
    void neverOverwrites();
    void linksStayLinks();
    void eachFolderIsCopiedOnce();
    void stopsAtTheFirstFailure();
};

void TestFolderCopy::copiesTheWholeTree()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Bundle.aaxplugin");
    QVERIFY(writeFile(source + "/Contents/x64/loader.so", "lib"));
    QVERIFY(writeFile(source + "/Contents/.hidden", "h"));
    QVERIFY(writeFile(source + "/.config/settings", "s"));
    QVERIFY(writeFile(source + "/top.txt", "top"));
    QVERIFY(QDir().mkpath(source + "/Contents/Resources/empty"));

    // The target's missing parents are made too.
    const QString target = dir.filePath("Plug-Ins/deeper/Bundle.aaxplugin");
    QVERIFY(copyFolder(source, target));
    QCOMPARE(tree(target), tree(source));
    QCOMPARE(tree(target).size(), 9);
}

void TestFolderCopy::emptyAndMissingSources()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("empty")));
    QVERIFY(copyFolder(dir.filePath("empty"), dir.filePath("a/b")));
    QVERIFY(QFileInfo(dir.filePath("a/b")).isDir());
    QVERIFY(tree(dir.filePath("a/b")).isEmpty());

    QVERIFY(!copyFolder(dir.filePath("missing"), dir.filePath("c")));
    QVERIFY(!QFileInfo::exists(dir.filePath("c")));

    // A file where the target folder should be: it cannot be created.
    QVERIFY(writeFile(dir.filePath("file"), "x"));
    QVERIFY(!copyFolder(dir.filePath("empty"), dir.filePath("file/below")));
}

void TestFolderCopy::neverOverwrites()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString target = dir.filePath("target");
    QVERIFY(writeFile(source + "/a.txt", "first"));
    QVERIFY(writeFile(source + "/sub/b.txt", "first"));
    QVERIFY(copyFolder(source, target));

    // Changed and new source files: only the new ones arrive.
    QVERIFY(writeFile(source + "/a.txt", "second"));
    QVERIFY(writeFile(source + "/sub/b.txt", "second"));
    QVERIFY(writeFile(source + "/sub/c.txt", "new"));
    QVERIFY(writeFile(target + "/own.txt", "kept"));
    QVERIFY(copyFolder(source, target));
    QCOMPARE(tree(target), QStringList({"a.txt=first", "own.txt=kept", "sub/", "sub/b.txt=first", "sub/c.txt=new"}));
}

void TestFolderCopy::linksStayLinks()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString target = dir.filePath("target");
    QVERIFY(writeFile(source + "/lib/loader.so", "lib"));
    QVERIFY(writeFile(dir.filePath("outside.txt"), "out"));
    QVERIFY(QDir().mkpath(source + "/bin"));
    // Made with absolute targets, as an installer might leave them.
    QVERIFY(QFile::link(source + "/lib/loader.so", source + "/bin/current.so"));
    QVERIFY(QFile::link(dir.filePath("outside.txt"), source + "/outside.txt"));
    // A link to a folder is copied as a folder, one back up the tree as a link.
    QVERIFY(QFile::link(source + "/lib", source + "/bin/libs"));
    QVERIFY(QFile::link(source, source + "/bin/loop"));
    // A dangling link is no file: nothing is made for it.
    QVERIFY(QFile::link(source + "/gone", source + "/dangling"));

    QVERIFY(copyFolder(source, target));
    QCOMPARE(storedTarget(target + "/bin/current.so"), QByteArray("../lib/loader.so"));
    QCOMPARE(QFileInfo(target + "/bin/current.so").canonicalFilePath(),
             QFileInfo(target + "/lib/loader.so").canonicalFilePath());
    QCOMPARE(storedTarget(target + "/outside.txt"), QByteArray("../outside.txt"));
    QVERIFY(!QFileInfo(target + "/bin/libs").isSymLink());
    QCOMPARE(readFile(target + "/bin/libs/loader.so"), QByteArray("lib"));
    QVERIFY(storedTarget(target + "/bin/loop").startsWith(".."));
    QCOMPARE(QFileInfo(target + "/bin/loop").canonicalFilePath(), QFileInfo(target).canonicalFilePath());
    QVERIFY(!QFileInfo(target + "/dangling").isSymLink());
    QVERIFY(!QFileInfo::exists(target + "/dangling"));
}

// Sixteen folders, each holding the next and a link to it: the copy holds
// the same sixteen folders and links, not a folder for every path.
void TestFolderCopy::eachFolderIsCopiedOnce()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    QString folder = source;
    for (int level = 0; level < 16; ++level) {
        QVERIFY(QDir().mkpath(folder + "/n"));
        // The link sorts before the folder it leads to.
        QVERIFY(QFile::link("n", folder + "/a"));
        folder += "/n";
    }
    QVERIFY(writeFile(folder + "/deep.txt", "deep"));
    // A second link to a folder copied already, from further down the tree.
    QVERIFY(QFile::link(source + "/n/n", source + "/n/n/n/up"));

    const QString target = dir.filePath("target");
    QVERIFY(copyFolder(source, target));
    const QStringList copied = tree(target);
    QCOMPARE(copied.size(), 34);
    QCOMPARE(copied.filter(" -> ").size(), 17);
    QCOMPARE(copied.filter("/deep.txt=deep").size(), 1);
    QCOMPARE(copied.first(), QString("a -> n"));
    QCOMPARE(storedTarget(target + "/n/n/n/up"), QByteArray(".."));
    QCOMPARE(QFileInfo(target + "/n/n/n/up").canonicalFilePath(), QFileInfo(target + "/n/n").canonicalFilePath());
}

void TestFolderCopy::stopsAtTheFirstFailure()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source");
    const QString target = dir.filePath("target");
    // A folder's files come before its sub-folders.
    QVERIFY(writeFile(source + "/small.txt", "small"));
    QVERIFY(writeFile(source + "/b/large.bin", QByteArray(64 * 1024, 'x')));
    QVERIFY(writeFile(source + "/b/after/later.txt", "later"));
    {
        // A full disk: the large file cannot be written.
        TestSupport::FileSizeLimit limit(4096);
        QVERIFY(limit.isOk());
        QVERIFY(!copyFolder(source, target));
    }
    // What came before stays; nothing after the failure was copied.
    QCOMPARE(readFile(target + "/small.txt"), QByteArray("small"));
    QVERIFY(QFileInfo(target + "/b").isDir());
    QVERIFY(!QFileInfo::exists(target + "/b/after"));
}

QTEST_GUILESS_MAIN(TestFolderCopy)
#include "tst_foldercopy.moc"
