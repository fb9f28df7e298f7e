// The bundle loader: where it finds the host plug-in library. The path
// rules are checked directly; the search itself runs in the fake
// workstation, which loads a copy of the loader from a bundle laid out in a
// temporary tree and describes through it.

#include "tests/hostbridge/Peer.h"

#include "hostbridge/loader/BundleLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Runs three table-driven tests, where Qt Test pairs each function with the rows of its _data
// twin. The first two call locateBundle() and readRedirection() in this process with outputs
// preset to "stale", so an output left untouched shows up. The search builds a temporary tree for
// its row, starts a workstation process on a copy of the loader in it, and judges three results:
// the manufacturer described, the warning logged and the libraries still mapped. Tree, registry
// entry and environment must be complete before that process starts. A fresh temporary folder per
// row keeps the cases independent.
class TestBundleLoader : public QObject
{
    Q_OBJECT

private slots:
    void bundleLocation_data();
    void bundleLocation();
    void redirection_data();
    void redirection();
    void search_data();
    void search();
};

namespace {

// Returns true when the file opened and took the whole content. Empty content gives an empty file
// and counts as success, since 0 bytes written equals size 0.
bool writeFile(const QString& path, const QByteArray& content)
{
    // QFile does not create folders. A failure here is not checked separately; it surfaces as the
    // failed open below.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A redirection file with that content; "|" makes a FIFO instead, which
// nobody ever writes to.
bool makeRedirection(const QString& path, const QByteArray& content)
{
    // The whole content must be "|" to get a FIFO; any other text is written as it stands,
    // including "-", which redirection() filters out beforehand.
    if (content != "|")
        return writeFile(path, content);
    QDir().mkpath(QFileInfo(path).path());
    // mkfifo fails if the path already exists, so a name laid out twice makes the calling test
    // fail.
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A copy of a library under path: a separate file, so the dynamic loader
// does not take it for one it already has.
bool copyLibrary(const QString& source, const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy neither overwrites nor creates folders: the folder has to exist by now, and an
    // occupied path returns false.
    return QFile::copy(source, path);
}

// Maps the kind in a "<folder>/<name>=<kind>" entry to a built library. "fifo" and "junk" are
// dealt with in search() and must not get here: an unknown kind falls through to the loader.
QString libraryFor(const QString& kind)
{
    if (kind == "plugin")
        return HB_PLUGIN;
    // The 32-bit build, which a 64-bit process cannot load; it plays the unusable library in the
    // search rows.
    if (kind == "vantle")
        return HB_VANTLE;
    if (kind == "marker")
        return HB_MARKER;
    return HB_LOADER; // loads, but has no GetEffectDescriptions
}

} // namespace

void TestBundleLoader::bundleLocation_data()
{
    QTest::addColumn<QString>("loaderPath");
    QTest::addColumn<int>("lookup");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The lookup results travel as int; bundleLocation() casts the actual result the same way
    // before comparing.
    const int found = int(BundleLookup::Found);
    const int noFolder = int(BundleLookup::NoFolder);
    const int noName = int(BundleLookup::NoName);
    QTest::newRow("in a bundle") << "/p/Korvane.aaxplugin/Contents/x64/loader.so" << found
                                 << "/p/Korvane.aaxplugin/Contents/x64/" << "Korvane";
    // The name comes from the outermost bundle, A, while the folder remains the loader's own
    // directory, B.aaxplugin included, with its trailing slash.
    QTest::newRow("the first bundle counts") << "/p/A.aaxplugin/B.aaxplugin/x64/loader.so" << found
                                             << "/p/A.aaxplugin/B.aaxplugin/x64/" << "A";
    // Without a slash there is no folder to report, and that result takes precedence over the
    // missing name. Both outputs are expected empty.
    QTest::newRow("no folder") << "loader.so" << noFolder << "" << "";
    QTest::newRow("outside any bundle") << "/p/Korvane/Contents/x64/loader.so" << noName << "" << "";
    // A folder called just ".aaxplugin" would give an empty name, which counts as no name. The
    // folder output is empty too, although the path has one.
    QTest::newRow("nothing before the bundle's name") << ".aaxplugin/x64/loader.so" << noName << "" << "";
    QTest::newRow("the bundle name in the file's name only") << "/p/x64/loader.aaxplugin.so" << noName << "" << "";
}

void TestBundleLoader::bundleLocation()
{
    QFETCH(QString, loaderPath);
    QFETCH(int, lookup);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    // Preset so that the failure rows, which expect empty strings, also prove that both outputs
    // are cleared.
    std::string loaderFolder = "stale";
    std::string bundleName = "stale";
    QCOMPARE(int(locateBundle(loaderPath.toStdString(), loaderFolder, bundleName)), lookup);
    QCOMPARE(QString::fromStdString(loaderFolder), folder);
    QCOMPARE(QString::fromStdString(bundleName), name);
}

void TestBundleLoader::redirection_data()
{
    QTest::addColumn<QByteArray>("content"); // "-": no file; "|": a FIFO
    QTest::addColumn<QString>("path");       // null: nothing read
    // One slash and 1022 letters make 1023 characters, the longest line the rows below accept.
    const QByteArray longest = "/" + QByteArray(1022, 'a');
    QTest::newRow("one line") << QByteArray("/lib/plugin.so") << "/lib/plugin.so";
    QTest::newRow("a trailing line break") << QByteArray("/lib/plugin.so\n") << "/lib/plugin.so";
    QTest::newRow("a Windows line end") << QByteArray("/lib/plugin.so\r\n") << "/lib/plugin.so";
    QTest::newRow("only the first line") << QByteArray("/lib/plugin.so\n/other.so\n") << "/lib/plugin.so";
    QTest::newRow("1023 characters") << longest + "\n" << QString::fromLatin1(longest);
    // One character more, 1024 in all, must be refused outright. Cutting it to 1023 would yield a
    // different but still absolute path.
    QTest::newRow("1024 characters: not cut to another path") << longest + "a\n" << QString();
    QTest::newRow("a relative path") << QByteArray("lib/plugin.so\n") << QString();
    QTest::newRow("a bare name") << QByteArray("plugin.so") << QString();
    // The empty first line decides; the valid path on the second line must not be picked up
    // instead.
    QTest::newRow("an empty first line") << QByteArray("\n/lib/plugin.so\n") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    QTest::newRow("missing") << QByteArray("-") << QString();
    // Opening a FIFO for plain reading blocks until a writer appears, so a reader that did this
    // would hang here.
    QTest::newRow("a FIFO") << QByteArray("|") << QString();
}

void TestBundleLoader::redirection()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, path);
    QTemporaryDir folder;
    const QString file = folder.filePath("Korvane.path");
    // For "-" nothing is created, which leaves readRedirection() with a path that does not exist.
    if (content != "-")
        QVERIFY(makeRedirection(file, content));
    std::string libraryPath = "stale";
    // A null path in the table means the call must return false; the next check then wants the
    // output emptied rather than left at "stale".
    QCOMPARE(readRedirection(file.toStdString(), libraryPath), !path.isNull());
    QCOMPARE(QString::fromStdString(libraryPath), path.isNull() ? QString("") : path);
}

// Each case lays out, below a temporary root:
//   Plug-Ins/<bundle>/Contents/x64/loader.so   the loader, described through
//   Plug-Ins/<bundle>/Korvane.path              the redirection inside (when given)
//   Plug-Ins/Korvane.path                       the redirection beside (when given)
//   libs/<name>                                 libraries the redirections name
//   install/AAXPlugin/<name>                    the installed editor's libraries
// and, when installed, the registry entry whose Location is the install folder.
// "@" in a redirection line stands for the root.
void TestBundleLoader::search_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QByteArray>("inside"); // "|": a FIFO
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QStringList>("libraries"); // "<folder>/<name>=<kind>"
    QTest::addColumn<QString>("location");      // null: not installed
    QTest::addColumn<QString>("manufacturer");  // null: nothing described
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("mapped");        // the libraries left loaded below the root, beside the loader

    const QString bundle = "Korvane.aaxplugin";
    // A null string, which search() tells apart from an empty one for location and manufacturer.
    // Likewise a null QByteArray for a redirection means no file at all.
    const QString none;
    // Both redirections name loadable libraries, so order alone decides. The manufacturer tells
    // which one answered: "Quensel Loom" for plugin, "Marker" for marker.
    QTest::newRow("the redirection inside beats the one beside")
        << bundle << QByteArray("@/libs/plugin.so") << QByteArray("@/libs/marker.so\n")
        << QStringList { "libs/plugin.so=plugin", "libs/marker.so=marker" } << none << "Quensel Loom" << "" << "libs/plugin.so";
    // other.so is a copy of the loader: it loads but lacks the export. Its absence from the mapped
    // column means it must also be unloaded again.
    QTest::newRow("a library without the export moves on to the one beside")
        << bundle << QByteArray("@/libs/other.so\n") << QByteArray("@/libs/marker.so\n")
        << QStringList { "libs/other.so=loader", "libs/marker.so=marker" } << none << "Marker" << "" << "libs/marker.so";
    // Location ends in a slash here and has none in the next row; both spellings must lead to
    // install/AAXPlugin.
    QTest::newRow("a relative line moves on to the installed editor")
        << bundle << QByteArray("libs/marker.so\n") << QByteArray()
        << QStringList { "libs/marker.so=marker", "install/AAXPlugin/plugin.so=plugin" } << "install/" << "Quensel Loom" << ""
        << "install/AAXPlugin/plugin.so";
    // a.so is plain text, b.so lacks the export and c.so is 32-bit, so d.so is the first that
    // works. e.so would work as well but comes later, hence "Quensel Loom" and not "Marker".
    QTest::newRow("the installed folder in name order, the others unloaded")
        << bundle << QByteArray() << QByteArray()
        << QStringList { "install/AAXPlugin/a.so=junk", "install/AAXPlugin/b.so=loader", "install/AAXPlugin/c.so=vantle",
                         "install/AAXPlugin/d.so=plugin", "install/AAXPlugin/e.so=marker", "install/AAXPlugin/notes.txt=marker" }
        << "install" << "Quensel Loom" << "" << "install/AAXPlugin/d.so";
    // An installed editor without a usable library gives the "damaged" warning; with no registry
    // entry, as in the next row, the warning is that the editor could not be found.
    QTest::newRow("the 64-bit loader skips vantle.so")
        << bundle << QByteArray() << QByteArray() << QStringList { "install/AAXPlugin/vantle.so=vantle" } << "install/"
        << none << "Quensel Loom AAX Plugin: The plugin seems to be damaged. Try reinstalling the application." << "";
    QTest::newRow("no library found, and no editor installed")
        << bundle << QByteArray("@/libs/missing.so") << QByteArray() << QStringList {} << none
        << none << "Quensel Loom AAX Plugin: Could not find Korvane Pro 4.0 or higher." << "";
    QTest::newRow("a FIFO and no editor installed")
        << bundle << QByteArray("|") << QByteArray() << QStringList {} << none
        << none << "Quensel Loom AAX Plugin: Could not find Korvane Pro 4.0 or higher." << "";
    // A FIFO named as the library is never opened, whichever search finds it.
    QTest::newRow("a FIFO named by the redirection, then one in the installed folder")
        << bundle << QByteArray("@/libs/plugin.so") << QByteArray()
        << QStringList { "libs/plugin.so=fifo", "install/AAXPlugin/a.so=fifo", "install/AAXPlugin/b.so=plugin" }
        << "install" << "Quensel Loom" << "" << "install/AAXPlugin/b.so";
    // The folder lacks the .aaxplugin ending, so no plug-in name can be derived. The redirection
    // laid out inside it names a good library, yet nothing may be loaded.
    QTest::newRow("a loader outside any bundle")
        << "Korvane" << QByteArray("@/libs/plugin.so") << QByteArray() << QStringList { "libs/plugin.so=plugin" } << none
        << none << "Quensel Loom AAX Plugin: Could not find plugin name." << "";
}

void TestBundleLoader::search()
{
    QFETCH(QString, bundle);
    QFETCH(QByteArray, inside);
    QFETCH(QByteArray, beside);
    QFETCH(QStringList, libraries);
    QFETCH(QString, location);
    QFETCH(QString, manufacturer);
    QFETCH(QString, warning);
    QFETCH(QString, mapped);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString root = temporary.path();
    const QString loader = root + "/Plug-Ins/" + bundle + "/Contents/x64/loader.so";
    QVERIFY(copyLibrary(HB_LOADER, loader));
    // A null value lays out no file. The replacement edits the local copy made by QFETCH, so the
    // table row keeps its "@".
    if (!inside.isNull())
        QVERIFY(makeRedirection(root + "/Plug-Ins/" + bundle + "/Korvane.path", inside.replace('@', root.toUtf8())));
    if (!beside.isNull())
        QVERIFY(writeFile(root + "/Plug-Ins/Korvane.path", beside.replace('@', root.toUtf8())));
    for (const QString& library : libraries) {
        const QString path = root + "/" + library.section('=', 0, 0);
        // Splits at the first "=": "libs/other.so=loader" becomes the path libs/other.so below the
        // root and the kind loader.
        const QString kind = library.section('=', 1);
        if (kind == "fifo")
            QVERIFY(makeRedirection(path, "|"));
        else
            QVERIFY(kind == "junk" ? writeFile(path, "not a library") : copyLibrary(libraryFor(kind), path));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!location.isNull()) {
        // The fake registry is a folder tree: the key's parts are directories, and the value
        // Location is a file whose content is the value's data.
        const QString key = root + "/registry/HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/TRELMO/Korvane Pro/5.0/Location";
        QVERIFY(writeFile(key, (root + "/" + location).toUtf8()));
        environment.insert("KORVANE_REGISTRY_ROOT", root + "/registry");
    }
    const QString warnings = root + "/warnings.log";
    environment.insert("KORVANE_HOSTBRIDGE_WARNINGS", warnings);

    Peer workstation(HB_FAKE_WORKSTATION64, { loader }, environment);
    QVERIFY(workstation.isRunning());
    workstation.send("describe");
    const QStringList described = workstation.linesUntil("end");
    // Expected in every row, including those that end in a warning: finding no library must not
    // make the description fail.
    QVERIFY2(described.contains("result 0"), qPrintable(described.join('\n')));
    const QString named = manufacturer.isNull() ? QString() : QString("SetManufacturerName \"%1\"").arg(manufacturer);
    // Compares the full list of matching lines, so a second library describing itself as well
    // would fail the row.
    QCOMPARE(described.filter("SetManufacturerName"), named.isNull() ? QStringList() : QStringList { named });

    QFile said(warnings);
    // A log that was not created reads as an empty string, which is what rows without a warning
    // expect.
    const QString warned = said.open(QIODevice::ReadOnly) ? QString::fromUtf8(said.readAll()) : QString();
    QCOMPARE(warned, warning.isEmpty() ? QString() : "Warning: " + warning + "\n");

    workstation.send("maps " + root + "/");
    const QString loaderEntry = "Plug-Ins/" + bundle + "/Contents/x64/loader.so";
    // The loader itself stays mapped whatever the search finds; at most one library joins it.
    QStringList expectedMaps { loaderEntry };
    if (!mapped.isEmpty())
        expectedMaps << mapped;
    // The comparison is on one comma-joined line, so order matters. Uppercase sorts first:
    // "Plug-Ins/..." comes before "install/..." and "libs/...".
    expectedMaps.sort();
    QCOMPARE(workstation.await("maps "), "maps " + expectedMaps.join(','));
}

QTEST_GUILESS_MAIN(TestBundleLoader)
#include "tst_bundleloader.moc"
