#include "display/SpectralChannel.h"

#include "core/Layer.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/Colormap.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "display/SpectrogramRenderer.h"
#include "bench/support/LayerFixtures.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/QueuedSignalCounter.h"
#include "tests/support/TestSupport.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLWidget>
#include <QSurfaceFormat>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace TestSupport;

Q_DECLARE_METATYPE(QVector2D)

namespace {

constexpr double Rate = 48000.0;

// Every message of the process, for the tests of what is logged.
QStringList s_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    s_messages.append(text);
}

int messagesStartingWith(const QString& start)
{
    int count = 0;
    for (const QString& text : s_messages)
        count += text.startsWith(start) ? 1 : 0;
    return count;
}

// A view that draws hand-made tiles through the spectrogram renderer: every
// value of a tile is its own magnitude.
class RendererView : public QOpenGLWidget
{
public:
    struct Tile
    {
        float magnitude = 1.0f;
        Area area;
        QColor color = Qt::white;
        bool selection = false;
    };

    SpectrogramRenderer::View frame;
    std::vector<Tile> tiles;

    ~RendererView() override
    {
        makeCurrent();
        m_textures.clear();
        m_renderer.destroy();
        doneCurrent();
    }
    int lastTapCount() const { return m_renderer.lastTapCount(); }

protected:
    void initializeGL() override { m_renderer.initialize(QStringLiteral("(test)")); }

    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        m_textures.clear();
        std::vector<SpectrogramRenderer::Layer> layers;
        for (const Tile& tile : tiles) {
            constexpr int Rows = 8;
            constexpr int Columns = 8;
            const std::vector<float> values(Rows * Columns, tile.magnitude);
            auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
            texture->setFormat(QOpenGLTexture::R32F);
            texture->setSize(Rows, Columns, 1);
            texture->allocateStorage(QOpenGLTexture::Red, QOpenGLTexture::Float32);
            texture->setData(QOpenGLTexture::Red, QOpenGLTexture::Float32, static_cast<const void*>(values.data()));
            texture->setMinMagFilters(QOpenGLTexture::Nearest, QOpenGLTexture::Nearest);
            texture->setWrapMode(QOpenGLTexture::ClampToBorder);
            SpectrogramRenderer::Layer layer;
            layer.texture = texture.get();
            layer.area = tile.area;
            layer.color = tile.color;
            layer.selection = tile.selection;
            layers.push_back(layer);
            m_textures.push_back(std::move(texture));
        }
        frame.size = size();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE);
        m_renderer.drawSpectrogram(frame, layers);
    }

private:
    SpectrogramRenderer m_renderer;
    std::vector<std::unique_ptr<QOpenGLTexture>> m_textures;
};

// The colour of a map's 256-texel texture read at `level` with linear
// filtering, as the shaders read it.
QColor mapColor(int colormap, double level)
{
    static QImage images[10];
    QImage& image = images[colormap < 0 || colormap > 9 ? 9 : colormap];
    if (image.isNull())
        image = colormapGradient(colormap < 0 || colormap > 9 ? 9 : colormap, 256, 1, 1.0f);
    const double t = level * 256.0 - 0.5;
    const int i0 = int(std::floor(t));
    const double f = t - i0;
    const QColor c0 = image.pixelColor(qBound(0, i0, 255), 0);
    const QColor c1 = image.pixelColor(qBound(0, i0 + 1, 255), 0);
    return QColor::fromRgbF(c0.redF() * (1 - f) + c1.redF() * f, c0.greenF() * (1 - f) + c1.greenF() * f,
                            c0.blueF() * (1 - f) + c1.blueF() * f);
}

QColor times(const QColor& a, const QColor& b)
{
    return QColor::fromRgbF(a.redF() * b.redF(), a.greenF() * b.greenF(), a.blueF() * b.blueF());
}

bool near(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QByteArray describe(const QColor& actual, const QColor& expected)
{
    return QStringLiteral("actual (%1, %2, %3), expected (%4, %5, %6)")
        .arg(actual.red()).arg(actual.green()).arg(actual.blue())
        .arg(expected.red()).arg(expected.green()).arg(expected.blue())
        .toLatin1();
}

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

// A layer of one channel holding a sine of `hz` over [0, frames).
LayerPtr sineLayer(const SamplingFormat& format, double hz, qint64 frames, const QColor& color)
{
    LayerPtr layer = newLayer(format, 0, true, QStringLiteral("sine"));
    static_cast<Layer*>(layer.data())->m_color = color;
    std::vector<float> sine(static_cast<size_t>(frames));
    for (qint64 i = 0; i < frames; ++i)
        sine[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / format.sampleRate));
    layer->writeSamples(sine.data(), Range{0, frames}, 0, true);
    layer->resetChanges(0);
    return layer;
}

} // namespace

// What the spectrogram draws, read back from real OpenGL frames (Mesa under
// a virtual X server): levels through the colour maps, the layers' colours
// adding up, the selection's pattern, the displacement taps; and the view's
// tiles, from its texture threads to the screen.
class TestSpectrogramRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(recordMessage);
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
    }

    void cleanupTestCase()
    {
        m_renderView.reset();
        qInstallMessageHandler(nullptr);
    }

    // Runs first: two views of the process log the GPU and the first frame
    // once, and their shaders compile without a GL error. A GL error is
    // logged once, by name and step.
    void logsOncePerProcess()
    {
        SessionFolderFixture session;
        SpectralChannel first(0);
        SpectralChannel second(1);
        for (SpectralChannel* view : {&first, &second}) {
            view->resize(64, 32);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
            view->grabFramebuffer();
        }
        QCOMPARE(messagesStartingWith("GPU: "), 1);
        QCOMPARE(messagesStartingWith("OGL: "), 1);
        QCOMPARE(messagesStartingWith("OGL Initialized (Spectral, true)"), 1);
        QCOMPARE(messagesStartingWith("OGL Rendered (Spectral, 64x32)"), 1);
        QVERIFY2(!s_messages.join('\n').contains("compilation failed"), qPrintable(s_messages.join('\n')));
        QCOMPARE(messagesStartingWith("gl error"), 0);

        first.makeCurrent();
        first.context()->functions()->glEnable(0x7fff);
        QVERIFY(first.checkGlError(QStringLiteral("probe")));
        QVERIFY(!first.checkGlError(QStringLiteral("probe again")));
        first.doneCurrent();
        QCOMPARE(s_messages.last(), QStringLiteral("gl error: 0x500 GL_INVALID_ENUM (probe)"));
    }

    // A layer's level picks the Grayscale colour times the layer's colour:
    // between the bounds, raised to 1 / gamma, clamped, and split at the
    // bound when both bounds are equal.
    void levelsThroughGrayscale_data()
    {
        QTest::addColumn<float>("lowdB");
        QTest::addColumn<float>("highdB");
        QTest::addColumn<float>("gamma");
        QTest::addColumn<float>("magnitude");
        QTest::addColumn<double>("level");
        // 2^-5 is -30 dB at 6 dB per doubling.
        QTest::newRow("half") << -60.0f << 0.0f << 1.0f << 0.03125f << 0.5;
        QTest::newRow("gamma 2 lifts a quarter to a half") << -40.0f << 0.0f << 2.0f << 0.03125f << 0.5;
        QTest::newRow("below the low bound") << -20.0f << 0.0f << 1.0f << 0.03125f << 0.0;
        QTest::newRow("above the high bound") << -90.0f << -40.0f << 1.0f << 0.03125f << 1.0;
        QTest::newRow("equal bounds, below") << -24.0f << -24.0f << 1.0f << 0.03125f << 0.0;
        QTest::newRow("equal bounds, above") << -36.0f << -36.0f << 1.0f << 0.03125f << 1.0;
        QTest::newRow("silence") << -90.0f << -18.0f << 0.5f << 0.0f << 0.0;
    }

    void levelsThroughGrayscale()
    {
        QFETCH(float, lowdB);
        QFETCH(float, highdB);
        QFETCH(float, gamma);
        QFETCH(float, magnitude);
        QFETCH(double, level);
        RendererView& view = freshRenderView();
        view.frame.visible = Area{0.0, 0.0, 100.0, 100.0};
        view.frame.lowdB = lowdB;
        view.frame.highdB = highdB;
        view.frame.gamma = gamma;
        const QColor color(255, 160, 64);
        view.tiles = {{magnitude, Area{0.0, 0.0, 100.0, 100.0}, color, false}};
        const QImage image = grab(view);
        const QColor expected = times(mapColor(9, level), color);
        const QColor actual = image.pixelColor(20, 20);
        QVERIFY2(near(actual, expected), describe(actual, expected));
    }

    // Without composite, layers add their colours: red and green make
    // yellow where they overlap and stay themselves elsewhere.
    void coloursAdd()
    {
        RendererView& view = freshRenderView();
        view.frame.visible = Area{0.0, 0.0, 100.0, 100.0};
        view.tiles = {{1.0f, Area{0.0, 0.0, 75.0, 100.0}, Qt::red, false},
                      {1.0f, Area{25.0, 0.0, 75.0, 100.0}, Qt::green, false}};
        const QImage image = grab(view);
        const QColor top = mapColor(9, 1.0);
        const QColor red = times(top, Qt::red);
        const QColor green = times(top, Qt::green);
        const QColor yellow(red.red(), green.green(), 0);
        QVERIFY2(near(image.pixelColor(5, 32), red), describe(image.pixelColor(5, 32), red));
        QVERIFY2(near(image.pixelColor(32, 32), yellow), describe(image.pixelColor(32, 32), yellow));
        QVERIFY2(near(image.pixelColor(60, 32), green), describe(image.pixelColor(60, 32), green));
    }

    // With composite a layer shows through the chosen map in white; an id
    // with no texture (an extra map, or none) draws Grayscale; the selection
    // stays a Grayscale ramp of its own colour.
    void compositeUsesTheMap_data()
    {
        QTest::addColumn<int>("colormap");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<int>("expectedMap");
        QTest::newRow("rainbow") << 0 << false << 0;
        QTest::newRow("cubehelix") << 2 << false << 2;
        QTest::newRow("an extra map") << -3 << false << 9;
        QTest::newRow("past the offered maps") << 10 << false << 9;
        QTest::newRow("the selection") << 0 << true << 9;
    }

    void compositeUsesTheMap()
    {
        QFETCH(int, colormap);
        QFETCH(bool, selection);
        QFETCH(int, expectedMap);
        AppPropertyScope settings{{"selectionpattern", QStringLiteral("none")},
                                  {"colorselection", QStringLiteral("#ff8000")}};
        RendererView& view = freshRenderView();
        view.frame.visible = Area{0.0, 0.0, 100.0, 100.0};
        view.frame.lowdB = -60.0f;
        view.frame.highdB = 0.0f;
        view.frame.composite = true;
        view.frame.colormap = colormap;
        view.tiles = {{0.03125f, Area{0.0, 0.0, 100.0, 100.0}, Qt::green, selection}};
        const QImage image = grab(view);
        const QColor tint = selection ? QColor(255, 128, 0) : QColor(Qt::white);
        const QColor expected = times(mapColor(expectedMap, 0.5), tint);
        const QColor actual = image.pixelColor(20, 20);
        QVERIFY2(near(actual, expected), describe(actual, expected));
    }

    // The selection's checker repeats every 8 pixels (2 pixels a texel);
    // a colour of 0.5 doubles to white under black texels and drops to
    // black under white ones.
    void checkerPeriod()
    {
        AppPropertyScope settings{{"selectionpattern", QStringLiteral("Checker")},
                                  {"colorselection", QStringLiteral("#ffffff")}};
        RendererView& view = freshRenderView();
        view.frame.visible = Area{0.0, 0.0, 100.0, 100.0};
        view.frame.lowdB = -60.0f;
        view.frame.highdB = 0.0f;
        view.tiles = {{0.03125f, Area{0.0, 0.0, 100.0, 100.0}, Qt::white, true}};
        const QImage image = grab(view);
        int whites = 0;
        for (int x = 0; x < 48; ++x) {
            const QRgb pixel = image.pixel(x, 20);
            QVERIFY(qGray(pixel) < 8 || qGray(pixel) > 247);
            QCOMPARE(image.pixel(x + 8, 20), pixel);
            QVERIFY(image.pixel(x + 4, 20) != pixel);
            whites += qGray(pixel) > 247 ? 1 : 0;
        }
        QCOMPARE(whites, 24);
    }

    // The displacement buckets the taps (rounded, halves up) and stretches
    // the quad toward it: a negative x lights pixels left of the tile, a
    // positive x none there.
    void displacement_data()
    {
        QTest::addColumn<QVector2D>("displacement");
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("leftLit");
        QTest::addColumn<bool>("farLit");
        QTest::newRow("0.4: none") << QVector2D(0.4f, 0.0f) << 0 << false << false;
        QTest::newRow("0.5: 64") << QVector2D(0.5f, 0.0f) << 64 << false << false;
        QTest::newRow("64.4: 64") << QVector2D(64.4f, 0.0f) << 64 << false << false;
        QTest::newRow("64.6: 128") << QVector2D(64.6f, 0.0f) << 128 << false << false;
        QTest::newRow("-10: stretches left") << QVector2D(-10.0f, 0.0f) << 64 << true << false;
        QTest::newRow("-70: 128 taps stretch further") << QVector2D(-70.0f, 0.0f) << 128 << true << true;
        QTest::newRow("10 down: no stretch left") << QVector2D(0.0f, -10.0f) << 64 << false << false;
    }

    void displacement()
    {
        QFETCH(QVector2D, displacement);
        QFETCH(int, taps);
        QFETCH(bool, leftLit);
        QFETCH(bool, farLit);
        RendererView& view = freshRenderView();
        view.frame.visible = Area{0.0, 0.0, 100.0, 100.0};
        view.frame.displacement = displacement;
        // The right half of the view, at the top level.
        view.tiles = {{1.0f, Area{50.0, 0.0, 50.0, 100.0}, Qt::white, false}};
        const QImage image = grab(view);
        QCOMPARE(view.lastTapCount(), taps);
        QCOMPARE(brightness(image.pixel(28, 32)) > 0, leftLit);
        QCOMPARE(brightness(image.pixel(10, 32)) > 0, farLit);
        QVERIFY(brightness(image.pixel(48, 32)) > 0);
    }

    // A sine's tile reaches the screen: in every column the brightest row
    // is the row of its frequency on the warped scale.
    void sineRow_data()
    {
        QTest::addColumn<int>("freqScale");
        QTest::newRow("linear") << int(Convert::ScaleLinear);
        QTest::newRow("Mel") << int(Convert::ScaleMel);
    }

    void sineRow()
    {
        QFETCH(int, freqScale);
        ShownView shown(freqScale);
        const QImage image = shown.view->grabFramebuffer();
        const SamplingFormat& format = shown.format;
        Convert convert(&format);
        convert.setFreqScale(freqScale);
        const double bottom = convert.warpFrequency(0.0);
        const double top = convert.warpFrequency(Rate / 2);
        const double expected = image.height() * (1.0 - (convert.warpFrequency(ShownView::Hz) - bottom) / (top - bottom));
        for (int x = 8; x < image.width(); x += 40) {
            int brightest = 0;
            for (int y = 1; y < image.height(); ++y)
                brightest = brightness(image.pixel(x, y)) > brightness(image.pixel(x, brightest)) ? y : brightest;
            COMPARE_NEAR(brightest + 0.5, expected, 2.0);
        }
    }

    // Of two queued tiles only the newer is uploaded; an empty tile (a
    // transform without a plan gives nothing) removes the picture.
    void uploadsTheNewestTile()
    {
        ShownView shown(Convert::ScaleLinear);
        SpectralChannel& view = *shown.view;
        SpectralTexture* thread = view.textureThread(shown.layer);

        auto tile = [](double time) {
            auto data = new SpectralTextureData;
            data->area = Area{time, 0.0, 1000.0, Rate / 2};
            data->size = QSize(4, 2);
            data->filtering = Convert::FilteringRaw;
            data->data.assign(8, 1.0f);
            return data;
        };
        thread->lockTexQueue();
        thread->getTexQueue()->enqueue(tile(100.0));
        thread->getTexQueue()->enqueue(tile(200.0));
        thread->unlockTexQueue();
        view.grabFramebuffer();
        QCOMPARE(view.textureArea(shown.layer).time, 200.0);
        thread->lockTexQueue();
        QVERIFY(thread->getTexQueue()->isEmpty());
        thread->unlockTexQueue();
        QVERIFY(view.hasTexture(shown.layer));

        TestSupport::QueuedSignalCounter tiles(thread, &SpectralTexture::textureAvailable);
        IEvent::send(nullptr, TransformChange, Transform(), nullptr);
        view.grabFramebuffer();
        QVERIFY(tiles.count() > 0 || tiles.wait(20000));
        const QImage image = view.grabFramebuffer();
        QVERIFY(!view.hasTexture(shown.layer));
        // Inside the edges: the play cursor's line at time 0 lies on the
        // first column, which some rasterisers light and others do not.
        for (int y = 3; y < image.height(); y += 7)
            for (int x = 3; x < image.width(); x += 7)
                QCOMPARE(brightness(image.pixel(x, y)), 0);
    }

private:
    // A shown spectrogram view of one channel with the sine layer drawn and
    // its first tile on screen.
    struct ShownView
    {
        static constexpr double Hz = 6000.0;
        static constexpr qint64 Frames = 24000;
        SessionFolderFixture session;
        SamplingFormat format = makeFormat(1, SamplingFormat::Real, Rate);
        LayerRoot root{format};
        LayerPtr layer;
        std::unique_ptr<SpectralChannel> view;

        explicit ShownView(int freqScale)
        {
            layer = sineLayer(format, Hz, Frames, Qt::white);
            root.layer(LayerRoot::Project)->appendChild(layer, false);
            view = std::make_unique<SpectralChannel>(0);
            view->resize(160, 120);
            IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
            IEvent::send(nullptr, TransformChange, Transform(1, 3, 1024, 4, 2), nullptr);
            IEvent::send(nullptr, FreqScaleChange, freqScale, nullptr);
            IEvent::send(nullptr, FilteringChange, int(Convert::FilteringLinear), nullptr);
            IEvent::send(nullptr, LayerRootChange, root, nullptr);
            IEvent::send(nullptr, DisplayLowdBChange, -20.0f, nullptr);
            IEvent::send(nullptr, DisplayHighdBChange, 80.0f, nullptr);
            IEvent::send(nullptr, DisplayGammaChange, 1.0f, nullptr);
            IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, double(Frames), Rate / 2}, nullptr);
            TestSupport::QueuedSignalCounter tiles(view->textureThread(layer), &SpectralTexture::textureAvailable);
            view->show();
            if (!QTest::qWaitForWindowExposed(view.get()) || !(tiles.count() > 0 || tiles.wait(20000)))
                qFatal("the view showed no tile");
            view->grabFramebuffer();
        }
    };

    // One window for the renderer's cases, so its shaders compile once.
    RendererView& freshRenderView()
    {
        if (!m_renderView)
            m_renderView = std::make_unique<RendererView>();
        m_renderView->frame = SpectrogramRenderer::View();
        m_renderView->tiles.clear();
        return *m_renderView;
    }

    std::unique_ptr<RendererView> m_renderView;

    static QImage grab(RendererView& view)
    {
        view.resize(64, 64);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return QImage();
        return view.grabFramebuffer();
    }
};

QTEST_MAIN(TestSpectrogramRender)
#include "tst_spectrogramrender.moc"
