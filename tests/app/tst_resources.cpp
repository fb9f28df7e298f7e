#include "app/SettingsStore.h"

#include <QDirIterator>
#include <QImage>
#include <QtTest>

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // The images that the widgets, the edit manager and the main window load by path.
    void namedImagesExist_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path :
             {":/icons/menu.png", ":/icons/cut.png", ":/icons/copy.png", ":/icons/delete.png", ":/icons/paste.png",
              ":/icons/heal.png", ":/icons/healhorizontal.png", ":/icons/healvertical.png", ":/icons/move.png",
              ":/icons/scale.png", ":/icons/record.png", ":/icons/undo.png", ":/icons/redo.png", ":/icons/trash.png",
              ":/icons/items.png", ":/icons/new.png", ":/icons/open.png", ":/icons/save.png", ":/icons/import.png",
              ":/icons/export.png", ":/icons/report.png", ":/icons/deselect.png", ":/icons/newlayer.png",
              ":/icons/newgroup.png", ":/icons/stop.png", ":/icons/play.png", ":/icons/previous.png",
              ":/icons/next.png", ":/icons/loop.png", ":/icons/snap.png", ":/icons/markers.png", ":/icons/help.png", ":/icons/about.png",
              ":/icons/cursor.png", ":/icons/displace.png", ":/icons/hand.png", ":/icons/zoom.png",
              ":/icons/zoomin.png", ":/icons/zoomout.png", ":/icons/movetime.png", ":/icons/scaletime.png",
              ":/icons/scalefreq.png", ":/icons/scalepitch.png", ":/stylesheets/black/minimize.png",
              ":/stylesheets/black/maximize.png",
              ":/stylesheets/black/reduce.png", ":/stylesheets/black/close.png"})
            QTest::newRow(path) << QString(path);
    }

    void namedImagesExist()
    {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
    }

    // Every image of the edition's settings is in the resources below
    // ":/resources/".
    void editionImagesExist()
    {
        QObject settings;
        QString edition;
        QVERIFY(SettingsStore::load(&settings, &edition));
        int images = 0;
        for (const QByteArray& name : settings.dynamicPropertyNames()) {
            const QString value = settings.property(name.constData()).toString();
            if (!value.endsWith(".png"))
                continue;
            ++images;
            QVERIFY2(QFile::exists(":/resources/" + value), qPrintable(value));
        }
        QCOMPARE(images, 5);
    }

    // Each drawn image decodes and shows something: not empty, not blank.
    void imagesDecode()
    {
        QDirIterator it(":/", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        int count = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(":/qt-project.org"))
                continue;
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            bool varied = false;
            for (int y = 0; y < argb.height() && !varied; ++y)
                for (int x = 0; x < argb.width() && !varied; ++x)
                    varied = argb.pixel(x, y) != argb.pixel(0, 0);
            // The selection's "none" pattern is all black: nothing is subtracted.
            QVERIFY2(varied || path == ":/shaders/patternnone.png", qPrintable(path));
            ++count;
        }
        QCOMPARE(count, 60);
    }

    // The power-mapping shader is written three times from one template:
    // each unrolls its taps.
    void mapPowerShadersUnrollTheirTaps_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("taps");
        QTest::newRow("none") << ":/shaders/mappower.frag" << 0;
        QTest::newRow("64") << ":/shaders/mappower64.frag" << 64;
        QTest::newRow("128") << ":/shaders/mappower128.frag" << 128;
    }

    void mapPowerShadersUnrollTheirTaps()
    {
        QFETCH(QString, path);
        QFETCH(int, taps);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray source = file.readAll();
        QCOMPARE(source.count("contribution(displace["), taps);
        QCOMPARE(source.contains("contribution(displace[" + QByteArray::number(taps) + "])"), false);
        QVERIFY(!source.contains('@'));
    }
};

QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
