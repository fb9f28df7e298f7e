#include "display/SpectralOverlays.h"

#include "core/Convert.h"
#include "core/Transform.h"
#include "bench/support/SignalFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFont>
#include <QPainterPath>
#include <QtTest>

#include <cmath>

using namespace TestSupport;

Q_DECLARE_METATYPE(SpectralMarker)

namespace {

QPointF bezier(QPointF p0, QPointF p1, QPointF p2, QPointF p3, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

QPointF lerp(QPointF p, QPointF q, double t)
{
    return p + (q - p) * t;
}

} // namespace

// The overlays' geometry, without OpenGL: curve flattening, the tool path's
// segments, marker lines, spectral shapes and labels, control quads.
class TestSpectralOverlays : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_format = makeFormat(1, SamplingFormat::Real, 48000.0);
        m_convert = std::make_unique<Convert>(&m_format, &m_transform);
        // 200 x 100 pixels over 48000 samples and 24000 Hz.
        m_mapping = {m_convert.get(), Area{0.0, 0.0, 48000.0, 24000.0}, QSize(200, 100)};
    }

    // 2 (count + 1) points: p0, each inner point twice, p3; the inner points
    // lie on the curve at k / (count + 1).
    void flattenCubicPoints()
    {
        const QPointF p0(0, 0), p1(10, 40), p2(50, -20), p3(80, 10);
        const std::vector<QPointF> points = flattenCubic(p0, p1, p2, p3, 16);
        QCOMPARE(points.size(), size_t(34));
        QCOMPARE(points.front(), p0);
        QCOMPARE(points.back(), p3);
        for (int k = 1; k <= 16; ++k) {
            const QPointF a = points[size_t(2 * k - 1)];
            QCOMPARE(points[size_t(2 * k)], a);
            const QPointF expected = bezier(p0, p1, p2, p3, k / 17.0);
            COMPARE_NEAR(a.x(), expected.x(), 1e-9);
            COMPARE_NEAR(a.y(), expected.y(), 1e-9);
        }
        QCOMPARE(flattenCubic(p0, p1, p2, p3, 0).size(), size_t(2));
    }

    // A line-to is 24 segments, its breaks at 10 % and 30 % going up in
    // frequency, at 70 % and 90 % going down; a move-to alone draws nothing.
    void toolPathLines_data()
    {
        QTest::addColumn<double>("fromHz");
        QTest::addColumn<double>("toHz");
        QTest::addColumn<double>("firstBreak");
        QTest::addColumn<double>("secondBreak");
        QTest::newRow("rising") << 100.0 << 5000.0 << 0.1 << 0.3;
        QTest::newRow("falling") << 5000.0 << 100.0 << 0.7 << 0.9;
    }

    void toolPathLines()
    {
        QFETCH(double, fromHz);
        QFETCH(double, toHz);
        QFETCH(double, firstBreak);
        QFETCH(double, secondBreak);
        const QPointF p(1000.0, fromHz), q(3000.0, toHz);
        QPainterPath path;
        path.moveTo(p);
        QVERIFY(SpectralOverlays::toolPathPoints(path).empty());
        path.lineTo(q);
        const std::vector<QPointF> points = SpectralOverlays::toolPathPoints(path);
        QCOMPARE(points.size(), size_t(48));
        QCOMPARE(points.front(), p);
        QCOMPARE(points.back(), q);
        for (size_t i = 2; i < points.size(); i += 2)
            QCOMPARE(points[i], points[i - 1]); // the segments join
        // Segment 8 starts the second piece, segment 16 the third.
        const QPointF second = lerp(p, q, firstBreak);
        const QPointF third = lerp(p, q, secondBreak);
        COMPARE_NEAR(points[16].x(), second.x(), 1e-3);
        COMPARE_NEAR(points[16].y(), second.y(), 1e-3);
        COMPARE_NEAR(points[32].x(), third.x(), 1e-3);
        COMPARE_NEAR(points[32].y(), third.y(), 1e-3);
    }

    void toolPathCurve()
    {
        QPainterPath path;
        path.moveTo(0, 100);
        path.cubicTo(10, 2000, 30, 3000, 40, 100);
        path.lineTo(50, 100);
        const std::vector<QPointF> points = SpectralOverlays::toolPathPoints(path);
        QCOMPARE(points.size(), size_t(34 + 48));
        QCOMPARE(points[33], QPointF(40, 100));
        QCOMPARE(points[34], QPointF(40, 100));
    }

    // Markers of length 0 or less are lines in one list, regions two lines
    // in the other, each over the visible height, relative to its time.
    void markerLines()
    {
        const Area warped{500.0, 0.0, 2000.0, 24000.0};
        const MarkerList markers{Marker(1, Range{1000, 100}, QStringLiteral("region")),
                                 Marker(2, Range{700, 0}, QStringLiteral("marker")),
                                 Marker(3, Range{900, -5}, QString())};
        const std::vector<QPointF> lines = SpectralOverlays::markerLines(markers, false, warped);
        QCOMPARE(lines, (std::vector<QPointF>{{200, 0}, {200, 24000}, {400, 0}, {400, 24000}}));
        const std::vector<QPointF> regions = SpectralOverlays::markerLines(markers, true, warped);
        QCOMPARE(regions, (std::vector<QPointF>{{500, 0}, {500, 24000}, {600, 0}, {600, 24000}}));
        QVERIFY(SpectralOverlays::markerLines({}, true, warped).empty());
    }

    // A record of width 0 and height 500 is a region (a line loop of zero
    // width); a marker just outside the widget draws no cross.
    void spectralShapes_data()
    {
        QTest::addColumn<SpectralMarker>("marker");
        QTest::addColumn<bool>("region");
        QTest::addColumn<int>("vertices");
        QTest::newRow("zero-width region") << SpectralMarker(12000, 6000, 0, 480, QString()) << true << 4;
        QTest::newRow("marker inside") << SpectralMarker(12000, 6000, 0, 0, QString()) << false << 4;
        QTest::newRow("marker 5 pixels left") << SpectralMarker(-1200, 6000, 0, 0, QString()) << false << 4;
        QTest::newRow("marker 6 pixels left") << SpectralMarker(-1440, 6000, 0, 0, QString()) << false << 0;
        QTest::newRow("marker 6 pixels above") << SpectralMarker(12000, 25440, 0, 0, QString()) << false << 0;
    }

    void spectralShapes()
    {
        QFETCH(SpectralMarker, marker);
        QFETCH(bool, region);
        QFETCH(int, vertices);
        const SpectralOverlays::Shape shape = SpectralOverlays::spectralShape(marker, m_mapping);
        QCOMPARE(shape.region, region);
        QCOMPARE(int(shape.vertices.size()), vertices);
        if (region) {
            QCOMPARE(shape.vertices[0], QPointF(50, 75));
            QCOMPARE(shape.vertices[2], QPointF(50, 73));
        } else if (vertices > 0) {
            const QPointF centre = m_mapping.pixel(QPointF(marker.time, marker.freq));
            QCOMPARE(shape.vertices[0], centre - QPointF(5, 0));
            QCOMPARE(shape.vertices[3], centre + QPointF(0, 5));
        }
    }

    // Labels stand on their anchors: 2 pixels right of a marker's centre,
    // on a region's upper-left corner; cut at the widget's edges, so a huge
    // description costs only the visible part; an empty one draws nothing.
    void labels()
    {
        QFont font;
        font.setPixelSize(12);
        const SpectralMarker marker(12000, 6000, 0, 0, QStringLiteral("marker"));
        const QPointF anchor = SpectralOverlays::labelAnchor(marker, m_mapping);
        QCOMPARE(anchor, QPointF(52, 75));
        const SpectralOverlays::Label label = SpectralOverlays::label(marker.description, font, anchor, 200);
        QVERIFY(!label.image.isNull());
        QCOMPARE(label.quad.bottomLeft(), anchor);
        QCOMPARE(label.quad.size(), QSizeF(label.image.size()));
        QCOMPARE(label.image.pixelColor(0, 0), QColor(0, 0, 0, 160));
        // On a screen of two device pixels a pixel, the same quad with an
        // image of twice the pixels.
        const SpectralOverlays::Label sharp = SpectralOverlays::label(marker.description, font, anchor, 200, 2.0);
        QCOMPARE(sharp.quad, label.quad);
        QCOMPARE(sharp.image.size(), label.image.size() * 2);

        const SpectralMarker region(12000, 6000, 2400, 2400, QString());
        QCOMPARE(SpectralOverlays::labelAnchor(region, m_mapping), QPointF(50, 65));

        QVERIFY(SpectralOverlays::label(QString(), font, anchor, 200).image.isNull());
        // Starting past the right edge, or ending before the left: nothing.
        QVERIFY(SpectralOverlays::label(QStringLiteral("x"), font, QPointF(200, 50), 200).image.isNull());
        QVERIFY(SpectralOverlays::label(QStringLiteral("x"), font, QPointF(-100, 50), 200).image.isNull());

        const QString huge(200000, QLatin1Char('W'));
        const SpectralOverlays::Label cut = SpectralOverlays::label(huge, font, QPointF(-5000, 50), 200);
        QCOMPARE(cut.image.width(), 200);
        QCOMPARE(cut.quad.left(), 0.0);
        // A marker whose cross is off the widget still shows its label's
        // visible part.
        const SpectralMarker offLeft(-1440, 6000, 0, 0, QStringLiteral("far left label"));
        const SpectralOverlays::Label partial =
            SpectralOverlays::label(offLeft.description, font, SpectralOverlays::labelAnchor(offLeft, m_mapping), 200);
        QVERIFY(!partial.image.isNull());
        QCOMPARE(partial.quad.left(), 0.0);
    }

    void controlQuads()
    {
        const ControlPointList points{{12000, 6000}, {24000, 12000}, {36000, 18000}};
        const std::vector<QRectF> quads = SpectralOverlays::controlQuads(points, 2, m_mapping);
        QCOMPARE(quads.size(), size_t(3));
        QCOMPARE(quads[0], QRectF(46, 71, 8, 8));
        QCOMPARE(quads[1].width(), 8.0);
        QCOMPARE(quads[2], QRectF(144, 19, 12, 12));
        for (const QRectF& quad : SpectralOverlays::controlQuads(points, -1, m_mapping))
            QCOMPARE(quad.width(), 8.0);
    }

private:
    SamplingFormat m_format;
    Transform m_transform;
    std::unique_ptr<Convert> m_convert;
    SpectralOverlays::PixelMapping m_mapping;
};

QTEST_MAIN(TestSpectralOverlays)
#include "tst_spectraloverlays.moc"
