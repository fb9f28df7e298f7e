// What the waveform view draws, read back from real OpenGL frames (Mesa
// under a virtual X server): bars from the rows of its texture threads at
// the luminosity times the layer's colour, gain and polarity, complex parts,
// a flat line, muted layers and the sample dots' fade-in.
#include "display/WaveformChannel.h"

#include "core/Layer.h"
#include "core/Transform.h"
#include "display/Colormap.h"
#include "display/WaveformTexture.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/QueuedSignalCounter.h"
#include "tests/support/TestSupport.h"

#include <QSurfaceFormat>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace TestSupport;

namespace {

constexpr int Width = 200;
constexpr int Height = 100;
constexpr qint64 Frames = 48000;

// sample i of a layer, for each part (0 real, 1 imaginary).
using Signal = std::function<float(qint64 i, int part)>;

float sine(qint64 i, double amplitude)
{
    return float(amplitude * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
}

// The Grayscale ramp at `level`, read as the shader reads the map texture.
int grayLevel(double level)
{
    static const QImage image = colormapGradient(9, 256, 1, 1.0f);
    const double t = level * 256.0 - 0.5;
    const int i0 = int(std::floor(t));
    const double f = t - i0;
    const double value = qRed(image.pixel(qBound(0, i0, 255), 0)) * (1 - f) + qRed(image.pixel(qBound(0, i0 + 1, 255), 0)) * f;
    return int(std::lround(value));
}

// A shown view of one channel over one layer.
struct Shown
{
    SamplingFormat format;
    LayerRoot root;
    LayerPtr layer;
    std::unique_ptr<WaveformChannel> view;

    Shown(int sampleType, const Signal& signal, QColor color = Qt::white)
        : format(makeFormat(1, sampleType)), root(format)
    {
        layer = Layer::create(format, "wave", true, false, 1, 1.0f, color, 0, QString(), false, false);
        std::vector<float> values(size_t(Frames * sampleType));
        for (qint64 i = 0; i < Frames; ++i)
            for (int part = 0; part < sampleType; ++part)
                values[size_t(i * sampleType + part)] = signal(i, part);
        layer->writeSamples(values.data(), Range{0, Frames}, 0, true);
        layer->takeModifiedRange();
        root.layer(LayerRoot::Project)->appendChild(layer, false);
        view = std::make_unique<WaveformChannel>(0);
        view->resize(Width, Height);
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, FilteringChange, int(Convert::FilteringLinear), nullptr);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, double(Frames), 24000.0}, nullptr);
        IEvent::send(nullptr, DisplayPowerChange, FRange{-1.0, 1.0}, nullptr);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qFatal("the waveform view was not shown");
    }
    ~Shown() { view.reset(); }

    // A frame with a row of the layer uploaded (the first frames, shown
    // before the test looks, may have uploaded it already).
    QImage frame()
    {
        TestSupport::QueuedSignalCounter rows(view->textureThread(layer), &WaveformTexture::textureAvailable);
        const QImage image = view->grabFramebuffer();
        if (view->uploadedRange(layer).length > 0)
            return image;
        if (!(rows.count() > 0 || rows.wait(20000)))
            return QImage();
        return view->grabFramebuffer();
    }
    void setArea(const Area& area) { IEvent::send(nullptr, DisplayAreaChange, area, nullptr); }
};

// The red level of each window row in the column x, top row first.
std::vector<int> columnLevels(const QImage& image, int x)
{
    std::vector<int> levels;
    for (int y = 0; y < image.height(); ++y)
        levels.push_back(qRed(image.pixel(x, y)));
    return levels;
}

// The rows whose red level is above `least`: [first, last], or (-1, -1).
QPair<int, int> litRows(const std::vector<int>& levels, int least = 8)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < int(levels.size()); ++y) {
        if (levels[size_t(y)] > least) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

} // namespace

class TestWaveformRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
    }

    // A sine of amplitude 0.5 in -1..1 fills rows H/4 to 3H/4 at the
    // luminosity times the layer's colour.
    void sineFillsItsRange()
    {
        AppPropertyScope properties{{"waveformluminosity", 0.5}};
        Shown shown(SamplingFormat::Real, [](qint64 i, int) { return sine(i, 0.5); }, QColor(255, 128, 0));
        const QImage image = shown.frame();
        QVERIFY(!image.isNull());
        for (int x : {10, 100, 190}) {
            const QPair<int, int> rows = litRows(columnLevels(image, x));
            QVERIFY2(std::abs(rows.first - Height / 4) <= 1, qPrintable(QString::number(rows.first)));
            QVERIFY2(std::abs(rows.second - 3 * Height / 4) <= 1, qPrintable(QString::number(rows.second)));
            const QRgb middle = image.pixel(x, Height / 2);
            const int level = grayLevel(0.5);
            QVERIFY2(std::abs(qRed(middle) - level) <= 2, qPrintable(QString::number(qRed(middle))));
            QVERIFY2(std::abs(qGreen(middle) - level * 128 / 255) <= 2, qPrintable(QString::number(qGreen(middle))));
            QCOMPARE(qBlue(middle), 0);
        }
    }

    // Polarity -1 mirrors the bars about 0 and keeps them whole.
    void polarityMirrors()
    {
        const Signal positive = [](qint64 i, int) { return 0.25f + sine(i, 0.25); }; // 0 to 0.5
        Shown shown(SamplingFormat::Real, positive);
        const QPair<int, int> upright = litRows(columnLevels(shown.frame(), 100));
        static_cast<Layer*>(shown.layer.data())->m_polarity = -1;
        shown.view->update();
        const QPair<int, int> mirrored = litRows(columnLevels(shown.view->grabFramebuffer(), 100));
        QVERIFY2(std::abs(upright.first - Height / 4) <= 1 && std::abs(upright.second - Height / 2) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(upright.first).arg(upright.second)));
        QVERIFY2(std::abs(mirrored.first - Height / 2) <= 1 && std::abs(mirrored.second - 3 * Height / 4) <= 1,
                 qPrintable(QStringLiteral("%1 %2").arg(mirrored.first).arg(mirrored.second)));
    }

    // A flat signal lights exactly one row, at full level.
    void flatSignalIsOnePixel()
    {
        Shown shown(SamplingFormat::Real, [](qint64, int) { return 0.3f; });
        const QImage image = shown.frame();
        for (int x : {5, 100, 195}) {
            const std::vector<int> levels = columnLevels(image, x);
            const QPair<int, int> rows = litRows(levels);
            QCOMPARE(rows.first, rows.second);
            QVERIFY(std::abs(rows.first - 35) <= 1); // amplitude 0.3 of -1..1
            QVERIFY(std::abs(levels[size_t(rows.first)] - grayLevel(0.5)) <= 2);
        }
    }

    void overlayLinesOneWidgetPixelWide_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("column");
        QTest::newRow("in the middle") << Frames / 2 + 7 << Width / 2;
        QTest::newRow("at the start") << qint64(0) << 0;
        QTest::newRow("in the last column") << Frames - 1 << Width - 1;
    }

    // The transport line fills the widget column its position lies in, also
    // the first one: as many device pixels as the screen has per widget
    // pixel.
    void overlayLinesOneWidgetPixelWide()
    {
        QFETCH(qint64, position);
        QFETCH(int, column);
        AppPropertyScope properties{{"colortransport", "#ff00ff"}};
        Shown shown(SamplingFormat::Real, [](qint64, int) { return 0.0f; });
        IEvent::send(nullptr, TransportPositionChange, position, nullptr);
        const QImage image = shown.frame();
        const int ratio = int(std::lround(shown.view->devicePixelRatioF()));
        QCOMPARE(image.width(), Width * ratio);
        for (int y : {3 * ratio, image.height() / 4}) {
            QList<int> ink;
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) > 200 && qBlue(pixel) > 200 && qGreen(pixel) < 60)
                    ink.append(x);
            }
            QList<int> expected;
            for (int i = 0; i < ratio; ++i)
                expected.append(column * ratio + i);
            QCOMPARE(ink, expected);
        }
    }

    // A complex layer: each part at half the level, full where both cover.
    void complexParts()
    {
        const Signal parts = [](qint64 i, int part) { return part == 0 ? sine(i, 0.5) : 0.0f; };
        Shown shown(SamplingFormat::Complex, parts);
        const std::vector<int> levels = columnLevels(shown.frame(), 100);
        const QPair<int, int> rows = litRows(levels);
        QVERIFY(std::abs(rows.first - Height / 4) <= 1 && std::abs(rows.second - 3 * Height / 4) <= 1);
        // The imaginary line at 0 (one row) lies inside the real bar: full level there.
        const auto brightest = std::max_element(levels.begin(), levels.end());
        QVERIFY(std::abs(int(brightest - levels.begin()) - Height / 2) <= 1);
        QVERIFY2(std::abs(*brightest - grayLevel(0.5)) <= 2, qPrintable(QString::number(*brightest)));
        QCOMPARE(std::count(levels.begin(), levels.end(), *brightest), qint64(1));
        QVERIFY2(std::abs(levels[Height / 3] - grayLevel(0.25)) <= 2, qPrintable(QString::number(levels[Height / 3])));

        const Signal equal = [](qint64 i, int) { return sine(i, 0.5); };
        Shown same(SamplingFormat::Complex, equal);
        const std::vector<int> both = columnLevels(same.frame(), 100);
        QVERIFY2(std::abs(both[Height / 3] - grayLevel(0.5)) <= 2, qPrintable(QString::number(both[Height / 3])));
    }

    // The selection's checker repeats every 8 pixels, as in the spectrogram:
    // a fully covered pixel at luminosity 0.5 doubles to white under black
    // texels and drops to black under white ones.
    void selectionCheckerPeriod()
    {
        AppPropertyScope properties{{"waveformluminosity", 0.5},
                                    {"selectionpattern", QStringLiteral("Checker")},
                                    {"colorselection", QStringLiteral("#ffffff")}};
        Shown shown(SamplingFormat::Real, [](qint64, int) { return 0.0f; });
        const LayerPtr selection = shown.root.layer(LayerRoot::Selection);
        std::vector<float> full(static_cast<size_t>(Frames));
        for (qint64 i = 0; i < Frames; ++i)
            full[size_t(i)] = i % 2 == 0 ? 1.0f : -1.0f;
        selection->writeSamples(full.data(), Range{0, Frames}, 0, true);
        IEvent::send(nullptr, LayerContentChange, LayerRange{selection, 0, Frames}, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT((shown.view->grabFramebuffer(), shown.view->uploadedRange(selection).length > 0),
                                 20000);
        const QImage image = shown.view->grabFramebuffer();
        // Away from the view's first column, whose coverage some rasterisers
        // round short of full.
        int whites = 0;
        for (int x = 8; x < 56; ++x) {
            const QRgb pixel = image.pixel(x, 20);
            QVERIFY2(qGray(pixel) < 8 || qGray(pixel) > 247, qPrintable(QString::number(qGray(pixel))));
            QCOMPARE(image.pixel(x + 8, 20), pixel);
            QVERIFY(image.pixel(x + 4, 20) != pixel);
            whites += qGray(pixel) > 247 ? 1 : 0;
        }
        QCOMPARE(whites, 24);
    }

    // A muted layer is gone at the next frame.
    void mutedLayerDisappears()
    {
        Shown shown(SamplingFormat::Real, [](qint64 i, int) { return sine(i, 0.5); });
        QVERIFY(litRows(columnLevels(shown.frame(), 100)).first >= 0);
        static_cast<Layer*>(shown.layer.data())->m_enabled = false;
        IEvent::send(nullptr, LayerInternalSettingChange, shown.layer, nullptr);
        const QImage image = shown.view->grabFramebuffer();
        QCOMPARE(litRows(columnLevels(image, 100)).first, -1);
    }

    // Sample dots: none below 4 pixels a sample, transparent at 4, opaque
    // in "colorcontrols" from 34 on.
    void dots_data()
    {
        QTest::addColumn<double>("pixelsPerSample");
        QTest::addColumn<bool>("visible");
        QTest::newRow("3.9 pixels a sample") << 3.9 << false;
        QTest::newRow("4 pixels a sample") << 4.0 << false;
        QTest::newRow("34 pixels a sample") << 34.0 << true;
    }
    void dots()
    {
        QFETCH(double, pixelsPerSample);
        QFETCH(bool, visible);
        AppPropertyScope properties{{"colorcontrols", QStringLiteral("#00ff00")}};
        Shown shown(SamplingFormat::Real, [](qint64, int) { return 0.5f; }, Qt::red);
        shown.root.setActiveLayer(shown.layer);
        shown.setArea({0.0, 0.0, Width / pixelsPerSample, 24000.0});
        const QImage image = shown.frame();
        QVERIFY(!image.isNull());
        // Sample 2's dot is centred at x = 2 x pixels a sample, y = H / 4;
        // three pixels above the line only a dot can be green.
        const QPoint probe(int(std::lround(2 * pixelsPerSample)), Height / 4 - 3);
        const QRgb pixel = image.pixel(probe);
        if (visible)
            QVERIFY2(qGreen(pixel) > 200, qPrintable(QString::number(qGreen(pixel))));
        else
            QCOMPARE(qGreen(pixel), 0);
        shown.root.setActiveLayer(LayerPtr());
    }
};

QTEST_MAIN(TestWaveformRender)
#include "tst_waveformrender.moc"
