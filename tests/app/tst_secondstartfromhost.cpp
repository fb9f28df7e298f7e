// The workstation's Edit from end to end: with the staged program running,
// the fake workstation's analysis pass starts the installed program (found
// through the registry) on its temporary WAV file, and that second start
// hands the file to the running instance.

#include "tests/hostbridge/Peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

class TestSecondStartFromHost : public QObject
{
    Q_OBJECT

private slots:
    void editReachesTheRunningInstance()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString install = root.filePath("install/");
        const QString key =
            root.filePath("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Wow6432Node/TRELMO/Korvane Pro/5.0");
        QVERIFY(QDir().mkpath(key) && QDir().mkpath(install + "bin"));
        QFile location(key + "/Location");
        QVERIFY(location.open(QIODevice::WriteOnly) && location.write(install.toUtf8()) > 0);
        location.close();
        QVERIFY(QFile::link(KORVANE_PROGRAM, install + "bin/Korvane"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORVANE_REGISTRY_ROOT", root.filePath("registry"));
        environment.insert("KORVANE_TEST_PROMPTS", "");
        environment.insert("KORVANE_TEST_QUIT_AFTER_SOCKET", "1");

        QProcess instance;
        instance.setProcessEnvironment(environment);
        instance.start(KORVANE_PROGRAM, QStringList());
        const QString socket = environment.value("XDG_RUNTIME_DIR") + "/kvp5srv";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) || instance.state() == QProcess::NotRunning, 60000);
        QVERIFY(instance.state() == QProcess::Running);

        QString temp = environment.value("TMPDIR", "/tmp");
        if (!temp.endsWith('/'))
            temp += '/';
        const QString wavPath = temp + QString("korvane-bridge-%1/ProTools_Data.wav").arg(geteuid());
        {
            Peer workstation(HB_FAKE_WORKSTATION64, {HB_PLUGIN}, environment);
            QVERIFY(workstation.isRunning());
            workstation.send("describe");
            QVERIFY(workstation.linesUntil("end").contains("result 0"));
            workstation.send("analyze edit 2 16000 40000 4096");
            QCOMPARE(workstation.await("analyzed"), QString("analyzed"));
        }

        QVERIFY(instance.waitForFinished(60000));
        QCOMPARE(instance.exitStatus(), QProcess::NormalExit);
        QCOMPARE(instance.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(instance.readAllStandardOutput()).split('\n');
        QCOMPARE(lines.filter(QRegularExpression("^INFO\\tsession import ")),
                 QStringList{"INFO\tsession import (edit) " + wavPath + " (start: 0 samples) from Pro Tools"});
    }
};

QTEST_GUILESS_MAIN(TestSecondStartFromHost)
#include "tst_secondstartfromhost.moc"
