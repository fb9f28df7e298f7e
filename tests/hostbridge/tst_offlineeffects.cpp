// Edit and Send from end to end, for the x86-64 build and for the i386
// build under qemu: the fake workstation's analysis of the known stereo
// signal starts the fake editor, found through the registry; the editor
// reads the temporary WAV file, writes it back at half gain and serves the
// same through the shared block as the bridge device. The preview (over the
// block) and Import Back (from the file) must both return exactly half the
// input.

#include "tests/hostbridge/Peer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/mman.h>
#include <unistd.h>

class TestOfflineEffects : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void editAndSend_data();
    void editAndSend();
};

void TestOfflineEffects::cleanup()
{
    shm_unlink("/buffer.audio.kvp");
}

void TestOfflineEffects::editAndSend_data()
{
    QTest::addColumn<bool>("emulated");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("option");
    QTest::newRow("x86-64: Edit") << false << "edit" << "-edit";
    QTest::newRow("x86-64: Send") << false << "send" << "-merge";
    QTest::newRow("i386: Edit") << true << "edit" << "-edit";
    QTest::newRow("i386: Send") << true << "send" << "-merge";
}

void TestOfflineEffects::editAndSend()
{
    QFETCH(bool, emulated);
    QFETCH(QString, effect);
    QFETCH(QString, option);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString install = root.filePath("install/");
    const QString key = root.filePath("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/TRELMO/Korvane Pro/5.0");
    QVERIFY(QDir().mkpath(key) && QDir().mkpath(install + "bin"));
    QFile location(key + "/Location");
    QVERIFY(location.open(QIODevice::WriteOnly) && location.write(install.toUtf8()) > 0);
    location.close();
    const QString editor = install + "bin/Korvane";
    QVERIFY(QFile::link(HB_FAKE_EDITOR, editor));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KORVANE_REGISTRY_ROOT", root.filePath("registry"));
    const QString warnings = root.filePath("warnings.log");
    environment.insert("KORVANE_HOSTBRIDGE_WARNINGS", warnings);
    QString temp = environment.value("TMPDIR", "/tmp");
    if (!temp.endsWith('/'))
        temp += '/';
    const QString wavPath = temp + QString("korvane-bridge-%1/ProTools_Data.wav").arg(geteuid());

    std::unique_ptr<Peer> workstation;
    if (emulated)
        workstation = std::make_unique<Peer>(HB_QEMU_I386, QStringList { "-L", "/", HB_FAKE_WORKSTATION32, HB_VANTLE }, environment);
    else
        workstation = std::make_unique<Peer>(HB_FAKE_WORKSTATION64, QStringList { HB_PLUGIN }, environment);
    QVERIFY(workstation->isRunning());
    workstation->send("describe");
    QVERIFY(workstation->linesUntil("end").contains("result 0"));

    // 16 kHz: each preview window of 8192 frames may wait its whole 500 ms.
    const QString selection = QString("%1 2 16000 40000").arg(effect);
    workstation->send("analyze " + selection + " 4096");
    QCOMPARE(workstation->await("analyzed"), QString("analyzed"));
    QCOMPARE(workstation->await("editor argv"),
             QString("editor argv [%1] [%2] [%3] [-parent] [Pro Tools]").arg(editor, option, wavPath));
    QCOMPARE(workstation->await("editor inherited"), QString("editor inherited none"));
    QCOMPARE(workstation->await("editor "), QString("editor wrote back frames=40000 channels=2"));
    QCOMPARE(workstation->await("editor "), QString("editor serving"));

    workstation->send("render " + selection + " 8192");
    QCOMPARE(workstation->await("rendered"), QString("rendered result=0 frames=40000 halved=40000 stalled=0"));
    // Nobody had asked the block for audio: the preview started the editor in bridge mode.
    QCOMPARE(workstation->await("editor argv"), QString("editor argv [%1] [-deviceapi] [Korvane Bridge]").arg(editor));
    QCOMPARE(workstation->await("editor inherited"), QString("editor inherited none"));
    QCOMPARE(workstation->await("editor "), QString("editor served"));

    workstation->send("render " + selection + " 16384");
    QCOMPARE(workstation->await("rendered"), QString("rendered result=0 frames=40000 halved=40000 stalled=0"));
    QVERIFY2(!QFile::exists(warnings), qPrintable(warnings));
}

QTEST_GUILESS_MAIN(TestOfflineEffects)
#include "tst_offlineeffects.moc"
