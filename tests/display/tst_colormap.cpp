/*
 * Checks the colour maps from three sides: the lookup between ids and names, the gradient stops
 * behind each id, and the images colormapGradient paints from them. Where a slot has a partner
 * ending in _data, Qt Test fills a table from the partner and runs the slot once for each row. Ids
 * 0 to 9 are the offered maps and -4 to -1 the extra ones; the other ids used here (10, -5, 42 and
 * -7) must behave as no map. The tests share no state, so their order does not matter.
 */
#include "display/Colormap.h"

#include <QGuiApplication>
#include <QtTest>

#include <cmath>

// The colour maps: names both ways, each map's stops (count, ends and the
// rows the tables must hold) and the images painted from them.
class TestColormap : public QObject
{
    Q_OBJECT

private:
    static QColor stopColor(Colormap id, int index)
    {
        const QGradientStops stops = colormapStops(id).stops();
        return stops.at(index < 0 ? stops.size() + index : index).second;
    }

    // Judges each channel by itself, so red, green and blue may each be off by up to tolerance
    // levels. With tolerance 8, 248 against 255 passes and 246 against 255 fails. Both colours
    // must also be fully opaque, so a transparent pixel fails even when its channels match.
    static bool sameColor(const QColor& a, const QColor& b, int tolerance)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
            && std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == 255 && b.alpha() == 255;
    }

    static QColor fraction(double red, double green, double blue)
    {
        return QColor::fromRgbF(red, green, blue);
    }

private slots:
    void names_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Rainbow";
        QTest::newRow("1") << 1 << "Viridis";
        QTest::newRow("2") << 2 << "CubeHelix9";
        QTest::newRow("3") << 3 << "Kindlmann";
        QTest::newRow("4") << 4 << "Gnuplot2";
        QTest::newRow("5") << 5 << "CMRmap";
        QTest::newRow("6") << 6 << "Magma";
        QTest::newRow("7") << 7 << "Inferno";
        QTest::newRow("8") << 8 << "BlackBody";
        QTest::newRow("9") << 9 << "Grayscale";
        QTest::newRow("-4") << -4 << "Parula";
        QTest::newRow("-3") << -3 << "Cividis";
        QTest::newRow("-2") << -2 << "GistHearth";
        QTest::newRow("-1") << -1 << "Extended BlackBody";
        // The last two rows lie one step outside the known ids on either side, so a name table
        // that gained or lost an entry at an end shows up here.
        QTest::newRow("past the offered maps") << 10 << "None";
        QTest::newRow("before the extra maps") << -5 << "None";
    }

    void names()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QCOMPARE(colormapName(id), name);
        // None is not looked up again, since ids 10 and -5 both give it and no single id could
        // come back. The upper-case spelling shows that case is ignored: VIRIDIS must give 1.
        if (name != QLatin1String("None"))
            QCOMPARE(colormapFromName(name.toUpper()), id);
    }

    void offeredMapsAreTen()
    {
        // Covers ids 0 to 9 only; the four maps with negative ids have names and stops but do not
        // count as offered.
        QCOMPARE(colormapCount(), 10);
    }

    void namesToIds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("mixed case") << "iNfErNo" << 7;
        QTest::newRow("two words") << "Extended BlackBody" << -1;
        QTest::newRow("the shipped default") << "CubeHelix9" << 2;
        // Falling through to the default gives 9 as well, so this row holds whether or not the
        // name is recognised.
        QTest::newRow("grayscale has no word") << "Grayscale" << 9;
        QTest::newRow("empty") << "" << 9;
        // Text that matches no name gives 9, the id of Grayscale, and not an error value. The
        // match must cover the whole text without trimming: "magm" and " magma" both miss Magma,
        // which is id 6.
        QTest::newRow("unknown") << "jet" << 9;
        QTest::newRow("a prefix") << "magm" << 9;
        QTest::newRow("blanks around") << " magma" << 9;
    }

    void namesToIds()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QCOMPARE(colormapFromName(name), id);
    }

    // The number of stops tells tables, computed maps and fixed stops apart;
    // the ends and the given rows catch a table that slipped by a row.
    void stops_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("count");
        // A negative index counts from the end: -1 is the last stop and -2 the one before it.
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("position");
        QTest::addColumn<QColor>("color");
        QTest::newRow("rainbow start") << 0 << 6 << 0 << 0.0 << QColor(0, 0, 96);
        // The fixed stops are not evenly spaced. Evenly spread, index 4 of six would lie at 4 / 5
        // = 0.8, but it belongs at 0.875.
        QTest::newRow("rainbow 0.875") << 0 << 6 << 4 << 0.875 << QColor(255, 128, 96);
        QTest::newRow("viridis start") << 1 << 256 << 0 << 0.0 << fraction(0.267004, 0.004874, 0.329415);
        QTest::newRow("viridis end") << 1 << 256 << -1 << 1.0 << fraction(0.993248, 0.906157, 0.143936);
        QTest::newRow("cubehelix start") << 2 << 101 << 0 << 0.0 << QColor(0, 0, 0);
        // Stop i of a table with n rows lies at i / (n - 1). With 64 rows the second is at 1 / 63
        // = 0.015873 and the one before the last at 62 / 63 = 0.984127.
        QTest::newRow("kindlmann second")
            << 3 << 64 << 1 << 0.015873015873 << fraction(0.0671185329588, 0.00322224968401, 0.0636827982308);
        QTest::newRow("kindlmann third")
            << 3 << 64 << 2 << 0.031746031746 << fraction(0.107829620358, 0.00527193539053, 0.110584717909);
        QTest::newRow("kindlmann before last")
            << 3 << 64 << -2 << 0.984126984127 << fraction(0.998512698466, 0.977660727116, 0.971567030755);
        QTest::newRow("gnuplot2 start") << 4 << 101 << 0 << 0.0 << QColor(0, 0, 0);
        QTest::newRow("cmrmap middle") << 5 << 9 << 4 << 0.5 << fraction(1.0, 0.25, 0.15);
        QTest::newRow("magma start") << 6 << 256 << 0 << 0.0 << fraction(0.001462, 0.000466, 0.013866);
        QTest::newRow("magma end") << 6 << 256 << -1 << 1.0 << fraction(0.987053, 0.991438, 0.749504);
        QTest::newRow("inferno end") << 7 << 256 << -1 << 1.0 << fraction(0.988362, 0.998364, 0.644924);
        QTest::newRow("blackbody second")
            << 8 << 64 << 1 << 0.015873015873 << fraction(0.0497734776566, 0.0152477941455, 0.00852887312598);
        QTest::newRow("blackbody before last")
            << 8 << 64 << -2 << 0.984126984127 << fraction(0.997735414612, 0.982148758928, 0.918976236288);
        QTest::newRow("grayscale end") << 9 << 2 << -1 << 1.0 << QColor(255, 255, 255);
        QTest::newRow("parula start") << -4 << 64 << 0 << 0.0 << fraction(0.2081, 0.1663, 0.5292);
        QTest::newRow("parula end") << -4 << 64 << -1 << 1.0 << fraction(0.9763, 0.9831, 0.0538);
        QTest::newRow("cividis second") << -3 << 256 << 1 << 1.0 / 255 << fraction(0.0, 0.1292, 0.3077);
        QTest::newRow("cividis end") << -3 << 256 << -1 << 1.0 << fraction(1.0, 0.9169, 0.2731);
        QTest::newRow("gisthearth second") << -2 << 240 << 1 << 1.0 / 239 << QColor(0, 0, 46);
        QTest::newRow("gisthearth ninth") << -2 << 240 << 8 << 8.0 / 239 << QColor(0, 3, 116);
        QTest::newRow("gisthearth before last") << -2 << 240 << -2 << 238.0 / 239 << QColor(253, 251, 251);
        QTest::newRow("extended blackbody 0.35") << -1 << 7 << 2 << 0.35 << QColor(99, 0, 228);
        QTest::newRow("no map") << 42 << 2 << 0 << 0.0 << QColor(0, 0, 0);
    }

    void stops()
    {
        QFETCH(int, id);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(double, position);
        QFETCH(QColor, color);
        const QGradientStops stops = colormapStops(id).stops();
        // The count is compared before any stop is fetched: QCOMPARE leaves the slot on failure,
        // so at() below never gets an index beyond a list that came out too short.
        QCOMPARE(stops.size(), count);
        const QGradientStop& stop = stops.at(index < 0 ? stops.size() + index : index);
        // Positions get a small margin because the rows give some of them rounded to twelve
        // decimals; the colours must agree exactly in their 8-bit channels.
        QVERIFY(std::abs(stop.first - position) < 1e-6);
        QVERIFY2(sameColor(stop.second, color, 0), qPrintable(stop.second.name() + " != " + color.name()));
    }

    // The computed maps stop just below 1, with clamped components.
    void computedMapsEndBelowOne_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("cubehelix") << 2;
        QTest::newRow("gnuplot2") << 4;
    }

    void computedMapsEndBelowOne()
    {
        QFETCH(int, id);
        const QGradientStops stops = colormapStops(id).stops();
        QVERIFY(stops.last().first < 1.0);
        QVERIFY(stops.last().first > 0.99999);
        // The last pixel's centre lies at 0.998, where the steepest component
        // (Gnuplot2's blue) is 6 levels below its last stop.
        const QImage image = colormapGradient(id, 256, 1, 1.0f);
        QVERIFY(sameColor(image.pixelColor(255, 0), stops.last().second, 8));
        // Gnuplot2's red starts below 0 and is clamped.
        QCOMPARE(stops.first().second, QColor(0, 0, 0));
    }

    void rainbowImage()
    {
        const QImage image = colormapGradient(0, 256, 1, 1.0f);
        QCOMPARE(image.format(), QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(256, 1));
        const QColor left = image.pixelColor(0, 0);
        QVERIFY(left.blue() > 90 && left.blue() < 110 && left.red() == 0 && left.green() == 0);
        QVERIFY(sameColor(image.pixelColor(255, 0), QColor(255, 0, 0), 2));
        // Pixel 160 has its centre at 160.5 / 256 = 0.627 of the width, where the map must be
        // close to pure yellow.
        const QColor yellow = image.pixelColor(160, 0);
        QVERIFY(yellow.red() > 240 && yellow.green() > 240 && yellow.blue() < 20);
    }

    void everyRowAlike()
    {
        // The colours change along x only. Comparing raw pixel values includes alpha, which a
        // check of the three colour channels would miss.
        const QImage image = colormapGradient(6, 40, 3, 1.0f);
        for (int x = 0; x < image.width(); ++x) {
            QCOMPARE(image.pixel(x, 1), image.pixel(x, 0));
            QCOMPARE(image.pixel(x, 2), image.pixel(x, 0));
        }
    }

    void noMapPaintsBlackToWhite()
    {
        const QImage image = colormapGradient(-7, 256, 1, 1.0f);
        QVERIFY(sameColor(image.pixelColor(0, 0), Qt::black, 1));
        QVERIFY(sameColor(image.pixelColor(255, 0), Qt::white, 1));
        // The centre of pixel 128 lies at 128.5 / 256 = 0.502, which is level 128 on a straight
        // ramp from 0 to 255.
        QVERIFY(sameColor(image.pixelColor(128, 0), QColor(128, 128, 128), 2));
    }

    // Grayscale makes the movement measurable: a pixel's level is its position.
    void powerMovesTheColours_data()
    {
        QTest::addColumn<float>("power");
        QTest::addColumn<int>("expectedMiddle");
        // A colour at position p moves to p to the power given, so the middle shows what was at
        // 0.5^(1 / power). For 0.5 that is 0.25, or level 63; for 2.0 it is 0.707, or level 180.
        QTest::newRow("below 1 moves right") << 0.5f << int(255 * std::pow(0.5, 1 / 0.5));
        QTest::newRow("above 1 moves left") << 2.0f << int(255 * std::pow(0.5, 1 / 2.0));
    }

    void powerMovesTheColours()
    {
        QFETCH(float, power);
        QFETCH(int, expectedMiddle);
        // Wide enough that the first pixel's centre lies next to position 0.
        const QImage image = colormapGradient(9, 4096, 1, power);
        // With power 2 the centre of the first pixel, 0.5 / 4096, shows the colour from its square
        // root, 0.011, or about level 3. At a width of 256 it would be about level 11 and miss the
        // tolerance.
        QVERIFY(sameColor(image.pixelColor(0, 0), Qt::black, 4));
        QVERIFY(std::abs(image.pixelColor(2048, 0).red() - expectedMiddle) <= 4);
        // Position 0 stays at 0 under either power, so the map's first colour must still stand at
        // the left edge.
        const QImage rainbow = colormapGradient(0, 4096, 1, power);
        QVERIFY(sameColor(rainbow.pixelColor(0, 0), QColor(0, 0, 96), 4));
    }

    void emptySizes()
    {
        // One side at zero or below is enough for a null image, even when the other side is valid.
        QVERIFY(colormapGradient(1, 0, 1, 1.0f).isNull());
        QVERIFY(colormapGradient(1, 5, -1, 1.0f).isNull());
    }
};

// The Q_OBJECT class lives in a source file, so moc's output has to be included after it; without
// that the meta-object would be undefined when linking.
QTEST_MAIN(TestColormap)
#include "tst_colormap.moc"
