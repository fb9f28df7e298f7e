#include "display/SpectralTextureTransform.h"

#include "core/Transform.h"
#include "bench/support/LayerFixtures.h"
#include "display/HeldLayerStorage.h"
#include "display/SpectralColumn.h"
#include "tests/display/SignalLayer.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using namespace TestSupport;

// The frame runnables of the spectrogram: magnitudes and reassignment shifts
// of one frame, computed once and only as far as the sharpening asks, and the
// column layout the projection reads.
class TestSpectralFrames : public QObject
{
    Q_OBJECT

private:
    struct Frame
    {
        std::unique_ptr<ISpectralTextureTransform> runnable;
        std::atomic<qint64> transforms{0};
        float timeSharpen = 0.0f;
        float freqSharpen = 0.0f;

        Frame(const Transform& transform, SignalLayer& layer, qint64 start, float time, float freq)
            : timeSharpen(time), freqSharpen(freq)
        {
            runnable = createSpectralTextureTransform(&transform, &layer, start, 0, &timeSharpen, &freqSharpen,
                                                      &transforms);
        }
    };

    static int peakBin(const ArrayTemplate<float>& values)
    {
        return int(std::max_element(values.data, values.data + values.count) - values.data);
    }

private slots:
    void initTestCase() { Transform::initialiseLibrary(); }

    // A tone centred on a bin peaks there: a sine with its amplitude (the
    // window sums to 2), a complex exponential with twice it.
    void sineOnBin_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("bin");
        QTest::addColumn<double>("magnitude");
        // N = 256, R = 2 at 48 kHz: 93.75 Hz per bin; amplitude 0.5.
        QTest::newRow("real") << 1 << 3000.0 << 32 << 0.5;
        QTest::newRow("complex, positive") << 2 << 3000.0 << 32 << 1.0;
        QTest::newRow("complex, negative") << 2 << -3000.0 << 512 - 32 << 1.0;
    }

    void sineOnBin()
    {
        QFETCH(int, sampleType);
        QFETCH(double, hz);
        QFETCH(int, bin);
        QFETCH(double, magnitude);
        const Transform transform(sampleType, 3, 256, 4, 2);
        SignalLayer layer(sampleType);
        layer.setTone(-1000, 4000, hz, 0.5f);
        Frame frame(transform, layer, 100, 0.0f, 0.0f);
        frame.runnable->run();
        QVERIFY(frame.runnable->hasMagnitudes());
        QCOMPARE(frame.runnable->magnitudes().count, transform.binCount());
        QCOMPARE(peakBin(frame.runnable->magnitudes()), bin);
        COMPARE_NEAR(frame.runnable->magnitudes()[bin], magnitude, 0.01);
        QCOMPARE(frame.transforms.load(), qint64(1));
        QVERIFY(!frame.runnable->hasTimeShifts());
        QVERIFY(!frame.runnable->hasFreqShifts());
    }

    // No signal: zero magnitudes and zero shifts, the element after the last
    // bin included, without a transform.
    void noSignal_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("silent");
        QTest::newRow("outside the layer") << 1 << qint64(5000) << false;
        QTest::newRow("ends where the layer starts") << 1 << qint64(-1256) << false;
        QTest::newRow("all samples zero") << 1 << qint64(0) << true;
        QTest::newRow("complex outside") << 2 << qint64(-5000) << false;
        QTest::newRow("complex zeros") << 2 << qint64(0) << true;
    }

    void noSignal()
    {
        QFETCH(int, sampleType);
        QFETCH(qint64, start);
        QFETCH(bool, silent);
        const Transform transform(sampleType, 3, 256, 4, 2);
        SignalLayer layer(sampleType);
        layer.setTone(-1000, 2000, 1000.0);
        if (silent)
            std::fill(layer.values().begin(), layer.values().end(), -0.0f);
        Frame frame(transform, layer, start, 1.0f, 1.0f);
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(0));
        const ISpectralTextureTransform& result = *frame.runnable;
        QVERIFY(result.hasMagnitudes() && result.hasTimeShifts() && result.hasFreqShifts());
        QCOMPARE(result.timeShifts().count, transform.binCount() + 1);
        for (const ArrayTemplate<float>* values : {&result.magnitudes(), &result.timeShifts(), &result.freqShifts()})
            for (int k = 0; k < values->count; ++k)
                QCOMPARE((*values)[k], 0.0f);
    }

    // An impulse d samples after the frame centre moves every bin's energy
    // d / hop hops later.
    void timeShiftOfImpulse_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("at the centre") << 0;
        QTest::newRow("a quarter frame later") << 64;
        QTest::newRow("an eighth frame earlier") << -32;
    }

    void timeShiftOfImpulse()
    {
        QFETCH(int, offset);
        const Transform transform(1, 3, 256, 4, 2); // hop 64
        SignalLayer layer;
        std::vector<float> values(256, 0.0f);
        values[size_t(128 + offset)] = 1.0f;
        layer.setSamples(0, values);
        Frame frame(transform, layer, 0, 1.0f, 0.0f);
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(2));
        const ArrayTemplate<float>& shifts = frame.runnable->timeShifts();
        for (int k : {0, 10, 100, 256})
            COMPARE_NEAR(shifts[k], offset / 64.0, 1e-3);
        QCOMPARE(shifts[transform.binCount()], 0.0f);
        QVERIFY(!frame.runnable->hasFreqShifts());
    }

    // A sine between bins: the frequency shift of its nearest bin is the
    // fraction of a bin to the true frequency.
    void frequencyShiftOfSine_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::newRow("on the bin") << 0.0;
        QTest::newRow("a quarter bin up") << 0.25;
        QTest::newRow("a third bin down") << -1.0 / 3.0;
    }

    void frequencyShiftOfSine()
    {
        QFETCH(double, fraction);
        const Transform transform(1, 3, 256, 4, 2);
        SignalLayer layer;
        layer.setTone(-1000, 4000, (40.0 + fraction) * 93.75);
        Frame frame(transform, layer, 0, 0.0f, 1.0f);
        frame.runnable->run();
        QCOMPARE(peakBin(frame.runnable->magnitudes()), 40);
        COMPARE_NEAR(frame.runnable->freqShifts()[40], fraction, 0.02);
        QCOMPARE(frame.runnable->freqShifts()[transform.binCount()], 0.0f);
    }

    // A complex spectrum wraps around: the element after the last bin is the
    // first bin's shift.
    void complexShiftsWrap()
    {
        const Transform transform(2, 3, 256, 4, 2);
        SignalLayer layer(2);
        layer.setTone(-1000, 4000, 1234.0);
        Frame frame(transform, layer, 0, 1.0f, 1.0f);
        frame.runnable->run();
        const int bins = transform.binCount();
        QCOMPARE(frame.runnable->timeShifts()[bins], frame.runnable->timeShifts()[0]);
        QCOMPARE(frame.runnable->freqShifts()[bins], frame.runnable->freqShifts()[0]);
        QVERIFY(frame.runnable->freqShifts()[0] != 0.0f);
    }

    // A frame computed without sharpening keeps its magnitudes when the
    // factors are switched on later: only the missing shifts are computed,
    // and a second run computes nothing.
    void sharpeningLaterComputesOnlyShifts()
    {
        const Transform transform(1, 3, 256, 4, 2);
        SignalLayer layer;
        layer.setTone(-1000, 4000, 3000.0);
        Frame frame(transform, layer, 0, 0.0f, 0.0f);
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(1));
        // A mark no computation would give: it must survive.
        const float* magnitudes = frame.runnable->magnitudes().data;
        const_cast<float*>(magnitudes)[5] = -7.0f;

        frame.timeSharpen = 2.0f;
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(3)); // the plain spectrum again, and the time-weighted one
        QVERIFY(frame.runnable->hasTimeShifts());
        QVERIFY(!frame.runnable->hasFreqShifts());
        QCOMPARE(frame.runnable->magnitudes().data, magnitudes);
        QCOMPARE(frame.runnable->magnitudes()[5], -7.0f);

        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(3));
        frame.freqSharpen = 1.0f;
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(5));
        QVERIFY(frame.runnable->hasFreqShifts());
    }

    // Float files may hold NaN and infinities: they read as 0, and a bin
    // whose magnitude is 0 in a sounding frame (DC through a rectangle) has
    // zero shifts, never NaN.
    void nonFiniteInput_data()
    {
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<int>("window");
        QTest::addColumn<float>("bad");
        QTest::newRow("NaN") << 1 << 3 << std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinity") << 1 << 3 << std::numeric_limits<float>::infinity();
        QTest::newRow("minus infinity, rectangle") << 1 << 6 << -std::numeric_limits<float>::infinity();
        QTest::newRow("complex NaN") << 2 << 3 << std::numeric_limits<float>::quiet_NaN();
    }

    void nonFiniteInput()
    {
        QFETCH(int, sampleType);
        QFETCH(int, window);
        QFETCH(float, bad);
        const Transform transform(sampleType, window, 256, 4, 1);
        SignalLayer clean(sampleType);
        clean.setSamples(0, std::vector<float>(size_t(256 * sampleType), 0.25f));
        SignalLayer spoiled(sampleType);
        spoiled.setSamples(0, clean.values());
        for (size_t i : {17, 200, 201}) {
            spoiled.values()[i] = bad;
            clean.values()[i] = 0.0f;
        }
        Frame expected(transform, clean, 0, 1.0f, 1.0f);
        Frame frame(transform, spoiled, 0, 1.0f, 1.0f);
        expected.runnable->run();
        frame.runnable->run();
        const ISpectralTextureTransform& result = *frame.runnable;
        for (int k = 0; k < transform.binCount(); ++k) {
            QCOMPARE(result.magnitudes()[k], expected.runnable->magnitudes()[k]);
            QVERIFY(std::isfinite(result.timeShifts()[k]));
            QVERIFY(std::isfinite(result.freqShifts()[k]));
            if (result.magnitudes()[k] == 0.0f) {
                QCOMPARE(result.timeShifts()[k], 0.0f);
                QCOMPARE(result.freqShifts()[k], 0.0f);
            }
        }
    }

    // Samples near the largest float overflow the spectrum: such bins read 0.
    void hugeSamplesGiveFiniteValues()
    {
        const Transform transform(1, 6, 256, 4, 1);
        SignalLayer layer;
        layer.setSamples(0, std::vector<float>(256, std::numeric_limits<float>::max()));
        Frame frame(transform, layer, 0, 1.0f, 1.0f);
        frame.runnable->run();
        for (const ArrayTemplate<float>* values :
             {&frame.runnable->magnitudes(), &frame.runnable->timeShifts(), &frame.runnable->freqShifts()})
            for (int k = 0; k < values->count; ++k)
                QVERIFY(std::isfinite((*values)[k]));
    }

    // A layer whose samples are of the other type reads as silence: a read
    // of its samples would not fit the frame.
    void otherSampleTypeIsSilence()
    {
        const Transform transform(1, 3, 256, 4, 2);
        SignalLayer layer(2);
        layer.setTone(-1000, 4000, 3000.0);
        Frame frame(transform, layer, 0, 1.0f, 1.0f);
        frame.runnable->run();
        QCOMPARE(frame.transforms.load(), qint64(0));
        QCOMPARE(layer.reads.load(), 0);
        QCOMPARE(frame.runnable->magnitudes()[0], 0.0f);
    }

    // Every sample of a frame is read, wherever it lies: an impulse at any
    // place of the frame gives a flat spectrum of the window's value there.
    // From channel 1 of a stored stereo layer read in place (every other
    // float), and through a layer's reading. The frames run one after the
    // other on this thread, so a sample that was passed over would show the
    // frame before's.
    void everySampleIsRead_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored stereo, read in place") << true;
        QTest::newRow("through the layer's reading") << false;
    }

    void everySampleIsRead()
    {
        QFETCH(bool, stored);
        const int size = 256;
        const Transform transform(1, 3, size, 4, 2);
        std::vector<float> mono(size_t(size) * size, 0.0f);
        for (int p = 0; p < size; ++p)
            mono[size_t(p) * size + size_t(p)] = 1.0f;

        SessionFolderFixture session;
        QVERIFY(session.isValid());
        const LayerPtr layer = newLayer(makeFormat(2), 0, false);
        std::vector<float> stereo = randomFloats(mono.size() * 2, 7); // channel 0: noise
        for (size_t i = 0; i < mono.size(); ++i)
            stereo[2 * i + 1] = mono[i];
        QVERIFY(layer->writeSamples(stereo.data(), {0, qint64(mono.size())}, -1, true));
        SignalLayer signal;
        signal.setSamples(0, mono);
        ILayer* source = stored ? layer.data() : static_cast<ILayer*>(&signal);
        const int channel = stored ? 1 : 0;
        const HeldLayerStorage hold(stored ? dynamic_cast<const Layer*>(layer.data()) : nullptr, SamplingFormat::Real);
        QCOMPARE(HeldLayerStorage::onThisThread(source) != nullptr, stored);

        const float noSharpening = 0.0f;
        const float* window = transform.analysisWindow().data;
        for (int p = 0; p < size; ++p) {
            const auto frame = createSpectralTextureTransform(&transform, source, qint64(p) * size, channel,
                                                              &noSharpening, &noSharpening);
            frame->run();
            const ArrayTemplate<float>& magnitudes = frame->magnitudes();
            for (int k = 0; k < magnitudes.count; ++k) {
                if (std::fabs(magnitudes[k] - std::fabs(window[p])) > 1e-5f)
                    QFAIL(qPrintable(QStringLiteral("impulse at %1, bin %2: %3, window %4")
                                         .arg(p)
                                         .arg(k)
                                         .arg(magnitudes[k])
                                         .arg(window[p])));
            }
        }
    }

    // The column layout: bins, the pyramid of pair means, the top frequency
    // last (a complex column's top wraps to its most negative bin).
    void pyramid_data()
    {
        QTest::addColumn<bool>("complex");
        QTest::addColumn<QVector<float>>("input");
        QTest::addColumn<QVector<float>>("expected");
        // L = 8: a real column holds bins 0..4 on entry.
        QTest::newRow("real") << false << QVector<float>{1, 3, 5, 7, 9, 11, 13, 15, 17}
                              << QVector<float>{1, 3, 5, 7, 2, 6, 4, 9};
        // L = 4, complex: 4 bins from the most negative up, 8 floats.
        QTest::newRow("complex") << true << QVector<float>{2, 4, 6, 8, 0, 0, 0, 0}
                                 << QVector<float>{2, 4, 6, 8, 3, 7, 5, 2};
    }

    void pyramid()
    {
        QFETCH(bool, complex);
        QFETCH(QVector<float>, input);
        QFETCH(QVector<float>, expected);
        const int length = complex ? input.size() / 2 : input.size() - 1;
        QVector<float> column = input;
        column.resize(expected.size());
        buildSpectralPyramid(column.data(), length, complex);
        QCOMPARE(column, expected);
    }
};

QTEST_GUILESS_MAIN(TestSpectralFrames)
#include "tst_spectralframes.moc"
