#include "core/DataLock.h"
#include "core/FileListing.h"
#include "core/SettingWords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(WindowType)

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

        QStringList files{"kept"};
        ::listFilesRecursive(root.path(), files);
        const QString base = QFileInfo(root.path()).absoluteFilePath() + '/';
        QCOMPARE(files, QStringList({"kept", base + "b/deep/x.txt", base + "b/z.txt", base + "a.txt",
                                     base + "c.txt"}));

        QStringList none;
        ::listFilesRecursive(dir.filePath("missing"), none);
        QVERIFY(none.isEmpty());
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
