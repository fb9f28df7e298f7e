#include "display/SpectralChannel.h"

#include "core/Convert.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "bench/support/LayerFixtures.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QLoggingCategory>
#include <QSurfaceFormat>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {

constexpr int Width = 200;
constexpr int Height = 100;
const QColor Black(0, 0, 0);

bool isBlack(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).rgb() == Black.rgb();
}

// Columns of row y whose colour is `color`.
QList<int> columnsOf(const QImage& image, int y, const QColor& color)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y).rgb() == color.rgb())
            columns.append(x);
    }
    return columns;
}

// The extent of the non-black pixels of row y within [from, to).
int litExtent(const QImage& image, int y, int from, int to)
{
    int first = -1;
    int last = -1;
    for (int x = from; x < to; ++x) {
        if (!isBlack(image, x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

} // namespace

// The overlays as drawn, on a virtual X server with Mesa: a view of an
// empty project (a black spectrogram) 200 x 100 pixels over 48000 samples
// and 24000 Hz, so that sample 240 k + 120 is the centre of column k.
class TestSpectralOverlaysGl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
    }

    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_format = makeFormat(1, SamplingFormat::Real, 48000.0);
        m_root = std::make_unique<LayerRoot>(m_format);
        m_view = std::make_unique<SpectralChannel>(0);
        m_view->resize(Width, Height);
        IEvent::send(nullptr, SamplingFormatChange, m_format, nullptr);
        IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(1, true, false, true), nullptr);
        IEvent::send(nullptr, LayerRootChange, *m_root, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 48000.0, 24000.0}, nullptr);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup()
    {
        m_view.reset();
        m_root.reset();
        m_session.reset();
    }

    // The grid is added to the black spectrogram: "#303030" shows as
    // (48, 48, 48) where its vertical lines are.
    void gridAddsItsColour()
    {
        IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
        const QImage image = m_view->grabFramebuffer();
        const Transform transform;
        const Convert convert(&m_format, &transform);
        const QList<double> ticks = convert.timeTicks(Area{0.0, 0.0, 48000.0, 24000.0}, Width, 70);
        QVERIFY(!ticks.isEmpty());
        // A row between the horizontal lines: only the vertical ones.
        const QList<int> grid = columnsOf(image, 1, QColor(48, 48, 48));
        QVERIFY2(!grid.isEmpty(), "no grid pixel");
        for (int column : grid) {
            bool nearTick = false;
            for (double tick : ticks)
                nearTick = nearTick || std::abs(tick * Width / 48000.0 - column) <= 1.0;
            QVERIFY(nearTick);
        }
    }

    // Markers in "colormarkers", region edges in "colorregions", the
    // transport in "colortransport" where the last position (41) put it,
    // not where a scrub (42) did, also at the visible start; each line one
    // widget pixel wide, as many device pixels as the screen has per widget
    // pixel.
    void markersRegionsTransport()
    {
        IEvent::send(nullptr, DisplayMarkersEnable, true, nullptr);
        IEvent::send(nullptr, MarkerListChange,
                     MarkerList{Marker(1, Range{240 * 20 + 120, 0}, QStringLiteral("m")),
                                Marker(2, Range{240 * 60 + 120, 240 * 40}, QStringLiteral("r"))},
                     nullptr);
        IEvent::send(nullptr, TransportPositionChange, qint64(240 * 150 + 120), nullptr);
        IEvent::send(nullptr, TransportScrubPositionChange, qint64(240 * 170 + 120), nullptr);
        const QImage image = m_view->grabFramebuffer();
        const int ratio = int(std::lround(m_view->devicePixelRatioF()));
        QCOMPARE(image.width(), Width * ratio);
        // The device columns of widget columns.
        const auto columns = [ratio](std::initializer_list<int> widgetColumns) {
            QList<int> device;
            for (const int column : widgetColumns) {
                for (int i = 0; i < ratio; ++i)
                    device.append(column * ratio + i);
            }
            return device;
        };
        const int row = 50 * ratio;
        QCOMPARE(columnsOf(image, row, QColor(0xb2, 0x99, 0x33)), columns({20}));
        QCOMPARE(columnsOf(image, row, QColor(0x33, 0xb2, 0x88)), columns({60, 100}));
        QCOMPARE(columnsOf(image, row, QColor(0xd2, 0xd2, 0xd2)), columns({150}));
        QVERIFY(isBlack(image, 170 * ratio, row));

        // At the visible start the line fills the first column.
        IEvent::send(nullptr, TransportPositionChange, qint64(0), nullptr);
        QCOMPARE(columnsOf(m_view->grabFramebuffer(), row, QColor(0xd2, 0xd2, 0xd2)), columns({0}));
    }

    // Control discs are 8 pixels wide, the hovered one 12; nothing is drawn
    // for a channel that is not writable.
    void controlDiscs()
    {
        IEvent::send(nullptr, ControlPointListChange,
                     ControlPointList{{240 * 40, 12000}, {240 * 100, 12000}, {240 * 160, 12000}}, nullptr);
        IEvent::send(nullptr, ControlPointHoverChange, 2, nullptr);
        QImage image = m_view->grabFramebuffer();
        for (int centre : {40, 100}) {
            const int extent = litExtent(image, 50, centre - 10, centre + 10);
            QVERIFY2(extent >= 6 && extent <= 8, qPrintable(QString::number(extent)));
        }
        const int hovered = litExtent(image, 50, 150, 170);
        QVERIFY2(hovered >= 10 && hovered <= 12, qPrintable(QString::number(hovered)));

        IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(1, true, false, false), nullptr);
        image = m_view->grabFramebuffer();
        QCOMPARE(litExtent(image, 50, 10, Width), 0);
    }

    // The tool path is drawn in "colordrawing" through the pixels of its
    // points.
    void toolPath()
    {
        QPainterPath path;
        path.moveTo(240 * 20 + 120, 12000 - 120);
        path.lineTo(240 * 180 + 120, 12000 - 120);
        IEvent::send(nullptr, MouseDrawingChange, path, nullptr);
        const QImage image = m_view->grabFramebuffer();
        const QList<int> drawn = columnsOf(image, 50, QColor(0xb4, 0xb4, 0xb4));
        QVERIFY(drawn.size() >= 150);
        QVERIFY(drawn.first() >= 19 && drawn.last() <= 181);
    }

private:
    std::unique_ptr<SessionFolderFixture> m_session;
    SamplingFormat m_format;
    std::unique_ptr<LayerRoot> m_root;
    std::unique_ptr<SpectralChannel> m_view;
};

QTEST_MAIN(TestSpectralOverlaysGl)
#include "tst_spectraloverlaysgl.moc"
