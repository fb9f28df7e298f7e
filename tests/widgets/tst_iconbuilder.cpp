/*
 * Builds icons with makeIcon() from small images written to a temporary folder and reads their
 * pixmaps back. The images' own colours should vanish: the icon takes its colour from the
 * application property "coloricon" and only its alpha from the file. writeImage() supplies the
 * input, pixmapImage() gets one mode's pixels out and samePixel() compares them with room for
 * rounding.
 */
#include "widgets/IconBuilder.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class TestIconBuilder : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, and removed with its files when the object is destroyed.
    // Each test uses its own file name; the rows of sizes() overwrite one file in turn.
    QTemporaryDir m_dir;

    // Left half opaque red, right half blue at alpha 127.
    QString writeImage(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, x < width / 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 127));
        const QString path = m_dir.filePath(name);
        if (!image.save(path))
            return QString();
        return path;
    }

    // Pixmaps store premultiplied colour, so a faint pixel's colour comes
    // back a few steps off; its alpha comes back exactly.
    static bool samePixel(QRgb got, QRgb want)
    {
        // For example 208 at alpha 31 is stored as 208 * 31 / 255, about 25, and comes back as 25
        // * 255 / 31, about 206.
        return qAlpha(got) == qAlpha(want) && qAbs(qRed(got) - qRed(want)) <= 4
               && qAbs(qGreen(got) - qGreen(want)) <= 4 && qAbs(qBlue(got) - qBlue(want)) <= 4;
    }

    static QImage pixmapImage(const QIcon& icon, QIcon::Mode mode)
    {
        // Asks for a size the icon itself lists, so the pixels are read unscaled. A mode without
        // pixmaps gives a null image.
        const QList<QSize> sizes = icon.availableSizes(mode, QIcon::Off);
        if (sizes.isEmpty())
            return QImage();
        return icon.pixmap(sizes.first(), mode, QIcon::Off).toImage().convertToFormat(QImage::Format_ARGB32);
    }

private slots:
    // Set again before each test, since colourIsReadAtEachBuild() leaves another colour in the
    // property.
    void init() { qApp->setProperty("coloricon", QStringLiteral("#d0d0d0")); }

    void colourAndFadedAlpha()
    {
        const QString path = writeImage(QStringLiteral("shape.png"), 8, 4);
        QVERIFY(!path.isEmpty());
        QIcon icon;
        makeIcon(icon, path);

        const QImage normal = pixmapImage(icon, QIcon::Normal);
        QCOMPARE(normal.size(), QSize(8, 4));
        QVERIFY(samePixel(normal.pixel(0, 0), qRgba(0xd0, 0xd0, 0xd0, 255)));
        QVERIFY(samePixel(normal.pixel(7, 3), qRgba(0xd0, 0xd0, 0xd0, 127)));

        const QImage disabled = pixmapImage(icon, QIcon::Disabled);
        QCOMPARE(disabled.size(), QSize(8, 4));
        // The disabled pixmap keeps the colour and a quarter of the alpha, fraction dropped: 255 /
        // 4 gives 63 and 127 / 4 gives 31.
        QVERIFY(samePixel(disabled.pixel(0, 0), qRgba(0xd0, 0xd0, 0xd0, 63)));
        QVERIFY(samePixel(disabled.pixel(7, 3), qRgba(0xd0, 0xd0, 0xd0, 31)));
    }

    void colourIsReadAtEachBuild()
    {
        const QString path = writeImage(QStringLiteral("colour.png"), 4, 4);
        QIcon before;
        makeIcon(before, path);
        qApp->setProperty("coloricon", QStringLiteral("orange"));
        QIcon after;
        makeIcon(after, path);
        // Compared exactly, unlike above: pixel (0, 0) is opaque, and premultiplying by full alpha
        // loses nothing.
        QCOMPARE(pixmapImage(after, QIcon::Normal).pixel(0, 0), qRgba(255, 165, 0, 255));
        QCOMPARE(pixmapImage(before, QIcon::Normal).pixel(0, 0), qRgba(0xd0, 0xd0, 0xd0, 255));
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<unsigned>("width");
        QTest::addColumn<unsigned>("height");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("natural size") << QSize(20, 10) << 0u << 0u << QSize(20, 10);
        QTest::newRow("square into width only") << QSize(64, 64) << 32u << 0u << QSize(32, 32);
        QTest::newRow("wide into width only") << QSize(100, 50) << 32u << 0u << QSize(32, 16);
        // The smaller factor wins, so the shape is kept: 40 / 10 is 4 but 20 / 40 is 0.5, which
        // gives 5 x 20. A bound of 0 sets no limit, as in the rows above.
        QTest::newRow("tall into width and height") << QSize(10, 40) << 40u << 20u << QSize(5, 20);
    }

    void sizes()
    {
        QFETCH(QSize, image);
        QFETCH(unsigned, width);
        QFETCH(unsigned, height);
        QFETCH(QSize, expected);
        // The expected sizes are in pixels and hold for a ratio of 1.
        QCOMPARE(qApp->devicePixelRatio(), 1.0);
        const QString path = writeImage(QStringLiteral("sized.png"), image.width(), image.height());
        QIcon icon;
        makeIcon(icon, path, width, height);
        QCOMPARE(icon.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>{expected});
        QCOMPARE(icon.availableSizes(QIcon::Disabled, QIcon::Off), QList<QSize>{expected});
    }

    void unreadableFileAddsNothing()
    {
        QIcon icon;
        makeIcon(icon, m_dir.filePath(QStringLiteral("missing.png")));
        QVERIFY(icon.isNull());
    }
};

QTEST_MAIN(TestIconBuilder)
#include "tst_iconbuilder.moc"
