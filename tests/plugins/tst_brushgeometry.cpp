// The brush tools' footprint: the cell of a point, the extent and half
// extents the options give, the weights of the hardness falloff, the dabs a
// movement stamps, and the cost bound of the hover preview.
//
// Transform: 2048 samples, overlap 8 (hop 256), zero padding 2, at 48 kHz,
// so bin b is b x 11.71875 Hz and frame f is centred on sample f x 256.

#include "plugins/common/BrushGeometry.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QtTest>

#include <limits>

using namespace BrushGeometry;

namespace {

// The common ground of the tests below. The spectrum type and the display area keep their
// defaults; the test of the cell bounds sets both itself.
IData shippedTransform()
{
    IData data;
    data.format.sampleRate = 48000.0;
    data.format.channels = 2;
    data.transformSettings.size = 2048;
    data.transformSettings.overlap = 8;
    data.transformSettings.zeroPadding = 2;
    return data;
}

} // namespace

// QTest pairs a slot with the one of the same name ending in _data and runs it once for each row
// that one adds.
class TestBrushGeometry : public QObject
{
    Q_OBJECT

private slots:
    void pointToCell_data();
    void pointToCell();
    void halfExtents_data();
    void halfExtents();
    void weight_data();
    void weight();
    void fiveByFiveFootprintAtFullHardness();
    void cellsStayInTheSpectrumAndTheView_data();
    void cellsStayInTheSpectrumAndTheView();
    void segment_data();
    void segment();
    void previewLimit_data();
    void previewLimit();
    void outline();
};

void TestBrushGeometry::pointToCell_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("bin");
    // 384.9 is cut to 384, and 384 / 256 = 1.5 rounds up to frame 2. 1000 Hz is 85.33 bins, so bin
    // 85.
    QTest::newRow("time cut to whole samples") << 384.9 << 1000.0 << 2048 << 2 << 85;
    // -383.9 is cut to -383, which is -1.496 frames and rounds to -1. -5 Hz is -0.43 bins and
    // rounds to 0.
    QTest::newRow("negative time cut toward zero") << -383.9 << -5.0 << 2048 << -1 << 0;
    // -384 / 256 and -17.578125 / 11.71875 are both -1.5. Halves go up, so both give -1 and not
    // -2.
    QTest::newRow("negative half rounds up") << -384.5 << -17.578125 << 2048 << -1 << -1;
    // Frames out of range are held at the limits of int, because converting such a double to int
    // is undefined in C++.
    QTest::newRow("far beyond int") << 1e30 << 0.0 << 2048 << std::numeric_limits<int>::max() << 0;
    QTest::newRow("far before int") << -1e30 << 0.0 << 2048 << std::numeric_limits<int>::min() << 0;
    // Only the coordinate that is not a number falls back to 0; the frequency still gives bin 85.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1000.0 << 2048 << 0 << 85;
    // With size 0 the hop is 0 too, so neither axis has anything to divide by and the cell is 0,
    // 0.
    QTest::newRow("size 0") << 3000.0 << 1000.0 << 0 << 0 << 0;
}

void TestBrushGeometry::pointToCell()
{
    QFETCH(double, time);
    QFETCH(double, hz);
    QFETCH(int, size);
    QFETCH(int, frame);
    QFETCH(int, bin);
    IData data = shippedTransform();
    data.transformSettings.size = size;
    const IData::Cell cell = data.pointToCell(time, hz);
    QCOMPARE(cell.frame, frame);
    QCOMPARE(cell.bin, bin);
}

void TestBrushGeometry::halfExtents_data()
{
    QTest::addColumn<bool>("spectral");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("widthSeconds");
    QTest::addColumn<double>("timeSamples");
    QTest::addColumn<double>("frequencyHz");
    QTest::addColumn<int>("halfFrames");
    QTest::addColumn<int>("halfBins");
    // Size 32 at 100 samples and 40 Hz per pixel: 12.5 frames and 109.2 bins.
    QTest::newRow("screen, ratio 1") << false << 1.0 << 0.5 << 3200.0 << 1280.0 << 6 << 54;
    // A ratio above 1 divides the height: 1280 / 2 = 640 Hz, or 54.6 bins, while the width stays
    // as it was.
    QTest::newRow("screen, flatter") << false << 2.0 << 0.5 << 3200.0 << 640.0 << 6 << 27;
    // A ratio below 1 multiplies the width instead: 3200 x 0.5 = 1600 samples, or 6.25 frames.
    QTest::newRow("screen, narrower") << false << 0.5 << 0.5 << 1600.0 << 1280.0 << 3 << 54;
    // Height 500 Hz: 42.7 bins.
    QTest::newRow("spectral") << true << 1.0 << 0.5 << 24000.0 << 500.0 << 47 << 21;
    // 0.0100104 s is 480.4992 samples, rounded to 480, or 1.875 frames. The expected 1 fits
    // rounding to 2 whole frames first and then halving; halving first and cutting would give 0.
    QTest::newRow("spectral, width rounded to samples") << true << 1.0 << 0.0100104 << 480.0 << 500.0 << 1 << 21;
    QTest::newRow("spectral, width 0: one frame") << true << 1.0 << 0.0 << 0.0 << 500.0 << 0 << 21;
}

void TestBrushGeometry::halfExtents()
{
    QFETCH(bool, spectral);
    QFETCH(double, ratio);
    QFETCH(double, widthSeconds);
    QFETCH(double, timeSamples);
    QFETCH(double, frequencyHz);
    QFETCH(int, halfFrames);
    QFETCH(int, halfBins);
    // The size of 32 pixels and the height of 500 Hz behind the expected values are defaults of
    // Shape, so changing those defaults breaks these rows.
    Shape shape;
    shape.spectralUnits = spectral;
    shape.ratio = ratio;
    shape.widthSeconds = widthSeconds;
    // The three numbers are samples per pixel, Hz per pixel and the sample rate. The pixel scales
    // matter to the screen rows, the rate to the width in seconds.
    const Extent extent = BrushGeometry::extent(shape, 100.0, 40.0, 48000.0);
    QCOMPARE(extent.timeSamples, timeSamples);
    QCOMPARE(extent.frequencyHz, frequencyHz);
    const Footprint footprint = BrushGeometry::footprint(shippedTransform(), extent, shape);
    QCOMPARE(footprint.halfFrames, halfFrames);
    QCOMPARE(footprint.halfBins, halfBins);
}

void TestBrushGeometry::weight_data()
{
    QTest::addColumn<bool>("square");
    QTest::addColumn<double>("hardness");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<float>("weight");
    QTest::newRow("hardness 0, centre") << false << 0.0 << 4 << 4 << 0 << 0 << 0.999001f;
    // The distance is 2 / 4 of the half extent. At hardness 0 the weight falls across the whole
    // radius, so it is about one half here.
    QTest::newRow("hardness 0, half way") << false << 0.0 << 4 << 4 << 2 << 0 << 0.499625f;
    QTest::newRow("hardness 50, centre") << false << 0.5 << 4 << 4 << 0 << 0 << 1.0f;
    // At hardness 50 the inner half is full. Three quarters out is the middle of the falling part,
    // hence about one half again.
    QTest::newRow("hardness 50, three quarters") << false << 0.5 << 4 << 4 << 3 << 0 << 0.499376f;
    QTest::newRow("hardness 100, edge") << false << 1.0 << 4 << 4 << 4 << 0 << 0.249922f;
    // The distance is sqrt(3² + 3²) / 4 = 1.06, beyond the ellipse, so the weight is exactly 0.
    // The square in the next row takes 3 / 4 and stays at 1.
    QTest::newRow("hardness 100, round corner") << false << 1.0 << 4 << 4 << 3 << 3 << 0.0f;
    QTest::newRow("hardness 100, square corner") << true << 1.0 << 4 << 4 << 3 << 3 << 1.0f;
    // The larger of 2 / 4 and 3 / 4 counts, which gives about 1 - 0.75.
    QTest::newRow("square takes the larger axis") << true << 0.0 << 4 << 4 << 2 << 3 << 0.249938f;
    QTest::newRow("square corner at the edge") << true << 0.0 << 4 << 4 << 4 << 4 << 0.000249673f;
    // An axis with half extent 0 drops out of the distance instead of dividing by zero. What
    // remains is 2 / 4 on the other axis, with the same weight as the half way row.
    QTest::newRow("a = 0: the bins alone") << false << 0.0 << 0 << 4 << 0 << 2 << 0.499625f;
    QTest::newRow("b = 0: the frames alone") << true << 0.0 << 4 << 0 << 2 << 0 << 0.499625f;
    QTest::newRow("one cell at hardness 0") << false << 0.0 << 0 << 0 << 0 << 0 << 0.999001f;
    QTest::newRow("one cell at hardness 50") << true << 0.5 << 0 << 0 << 0 << 0 << 1.0f;
}

void TestBrushGeometry::weight()
{
    QFETCH(bool, square);
    QFETCH(double, hardness);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(float, weight);
    // The order is half frames, half bins, square, hardness. Hardness is a fraction from 0 to 1
    // here, while Shape takes it in percent.
    const Footprint footprint{a, b, square, hardness};
    COMPARE_NEAR(footprint.weight(i, j), weight, 1e-6);
    // The falloff is symmetric on both axes.
    QCOMPARE(footprint.weight(-i, -j), footprint.weight(i, j));
}

void TestBrushGeometry::fiveByFiveFootprintAtFullHardness()
{
    const Footprint footprint{2, 2, false, 1.0};
    const std::vector<int> channels{0, 1};
    QList<std::tuple<int, int, int>> visited; // frame, channel, bin
    QMap<QPair<int, int>, float> weights;
    // The bounds are far wider than frames 8 to 12 and bins 38 to 42, so nothing is cut off in
    // this test.
    forEachCell(footprint, IData::Cell{10, 40}, channels, CellBounds{0, 100, 0, 2048}, [&](int frame, int channel, int bin, float weight) {
        visited << std::make_tuple(frame, channel, bin);
        // Keyed by the offset from the centre. Both channels write the same key, so the map keeps
        // the weight of the channel visited last.
        weights[{frame - 10, bin - 40}] = weight;
    });
    // 5 frames x 2 channels x 5 bins. Corner cells have weight 0 and are visited all the same.
    QCOMPARE(visited.size(), 50);
    // Frames outermost, then the channels, then the bins.
    QCOMPARE(visited[0], std::make_tuple(8, 0, 38));
    QCOMPARE(visited[4], std::make_tuple(8, 0, 42));
    QCOMPARE(visited[5], std::make_tuple(8, 1, 38));
    QCOMPARE(visited[10], std::make_tuple(9, 0, 38));
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            const float weight = weights.value({i, j});
            // The farthest inner cell is at sqrt(2) / 2 = 0.71 of the radius and still full. Cells
            // such as (2, 1) lie at 1.12, outside the ellipse, and get 0.
            const bool inner = std::abs(i) <= 1 && std::abs(j) <= 1;
            const bool outerAxis = (std::abs(i) == 2 && j == 0) || (i == 0 && std::abs(j) == 2);
            if (inner)
                QCOMPARE(weight, 1.0f);
            else if (outerAxis)
                COMPARE_NEAR(weight, 0.5, 0.001);
            else
                QCOMPARE(weight, 0.0f);
        }
    }
}

void TestBrushGeometry::cellsStayInTheSpectrumAndTheView_data()
{
    // 1 is the real spectrum and 2 the complex one, which also has negative bins.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("timeSamples");
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("centreFrame");
    QTest::addColumn<QList<int>>("visited"); // first and last frame, lowest and highest bin
    // The view shows samples 0 .. 48000: the frames centred within a
    // transform size and a hop of it reach it, -9 .. 197; a dab also reaches
    // a view's length around its centre. The spectrum holds bins 0 .. 2048
    // (real) or -2048 .. 2048 (complex).
    QTest::newRow("within both") << 1 << 2560.0 << 500.0 << 100 << QList<int>{95, 105, 64, 106};
    // 5e8 Hz would be more than 42 million bins. The visit must stop at the edges of the spectrum.
    QTest::newRow("height 5e8 Hz: the spectrum's bins") << 1 << 2560.0 << 5e8 << 100 << QList<int>{95, 105, 0, 2048};
    QTest::newRow("complex: the negative bins too") << 2 << 2560.0 << 5e8 << 100
                                                    << QList<int>{95, 105, -2048, 2048};
    // The dab may reach 197 frames to either side of its centre: 100 - 197 = -97 and 100 + 197 =
    // 297. The view's own -9 to 197 lies within that.
    QTest::newRow("width 1e12 samples: a view's length around the centre")
        << 1 << 1e12 << 500.0 << 100 << QList<int>{-97, 297, 64, 106};
    // The reach around the centre starts at 803, past the view's last frame 197. The bounds are
    // one unbroken range, so they run from the view's -9 to 1000 + 197.
    QTest::newRow("width 1e12 samples far from the view: all between") << 1 << 1e12 << 500.0 << 1000
                                                                       << QList<int>{-9, 1197, 64, 106};
}

// What a dab visits, and so its work and memory, follows the cells in
// bounds, whatever extent was typed.
void TestBrushGeometry::cellsStayInTheSpectrumAndTheView()
{
    QFETCH(int, type);
    QFETCH(double, timeSamples);
    QFETCH(double, hz);
    QFETCH(int, centreFrame);
    QFETCH(QList<int>, visited);
    IData data = shippedTransform();
    data.transformSettings.type = type;
    data.displayArea = Area{0.0, 0.0, 48000.0, 24000.0};
    Shape shape;
    shape.hardnessPercent = 100.0;
    const Footprint footprint = BrushGeometry::footprint(data, Extent{timeSamples, hz}, shape);
    const IData::Cell centre{centreFrame, 85};
    const std::vector<int> channels{0, 1};
    qint64 count = 0;
    int firstFrame = std::numeric_limits<int>::max();
    int lastFrame = std::numeric_limits<int>::min();
    int lowestBin = std::numeric_limits<int>::max();
    int highestBin = std::numeric_limits<int>::min();
    // Gathered in a flag and checked once at the end, because a failing QCOMPARE inside the
    // callback would leave only the callback and let the visit go on.
    bool weightsHold = true;
    forEachCell(footprint, centre, channels, cellBounds(data, centre), [&](int frame, int, int bin, float weight) {
        ++count;
        firstFrame = std::min(firstFrame, frame);
        lastFrame = std::max(lastFrame, frame);
        lowestBin = std::min(lowestBin, bin);
        highestBin = std::max(highestBin, bin);
        // Cutting cells off must not change the weights of those that remain: they still follow
        // the uncut half extents.
        weightsHold = weightsHold && weight == footprint.weight(frame - centre.frame, bin - centre.bin);
    });
    QCOMPARE((QList<int>{firstFrame, lastFrame, lowestBin, highestBin}), visited);
    // The visits must fill the whole rectangle in both channels, without gaps or repeats. The
    // first row gives 11 x 2 x 43 = 946.
    QCOMPARE(count, qint64(visited[1] - visited[0] + 1) * 2 * (visited[3] - visited[2] + 1));
    QVERIFY(weightsHold);
}

void TestBrushGeometry::segment_data()
{
    QTest::addColumn<double>("startTime");
    QTest::addColumn<double>("startHz");
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("hz");
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<QList<int>>("bins");
    // Half extents a = 2 frames and b = 3 bins.
    QTest::newRow("in place: one dab") << 2560.0 << 1000.0 << 2560.0 << 1000.0 << QList<int>{10} << QList<int>{85};
    // 5120 samples are 20 frames, ten times the half width of 2, and the count is one more than
    // that. The first dab is already past the start, at frame 12.
    QTest::newRow("ten half widths in frames: 11 dabs")
        << 2560.0 << 1000.0 << 7680.0 << 1000.0 << QList<int>{12, 14, 16, 17, 19, 21, 23, 25, 27, 28, 30}
        << QVector<int>(11, 85).toList();
    // Four frames back are two half widths, so three dabs, with the centres in the order of the
    // movement.
    QTest::newRow("backwards") << 7680.0 << 1000.0 << 6656.0 << 1000.0 << QList<int>{29, 28, 26}
                               << QList<int>{85, 85, 85};
    // 12 bins: four half heights.
    QTest::newRow("bins lead") << 2560.0 << 1000.0 << 2816.0 << 1140.625
                               << QList<int>{10, 10, 10, 11, 11} << QList<int>{88, 90, 93, 95, 98};
    // Distances count in whole cells: 2943 / 256 = 11.496 falls in frame 11, one frame from the
    // start and short of the half width. 3071 in the next row falls in frame 12, two frames away.
    QTest::newRow("under a half width: one dab") << 2560.0 << 1000.0 << 2943.0 << 1000.0 << QList<int>{11}
                                                 << QList<int>{85};
    QTest::newRow("a half width: two dabs") << 2560.0 << 1000.0 << 3071.0 << 1000.0 << QList<int>{11, 12}
                                            << QList<int>{85, 85};
}

void TestBrushGeometry::segment()
{
    QFETCH(double, startTime);
    QFETCH(double, startHz);
    QFETCH(double, time);
    QFETCH(double, hz);
    QFETCH(QList<int>, frames);
    QFETCH(QList<int>, bins);
    const IData data = shippedTransform();
    // The half extents set the spacing. The axis with more half extents to cross decides the
    // count: 12 bins / 3 gives 4, against 1 frame / 2, so that row has 5 dabs.
    const Footprint footprint{2, 3, false, 0.5};
    const Segment segment = BrushGeometry::segment(data, startTime, startHz, time, hz, footprint);
    // The count is stated apart from the centres, so both are compared with the row.
    QCOMPARE(segment.count, qint64(frames.size()));
    QList<int> centreFrames;
    QList<int> centreBins;
    for (const IData::Cell& centre : segment.centres()) {
        centreFrames << centre.frame;
        centreBins << centre.bin;
    }
    QCOMPARE(centreFrames, frames);
    QCOMPARE(centreBins, bins);
    // The last dab lies on the pointer's frame.
    QCOMPARE(centreFrames.last(), data.pointToCell(time, hz).frame);
}

void TestBrushGeometry::previewLimit_data()
{
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<bool>("affordable");
    // Two channels x 3200 samples x overlap 8 x zero padding 2.
    QTest::newRow("above the cost") << QVariant(QStringLiteral("102401")) << true;
    // The product has to be strictly below the limit; 102400 against 102400 is already too much.
    QTest::newRow("at the cost") << QVariant(QStringLiteral("102400")) << false;
    QTest::newRow("shipped limit") << QVariant(QStringLiteral("2000000")) << true;
    // A limit that cannot be read as a number counts as no allowance, and so does a missing one.
    QTest::newRow("not a number") << QVariant(QStringLiteral("lots")) << false;
    QTest::newRow("missing") << QVariant() << false;
}

void TestBrushGeometry::previewLimit()
{
    QFETCH(QVariant, limit);
    QFETCH(bool, affordable);
    // The limit is read from a dynamic property of the application. The invalid QVariant of the
    // "missing" row removes the property instead of storing a value.
    qApp->setProperty("wysiwyglimit", limit);
    // The height of 1280 Hz does not enter the cost; only the width in samples does.
    QCOMPARE(previewAffordable(shippedTransform(), Extent{3200.0, 1280.0}), affordable);
    qApp->setProperty("wysiwyglimit", QVariant());
}

void TestBrushGeometry::outline()
{
    QPainterPath square;
    // The point is the centre, so 400 by 100 around (1000, 500) spans 800 to 1200 and 450 to 550.
    addOutline(square, 1000.0, 500.0, Extent{400.0, 100.0}, true);
    QCOMPARE(square.boundingRect(), QRectF(800.0, 450.0, 400.0, 100.0));
    // One move and four lines: the outline returns to its start.
    QCOMPARE(square.elementCount(), 5);

    QPainterPath round;
    addOutline(round, 1000.0, 500.0, Extent{400.0, 100.0}, false);
    QCOMPARE(round.boundingRect(), QRectF(800.0, 450.0, 400.0, 100.0));
    QVERIFY(round.contains(QPointF(1000.0, 500.0)));
    // The point is inside the bounding box but outside the ellipse: (190 / 200)² + (40 / 50)² =
    // 1.54, above 1. A rectangle would contain it.
    QVERIFY(!round.contains(QPointF(810.0, 460.0)));
}

// Creates the application object that previewLimit() reaches through qApp.
QTEST_MAIN(TestBrushGeometry)
#include "tst_brushgeometry.moc"
