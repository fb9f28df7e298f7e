// The reverb dialog's curve graph, built from its source: the meta-object
// the dialog connects by, the grid in the colour "colorgrid" names at each
// paint, where a segment lands, the segments left out, and colours that
// add up where curves overlap. A graph of 200 x 100 pixels throughout.

#include "plugins/jorrel/GraphRender.h"

#include <QApplication>
#include <QImage>
#include <QMetaMethod>
#include <QtTest>

#include <limits>

namespace {

using Curves = QList<QPair<QColor, QList<float>>>;

QImage paint(GraphRender& graph)
{
    return graph.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The rows of column x where the pixel is not black.
QList<int> litRows(const QImage& image, int x)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if ((image.pixel(x, y) & 0xFFFFFF) != 0)
            rows << y;
    }
    return rows;
}

} // namespace

class TestGraphRender : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void metaObjectInOrder();
    void gridInTheColourOfEachPaint();
    void segment_data();
    void segment();
    void overlappingCurvesAddUp();

private:
    GraphRender m_graph;
};

void TestGraphRender::init()
{
    m_graph.resize(200, 100);
    m_graph.clear();
    // Invisible on the black background, so that only curves light pixels.
    qApp->setProperty("colorgrid", QStringLiteral("#000000"));
}

void TestGraphRender::metaObjectInOrder()
{
    const QMetaObject* meta = m_graph.metaObject();
    QCOMPARE(meta->className(), "GraphRender");
    const QList<QPair<QByteArray, QMetaMethod::MethodType>> expected{
        {"zoomed(float)", QMetaMethod::Signal},
        {"moved(float)", QMetaMethod::Signal},
        {"setValues(QList<QPair<QColor,QList<float> > >,float,float,bool)", QMetaMethod::Slot},
        {"setValues(QList<QPair<QColor,QList<float> > >,float,float)", QMetaMethod::Slot},
        {"setBottom(float)", QMetaMethod::Slot},
        {"setTop(float)", QMetaMethod::Slot},
        {"clear()", QMetaMethod::Slot},
    };
    QCOMPARE(meta->methodCount() - meta->methodOffset(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta->method(meta->methodOffset() + i);
        QCOMPARE(method.methodSignature(), expected[i].first);
        QCOMPARE(method.methodType(), expected[i].second);
    }

    // The three-argument form, by name as a connection reaches it, sets a curve.
    const Curves curves{{QColor(Qt::white), {0.1f, 0.25f}}};
    const QGenericArgument argument("QList<QPair<QColor,QList<float> > >", &curves);
    QVERIFY(QMetaObject::invokeMethod(&m_graph, "setValues", argument, Q_ARG(float, 0.0f), Q_ARG(float, 0.5f)));
    QVERIFY(!litRows(paint(m_graph), 20).isEmpty());
}

void TestGraphRender::gridInTheColourOfEachPaint()
{
    for (const QString name : {QStringLiteral("#303030"), QStringLiteral("#00ff00")}) {
        qApp->setProperty("colorgrid", name);
        const QImage image = paint(m_graph);
        const QRgb grid = QColor(name).rgb();
        // Rows 100 - i * 100 / 8 and columns i * 200 / 4.
        QCOMPARE(litRows(image, 10), (QList<int>{13, 25, 38, 50, 63, 75, 88}));
        for (int x : {50, 100, 150})
            QCOMPARE(litRows(image, x).size(), 100);
        QCOMPARE(image.pixel(10, 50), grid);
        QCOMPARE(image.pixel(100, 5), grid);
        QCOMPARE(image.pixel(10, 5), QColor(Qt::black).rgb());
    }
}

void TestGraphRender::segment_data()
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<float>("bottom");
    QTest::addColumn<float>("top");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("0.1 to 0.25 between 0 and 0.5") << QList<float>{0.1f, 0.25f} << 0.0f << 0.5f << true;
    QTest::newRow("an infinite value") << QList<float>{0.1f, infinity} << 0.0f << 0.5f << false;
    QTest::newRow("minus infinity (a reverb length of 0 s)") << QList<float>{0.3f, -infinity} << 0.0f << 0.5f
                                                              << false;
    QTest::newRow("not a number") << QList<float>{nan, 0.25f} << 0.0f << 0.5f << false;
    QTest::newRow("top equals bottom") << QList<float>{0.1f, 0.25f} << 0.5f << 0.5f << false;
    QTest::newRow("beyond the range of int") << QList<float>{0.1f, 3e7f} << 0.0f << 0.5f << false;
    QTest::newRow("one value") << QList<float>{0.1f} << 0.0f << 0.5f << false;
}

void TestGraphRender::segment()
{
    QFETCH(QList<float>, values);
    QFETCH(float, bottom);
    QFETCH(float, top);
    QFETCH(bool, drawn);
    m_graph.setValues({{QColor(Qt::white), values}}, bottom, top);
    const QImage image = paint(m_graph);
    for (int x = 0; x < 200; ++x) {
        const QList<int> rows = litRows(image, x);
        if (!drawn) {
            QVERIFY2(rows.isEmpty(), qPrintable(QString::number(x)));
            continue;
        }
        // From (0, 80) to (200, 50): y = 80 - 0.15 x, on the pixels either side.
        const double y = 80.0 - 0.15 * x;
        QVERIFY2(!rows.isEmpty(), qPrintable(QString::number(x)));
        for (int row : rows)
            QVERIFY2(std::abs(row + 0.5 - y) <= 1.5, qPrintable(QString("%1, %2").arg(x).arg(row)));
    }
}

void TestGraphRender::overlappingCurvesAddUp()
{
    // Two curves on one line: where one covers a pixel by a share, the other
    // adds the same share of its colour instead of covering the first.
    m_graph.setValues({{QColor(200, 0, 0), {0.25f, 0.25f}}, {QColor(0, 0, 200), {0.25f, 0.25f}}}, 0.0f, 0.5f);
    const QImage image = paint(m_graph);
    const QList<int> rows = litRows(image, 20);
    QVERIFY(!rows.isEmpty());
    for (int row : rows) {
        const QColor pixel = image.pixelColor(20, row);
        QVERIFY2(pixel.blue() > 0 && std::abs(pixel.red() - pixel.blue()) <= 2,
                 qPrintable(QString("%1: %2 %3").arg(row).arg(pixel.red()).arg(pixel.blue())));
    }
}

QTEST_MAIN(TestGraphRender)
#include "tst_graphrender.moc"
