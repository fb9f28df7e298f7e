// The reverb reduction's two frame loops, built from their sources, on
// spectra of chosen bins: the decay curve the analysis gathers after an
// onset, and the gain the envelope gives each bin frame after frame.

#include "plugins/jorrel/DecayAnalysis.h"
#include "plugins/jorrel/ReverbReducer.h"
#include "tests/plugins/FakeSpectrum.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

#include <limits>

namespace {

constexpr int TopBin = 15;
constexpr int Bins = TopBin + 1;
const float NaN = std::numeric_limits<float>::quiet_NaN();

ReverbGeometry geometry(int overlap, int channels, int first, int last)
{
    ReverbGeometry g;
    g.overlap = overlap;
    g.hop = 64;
    g.bins = Bins;
    g.sampleRate = 48000.0;
    g.first = first;
    g.last = last;
    g.channelMask = QBitArray(channels, true);
    for (int c = 0; c < channels; ++c)
        g.channels.push_back(c);
    return g;
}

// One bin of every frame, from the first frame of the fake on.
void setFrames(FakeSpectrum& spectrum, int channel, int bin, const QList<float>& values)
{
    for (int i = 0; i < values.size(); ++i)
        spectrum.set(spectrum.firstFrame() + i, channel, bin, Complex{values[i], 0.0f});
}

// 1 up to frame 9, then 0.4 halving at every frame.
QList<float> burst()
{
    QList<float> values;
    for (int frame = 0; frame < 40; ++frame)
        values << (frame <= 9 ? 1.0f : 0.4f * std::pow(0.5f, float(frame - 10)));
    return values;
}

} // namespace

class TestReverbFrames : public QObject
{
    Q_OBJECT

private slots:
    void decayCurve_data();
    void decayCurve();
    void envelopeGains_data();
    void envelopeGains();
    void notANumberLeavesTheEnvelope();
};

void TestReverbFrames::decayCurve_data()
{
    QTest::addColumn<int>("overlap");
    QTest::addColumn<qint64>("steps");
    QTest::addColumn<QList<float>>("channel0"); // bin 5 of channel 0, frame 0 on
    QTest::addColumn<int>("bin");               // where channel 0's values go
    QTest::addColumn<bool>("nanChannel1");      // channel 1 holds NaN in every bin
    QTest::addColumn<QList<float>>("curve");

    // Overlap 4: means of five frames a frame apart; the onset at frame 9
    // (after 0.35 <= 0.5 x before 1), then mag(H + 2) / 1.
    QTest::newRow("decay after an onset") << 4 << qint64(4) << burst() << 5 << false
                                          << QList<float>{0.2f, 0.1f, 0.05f, 0.025f};
    QTest::newRow("the last stored bin") << 4 << qint64(4) << burst() << TopBin << false
                                         << QList<float>{0.2f, 0.1f, 0.05f, 0.025f};
    QTest::newRow("a bin not a number starts nothing") << 4 << qint64(4) << burst() << 5 << true
                                                       << QList<float>{0.2f, 0.1f, 0.05f, 0.025f};
    QTest::newRow("silence: no onset") << 4 << qint64(3) << QList<float>() << 5 << false
                                       << QList<float>{0.0f, 0.0f, 0.0f};
    // One step: the decay ends a frame after each onset, so the falling tail
    // starts two more, at frames 11 and 13 (before 0.72 and 0.35).
    QTest::newRow("0 steps give one") << 4 << qint64(0) << burst() << 5 << false
                                      << QList<float>{(0.2f + 0.05f / 0.72f + 0.0125f / 0.35f) / 3.0f};
    // Overlap 2: means of three frames; the onset at frame 10 with before
    // (1 + 1 + 0.4) / 3 = 0.8, then mag(H + 1) / 0.8.
    QTest::newRow("overlap 2: three frames a frame apart") << 2 << qint64(3) << burst() << 5 << false
                                                           << QList<float>{0.25f, 0.125f, 0.0625f};
    QList<float> resumed = burst();
    for (int frame = 14; frame < resumed.size(); ++frame)
        resumed[frame] = 1.0f;
    QTest::newRow("a rise above half the onset level ends the decay") << 4 << qint64(4) << resumed << 5 << false
                                                                      << QList<float>{0.2f, 0.1f, 0.05f, 0.0f};
}

void TestReverbFrames::decayCurve()
{
    QFETCH(int, overlap);
    QFETCH(qint64, steps);
    QFETCH(QList<float>, channel0);
    QFETCH(int, bin);
    QFETCH(bool, nanChannel1);
    QFETCH(QList<float>, curve);
    FakeSpectrum spectrum(2, 0, 60, TopBin);
    setFrames(spectrum, 0, bin, channel0);
    // A steady bin twice as strong: G = 2, so the tail (before 0.155 at
    // frame 14) starts no onset of its own.
    if (!channel0.isEmpty())
        setFrames(spectrum, 0, 9, QVector<float>(60, 2.0f).toList());
    if (nanChannel1) {
        for (int frame = 0; frame < 60; ++frame) {
            for (int k = 0; k <= TopBin; ++k)
                spectrum.set(frame, 1, k, Complex{NaN, 0.0f});
        }
    }
    DecayAnalysis analysis(spectrum, geometry(overlap, 2, 0, 30), steps);
    for (int frame = 0; frame <= 30; ++frame)
        analysis.measurePeak(frame);
    QCOMPARE(analysis.peak(), channel0.isEmpty() ? 0.0f : 2.0f);
    for (int frame = 0; frame <= 30; ++frame)
        analysis.trackDecay(frame);
    const QList<float> found = analysis.curve();
    QCOMPARE(found.size(), curve.size());
    for (int j = 0; j < curve.size(); ++j)
        COMPARE_NEAR(found[j], curve[j], 1e-6);
}

void TestReverbFrames::envelopeGains_data()
{
    QTest::addColumn<float>("lengthFrames");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<bool>("reduceSignal");
    QTest::addColumn<QList<float>>("gains");
    // Magnitudes 1, 0.5, 0.2, 0.2, 0.2 at a threshold factor of 0.5: the
    // envelope 0.5, 0.375, 0.25, 0.125, then restarts at 0.1 from frame 4,
    // so only frame 2 lies under it.
    QTest::newRow("Reduce Reverb 75") << 4.0f << 0.25f << false << QList<float>{1, 1, 0.25f, 1, 1};
    QTest::newRow("Reduce Signal 75") << 4.0f << 0.25f << true << QList<float>{0, 0, 0.75f, 0, 0};
    QTest::newRow("Reduce Reverb 0") << 4.0f << 1.0f << false << QList<float>{1, 1, 1, 1, 1};
    QTest::newRow("Reduce Reverb 100") << 4.0f << 0.0f << false << QList<float>{1, 1, 0, 1, 1};
    QTest::newRow("length 0: nothing under") << 0.0f << 0.25f << false << QList<float>{1, 1, 1, 1, 1};
    QTest::newRow("length 0, Reduce Signal: all removed") << 0.0f << 0.25f << true << QList<float>{0, 0, 0, 0, 0};
}

void TestReverbFrames::envelopeGains()
{
    QFETCH(float, lengthFrames);
    QFETCH(float, ratio);
    QFETCH(bool, reduceSignal);
    QFETCH(QList<float>, gains);
    const QList<float> magnitudes{1.0f, 0.5f, 0.2f, 0.2f, 0.2f};
    FakeSpectrum active(2, 0, 5, TopBin);
    FakeSpectrum target(2, 0, 5, TopBin);
    // Both parts, in bin 3 and in the last stored bin of channel 0; channel 1
    // is not writable and stays as the target held it.
    for (int frame = 0; frame < 5; ++frame) {
        for (int bin : {3, TopBin})
            active.set(frame, 0, bin, Complex{0.6f * magnitudes[frame], 0.8f * magnitudes[frame]});
        active.set(frame, 1, 3, Complex{1.0f, 0.0f});
        target.set(frame, 1, 3, Complex{7.0f, 0.0f});
    }
    ReverbGeometry g = geometry(4, 1, 0, 4);
    g.channelMask = QBitArray(2);
    g.channelMask.setBit(0);
    ReverbReducer::Settings settings;
    settings.thresholdFactor = 0.5f;
    settings.lengthFrames = lengthFrames;
    settings.ratio = ratio;
    settings.reduceSignal = reduceSignal;
    ReverbReducer reducer(settings, g, active, target);
    for (int frame = 0; frame < 5; ++frame)
        reducer.processFrame(frame);
    for (int frame = 0; frame < 5; ++frame) {
        for (int bin : {3, TopBin}) {
            COMPARE_NEAR(target.bin(frame, 0, bin).re, 0.6f * magnitudes[frame] * gains[frame], 1e-7);
            COMPARE_NEAR(target.bin(frame, 0, bin).im, 0.8f * magnitudes[frame] * gains[frame], 1e-7);
        }
        QCOMPARE(target.bin(frame, 1, 3).re, 7.0f);
    }
}

void TestReverbFrames::notANumberLeavesTheEnvelope()
{
    FakeSpectrum source(1, 0, 3, TopBin);
    FakeSpectrum target(1, 0, 3, TopBin);
    // Bin 2 starts the envelope at 0.5; frame 1's NaN in bin 4 stays NaN
    // and starts nothing there.
    source.set(0, 0, 2, Complex{0.0f, 0.5f});
    source.set(1, 0, 2, Complex{0.2f, 0.0f});
    source.set(1, 0, 4, Complex{NaN, 0.0f});
    source.set(2, 0, 2, Complex{0.3f, 0.0f});
    ReverbReducer::Settings settings;
    settings.thresholdFactor = 1.0f;
    settings.lengthFrames = 1000.0f;
    settings.ratio = 0.5f;
    ReverbReducer reducer(settings, geometry(4, 1, 0, 2), source, target);
    for (int frame = 0; frame < 3; ++frame)
        reducer.processFrame(frame);
    // The envelope starts at 0.5 and falls by 0.0005 a frame: 0.2 and 0.3 lie under it.
    QCOMPARE(target.bin(0, 0, 2).im, 0.5f);
    QCOMPARE(target.bin(1, 0, 2).re, 0.1f);
    QCOMPARE(target.bin(2, 0, 2).re, 0.15f);
    QVERIFY(std::isnan(target.bin(1, 0, 4).re));
    QCOMPARE(target.bin(2, 0, 4).re, 0.0f);
}

QTEST_MAIN(TestReverbFrames)
#include "tst_reverbframes.moc"
