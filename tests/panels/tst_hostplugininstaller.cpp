/*
 * Tests the installer of the host plugin by laying out real folders, calling the installer's free
 * functions and reading the disk back. The functions take no arguments, so a test has to bring the
 * folders and the two settings that name them into the wanted state before it calls one. Two
 * queries tell whether a workstation folder was found and whether something is left to install;
 * the other two calls install and remove the bundle and report success as a bool. Prompts raised
 * on the way are caught by a recorder, so a test can also check that the user was not disturbed.
 */
#include "panels/HostPluginInstaller.h"

#include "tests/panels/HostPluginTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using HostPluginTest::Bundle;
using HostPluginTest::Installation;
using HostPluginTest::readFile;
using HostPluginTest::writeFile;
using TestSupport::PromptRecorder;

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name without that ending, which then runs once
// per row.
class TestHostPluginInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void offerFollowsTheFolders_data();
    void offerFollowsTheFolders();
    void installAddsOnlyWhatIsMissing();
    void oneFolderNamedTwice();
    void uninstallTouchesOnlyTheBundle();
    void linkOfTheBundleNameIsNeverFollowed_data();
    void linkOfTheBundleNameIsNeverFollowed();
    void withoutBundleNothingIsTouched();
    void failedCopyWarnsOnceAndStops();
};

void TestHostPluginInstaller::initTestCase()
{
    // The warning text expected in failedCopyWarnsOnceAndStops() spells out this name, so the two
    // have to change together.
    QCoreApplication::setApplicationName("Korvane Pro");
}

void TestHostPluginInstaller::offerFollowsTheFolders_data()
{
    // The x64 and x86 columns hold the state that prepare() gives to the folder and its setting;
    // found and installable are the expected answers of the two queries.
    QTest::addColumn<bool>("include");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<QString>("x64");
    QTest::addColumn<QString>("x86");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("installable");

    // Both folders exist here, yet neither query may say yes: without the setting the feature is
    // off as a whole, not just its install step.
    QTest::newRow("an edition without the setting") << false << true << "folder" << "folder" << false << false;
    QTest::newRow("no workstation folder") << true << true << "absent" << "absent" << false << false;
    // An empty path must not stand for the current folder.
    QTest::newRow("empty folder settings") << true << true << "empty" << "empty" << false << false;
    // One usable folder is enough. The absent 64-bit folder neither hides the 32-bit one nor
    // blocks the offer.
    QTest::newRow("only the 32-bit folder") << true << true << "absent" << "folder" << true << true;
    QTest::newRow("missing in the 32-bit folder") << true << true << "installed" << "folder" << true << true;
    // The folders are still found, but none of them lacks the bundle, so there is nothing to
    // offer.
    QTest::newRow("installed everywhere") << true << true << "installed" << "installed" << true << false;
    QTest::newRow("a link is no installed bundle") << true << true << "link" << "absent" << true << true;
    // The two answers have different inputs: the workstation folders alone decide found, while
    // installable also needs a bundle to copy from.
    QTest::newRow("no bundle in the source folder") << true << false << "folder" << "folder" << true << false;
}

void TestHostPluginInstaller::offerFollowsTheFolders()
{
    QFETCH(bool, include);
    QFETCH(bool, bundle);
    QFETCH(QString, x64);
    QFETCH(QString, x86);
    QFETCH(bool, found);
    QFETCH(bool, installable);
    Installation installation(include);
    if (!bundle)
        QVERIFY(QDir(installation.source() + "/" + Bundle).removeRecursively());
    // Both calls must come before the queries below, which have no other way to learn the folders.
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), x64));
    QVERIFY(installation.prepare("avidfolder@x86", installation.x86(), x86));
    QCOMPARE(hostPluginFolderFound(), found);
    QCOMPARE(hostPluginInstallable(), installable);
}

void TestHostPluginInstaller::installAddsOnlyWhatIsMissing()
{
    // Declared before the fixture, so it is destroyed after it and covers the whole life of the
    // installation.
    PromptRecorder prompts;
    Installation installation;
    QVERIFY(installation.prepare("avidfolder@x86", installation.x86(), "folder"));
    // A folder of the bundle's name counts as installed, whatever it holds.
    const QString installed64 = installation.x64() + "/" + Bundle;
    QVERIFY(writeFile(installed64 + "/Contents/Info.plist", "older"));

    QVERIFY(installHostPlugin());
    // The source's Info.plist reads "info", as the 32-bit copy below shows, so "older" is proof
    // that the 64-bit folder was passed over and not overwritten.
    QCOMPARE(readFile(installed64 + "/Contents/Info.plist"), QByteArray("older"));
    QCOMPARE(readFile(installed64 + "/Contents/x64/loader.so"), QByteArray("loader"));
    QCOMPARE(readFile(installation.x86() + "/" + Bundle + "/Contents/Info.plist"), QByteArray("info"));
    QCOMPARE(readFile(installation.x86() + "/" + Bundle + "/Contents/x64/loader.so"), QByteArray("loader"));
    QVERIFY(!hostPluginInstallable());
    // With nothing missing, install reports false. Uninstall differs: with nothing to remove it
    // reports true, as the end of this test shows.
    QVERIFY(!installHostPlugin());

    // After a successful removal the bundle can be installed again.
    QVERIFY(uninstallHostPlugin());
    QVERIFY(!QFileInfo::exists(installed64));
    QVERIFY(!QFileInfo::exists(installation.x86() + "/" + Bundle));
    QVERIFY(prompts.requests.isEmpty());
    // Nothing left to remove: still a success.
    QVERIFY(uninstallHostPlugin());
}

// Both settings name the same folder, so the installer meets it twice. The second meeting finds
// the bundle already there, or already gone, and must not turn the result into a failure.
void TestHostPluginInstaller::oneFolderNamedTwice()
{
    Installation installation;
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), "folder"));
    installation.set("avidfolder@x86", installation.x64());
    QVERIFY(hostPluginInstallable());
    QVERIFY(installHostPlugin());
    QCOMPARE(readFile(installation.x64() + "/" + Bundle + "/Contents/Info.plist"), QByteArray("info"));
    QVERIFY(!hostPluginInstallable());
    QVERIFY(uninstallHostPlugin());
    QVERIFY(!QFileInfo::exists(installation.x64() + "/" + Bundle));
}

// The source folder is filled with decoys that also exist by name in the workstation folder. An
// installer that took the first entry, or removed whatever it finds in the source, would destroy
// one of the folders in the list of others.
void TestHostPluginInstaller::uninstallTouchesOnlyTheBundle()
{
    Installation installation;
    // Before the bundle in name order: another product's folder, a file, a
    // link named like a bundle and a bundle-like name in other case order.
    QVERIFY(writeFile(installation.source() + "/Aaa Other/readme.txt", "source"));
    QVERIFY(writeFile(installation.source() + "/0.aaxplugin", "a file"));
    QVERIFY(writeFile(installation.path("linked/x.txt"), "x"));
    // The link leads to a folder holding x.txt, while the workstation has a real Early.aaxplugin
    // holding e.txt. If the link passed for the bundle, uninstall would delete that real folder
    // and install would bring in x.txt.
    QVERIFY(QFile::link(installation.path("linked"), installation.source() + "/Early.aaxplugin"));
    // A real folder with the right suffix, so the suffix alone does not settle which entry is the
    // bundle. It sorts after the bundle.
    QVERIFY(writeFile(installation.source() + "/Zeta.aaxplugin/z.txt", "z"));
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), "installed"));
    const QStringList others = {"Aaa Other/readme.txt", "Early.aaxplugin/e.txt", "Zeta.aaxplugin/z.txt"};
    for (const QString& other : others)
        QVERIFY(writeFile(installation.x64() + "/" + other, "another product"));

    QVERIFY(uninstallHostPlugin());
    QVERIFY(!QFileInfo::exists(installation.x64() + "/" + Bundle));
    for (const QString& other : others)
        QCOMPARE(readFile(installation.x64() + "/" + other), QByteArray("another product"));

    // Installing again copies the bundle only.
    QVERIFY(installHostPlugin());
    QVERIFY(QFileInfo::exists(installation.x64() + "/" + Bundle + "/Contents/x64/loader.so"));
    QVERIFY(!QFileInfo::exists(installation.x64() + "/0.aaxplugin"));
    QVERIFY(!QFileInfo::exists(installation.x64() + "/Early.aaxplugin/x.txt"));
    // entryList() sorts by name by default, so the exact list shows at once that nothing was lost
    // and that just the bundle was added.
    QCOMPARE(QDir(installation.x64()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"Aaa Other", "Early.aaxplugin", Bundle, "Zeta.aaxplugin"}));
}

void TestHostPluginInstaller::linkOfTheBundleNameIsNeverFollowed_data()
{
    // The flag picks the operation and also gives the expected result: install leaves a folder
    // under the bundle's name, uninstall leaves nothing.
    QTest::addColumn<bool>("install");
    QTest::newRow("uninstall unlinks it") << false;
    QTest::newRow("install replaces it by a copy") << true;
}

void TestHostPluginInstaller::linkOfTheBundleNameIsNeverFollowed()
{
    QFETCH(bool, install);
    PromptRecorder prompts;
    Installation installation;
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), "link"));
    const QString installed = installation.x64() + "/" + Bundle;

    QVERIFY(install ? installHostPlugin() : uninstallHostPlugin());
    // isDir() looks through a link, so on its own it would accept a link left in place. Ruling out
    // the link first makes the next check mean a real folder.
    QVERIFY(!QFileInfo(installed).isSymLink());
    QCOMPARE(QFileInfo(installed).isDir(), install);
    // The link's target is as it was: nothing removed, nothing added.
    QCOMPARE(QDir(installation.path("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"kept.txt"}));
    QCOMPARE(readFile(installation.path("elsewhere/kept.txt")), QByteArray("kept"));
    // After the unlinking the folder lacks the bundle and the offer is back; after the install it
    // is gone.
    QCOMPARE(hostPluginInstallable(), !install);
    QVERIFY(prompts.requests.isEmpty());
}

void TestHostPluginInstaller::withoutBundleNothingIsTouched()
{
    Installation installation;
    QVERIFY(QDir(installation.source() + "/" + Bundle).removeRecursively());
    // The source's only sub-folder is not the bundle.
    QVERIFY(writeFile(installation.source() + "/Other/readme.txt", "source"));
    // The same name on both sides: taking the source's single sub-folder for the bundle would make
    // uninstall delete this one.
    QVERIFY(writeFile(installation.x64() + "/Other/readme.txt", "another product"));
    QVERIFY(hostPluginFolderFound());
    QVERIFY(!installHostPlugin());
    // False here, although there is nothing to remove: without a bundle in the source the removal
    // does not count as done, unlike a second uninstall with the bundle present.
    QVERIFY(!uninstallHostPlugin());
    QCOMPARE(readFile(installation.x64() + "/Other/readme.txt"), QByteArray("another product"));
    QCOMPARE(QDir(installation.x64()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"Other"}));
}

void TestHostPluginInstaller::failedCopyWarnsOnceAndStops()
{
    PromptRecorder prompts;
    Installation installation;
    QVERIFY(installation.prepare("avidfolder@x64", installation.x64(), "folder"));
    QVERIFY(installation.prepare("avidfolder@x86", installation.x86(), "folder"));
    // 65,536 bytes, well over the limit of 4,096 set below, whereas "info" and "loader" fit
    // easily. So the copy breaks off at this file, after the installation has begun.
    QVERIFY(writeFile(installation.source() + "/" + Bundle + "/Contents/x64/large.so", QByteArray(64 * 1024, 'x')));
    {
        // A full disk.
        TestSupport::FileSizeLimit limit(4096);
        // If the limit were not in force, the copy would succeed and the test would fail for the
        // wrong reason.
        QVERIFY(limit.isOk());
        QVERIFY(!installHostPlugin());
    }
    // Two folders lack the bundle, so one warning means that the installer gave up after the first
    // failure instead of trying the second.
    QCOMPARE(prompts.requests.size(), 1);
    const Prompt::Request& warning = prompts.requests.first();
    QCOMPARE(warning.kind, Prompt::Kind::Warning);
    QVERIFY(!warning.parent);
    QCOMPARE(warning.title, QStringLiteral("Pro Tools Plugin"));
    QCOMPARE(warning.text,
             QStringLiteral("Could not install the plugin. Retry by running Korvane Pro with admin privileges."));
    QCOMPARE(warning.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The 32-bit folder was not touched; the partial copy stays.
    QVERIFY(QDir(installation.x86()).isEmpty());
    QVERIFY(QFileInfo(installation.x64() + "/" + Bundle).isDir());
}

// Makes the main function. The .moc include after it is needed because the class with Q_OBJECT
// stands in this source file and not in a header.
QTEST_MAIN(TestHostPluginInstaller)
#include "tst_hostplugininstaller.moc"
