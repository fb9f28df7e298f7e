/*
 * Tests converting layers to another format and resampling them, by comparing the range, format
 * and frames afterwards with values worked out in the test. A ramp layer is built with its change
 * state already reset, so a state taken later shows what the conversion did and not how the layer
 * was filled. The progress dialogs check how many steps a conversion reports. All tests write into
 * one session folder, which is checked before the first layer is made.
 */
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerRoot.h"
#include "dialogs/ProgressStepper.h"
#include "bench/support/LayerFixtures.h"

#include <QApplication>
#include <QProgressDialog>
#include <QtTest>

#include <cmath>
#include <vector>

using namespace TestSupport;

namespace {

// Frame k holds (k + 1) * (c + 1) in channel c.
LayerPtr rampLayer(const SamplingFormat& f, qint64 start, qint64 length, bool withBackup = true)
{
    // The backup must exist before the frames are written, since takeState and restoreState in the
    // tests depend on it.
    LayerPtr layer = newLayer(f, start, withBackup, QStringLiteral("L"));
    std::vector<float> values(size_t(length * f.channels));
    // The ramp repeats after 1000 frames: in stereo, frame 0 holds 0.001 and 0.002, frame 999
    // holds 1 and 2, and frame 1000 holds 0.001 and 0.002 again.
    for (qint64 k = 0; k < length; ++k)
        for (int c = 0; c < f.channels; ++c)
            values[size_t(k * f.channels + c)] = float((k % 1000) + 1) * float(c + 1) * 1e-3f;
    layer->writeSamples(values.data(), {start, length}, -1, true);
    // Ends the period in which the ramp was written. Otherwise the fill would count as an edit,
    // and takeState would report it along with the edit under test.
    layer->resetChanges(0);
    return layer;
}

} // namespace

class TestLayerConversion : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    void initTestCase()
    {
        QVERIFY(m_session.isValid());
        ProgressStepper::install();
    }

    void rateConversionScalesStartAndLength()
    {
        // The start scales with the length, so the layer keeps its place in time: 480 * 44100 /
        // 48000 = 441 frames, and 48000 frames become 44100.
        const LayerPtr layer = rampLayer(audioFormat(48000, 2, 0x3), 480, 48000);
        const SamplingFormat target = audioFormat(44100, 2, 0x3);
        QProgressDialog progress;
        progress.setRange(0, 10);
        progress.setValue(0);
        layer->convertFormat(target, Matrix(2, 2), &progress);
        QCOMPARE(layer->range(false), (Range{441, 44100}));
        QCOMPARE(layer->format(), target);
        QCOMPARE(progress.value(), 1);
        // A new backup period: nothing edited yet, the current range is the backup range.
        const LayerState state = layer->takeState();
        QCOMPARE(state.backupStart, qint64(441));
        QCOMPARE(state.backupLength, qint64(44100));
    }

    void sameFormatChangesNothing()
    {
        const SamplingFormat f = audioFormat(48000, 2, 0x3);
        const LayerPtr layer = rampLayer(f, 0, 1000);
        const QVector<float> before = frames(layer);
        const QString file = layer->fileName();
        const std::vector<float> one(2, 5.0f);
        // One stereo frame takes two floats, so the vector of two covers exactly frame 10.
        layer->writeSamples(one.data(), {10, 1}, -1, true); // an edit in the current backup period

        QProgressDialog progress;
        progress.setRange(0, 10);
        progress.setValue(0);
        layer->convertFormat(f, Matrix(2, 2), &progress);
        QCOMPARE(layer->fileName(), file);
        // A conversion to the layer's own format returns without taking a step, whereas a real
        // conversion of one layer takes one.
        QCOMPARE(progress.value(), 0);
        const LayerState state = layer->takeState();
        QVERIFY(state.current);
        QCOMPARE(state.current->range(false), (Range{10, 1})); // the edit is still in the period
        // Undoing the earlier edit still works, which shows that the backup frames survived the
        // call as well as the mark.
        layer->restoreState(state, false);
        QCOMPARE(frames(layer), before);
    }

    void channelConversionRemixes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("derived from the masks") << "derived";
        QTest::newRow("given matrix") << "given";
        QTest::newRow("no usable rate") << "norate";
    }
    void channelConversionRemixes()
    {
        QFETCH(QString, kind);
        // With a source rate of 0 there is no ratio to scale by, so the layer is remixed but
        // neither moved nor stretched.
        const double rate = kind == "norate" ? 0.0 : 48000.0;
        const LayerPtr layer = rampLayer(audioFormat(rate, 2, 0x3), 100, 500);
        const QVector<float> before = frames(layer);
        // The given case sets the right weight alone, yet expects both channels at full weight, so
        // it relies on Matrix(2, 1) already passing left to the output.
        Matrix remix(2, 1);
        if (kind == "derived")
            std::fill_n(remix.items.get(), remix.size(), 0.0f); // no weights: derive stereo to centre
        else
            remix.setWeight(1, 0, 1.0f); // left + right
        layer->convertFormat(audioFormat(48000, 1, 0x4), remix, nullptr);
        QCOMPARE(layer->range(false), (Range{100, 500}));
        const QVector<float> after = frames(layer);
        // Frame 0 holds 0.001 and 0.002, so the derived mix gives 0.0015 and the given one 0.003.
        const float weight = kind == "derived" ? 0.5f : 1.0f;
        for (int k = 0; k < 500; ++k)
            QCOMPARE(after[k], weight * (before[2 * k] + before[2 * k + 1]));
    }

    void resampleByRatio()
    {
        const LayerPtr layer = rampLayer(audioFormat(48000, 1, 0x4), 50, 1000);
        const QVector<float> before = frames(layer);
        // The ratio scales the length alone: the start stays at 50 and the rate at 48000, unlike
        // convertFormat, which moves the start too.
        layer->resample(2.0);
        QCOMPARE(layer->range(false), (Range{50, 2000}));
        QCOMPARE(layer->format().sampleRate, 48000.0);

        // Undone through the backup like any edit.
        const LayerState state = layer->takeState();
        layer->restoreState(state, false);
        QCOMPARE(layer->range(false), (Range{50, 1000}));
        QCOMPARE(frames(layer), before);

        // Ratios of 1, 0 and NaN leave the layer as it is. The 0.5 that follows then halves the
        // original 1000 frames to 500.
        layer->resample(1.0);
        QCOMPARE(frames(layer), before);
        layer->resample(0.0);
        layer->resample(std::nan(""));
        QCOMPARE(layer->range(false), (Range{50, 1000}));
        layer->resample(0.5);
        QCOMPARE(layer->range(false), (Range{50, 500}));
    }

    void resampleRefusesLayerWithoutRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -48000.0;
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("infinite") << HUGE_VAL;
    }
    void resampleRefusesLayerWithoutRate()
    {
        QFETCH(double, rate);
        const LayerPtr layer = rampLayer(audioFormat(rate, 1, 0x4), 50, 1000);
        const QByteArray before = fingerprint(layer);
        // Must come before the call it covers. QtTest also fails the test if the announced warning
        // never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot resample layer L - it has no usable sample rate"));
        layer->resample(2.0);
        QCOMPARE(fingerprint(layer), before);
        // A refused resample must not mark a change, or listeners would redraw for nothing.
        QVERIFY(!layer->hasModifiedRange());
    }

    void sineSurvivesResampling()
    {
        const SamplingFormat f = audioFormat(44100, 1, 0x4);
        const qint64 length = 44100;
        LayerPtr layer = newLayer(f, 0, false, QStringLiteral("Sine"));
        std::vector<float> sine(size_t(length), 0.0f);
        for (qint64 k = 0; k < length; ++k)
            sine[size_t(k)] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(k) / 44100.0));
        layer->writeSamples(sine.data(), {0, length}, -1, true);
        layer->convertFormat(audioFormat(48000, 1, 0x4), Matrix(1, 1), nullptr);
        const QVector<float> out = frames(layer);
        QCOMPARE(qint64(out.size()), qint64(48000));
        double worst = 0.0;
        // The first and last 2000 frames are left out, because near the ends the resampler has no
        // neighbouring frames on one side and the result may differ from the pure sine.
        for (int k = 2000; k < 46000; ++k)
            worst = std::max(worst, std::fabs(out[k] - 0.5 * std::sin(2.0 * M_PI * 1000.0 * k / 48000.0)));
        QVERIFY2(worst < 1e-3, qPrintable(QString::number(worst)));
    }

    void groupsAndRootConvertEveryLayer()
    {
        const SamplingFormat from = audioFormat(48000, 2, 0x3);
        const SamplingFormat to = audioFormat(24000, 2, 0x3);
        LayerRoot root(from);
        const LayerPtr group = newGroup(from, QStringLiteral("G"));
        const LayerPtr inGroup = rampLayer(from, 0, 2000);
        const LayerPtr top = rampLayer(from, 1000, 1000);
        group->appendChild(inGroup, false);
        root.layer(LayerRoot::Project)->appendChild(group, false);
        root.layer(LayerRoot::Project)->appendChild(top, false);

        QProgressDialog progress;
        progress.setRange(0, 100);
        progress.setValue(0);
        // Halving the rate halves starts and lengths: the top layer goes from {1000, 1000} to
        // {500, 500}, the one in the group from {0, 2000} to {0, 1000}.
        root.convertFormat(to, Matrix(), &progress);
        QCOMPARE(root.format(), to);
        for (const LayerPtr& layer : root.allLayers())
            QCOMPARE(layer->format(), to);
        QCOMPARE(inGroup->range(false), (Range{0, 1000}));
        QCOMPARE(top->range(false), (Range{500, 500}));
        // Two layers with frames and two groups ("Project" and G); the empty fixed layers take the format only.
        QCOMPARE(progress.value(), 4);
    }
};

// QProgressDialog is a widget, so these tests need the full application object rather than a
// guiless main.
QTEST_MAIN(TestLayerConversion)
#include "tst_layerconversion.moc"
