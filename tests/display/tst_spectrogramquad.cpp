#include "display/SpectrogramQuad.h"

#include "tests/support/TestSupport.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QVector2D)

// The geometry of a layer's quad and the displacement taps, without GL.
class TestSpectrogramQuad : public QObject
{
    Q_OBJECT

private slots:
    // The quad stretches toward the displacement: the right or left
    // corners by x, the top or bottom ones by y, positions in the tile's
    // units and texture coordinates in texture units alike. The view shows
    // 100 samples and 100 Hz on 50 x 25 pixels; the tile covers 40 x 20 of
    // them from (10, 30), so a pixel is 2 samples (0.05 of the tile) and
    // 4 Hz (0.2 of the tile).
    void stretch_data()
    {
        QTest::addColumn<QVector2D>("displacement");
        QTest::addColumn<QVector2D>("bottomLeft");
        QTest::addColumn<QVector2D>("topRight");
        QTest::addColumn<QVector2D>("texBottomLeft");
        QTest::addColumn<QVector2D>("texTopRight");
        QTest::newRow("none") << QVector2D(0, 0) << QVector2D(10, 30) << QVector2D(50, 50) << QVector2D(0, 0)
                              << QVector2D(1, 1);
        QTest::newRow("right and up") << QVector2D(3, 1) << QVector2D(10, 30) << QVector2D(56, 54)
                                      << QVector2D(0, 0) << QVector2D(1.15f, 1.2f);
        QTest::newRow("left and down") << QVector2D(-3, -1) << QVector2D(4, 26) << QVector2D(50, 50)
                                       << QVector2D(-0.15f, -0.2f) << QVector2D(1, 1);
    }

    void stretch()
    {
        QFETCH(QVector2D, displacement);
        QFETCH(QVector2D, bottomLeft);
        QFETCH(QVector2D, topRight);
        QFETCH(QVector2D, texBottomLeft);
        QFETCH(QVector2D, texTopRight);
        const Area visible{0.0, 0.0, 100.0, 100.0};
        const Area tile{10.0, 30.0, 40.0, 20.0};
        const SpectrogramQuad quad = SpectrogramQuad::make(visible, tile, QSize(50, 25), displacement, -60, 0, 1);
        const auto near = [](QVector2D a, QVector2D b) { return (a - b).length() < 1e-4f; };
        QVERIFY(near(quad.positions[0], bottomLeft));
        QVERIFY(near(quad.positions[2], topRight));
        QVERIFY(near(quad.positions[1], QVector2D(topRight.x(), bottomLeft.y())));
        QVERIFY(near(quad.positions[3], QVector2D(bottomLeft.x(), topRight.y())));
        QVERIFY(near(quad.texcoords[0], texBottomLeft));
        QVERIFY(near(quad.texcoords[2], texTopRight));
    }

    // Tap i of n reads i / n of the displacement and takes the magnitudes
    // whose level lies in [i / n, (i + 1) / n] of the dB range.
    void taps()
    {
        const SpectrogramQuad quad = SpectrogramQuad::make(Area{0, 0, 100, 100}, Area{0, 0, 100, 100},
                                                           QSize(100, 100), QVector2D(-32, 8), -60, 0, 2);
        QCOMPARE(int(quad.taps.size()), 64);
        const QVector4D half = quad.taps[32];
        COMPARE_NEAR(half.x(), -0.16, 1e-6);
        COMPARE_NEAR(half.y(), 0.04, 1e-6);
        // Level 0.5 with gamma 2 is -60 + 60 * 0.25 = -45 dB.
        COMPARE_NEAR(half.z(), std::pow(2.0, -45.0 / 6.0), 1e-9);
        COMPARE_NEAR(quad.taps[0].z(), std::pow(2.0, -10.0), 1e-9);
        COMPARE_NEAR(quad.taps[63].w(), 1.0, 1e-7);
        for (size_t i = 1; i < quad.taps.size(); ++i)
            QCOMPARE(quad.taps[i].z(), quad.taps[i - 1].w());
    }

    // A view or tile without extent gets taps without offsets and no
    // stretch, never a division by zero.
    void noExtent()
    {
        const SpectrogramQuad quad =
            SpectrogramQuad::make(Area{0, 0, 100, 100}, Area{0, 0, 0, 100}, QSize(0, 0), QVector2D(10, 10), -60, 0, 1);
        QCOMPARE(int(quad.taps.size()), 64);
        for (const QVector4D& tap : quad.taps) {
            QCOMPARE(tap.x(), 0.0f);
            QCOMPARE(tap.y(), 0.0f);
        }
        QCOMPARE(quad.texcoords[2], QVector2D(1, 1));
    }
};

QTEST_GUILESS_MAIN(TestSpectrogramQuad)
#include "tst_spectrogramquad.moc"
