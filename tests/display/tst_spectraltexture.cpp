#include "display/SpectralTexture.h"

#include "core/Convert.h"
#include "core/DataLock.h"
#include "core/Transform.h"
#include "display/SpectralTextureData.h"
#include "bench/support/LayerFixtures.h"
#include "core/LayerGroup.h"
#include "tests/display/ReadThroughLayer.h"
#include "tests/display/SignalLayer.h"
#include "tests/display/TileWaiter.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/PoolThreads.h"
#include "tests/support/TestSupport.h"

#include <QLoggingCategory>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace TestSupport;

Q_DECLARE_METATYPE(Area)
Q_DECLARE_METATYPE(QSize)

namespace {

using Tile = std::unique_ptr<SpectralTextureData>;

constexpr double Rate = 48000.0;
constexpr double Nyquist = Rate / 2.0;

// The request of a test: everything requestTex takes.
struct Ask
{
    Area area;
    QSize size;
    float timeSharpen = 0.0f;
    float freqSharpen = 0.0f;
    int freqScale = Convert::ScaleLinear;
    int filtering = Convert::FilteringLinear;
};

// A texture thread on a layer of its own, with its transform, waiting for
// its tiles on the test's thread.
struct Texture
{
    std::shared_ptr<Transform> transform;
    SignalLayer* layer;
    LayerPtr layerPtr;
    std::unique_ptr<SpectralTexture> thread;
    std::unique_ptr<TileWaiter> waiter;

    Texture(LayerPtr shared, SignalLayer* signal, std::shared_ptr<Transform> frames)
        : transform(std::move(frames)), layer(signal), layerPtr(std::move(shared))
    {
        thread = std::make_unique<SpectralTexture>(layerPtr, 0, transform.get());
        waiter = std::make_unique<TileWaiter>(thread.get());
    }
    ~Texture()
    {
        waiter.reset();
        thread.reset();
    }

    void request(const Ask& ask, Range modified = Range())
    {
        thread->requestTex(ask.area, ask.size, ask.timeSharpen, ask.freqSharpen,
                           Convert::FreqScale(ask.freqScale), Convert::Filtering(ask.filtering), modified);
    }
    Tile tile(const Ask& ask, Range modified = Range())
    {
        request(ask, modified);
        return waiter->next();
    }
    SpectralTexture::Counters counters() const { return thread->counters(); }
};

std::shared_ptr<Transform> makeTransform(int type, int window, int size, int overlap, int zeroPadding)
{
    return std::make_shared<Transform>(type, window, size, overlap, zeroPadding);
}

std::unique_ptr<Texture> makeTexture(std::shared_ptr<Transform> transform, int sampleType = 1)
{
    auto* layer = new SignalLayer(sampleType, Rate);
    return std::make_unique<Texture>(LayerPtr(layer), layer, std::move(transform));
}

// A second thread over the same layer and transform: its first tile is
// computed from scratch.
Tile freshTile(const Texture& texture, const Ask& ask)
{
    Texture fresh(texture.layerPtr, texture.layer, texture.transform);
    return fresh.tile(ask);
}

int peakRow(const SpectralTextureData& tile, int column)
{
    const float* values = tile.data.data() + size_t(column) * size_t(tile.size.height());
    return int(std::max_element(values, values + tile.size.height()) - values);
}

// The row showing `hz` on a tile of `rows` rows over the area's band.
double rowOf(double hz, const Area& area, int rows, int sampleType, int freqScale)
{
    const SamplingFormat format = makeFormat(1, sampleType, Rate);
    Convert convert(&format);
    convert.setFreqScale(freqScale);
    const double bottom = convert.warpFrequency(area.frequency);
    const double top = convert.warpFrequency(area.frequency + area.frequencyLength);
    return (convert.warpFrequency(hz) - bottom) / (top - bottom) * rows;
}

float columnSum(const SpectralTextureData& tile, int column)
{
    const float* values = tile.data.data() + size_t(column) * size_t(tile.size.height());
    return std::accumulate(values, values + tile.size.height(), 0.0f);
}

bool allFinite(const SpectralTextureData& tile)
{
    return std::all_of(tile.data.begin(), tile.data.end(), [](float v) { return std::isfinite(v); });
}

// Whether a thread could take the read side of dataLock now: not while a
// writer holds it or waits for it.
bool readersMayEnter()
{
    if (!dataLock.tryLockForRead())
        return false;
    dataLock.unlock();
    return true;
}

// The 512-pixel view of 512 hops from sample 0 over the whole band.
Ask viewOfHops(int hop, QSize size = QSize(512, 256))
{
    Ask ask;
    ask.area = {0.0, 0.0, 512.0 * hop, Nyquist};
    ask.size = size;
    return ask;
}

} // namespace

// The spectrogram texture thread: tiles from requests, the frame cache, the
// request merging, cleaning, and what bad requests and samples give.
class TestSpectralTexture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
    }

    // A tone peaks in every column at the row of its frequency, on the
    // linear and a warped scale, for real and complex samples, sharpened or
    // not.
    void toneRow_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("freqScale");
        QTest::addColumn<double>("hz");
        QTest::addColumn<float>("sharpen");
        QTest::newRow("real, linear") << 1 << int(Convert::ScaleLinear) << 3000.0 << 0.0f;
        QTest::newRow("real, Mel") << 1 << int(Convert::ScaleMel) << 3000.0 << 0.0f;
        QTest::newRow("real, sharpened") << 1 << int(Convert::ScaleLinear) << 5000.0 << 1.0f;
        QTest::newRow("complex, negative") << 2 << int(Convert::ScaleLinear) << -6000.0 << 0.0f;
        QTest::newRow("complex, sharpened") << 2 << int(Convert::ScaleLinear) << 5000.0 << 1.0f;
    }

    void toneRow()
    {
        QFETCH(int, sampleType);
        QFETCH(int, freqScale);
        QFETCH(double, hz);
        QFETCH(float, sharpen);
        auto texture = makeTexture(makeTransform(sampleType, 3, 256, 4, 2), sampleType);
        texture->layer->setTone(-8192, 49152, hz);
        Ask ask = viewOfHops(64);
        if (sampleType == 2)
            ask.area = {0.0, -Nyquist, 512.0 * 64, Rate};
        ask.freqScale = freqScale;
        ask.timeSharpen = ask.freqSharpen = sharpen;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        // Two hops of padding on either side: 516 frames, from frame -2 on.
        QCOMPARE(tile->size, QSize(516, 256));
        QCOMPARE(tile->area.time, -160.0);
        QCOMPARE(tile->area.timeLength, 516.0 * 64);
        QCOMPARE(tile->area.frequency, ask.area.frequency);
        QCOMPARE(tile->filtering, int(Convert::FilteringLinear));
        QCOMPARE(tile->layer, texture->layerPtr);
        const double expected = rowOf(hz, ask.area, 256, sampleType, freqScale);
        for (int column = 0; column < tile->size.width(); ++column)
            COMPARE_NEAR(peakRow(*tile, column), expected, 1.0);
        QCOMPARE(texture->counters().passes, qint64(1));
    }

    // Silence gives zero columns without any transform.
    void silenceTransformsNothing()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setSamples(-8192, std::vector<float>(49152, 0.0f));
        const Tile tile = texture->tile(viewOfHops(64));
        QVERIFY(tile && !tile->isEmpty());
        QVERIFY(std::all_of(tile->data.begin(), tile->data.end(), [](float v) { return v == 0.0f; }));
        QCOMPARE(texture->counters().transforms, qint64(0));
        QCOMPARE(texture->counters().framesCreated, qint64(516));
    }

    // Requests during a pass: one further pass with the last request's
    // parameters over the union of their modified ranges; a request equal to
    // the running one wakes nothing unless its modified range is in view.
    void requestsDuringAPass()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2)); // hop 64
        texture->layer->setTone(-8192, 49152, 3000.0);
        Ask ask = viewOfHops(64);
        texture->layer->closeGate();
        texture->request(ask);
        QVERIFY(texture->layer->entered.tryAcquire(1, 30000));

        const int scales[] = {Convert::ScaleMel, Convert::ScaleBark, Convert::ScaleErb};
        const int heights[] = {256, 128, 64};
        const Range ranges[] = {{1000, 10}, {20000, 10}, {5000, 10}};
        for (int i = 0; i < 3; ++i) {
            ask.freqScale = scales[i];
            ask.size.setHeight(heights[i]);
            texture->request(ask, ranges[i]);
        }
        QCOMPARE(texture->thread->pendingPasses(), 1);
        texture->layer->openGate();
        QVERIFY(texture->waiter->waitFor(2));
        const Tile tile = texture->thread->takeNewestTile();
        QCOMPARE(tile->size, QSize(516, 64));
        QCOMPARE(texture->counters().passes, qint64(2));
        // The ranges widened by N / 2 + 1 = 129 and united: samples
        // [871, 20139), frames 13 to 314; the rest came from the cache.
        QCOMPARE(texture->counters().transforms, qint64(516 + 302));
        QCOMPARE(tile->data, freshTile(*texture, ask)->data);

        // The same request while it is being computed (an edit in view makes
        // the pass read).
        ask.size.setHeight(100);
        texture->layer->closeGate();
        texture->request(ask, {16000, 1});
        QVERIFY(texture->layer->entered.tryAcquire(1, 30000));
        texture->request(ask);
        QCOMPARE(texture->thread->pendingPasses(), 0);
        texture->request(ask, {40000, 100}); // outside the visible samples
        QCOMPARE(texture->thread->pendingPasses(), 0);
        texture->layer->setDisplay(QPointF(1e-13, 0.0), QVector2D(1.0f, 1.0f));
        texture->request(ask);
        QCOMPARE(texture->thread->pendingPasses(), 0);
        texture->request(ask, {32700, 10}); // its widened range reaches into view
        QCOMPARE(texture->thread->pendingPasses(), 1);
        texture->layer->openGate();
        QVERIFY(texture->waiter->waitFor(4));
        QCOMPARE(texture->counters().passes, qint64(4));
    }

    // What a second request computes after a first one, and that the cached
    // frames give the very tile a fresh thread computes.
    void frameReuse_data()
    {
        QTest::addColumn<int>("overlap");
        QTest::addColumn<QString>("change");
        QTest::addColumn<qint64>("transforms");
        // hop 64: 516 frames, -2 to 513.
        QTest::newRow("scroll a tenth") << 4 << "scroll" << qint64(51);
        QTest::newRow("zoom") << 4 << "zoom" << qint64(516);
        QTest::newRow("layer offset") << 4 << "offset" << qint64(516);
        QTest::newRow("layer scale") << 4 << "scale" << qint64(516);
        QTest::newRow("time sharpening on") << 4 << "sharpen" << qint64(2 * 516);
        // One sample at 10000 edited. Overlap 2, hop 128: widened by 129,
        // frames 77 to 79 (78 and 79 read it). Overlap 8, hop 32: widened by
        // 192, frames 306 to 318 (309 to 316 read it).
        QTest::newRow("edit, overlap 2") << 2 << "edit" << qint64(3);
        QTest::newRow("edit, overlap 8") << 8 << "edit" << qint64(13);
    }

    void frameReuse()
    {
        QFETCH(int, overlap);
        QFETCH(QString, change);
        QFETCH(qint64, transforms);
        auto texture = makeTexture(makeTransform(1, 3, 256, overlap, 2));
        const int hop = 256 / overlap;
        texture->layer->setTone(-8192, 16 * 8192, 3000.0);
        Ask ask = viewOfHops(hop);
        QVERIFY(texture->tile(ask));
        const SpectralTexture::Counters before = texture->counters();

        Range modified;
        if (change == "scroll") {
            ask.area.time += 0.1 * ask.area.timeLength;
        } else if (change == "zoom") {
            ask.area.timeLength *= 2.0;
        } else if (change == "offset") {
            texture->layer->setDisplay(QPointF(0.5, 0.0), QVector2D(1.0f, 1.0f));
        } else if (change == "scale") {
            texture->layer->setDisplay(QPointF(), QVector2D(1.0001f, 1.0f));
        } else if (change == "sharpen") {
            ask.timeSharpen = 1.0f;
        } else {
            texture->layer->values()[size_t(10000 + 8192)] += 0.5f;
            modified = {10000, 1};
        }
        const Tile tile = texture->tile(ask, modified);
        QVERIFY(tile);
        const SpectralTexture::Counters after = texture->counters();
        QCOMPARE(after.transforms - before.transforms, transforms);
        QCOMPARE(after.framesCreated - before.framesCreated, change == "sharpen" ? qint64(0) : transforms);
        QCOMPARE(tile->data, freshTile(*texture, ask)->data);
    }

    // An edit that only padding frames read wakes nothing, but a scroll that
    // brings it into view shows it.
    void paddingEditShowsAfterScroll()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setTone(-8192, 16 * 8192, 3000.0);
        Ask ask = viewOfHops(64);
        QVERIFY(texture->tile(ask));
        // Sample 32950 lies in frame 513 alone, two hops past the view.
        texture->layer->values()[size_t(32950 + 8192)] = 4.0f;
        texture->request(ask, {32950, 1});
        QCOMPARE(texture->thread->pendingPasses(), 0);
        ask.area.time += 640.0;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QCOMPARE(tile->data, freshTile(*texture, ask)->data);
    }

    // Texture columns per frame: pixels per frame step with Cubic filtering,
    // at most 32; one otherwise. The columns between frame columns of a
    // steady tone match the frame columns.
    void supersampling_data()
    {
        QTest::addColumn<int>("filtering");
        QTest::addColumn<double>("pixel");
        QTest::addColumn<int>("supersampling");
        QTest::addColumn<int>("width");
        // hop 80 over 100 pixels.
        QTest::newRow("cubic, ten pixels a frame") << int(Convert::FilteringCubic) << 8.0 << 10 << 131;
        QTest::newRow("cubic, eighty pixels a frame") << int(Convert::FilteringCubic) << 1.0 << 32 << 129;
        QTest::newRow("cubic, a frame a pixel") << int(Convert::FilteringCubic) << 80.0 << 1 << 104;
        QTest::newRow("linear") << int(Convert::FilteringLinear) << 8.0 << 1 << 14;
        QTest::newRow("raw") << int(Convert::FilteringRaw) << 8.0 << 1 << 14;
    }

    void supersampling()
    {
        QFETCH(int, filtering);
        QFETCH(double, pixel);
        QFETCH(int, supersampling);
        QFETCH(int, width);
        auto texture = makeTexture(makeTransform(1, 3, 160, 2, 2));
        texture->layer->setTone(-8192, 32768, 3000.0);
        Ask ask;
        ask.area = {0.0, 0.0, 100.0 * pixel, Nyquist};
        ask.size = QSize(100, 64);
        ask.filtering = filtering;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QCOMPARE(tile->size, QSize(width, 64));
        QCOMPARE(tile->area.timeLength, double(width) / supersampling * 80.0);
        QVERIFY(allFinite(*tile));
        const int row = peakRow(*tile, 0);
        const float peak = tile->data[size_t(row)];
        QVERIFY(peak > 0.5f);
        // Inner segments only: the first and last lack a neighbour tap.
        for (int column = supersampling; column < width - supersampling; ++column)
            COMPARE_NEAR(tile->data[size_t(column) * 64 + size_t(row)], peak, 1e-2);
    }

    // Two frames: the columns between them come from those two alone.
    // One frame: a tile one column wide, sharpened without a neighbour.
    void fewFrames_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<int>("width");
        QTest::newRow("two frames") << 1 << 2 << 11;
        QTest::newRow("one frame") << 1 << 1 << 1;
        QTest::newRow("one complex frame") << 2 << 1 << 1;
    }

    void fewFrames()
    {
        QFETCH(int, sampleType);
        QFETCH(int, overlap);
        QFETCH(int, width);
        auto texture = makeTexture(makeTransform(sampleType, 3, 160, overlap, 2), sampleType);
        // One impulse at sample 0: frame 0 reads it; with hop 80 frame -1
        // is silent.
        std::vector<float> impulse(size_t(sampleType), 0.0f);
        impulse[0] = 1.0f;
        texture->layer->setSamples(0, impulse);
        Ask ask;
        ask.area = {-400.0, sampleType == 1 ? 0.0 : -Nyquist, 800.0, sampleType == 1 ? Nyquist : Rate};
        ask.size = QSize(100, 32);
        ask.filtering = Convert::FilteringCubic;
        ask.timeSharpen = ask.freqSharpen = 1.0f;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QCOMPARE(tile->size, QSize(width, 32));
        QVERIFY(allFinite(*tile));
        const float* last = tile->data.data() + size_t(width - 1) * 32;
        QVERIFY(last[10] > 0.0f);
        if (width == 1)
            return;
        // Catmull-Rom weights of the two middle taps at t = j / 10.
        const float* first = tile->data.data();
        for (int j = 1; j < 10; ++j) {
            const float t = j / 10.0f;
            const float w1 = 1.5f * t * t * t - 2.5f * t * t + 1.0f;
            const float w2 = 2.0f * t * t - 1.5f * t * t * t + 0.5f * t;
            for (int row = 0; row < 32; ++row)
                COMPARE_NEAR(tile->data[size_t(j) * 32 + size_t(row)], w1 * first[row] + w2 * last[row], 1e-5);
        }
    }

    // Time sharpening clears the column of the frame before an impulse,
    // whose energy lies towards its neighbour, and keeps the column of the
    // frame centred on it.
    void sharpeningConcentratesAnImpulse()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        std::vector<float> values(32768, 0.0f);
        values[16000] = 1.0f; // the centre of frame 250, tile column 252
        texture->layer->setSamples(0, values);
        Ask ask = viewOfHops(64, QSize(512, 64));
        const Tile plain = texture->tile(ask);
        ask.timeSharpen = 1.0f;
        const Tile sharp = texture->tile(ask);
        QVERIFY(plain && sharp);
        COMPARE_NEAR(columnSum(*sharp, 252), columnSum(*plain, 252), 1e-4);
        QVERIFY(columnSum(*plain, 251) > 0.4f * columnSum(*plain, 252));
        QVERIFY(columnSum(*sharp, 251) < 0.01f * columnSum(*plain, 251));
        float plainAround = 0.0f;
        float sharpAround = 0.0f;
        for (int column = 240; column < 265; ++column) {
            if (column == 252)
                continue;
            plainAround += columnSum(*plain, column);
            sharpAround += columnSum(*sharp, column);
        }
        QVERIFY2(sharpAround < 0.6f * plainAround, qPrintable(QString::number(sharpAround / plainAround)));
    }

    // Float files may hold NaN and infinities: they project as 0. A steady
    // value sharpened gives no NaN either.
    void nonFiniteSamples_data()
    {
        QTest::addColumn<float>("bad");
        QTest::addColumn<int>("window");
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 3;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 3;
        QTest::newRow("DC through a rectangle") << 0.5f << 6;
    }

    void nonFiniteSamples()
    {
        QFETCH(float, bad);
        QFETCH(int, window);
        auto texture = makeTexture(makeTransform(1, window, 256, 4, 2));
        std::vector<float> values(32768, 0.5f);
        for (size_t i = 1000; i < values.size(); i += 3000)
            values[i] = bad;
        texture->layer->setSamples(0, values);
        Ask ask = viewOfHops(64, QSize(512, 64));
        ask.timeSharpen = ask.freqSharpen = 1.0f;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QVERIFY(allFinite(*tile));
        if (std::isfinite(bad))
            return;
        for (size_t i = 1000; i < values.size(); i += 3000)
            values[i] = 0.0f;
        texture->layer->setSamples(0, values);
        QCOMPARE(tile->data, freshTile(*texture, ask)->data);
    }

    // Sharpening factors come from project files too: any float gives a
    // finite tile, on the point view as well.
    void nonFiniteSharpening_data()
    {
        QTest::addColumn<float>("sharpen");
        QTest::addColumn<bool>("points");
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << false;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << false;
        QTest::newRow("NaN, points") << std::numeric_limits<float>::quiet_NaN() << true;
        QTest::newRow("infinity, points") << std::numeric_limits<float>::infinity() << true;
    }

    void nonFiniteSharpening()
    {
        QFETCH(float, sharpen);
        QFETCH(bool, points);
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setTone(-8192, 49152, 3000.0);
        Ask ask = viewOfHops(64, QSize(512, 64));
        ask.timeSharpen = ask.freqSharpen = sharpen;
        InputStateStub input;
        if (points)
            input.modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile && !tile->isEmpty());
        QVERIFY(allFinite(*tile));
    }

    // Requests that can show nothing queue an empty tile.
    void emptyTiles_data()
    {
        QTest::addColumn<Area>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("transformSize");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        const Area area{0.0, 0.0, 32768.0, Nyquist};
        QTest::newRow("no width") << area << QSize(0, 64) << 256;
        QTest::newRow("no height") << area << QSize(512, 0) << 256;
        QTest::newRow("invalid size") << area << QSize() << 256;
        QTest::newRow("no time length") << Area{0.0, 0.0, 0.0, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("NaN time") << Area{nan, 0.0, 32768.0, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("infinite length") << Area{0.0, 0.0, infinity, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("beyond 2^53") << Area{1e300, 0.0, 32768.0, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("NaN band") << Area{0.0, nan, 32768.0, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("misses the layer") << Area{100000.0, 0.0, 32768.0, Nyquist} << QSize(512, 64) << 256;
        QTest::newRow("transform without plan") << area << QSize(512, 64) << 0;
    }

    void emptyTiles()
    {
        QFETCH(Area, area);
        QFETCH(QSize, size);
        QFETCH(int, transformSize);
        auto texture = makeTexture(makeTransform(1, 3, transformSize, 4, 2));
        texture->layer->setTone(0, 32768, 3000.0);
        Ask ask;
        ask.area = area;
        ask.size = size;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QVERIFY(tile->isEmpty());
        QCOMPARE(tile->size, QSize(-1, -1));
        QCOMPARE(tile->area, Area());
        QCOMPARE(tile->filtering, 0);
        QCOMPARE(tile->layer, texture->layerPtr);
    }

    void emptyLayerGivesEmptyTile()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        const Tile tile = texture->tile(viewOfHops(64));
        QVERIFY(tile && tile->isEmpty());
    }

    // A tool run holds the write side while a pass waits for the read side:
    // clean() on the same thread returns, and a later request is served.
    void cleanWhileWriteSideIsHeld()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setTone(-8192, 49152, 3000.0);
        QSemaphore waiting;
        QObject::connect(texture->thread.get(), &SpectralTexture::waitingForData, texture->thread.get(),
                         [&waiting] { waiting.release(); }, Qt::DirectConnection);
        {
            QWriteLocker writeSide(&dataLock);
            texture->request(viewOfHops(64));
            QVERIFY(waiting.tryAcquire(1, 30000));
            texture->thread->clean();
            QVERIFY(texture->thread->isFinished());
        }
        QCOMPARE(texture->counters().passes, qint64(0));
        QVERIFY(texture->tile(viewOfHops(64)));
        QCOMPARE(texture->counters().passes, qint64(1));
    }

    // clean() during a pass returns once the pass queued its tile, frees the
    // tile, and the next request recomputes every frame.
    void cleanDuringAPass()
    {
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setTone(-8192, 49152, 3000.0);
        texture->layer->closeGate();
        texture->request(viewOfHops(64));
        QVERIFY(texture->layer->entered.tryAcquire(1, 30000));
        std::thread opener([&] { texture->layer->openGate(); });
        texture->thread->clean();
        opener.join();
        QCOMPARE(texture->counters().passes, qint64(1));
        QVERIFY(texture->waiter->waitFor(1)); // the announcement of the freed tile
        texture->thread->lockTexQueue();
        const bool drained = texture->thread->getTexQueue()->isEmpty();
        texture->thread->unlockTexQueue();
        QVERIFY(drained);
        QVERIFY(texture->tile(viewOfHops(64)));
        QCOMPARE(texture->counters().framesCreated, qint64(2 * 516));
    }

    // The tiles of a plain layer, whose frames read its storage under a hold
    // on several pool threads, equal bit for bit those that the layer's own
    // reading gives on one thread: for a request, and for the step after it,
    // which moves the frames that leave the cache to those that enter it.
    // Channel 1 of stereo, a silent stretch, views past both ends.
    void plainLayerTilesMatchItsReading_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<QString>("change");
        QTest::newRow("zoom in") << 1 << "zoom in";
        QTest::newRow("zoom out") << 1 << "zoom out";
        QTest::newRow("scroll") << 1 << "scroll";
        QTest::newRow("sharpened") << 1 << "sharpen";
        QTest::newRow("Mel, cubic") << 1 << "Mel";
        QTest::newRow("complex transform, sharpened") << 2 << "sharpen";
        QTest::newRow("complex transform, scroll") << 2 << "scroll";
    }

    void plainLayerTilesMatchItsReading()
    {
        QFETCH(int, sampleType);
        QFETCH(QString, change);
        SessionFolderFixture session;
        QVERIFY(session.isValid());
        const LayerPtr layer = newLayer(makeFormat(2, sampleType, Rate), 0, false);
        std::vector<float> values = randomFloats(size_t(40000 * 2 * sampleType), 3);
        std::fill(values.begin() + 10000 * 2 * sampleType, values.begin() + 14000 * 2 * sampleType, 0.0f);
        QVERIFY(layer->writeSamples(values.data(), {0, 40000}, -1, true));
        const auto transform = makeTransform(sampleType, 3, 256, 4, 2); // hop 64
        SpectralTexture reference(LayerPtr(new ReadThroughLayer(layer)), 1, transform.get());
        SpectralTexture subject(layer, 1, transform.get());
        TileWaiter referenceTiles(&reference);
        TileWaiter subjectTiles(&subject);

        // 256 pixels over 512 hops: a frame every 128 samples.
        Ask ask;
        ask.area = {-2000.0, sampleType == 1 ? 0.0 : -Nyquist, 512.0 * 64, sampleType == 1 ? Nyquist : Rate};
        ask.size = QSize(256, 64);
        for (int step = 0; step < 2; ++step) {
            if (step == 1 && change == "zoom in") {
                ask.area.timeLength *= 0.8408964;
            } else if (step == 1 && change == "zoom out") {
                ask.area.timeLength /= 0.8408964;
            } else if (step == 1 && change == "scroll") {
                ask.area.time += 0.3 * ask.area.timeLength;
            } else if (step == 1 && change == "sharpen") {
                ask.timeSharpen = ask.freqSharpen = 1.0f;
            } else if (step == 1) {
                ask.area.timeLength = 64.0 * 64; // four pixels a frame
                ask.freqScale = Convert::ScaleMel;
                ask.filtering = Convert::FilteringCubic;
            }
            Tile expected;
            {
                const PoolThreads one(1);
                reference.requestTex(ask.area, ask.size, ask.timeSharpen, ask.freqSharpen,
                                     Convert::FreqScale(ask.freqScale), Convert::Filtering(ask.filtering));
                expected = referenceTiles.next();
            }
            const PoolThreads several(4);
            subject.requestTex(ask.area, ask.size, ask.timeSharpen, ask.freqSharpen, Convert::FreqScale(ask.freqScale),
                               Convert::Filtering(ask.filtering));
            const Tile tile = subjectTiles.next();
            QVERIFY(expected && tile && !tile->isEmpty());
            QCOMPARE(tile->size, expected->size);
            QCOMPARE(tile->area, expected->area);
            QVERIFY(tile->data == expected->data);
        }
        QCOMPARE(subject.counters().transforms, reference.counters().transforms);
    }

    // A tool run takes the write side while a pass is under way: the pass
    // makes way once its runs under way are done, the tool run changes
    // samples in the middle of the pass, the pass still queues its tile, and
    // the pass that the announced change asks for shows the change.
    void toolRunDuringAPass()
    {
        const PoolThreads two(2); // a pass of many runs
        auto texture = makeTexture(makeTransform(1, 3, 256, 4, 2));
        texture->layer->setTone(-8192, 49152, 3000.0);
        const Ask ask = viewOfHops(64);
        texture->layer->closeGate();
        texture->request(ask);
        QVERIFY(texture->layer->entered.tryAcquire(1, 30000));
        std::atomic<bool> duringPass{false};
        std::thread toolRun([&] {
            QWriteLocker writeSide(&dataLock);
            duringPass = texture->counters().passes == 0;
            std::vector<float>& values = texture->layer->values();
            for (size_t i = 20000; i < 20100; ++i)
                values[i + 8192] += 0.5f;
        });
        // Once the tool run waits, readers are kept out: the runs may end.
        QTRY_VERIFY_WITH_TIMEOUT(!readersMayEnter(), 30000);
        texture->layer->openGate();
        toolRun.join();
        QVERIFY(texture->waiter->waitFor(1));
        QVERIFY(duringPass);
        const Tile tile = texture->tile(ask, {20000, 100});
        QVERIFY(tile);
        QCOMPARE(texture->counters().passes, qint64(2));
        QCOMPARE(tile->data, freshTile(*texture, ask)->data);
    }

    // Views wider or taller than "maxtexsize": the slot table grows to the
    // next power of two, the rows are projected in slices.
    void largerThanTheSlotTable_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("slotCount");
        QTest::newRow("5000 columns") << QSize(5000, 32) << 8192;
        QTest::newRow("5000 rows") << QSize(8, 5000) << 4096;
    }

    void largerThanTheSlotTable()
    {
        QFETCH(QSize, size);
        QFETCH(int, slotCount);
        const AppPropertyScope settings{{"maxtexsize", 4096}};
        auto texture = makeTexture(makeTransform(1, 3, 64, 4, 1)); // hop 16, 750 Hz a bin
        texture->layer->setTone(-8192, 5000 * 16 + 16384, 6000.0);
        Ask ask;
        ask.area = {0.0, 0.0, 16.0 * size.width(), Nyquist};
        ask.size = size;
        const Tile tile = texture->tile(ask);
        QVERIFY(tile);
        QCOMPARE(tile->size.height(), size.height());
        QCOMPARE(tile->size.width(), size.width() + 4);
        QCOMPARE(texture->thread->slotCount(), slotCount);
        const double expected = rowOf(6000.0, ask.area, size.height(), 1, Convert::ScaleLinear);
        for (int column = 0; column < tile->size.width(); ++column)
            COMPARE_NEAR(peakRow(*tile, column), expected, 1.0);
    }

    // With Ctrl, Alt and Shift held at the request a real transform's tile
    // shows the reassigned points: the plain magnitudes without sharpening,
    // a tone at its row with it. A complex transform projects as usual.
    void pointView_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<float>("sharpen");
        QTest::newRow("real, no sharpening") << 1 << 0.0f;
        QTest::newRow("real, sharpened") << 1 << 1.0f;
        QTest::newRow("complex") << 2 << 1.0f;
    }

    void pointView()
    {
        QFETCH(int, sampleType);
        QFETCH(float, sharpen);
        auto texture = makeTexture(makeTransform(sampleType, 3, 256, 4, 2), sampleType);
        texture->layer->setTone(-8192, 49152, 3000.0);
        Ask ask = viewOfHops(64, QSize(512, 128));
        if (sampleType == 2)
            ask.area = {0.0, -Nyquist, 512.0 * 64, Rate};
        ask.timeSharpen = ask.freqSharpen = sharpen;
        const Tile plain = texture->tile(ask);
        Tile points;
        {
            InputStateStub input;
            input.modifiers = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
            points = texture->tile(ask);
        }
        QVERIFY(plain && points);
        QCOMPARE(texture->counters().passes, qint64(2));
        if (sampleType == 2 || sharpen == 0.0f) {
            QCOMPARE(points->data, plain->data);
            return;
        }
        QVERIFY(points->data != plain->data);
        const double expected = rowOf(3000.0, ask.area, 128, 1, Convert::ScaleLinear);
        for (int column = 0; column < points->size.width(); ++column)
            COMPARE_NEAR(peakRow(*points, column), expected, 1.0);
    }

    // Passes over a group while the GUI thread changes its children, their
    // flags, display transforms and samples: every pass reads one
    // consistent state of each layer (the thread sanitizer's case).
    void passesOverAGroupWhileItChanges()
    {
        SessionFolderFixture session;
        QVERIFY(session.isValid());
        const SamplingFormat format = makeFormat(1, SamplingFormat::Real, Rate);
        const LayerPtr group = newGroup(format);
        QList<LayerPtr> children;
        std::vector<float> tone(65536);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = float(std::sin(2.0 * M_PI * 3000.0 * double(n) / Rate));
        for (int i = 0; i < 4; ++i) {
            const LayerPtr child = newLayer(format, 0, false);
            QVERIFY(child->writeSamples(tone.data(), {qint64(i) * 1000, qint64(tone.size())}, 0, true));
            QVERIFY(group->appendChild(child, false));
            children.append(child);
        }
        const Transform transform(1, 3, 256, 4, 2);
        SpectralTexture texture(group, 0, &transform);
        TileWaiter waiter(&texture);
        for (int round = 0; round < 24; ++round) {
            Ask ask = viewOfHops(64, QSize(256, 64));
            ask.area.time = 300.0 * round;
            ask.timeSharpen = round % 2 ? 1.0f : 0.0f;
            texture.requestTex(ask.area, ask.size, ask.timeSharpen, ask.freqSharpen, Convert::ScaleLinear,
                               Convert::FilteringCubic, {qint64(round) * 100, 50});
            Layer* changed = plain(children[round % 4]);
            changed->m_enabled = !changed->m_enabled;
            plain(children[(round + 1) % 4])->m_solo = round % 3 == 0;
            plain(children[(round + 2) % 4])->m_multiplier = 0.5f + 0.1f * float(round % 5);
            ToolTransform moved;
            moved.timeOffset = round % 4 == 0 ? 0.0 : 10.0 * round;
            plain(children[(round + 3) % 4])->m_display = moved;
            children[round % 4]->writeSamples(tone.data(), {qint64(round) * 100, 50}, 0, false);
            if (round % 6 == 1)
                QVERIFY(group->removeChild(children[round % 4], 0));
            else if (round % 6 == 4)
                QVERIFY(group->appendChild(children[(round + 3) % 4], false));
            QVERIFY(waiter.waitFor(waiter.count() + 1));
        }
        texture.clean();
        QVERIFY(texture.counters().passes >= 24);
    }
};

QTEST_MAIN(TestSpectralTexture)
#include "tst_spectraltexture.moc"
