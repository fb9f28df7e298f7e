#include "display/WaveformTexture.h"

#include "core/DataLock.h"
#include "display/WaveformColumn.h"
#include "display/WaveformTextureData.h"
#include "bench/support/LayerFixtures.h"
#include "tests/display/ReadThroughLayer.h"
#include "tests/display/RowWaiter.h"
#include "tests/display/SignalLayer.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/PoolThreads.h"

#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace TestSupport;

Q_DECLARE_METATYPE(FRange)

namespace {

using Row = std::unique_ptr<WaveformTextureData>;

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// A texture thread on a one-channel layer of its own.
struct Wave
{
    SignalLayer* layer;
    LayerPtr layerPtr;
    std::unique_ptr<WaveformTexture> thread;
    std::unique_ptr<RowWaiter> waiter;

    explicit Wave(int sampleType = SamplingFormat::Real)
        : layer(new SignalLayer(sampleType)), layerPtr(layer)
    {
        thread = std::make_unique<WaveformTexture>(layerPtr, 0);
        waiter = std::make_unique<RowWaiter>(thread.get());
    }
    ~Wave()
    {
        waiter.reset();
        thread.reset();
    }

    void request(FRange span, int width, int filtering = Convert::FilteringLinear, Range modified = Range())
    {
        thread->requestTex(span, width, Convert::Filtering(filtering), modified);
    }
    Row row(FRange span, int width, int filtering = Convert::FilteringLinear, Range modified = Range())
    {
        request(span, width, filtering, modified);
        return waiter->next();
    }
    qint64 computed() const { return thread->counters().columnsComputed; }
};

// sample s = s / 1000 over [0, count): columns of a ramp are easy to name.
std::vector<float> ramp(qint64 count)
{
    std::vector<float> values(static_cast<size_t>(count));
    for (qint64 s = 0; s < count; ++s)
        values[size_t(s)] = float(s) / 1000.0f;
    return values;
}

// What column i shows, from its definition: the minimum and maximum of the
// n = ceil(step) samples from trunc(i x step - n / 2).
QVector4D expectedColumn(const SignalLayer& layer, qint64 column, double step)
{
    const int n = int(std::min(std::ceil(step), 32768.0));
    const qint64 start = qint64(double(column) * step - double(n / 2));
    std::vector<float> samples(size_t(n) * size_t(layer.format().sampleType));
    layer.readSamples(samples.data(), Range{start, n}, 0, true, true, 1.0f);
    QVector4D texel(FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX);
    for (int i = 0; i < n; ++i) {
        if (layer.format().sampleType == SamplingFormat::Real) {
            texel = QVector4D(std::min(texel.x(), samples[size_t(i)]), std::max(texel.y(), samples[size_t(i)]), 0, 0);
        } else {
            const float re = samples[size_t(2 * i)];
            const float im = samples[size_t(2 * i + 1)];
            texel = QVector4D(std::min(texel.x(), re), std::max(texel.y(), re), std::min(texel.z(), im),
                              std::max(texel.w(), im));
        }
    }
    return texel;
}

// A fresh thread's row for the same layer and request: what cached columns
// must add up to.
Row freshRow(Wave& wave, FRange span, int width, int filtering = Convert::FilteringLinear)
{
    WaveformTexture fresh(wave.layerPtr, 0);
    RowWaiter waiter(&fresh);
    fresh.requestTex(span, width, Convert::Filtering(filtering));
    return waiter.next();
}

} // namespace

class TestWaveformTexture : public QObject
{
    Q_OBJECT

private slots:
    // The layout of rows: columns, supersampling and the texel of each
    // column, over a ramp of 1000 samples.
    void rows_data()
    {
        QTest::addColumn<FRange>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("filtering");
        QTest::addColumn<qint64>("firstColumn");
        QTest::addColumn<qint64>("columnCount");
        QTest::addColumn<int>("supersampling");
        QTest::addColumn<double>("step");

        // Two samples a column, from column x 2 - 1; the margin is clipped by the layer.
        QTest::newRow("1000 samples on 500") << FRange{0, 1000} << 500 << 1 << qint64(0) << qint64(500) << 1 << 2.0;
        // Zoomed in: a sample a column, 8 texels each with cubic filtering.
        QTest::newRow("100 on 800, cubic") << FRange{200, 100} << 800 << 2 << qint64(198) << qint64(104) << 8 << 1.0;
        QTest::newRow("100 on 800, linear") << FRange{200, 100} << 800 << 1 << qint64(198) << qint64(104) << 1 << 1.0;
        QTest::newRow("100 on 800, raw") << FRange{200, 100} << 800 << 0 << qint64(198) << qint64(104) << 1 << 1.0;
        QTest::newRow("10 on 800, cubic: at most 32")
            << FRange{500, 10} << 800 << 2 << qint64(498) << qint64(14) << 32 << 1.0;
        QTest::newRow("2.5 samples a column") << FRange{100.5, 250} << 100 << 2 << qint64(38) << qint64(104) << 1 << 2.5;
    }
    void rows()
    {
        QFETCH(FRange, span);
        QFETCH(int, width);
        QFETCH(int, filtering);
        QFETCH(qint64, firstColumn);
        QFETCH(qint64, columnCount);
        QFETCH(int, supersampling);
        QFETCH(double, step);

        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        const Row row = wave.row(span, width, filtering);
        QVERIFY(row);
        QCOMPARE(row->layer, wave.layerPtr);
        QCOMPARE(row->width, int((columnCount - 1) * supersampling + 1));
        QCOMPARE(int(row->texels.size()), row->width);
        for (qint64 k = 0; k < columnCount; ++k) {
            const QVector4D expected = expectedColumn(*wave.layer, firstColumn + k, step);
            if (row->texels[size_t(k * supersampling)] != expected)
                QFAIL(qPrintable(QStringLiteral("column %1").arg(firstColumn + k)));
        }
        if (supersampling == 1) {
            // Texel k is centred on sample (first column + k) x step.
            for (qint64 k : {qint64(0), columnCount - 1}) {
                const double centre = row->start + (double(k) + 0.5) * row->length / row->width;
                QVERIFY2(std::fabs(centre - double(firstColumn + k) * step) < 1e-9, qPrintable(QString::number(centre)));
            }
            return;
        }
        // Between inner knots a ramp stays a ramp; the first and last
        // segments leave out a tap.
        for (qint64 t = supersampling; t < qint64(row->width) - supersampling; ++t) {
            const float expected = (float(firstColumn) + float(t) / float(supersampling)) / 1000.0f;
            QVERIFY2(std::fabs(row->texels[size_t(t)].x() - expected) < 1e-6f, qPrintable(QString::number(t)));
            QVERIFY2(std::fabs(row->texels[size_t(t)].y() - expected) < 1e-6f, qPrintable(QString::number(t)));
        }
    }

    // At strong zoom-out a column reads only the 32768 samples around its
    // centre: -1 at 10000 samples from each centre is in, +1 at 20000 out.
    void wideColumnsReadAroundTheirCentre()
    {
        Wave wave;
        std::vector<float> values(10000000, 0.0f);
        for (size_t c = 0; c < 100; ++c) {
            values[c * 100000 + 10000] = -1.0f;
            values[c * 100000 + 20000] = 1.0f;
        }
        wave.layer->setSamples(0, std::move(values));
        const Row row = wave.row({0, 10000000}, 100);
        QVERIFY(row);
        QCOMPARE(row->width, 100);
        for (const QVector4D& texel : row->texels)
            QCOMPARE(texel, QVector4D(-1.0f, 0.0f, 0.0f, 0.0f));
    }

    void complexTexels()
    {
        Wave wave(SamplingFormat::Complex);
        // (re, im) per sample
        wave.layer->setSamples(0, {0.5f, -0.5f, 0.25f, 0.75f, -1.0f, 0.1f, 0.3f, -0.2f, 0.0f, 0.0f, 0.9f, 0.4f});
        const Row row = wave.row({0, 6}, 3); // two samples a column: column 1 reads samples 1 and 2
        QVERIFY(row);
        QCOMPARE(row->texels[1], QVector4D(-1.0f, 0.25f, 0.1f, 0.75f));
        QCOMPARE(row->texels[2], QVector4D(0.0f, 0.3f, -0.2f, 0.0f));

        Wave real;
        real.layer->setSamples(0, {0.5f, -0.5f, 0.25f, 0.75f});
        const Row realRow = real.row({0, 4}, 2);
        QVERIFY(realRow);
        for (const QVector4D& texel : realRow->texels) {
            QCOMPARE(texel.z(), 0.0f);
            QCOMPARE(texel.w(), 0.0f);
        }
    }

    // NaN and infinities never reach a texel; a part with nothing finite reads 0.
    void columnTexel_data()
    {
        QTest::addColumn<QVector<float>>("samples");
        QTest::addColumn<bool>("complex");
        QTest::addColumn<QVector4D>("texel");

        QTest::newRow("real") << QVector<float>{0.5f, -0.25f, 0.75f, 0.0f, 0.1f} << false
                              << QVector4D(-0.25f, 0.75f, 0, 0);
        QTest::newRow("leading NaN") << QVector<float>{NaN, 0.5f, -0.25f, 0.1f, 0.2f, 0.3f} << false
                                     << QVector4D(-0.25f, 0.5f, 0, 0);
        QTest::newRow("NaN inside") << QVector<float>{0.1f, 0.2f, 0.3f, 0.4f, NaN, -0.5f} << false
                                    << QVector4D(-0.5f, 0.4f, 0, 0);
        QTest::newRow("infinities") << QVector<float>{0.1f, Inf, -0.2f, -Inf, 0.3f} << false
                                    << QVector4D(-0.2f, 0.3f, 0, 0);
        QTest::newRow("nothing finite") << QVector<float>{NaN, Inf, -Inf, NaN, NaN} << false << QVector4D();
        QTest::newRow("no samples") << QVector<float>{} << false << QVector4D();
        QTest::newRow("complex") << QVector<float>{0.5f, -0.5f, 0.25f, 0.75f, -1.0f, 0.1f} << true
                                 << QVector4D(-1.0f, 0.5f, -0.5f, 0.75f);
        QTest::newRow("complex, imaginary parts all NaN")
            << QVector<float>{0.5f, NaN, 0.25f, NaN, -1.0f, NaN} << true << QVector4D(-1.0f, 0.5f, 0, 0);
        QTest::newRow("complex, infinite real part")
            << QVector<float>{Inf, 0.2f, 0.25f, -0.1f, NaN, NaN} << true << QVector4D(0.25f, 0.25f, -0.1f, 0.2f);
    }
    void columnTexel()
    {
        QFETCH(QVector<float>, samples);
        QFETCH(bool, complex);
        QFETCH(QVector4D, texel);
        const int count = samples.size() / (complex ? 2 : 1);
        QCOMPARE(waveformColumnTexel(samples.constData(), count, complex), texel);
    }

    // A float file's NaN and infinities through a whole pass: finite texels.
    void nonFiniteSamplesGiveFiniteRows()
    {
        Wave wave;
        wave.layer->setSamples(0, {NaN, NaN, Inf, 0.5f, -Inf, -0.5f, NaN, NaN});
        const Row row = wave.row({0, 8}, 4);
        QVERIFY(row);
        for (const QVector4D& texel : row->texels)
            for (int c = 0; c < 4; ++c)
                QVERIFY(std::isfinite(texel[c]));
        // Two samples a column, from column x 2 - 1 (sample -1 reads 0).
        QCOMPARE(row->texels[0], QVector4D());                    // 0, NaN
        QCOMPARE(row->texels[1], QVector4D());                    // NaN, inf: nothing finite
        QCOMPARE(row->texels[2], QVector4D(0.5f, 0.5f, 0, 0));    // 0.5, -inf
        QCOMPARE(row->texels[3], QVector4D(-0.5f, -0.5f, 0, 0));  // -0.5, NaN
    }

    // Sample 3 at two samples a column is read by column 2 (samples 3 and
    // 4): an edit there recomputes it, and only a few columns around it.
    void editRecomputesTheColumnsThatReadIt()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        QVERIFY(wave.row({0, 1000}, 500));
        const qint64 before = wave.computed();
        wave.layer->values()[3] = 5.0f;
        const Row row = wave.row({0, 1000}, 500, Convert::FilteringLinear, {3, 1});
        QVERIFY(row);
        QCOMPARE(row->texels[2].y(), 5.0f);
        QCOMPARE(row->texels[1].y(), 0.002f);
        QVERIFY(wave.computed() - before <= 5);
        QCOMPARE(row->texels, freshRow(wave, {0, 1000}, 500)->texels);
    }

    // An edit in the cached margin wakes nothing, but is not lost: scrolling
    // the margin into view shows it.
    void marginEditShowsAfterScroll()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        QVERIFY(wave.row({100, 100}, 100)); // columns 98 to 201
        wave.layer->values()[98] = -3.0f;
        wave.request({100, 100}, 100, Convert::FilteringLinear, {98, 1});
        QCOMPARE(wave.thread->pendingPasses(), 0);
        const Row row = wave.row({97, 100}, 100);
        QVERIFY(row);
        QCOMPARE(row->texels[size_t(98 - 95)].x(), -3.0f);
        QCOMPARE(row->texels, freshRow(wave, {97, 100}, 100)->texels);
        QCOMPARE(wave.thread->counters().passes, qint64(2));
    }

    // Cache reuse: a scroll computes the new columns only, a zoom all of them.
    void scrollAndZoom()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        QVERIFY(wave.row({0, 100}, 100)); // columns 0 to 101
        QCOMPARE(wave.computed(), qint64(102));
        const Row scrolled = wave.row({10, 100}, 100); // columns 8 to 111
        QVERIFY(scrolled);
        QCOMPARE(wave.computed(), qint64(102 + 10));
        QCOMPARE(scrolled->texels, freshRow(wave, {10, 100}, 100)->texels);
        QVERIFY(wave.row({10, 200}, 100)); // step 2: columns 3 to 106
        QCOMPARE(wave.computed(), qint64(112 + 104));
    }

    // Columns 1024 apart share a slot of a 256-slot table: back at sample 0
    // the first column is its own, not the one that shared its slot.
    void scrollFarAndBack()
    {
        AppPropertyScope properties{{"maxtexsize", 256}};
        Wave wave;
        QCOMPARE(wave.thread->slotCount(), 256);
        wave.layer->setSamples(0, ramp(2000));
        QVERIFY(wave.row({0, 100}, 100));
        const Row far = wave.row({1024, 100}, 100);
        QVERIFY(far);
        QCOMPARE(far->texels, freshRow(wave, {1024, 100}, 100)->texels);
        const Row back = wave.row({0, 100}, 100);
        QVERIFY(back);
        QCOMPARE(back->texels[0], expectedColumn(*wave.layer, 0, 1.0));
        QCOMPARE(back->texels, freshRow(wave, {0, 100}, 100)->texels);
    }

    // A row wider than the slot table grows the table; every column is right.
    void rowWiderThanTheSlotTable()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(6000));
        const Row row = wave.row({0, 5000}, 5000); // columns 0 to 5001
        QVERIFY(row);
        QCOMPARE(row->width, 5002);
        QCOMPARE(wave.thread->slotCount(), 8192);
        for (qint64 k = 0; k < 5002; ++k) {
            if (row->texels[size_t(k)] != expectedColumn(*wave.layer, k, 1.0))
                QFAIL(qPrintable(QStringLiteral("column %1").arg(k)));
        }
    }

    // Requests during a pass: one further pass with the last parameters;
    // a request equal to the last wakes nothing unless its edit is in view.
    void requestsDuringAPass()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        wave.layer->closeGate();
        wave.request({0, 100}, 100);
        QVERIFY(wave.layer->entered.tryAcquire(1, 30000));
        wave.request({0, 200}, 100, Convert::FilteringLinear, {10, 1});
        wave.request({0, 300}, 150, Convert::FilteringLinear, {500, 1});
        wave.request({0, 400}, 200, Convert::FilteringLinear, {900, 1});
        QCOMPARE(wave.thread->pendingPasses(), 1);
        wave.layer->openGate();
        QVERIFY(wave.waiter->waitFor(2));
        const Row row = wave.thread->takeNewestRow();
        QCOMPARE(wave.thread->counters().passes, qint64(2));
        QCOMPARE(row->width, 202); // step 2: columns 0 to 201
        QCOMPARE(row->texels, freshRow(wave, {0, 400}, 200)->texels);

        wave.request({0, 400}, 200);
        QCOMPARE(wave.thread->pendingPasses(), 0);
        wave.request({0, 400}, 200, Convert::FilteringLinear, {700, 10}); // outside the span
        QCOMPARE(wave.thread->pendingPasses(), 0);
        wave.request({0, 400}, 200, Convert::FilteringCubic); // filtering alone does not count
        QCOMPARE(wave.thread->pendingPasses(), 0);
        wave.request({0, 400}, 200, Convert::FilteringLinear, {399, 1});
        QVERIFY(wave.waiter->waitFor(3));
        QCOMPARE(wave.thread->counters().passes, qint64(3));
    }

    void emptyRows_data()
    {
        QTest::addColumn<FRange>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("emptyLayer");

        QTest::newRow("no width") << FRange{0, 100} << 0 << false;
        QTest::newRow("no length") << FRange{10, 0} << 100 << false;
        QTest::newRow("negative length") << FRange{10, -5} << 100 << false;
        QTest::newRow("NaN start") << FRange{double(NaN), 100} << 100 << false;
        QTest::newRow("infinite length") << FRange{0, double(Inf)} << 100 << false;
        QTest::newRow("beyond 2^53") << FRange{1e17, 100} << 100 << false;
        QTest::newRow("past the layer") << FRange{5000, 100} << 100 << false;
        QTest::newRow("before the layer") << FRange{-500, 100} << 100 << false;
        QTest::newRow("empty layer") << FRange{0, 100} << 100 << true;
    }
    void emptyRows()
    {
        QFETCH(FRange, span);
        QFETCH(int, width);
        QFETCH(bool, emptyLayer);
        Wave wave;
        if (!emptyLayer)
            wave.layer->setSamples(0, ramp(1000));
        const Row row = wave.row(span, width);
        QVERIFY(row);
        QVERIFY(row->isEmpty());
        QCOMPARE(row->width, 0);
        QCOMPARE(row->length, 0.0);
        QCOMPARE(row->layer, wave.layerPtr);
    }

    // The rows of a plain layer, whose columns read its storage in place
    // under a hold on several pool threads, equal bit for bit those of the
    // layer's reading on one thread: channel 1 of stereo, runs of signed
    // zeros, values that are not finite, spans past both ends.
    void plainLayerRowsMatchItsReading_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<FRange>("span");
        QTest::addColumn<int>("width");
        QTest::newRow("real, 41 samples a column") << 1 << FRange{-3000, 41000} << 1000;
        QTest::newRow("real, a sample a column") << 1 << FRange{39000, 1200} << 1200;
        QTest::newRow("complex, 7.3 samples a column") << 2 << FRange{-100, 7300} << 1000;
        QTest::newRow("complex, 41 samples a column") << 2 << FRange{-3000, 41000} << 1000;
    }

    void plainLayerRowsMatchItsReading()
    {
        QFETCH(int, sampleType);
        QFETCH(FRange, span);
        QFETCH(int, width);
        SessionFolderFixture session;
        QVERIFY(session.isValid());
        const LayerPtr layer = newLayer(makeFormat(2, sampleType, 48000.0), 0, false);
        std::vector<float> values = randomFloats(size_t(40000 * 2 * sampleType), 5);
        for (size_t i = 0; i < values.size(); i += 7)
            values[i] = (i / 7) % 2 ? 0.0f : -0.0f;
        std::fill(values.begin() + 2000 * 2 * sampleType, values.begin() + 2400 * 2 * sampleType, -0.0f);
        for (size_t i = size_t(6000 * 2 * sampleType); i < size_t(6400 * 2 * sampleType); i += 101)
            values[i] = i % 2 ? Inf : NaN;
        QVERIFY(layer->writeSamples(values.data(), {0, 40000}, -1, true));
        WaveformTexture reference(LayerPtr(new ReadThroughLayer(layer)), 1);
        WaveformTexture subject(layer, 1);
        RowWaiter referenceRows(&reference);
        RowWaiter subjectRows(&subject);
        Row expected;
        {
            const PoolThreads one(1);
            reference.requestTex(span, width, Convert::FilteringLinear);
            expected = referenceRows.next();
        }
        const PoolThreads several(4);
        subject.requestTex(span, width, Convert::FilteringLinear);
        const Row row = subjectRows.next();
        QVERIFY(expected && row && !row->isEmpty());
        QCOMPARE(row->width, expected->width);
        QCOMPARE(row->start, expected->start);
        QVERIFY(std::memcmp(row->texels.data(), expected->texels.data(), row->texels.size() * sizeof(QVector4D)) == 0);
    }

    // A tool run holds the write side while a pass waits for the read side:
    // clean() on the same thread returns, and a later request is served.
    void cleanWhileWriteSideIsHeld()
    {
        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        QSemaphore waiting;
        QObject::connect(wave.thread.get(), &WaveformTexture::waitingForData, wave.thread.get(),
                         [&waiting] { waiting.release(); }, Qt::DirectConnection);
        {
            QWriteLocker writeSide(&dataLock);
            wave.request({0, 100}, 100);
            QVERIFY(waiting.tryAcquire(1, 30000));
            wave.thread->clean();
            QVERIFY(wave.thread->isFinished());
        }
        QCOMPARE(wave.thread->counters().passes, qint64(0));
        QVERIFY(wave.row({0, 100}, 100));
        QCOMPARE(wave.thread->counters().passes, qint64(1));
    }

    // clean() drops the cache and the queued rows; on a thread that never
    // ran it returns at once.
    void cleanDropsTheCache()
    {
        Wave idle;
        idle.thread->clean();
        QVERIFY(!idle.thread->isRunning());

        Wave wave;
        wave.layer->setSamples(0, ramp(1000));
        wave.request({0, 100}, 100);
        QVERIFY(wave.waiter->waitFor(1));
        wave.thread->clean();
        QVERIFY(!wave.thread->hasRows());
        QVERIFY(wave.row({0, 100}, 100));
        QCOMPARE(wave.computed(), qint64(2 * 102));
    }
};

QTEST_MAIN(TestWaveformTexture)
#include "tst_waveformtexture.moc"
