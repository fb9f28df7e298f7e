// Reverb Reduction on the staged library, run from the Process menu's
// action through the edit manager. The audio: two tone bursts per channel
// (1 kHz left, 1.5 kHz right, amplitude 0.5), on at 0.25 s and 2.25 s,
// steady for 0.3 s, then decaying with a time constant of 60 ms; 4 s at
// 48 kHz. Transform: 2048 samples, overlap 8 (hop 256), zero padding 2.
// With the dialog's first values (threshold -10 dB, length 1.5 s) a tail
// lies under its envelope from about 70 ms after its decay starts.

#include "tests/plugins/BrushBar.h"
#include "tests/plugins/ProcessHost.h"

#include <QLabel>

using namespace processtest;

namespace {

const QString Reduction = QStringLiteral("Reverb Reduction...");
constexpr double Rate = 48000.0;
constexpr qint64 Frames = 4 * 48000;
constexpr int Hop = 256;
const double BurstStarts[] = {0.25, 2.25};
constexpr double Sustain = 0.3;
constexpr double Decay = 0.06;

// Interleaved; complex samples get the tones as their real parts, so
// their spectra hold as much at negative frequencies as at positive ones.
std::vector<float> bursts(int sampleType = SamplingFormat::Real)
{
    std::vector<float> samples(size_t(Frames * 2 * sampleType));
    for (qint64 i = 0; i < Frames; ++i) {
        const double t = double(i) / Rate;
        double level = 0.0;
        for (double start : BurstStarts) {
            if (t >= start)
                level = t < start + Sustain ? 0.5 : 0.5 * std::exp(-(t - start - Sustain) / Decay);
        }
        for (int channel = 0; channel < 2; ++channel)
            samples[size_t((i * 2 + channel) * sampleType)] =
                float(level * std::sin(2.0 * M_PI * 1000.0 * (1 + 0.5 * channel) * t));
    }
    return samples;
}

Range seconds(double from, double to)
{
    return Range{qint64(from * Rate), qint64((to - from) * Rate)};
}

// The level of a channel over a range, in dB relative to `reference`'s.
double gainDb(const LayerPtr& layer, const std::vector<float>& reference, Range range, int channel)
{
    double after = 0.0;
    double before = 0.0;
    const std::vector<float> now = samplesOf(layer);
    for (qint64 i = range.start; i < range.end(); ++i) {
        after += double(now[size_t(i * 2 + channel)]) * now[size_t(i * 2 + channel)];
        before += double(reference[size_t(i * 2 + channel)]) * reference[size_t(i * 2 + channel)];
    }
    return 10.0 * std::log10(after / before);
}

// Sets the dialog's fields (threshold, length, ratio) and mode, then
// clicks OK (or rejects it when a control is missing).
ModalSequence::Step settings(const QString& threshold, const QString& length, const QString& ratio, int mode,
                             bool analyse = false)
{
    return [=](QDialog* dialog) {
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        auto* box = dialog->findChild<QComboBox*>();
        QPushButton* ok = button(dialog, QStringLiteral("OK"));
        QPushButton* analyze = button(dialog, QStringLiteral("Analyze"));
        if (fields.size() != 3 || !box || !ok || !analyze) {
            dialog->reject();
            return;
        }
        type(fields[0], threshold);
        type(fields[1], length);
        type(fields[2], ratio);
        box->setCurrentIndex(mode);
        if (analyse)
            analyze->click();
        ok->click();
    };
}

} // namespace

class TestReverbReduction : public QObject, public ProcessHost
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dialogFollowsTheProject_data();
    void dialogFollowsTheProject();
    void sustainAndTail_data();
    void sustainAndTail();
    void ratio0ChangesNothing_data();
    void ratio0ChangesNothing();
    void ratio0ChangesNothingInASelection_data();
    void ratio0ChangesNothingInASelection();
    void tailInATimeSelection();
    void length0_data();
    void length0();
    void cancelAtTheFirstUpdateLeavesTheRest();
    void slowRateAndOverlap2Finish();
    void unusableTransformRunsBypassed_data();
    void unusableTransformRunsBypassed();
    void samplesNotNumbers();
    void selectionBrushStrokeThenReduction();

private:
    void startBursts(const Setup& setup = Setup());
    // A drag of the Selection Brush (Spectral Units, 1500 Hz high, 50 ms
    // wide) at 1250 Hz, over both tones, from `from` to `to` seconds.
    void brushSelection(double from, double to, const QString& hardness);
    // The active layer's samples over the range become the Selection, as a
    // time selection in the views makes it, and stay when a run reverts.
    void timeSelection(Range range);
    // Runs the action with these settings; false when the dialog was not answered as expected.
    bool reduce(const ModalSequence::Step& step);

    QPluginLoader m_jorrel{QStringLiteral(KORVANE_JORREL_PLUGIN)};
    QPluginLoader m_dorvel{QStringLiteral(KORVANE_DORVEL_PLUGIN)};
    IToolPlugin* m_brush = nullptr;
    IToolPlugin* m_fixtureTool = nullptr;
    std::vector<float> m_original;
};

void TestReverbReduction::initTestCase()
{
    loadHost();
    m_fixtureTool = m_tool;
    m_brush = loadTool(m_dorvel);
    QVERIFY2(m_brush, qPrintable(m_dorvel.errorString()));
    QVERIFY2(ready(m_jorrel, &m_hostWindow), qPrintable(m_jorrel.errorString()));
    use(m_jorrel);
}

void TestReverbReduction::cleanup()
{
    stopHost();
    m_tool = m_fixtureTool;
}

void TestReverbReduction::startBursts(const Setup& setup)
{
    Setup withBursts = setup;
    withBursts.frames = Frames;
    startHost(withBursts);
    m_original = bursts(setup.type);
    setSamples(m_layer, m_original);
}

void TestReverbReduction::brushSelection(double from, double to, const QString& hardness)
{
    using namespace BrushBar;
    box(m_brush, Unit)->setCurrentIndex(1);
    BrushBar::type(m_brush, Width, QStringLiteral("0.05"));
    BrushBar::type(m_brush, Height, QStringLiteral("1500"));
    BrushBar::type(m_brush, Hardness, hardness);
    MouseEvent event;
    const QList<QPair<double, float>> records{{from, 0.0f}, {from, 1.0f}, {to, 1.0f}, {to, 0.0f}, {to, -1.0f}};
    for (const auto& [time, pressure] : records) {
        event.advance(time * Rate, 1250.0, 0.0, 0.0, 100.0, 40.0, pressure, 0);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
}

void TestReverbReduction::timeSelection(Range range)
{
    selection()->copyFrom(m_layer, range);
    // Kept, as a recorded step keeps it: a run first reverts what is not.
    selection()->resetChanges(0);
    m_manager->layerSamplesChanged(selection());
}

bool TestReverbReduction::reduce(const ModalSequence::Step& step)
{
    ModalSequence answers({step});
    runAction(Reduction);
    return answers.answered() == 1 && answers.unexpected() == 0;
}

void TestReverbReduction::dialogFollowsTheProject_data()
{
    QTest::addColumn<int>("overlap");
    QTest::addColumn<bool>("hint");
    QTest::newRow("overlap 8: the hint shows") << 8 << true;
    QTest::newRow("overlap 16: no hint") << 16 << false;
}

void TestReverbReduction::dialogFollowsTheProject()
{
    QFETCH(int, overlap);
    QFETCH(bool, hint);
    Setup setup;
    setup.transform = Transform(1, 1, 2048, overlap, 2);
    startHost(setup);
    bool hintShown = !hint;
    QList<bool> redrawn;
    ModalSequence answers({[&](QDialog* dialog) {
        QWidget* graph = nullptr;
        for (QWidget* widget : dialog->findChildren<QWidget*>()) {
            if (qstrcmp(widget->metaObject()->className(), "GraphRender") == 0)
                graph = widget;
        }
        QLabel* label = nullptr;
        for (QLabel* candidate : dialog->findChildren<QLabel*>()) {
            if (candidate->text().contains(QLatin1String("Recommended spectral overlap: x16")))
                label = candidate;
        }
        const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        auto* box = dialog->findChild<QComboBox*>();
        if (graph && label && fields.size() == 3 && box) {
            hintShown = label->isVisibleTo(dialog);
            // The fields keep what an earlier run set.
            type(fields[0], QStringLiteral("-10"));
            type(fields[1], QStringLiteral("1.5"));
            QImage last = graph->grab().toImage();
            const auto changed = [&] {
                const QImage now = graph->grab().toImage();
                const bool differs = now != last;
                last = now;
                return differs;
            };
            // The threshold and the length move the red line; ratio and mode draw nothing.
            type(fields[0], QStringLiteral("-20"));
            redrawn << changed();
            type(fields[1], QStringLiteral("0.5"));
            redrawn << changed();
            type(fields[2], QStringLiteral("10"));
            redrawn << changed();
            box->setCurrentIndex(1);
            redrawn << changed();
        }
        dialog->reject();
    }});
    runAction(Reduction);
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(hintShown, hint);
    QCOMPARE(redrawn, (QList<bool>{true, true, false, false}));
}

void TestReverbReduction::sustainAndTail_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("sustainDb");
    QTest::addColumn<double>("tailDb");
    QTest::newRow("Reduce Reverb 75: the tail at a quarter") << 0 << 0.0 << 20.0 * std::log10(0.25);
    QTest::newRow("Reduce Signal 75: the tail at three quarters") << 1 << -100.0 << 20.0 * std::log10(0.75);
}

void TestReverbReduction::sustainAndTail()
{
    QFETCH(int, mode);
    QFETCH(double, sustainDb);
    QFETCH(double, tailDb);
    startBursts();
    QVERIFY(reduce(settings("-10", "1.5", "75", mode)));
    QCOMPARE(m_recorder->historyNames, QStringList{Reduction});
    for (double start : BurstStarts) {
        for (int channel = 0; channel < 2; ++channel) {
            const double sustain = gainDb(m_layer, m_original, seconds(start + 0.05, start + 0.25), channel);
            if (sustainDb < 0.0)
                QVERIFY2(sustain < -40.0, qPrintable(QString::number(sustain)));
            else
                COMPARE_NEAR(sustain, sustainDb, 0.1);
            const double tail = gainDb(m_layer, m_original, seconds(start + 0.45, start + 0.75), channel);
            COMPARE_NEAR(tail, tailDb, 0.1);
        }
    }
}

void TestReverbReduction::ratio0ChangesNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("muteChannel1");
    QTest::newRow("real") << int(SamplingFormat::Real) << false;
    QTest::newRow("complex") << int(SamplingFormat::Complex) << false;
    QTest::newRow("channel 1 muted") << int(SamplingFormat::Real) << true;
}

void TestReverbReduction::ratio0ChangesNothing()
{
    QFETCH(int, type);
    QFETCH(bool, muteChannel1);
    Setup setup;
    setup.type = SamplingFormat::SampleType(type);
    startHost(setup);
    // Off the hop grid: frame 1 is the first, and it alone reaches samples 200 to 255.
    m_layer->moveBy(200);
    m_layer->resetChanges(0);
    m_manager->layerSamplesChanged(m_layer);
    if (muteChannel1) {
        ChannelsMode mode = m_project->state().channelsMode;
        mode.enabled.clearBit(1);
        publishChannels(mode);
    }
    const std::vector<float> before = samplesOf(m_layer);
    QVERIFY(reduce(settings("-10", "1.5", "0", 0)));
    // Processed, not bypassed: the Temporary layer holds the result.
    QVERIFY(!root().layer(LayerRoot::Temporary)->isEmpty());
    const std::vector<float> after = samplesOf(m_layer);
    QCOMPARE(after.size(), before.size());
    const float tolerance = 1e-5f * largestValue(before);
    QVERIFY2(largestDifference(after, before) <= tolerance,
             qPrintable(QString::number(largestDifference(after, before))));
    if (muteChannel1) {
        for (size_t i = 1; i < after.size(); i += 2)
            QCOMPARE(after[i], before[i]);
    }
}

// The run applies active − Selection + result; at ratio 0 the result must
// be the Selection itself, also where its edges spread its spectra.
void TestReverbReduction::ratio0ChangesNothingInASelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("hardness");
    QTest::newRow("time selection inside a tone") << "time" << "";
    QTest::newRow("brush dab, soft") << "dab" << "50";
    QTest::newRow("brush band along a tone, hard") << "band" << "100";
}

void TestReverbReduction::ratio0ChangesNothingInASelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, hardness);
    m_tool = m_brush;
    Setup setup;
    setup.attachTool = true;
    startBursts(setup);
    if (selection == "time")
        timeSelection(seconds(0.3, 0.7));
    else if (selection == "dab")
        brushSelection(0.4, 0.4, hardness);
    else
        brushSelection(0.3, 0.5, hardness);
    QVERIFY(this->selection()->range(false).length > 0);
    QVERIFY(reduce(settings("-10", "1.5", "0", 0)));
    const float change = largestDifference(samplesOf(m_layer), m_original);
    QVERIFY2(change <= 1e-6f * largestValue(m_original), qPrintable(QString::number(change)));
}

// Within a time selection that holds the first burst, its tail is reduced
// as without one, and nothing outside changes.
void TestReverbReduction::tailInATimeSelection()
{
    startBursts();
    const Range selected = seconds(0.2, 1.2);
    timeSelection(selected);
    QVERIFY(reduce(settings("-10", "1.5", "75", 0)));
    for (int channel = 0; channel < 2; ++channel) {
        COMPARE_NEAR(gainDb(m_layer, m_original, seconds(0.3, 0.5), channel), 0.0, 0.1);
        COMPARE_NEAR(gainDb(m_layer, m_original, seconds(0.7, 1.0), channel), 20.0 * std::log10(0.25), 0.1);
        COMPARE_NEAR(gainDb(m_layer, m_original, seconds(2.3, 3.0), channel), 0.0, 1e-6);
    }
}

void TestReverbReduction::length0_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("removed");
    QTest::newRow("Reduce Reverb: nothing changes") << 0 << int(SamplingFormat::Real) << false;
    QTest::newRow("Reduce Signal: everything goes") << 1 << int(SamplingFormat::Real) << true;
    QTest::newRow("Reduce Signal, complex: negative frequencies too") << 1 << int(SamplingFormat::Complex) << true;
}

void TestReverbReduction::length0()
{
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(bool, removed);
    Setup setup;
    setup.type = SamplingFormat::SampleType(type);
    startBursts(setup);
    QVERIFY(reduce(settings("-10", "0", "75", mode)));
    const std::vector<float> after = samplesOf(m_layer);
    const float tolerance = 1e-5f * largestValue(m_original);
    QVERIFY(largestDifference(after, removed ? std::vector<float>(after.size(), 0.0f) : m_original) <= tolerance);
}

void TestReverbReduction::cancelAtTheFirstUpdateLeavesTheRest()
{
    startBursts();
    ProgressCancel cancel;
    QVERIFY(reduce(settings("-10", "1.5", "75", 0)));
    QCOMPARE(cancel.value(), 256);
    // Frames 0 to 255 were processed: they write up to sample 256 x 256.
    const std::vector<float> after = samplesOf(m_layer);
    for (size_t i = size_t(256 * Hop * 2); i < after.size(); ++i)
        QCOMPARE(after[i], m_original[i]);
    const double tail = gainDb(m_layer, m_original, seconds(0.25 + 0.45, 0.25 + 0.75), 0);
    COMPARE_NEAR(tail, 20.0 * std::log10(0.25), 0.1);
    // Recorded like a completed run.
    QCOMPARE(m_recorder->historyNames, QStringList{Reduction});
}

void TestReverbReduction::slowRateAndOverlap2Finish()
{
    // At 250 Hz and a hop of 2048 the 2 s measured are 0 frames (one step
    // then), and overlap 2 averages frames one apart. The reverb length is
    // 0 frames as well, so "Reduce Signal" removes everything.
    Setup setup;
    setup.transform = Transform(1, 1, 4096, 2, 2);
    startBursts(setup);
    SamplingFormat ecg = m_project->format();
    ecg.sampleRate = 250.0;
    ecg.channelsType = SamplingFormat::Ecg;
    m_project->state().setFormat(ecg);
    m_project->publish();
    QVERIFY(reduce(settings("-10", "1.5", "75", 1, true)));
    QCOMPARE(m_recorder->historyNames, QStringList{Reduction});
    const std::vector<float> after = samplesOf(m_layer);
    QVERIFY(largestDifference(after, std::vector<float>(after.size(), 0.0f)) <= 1e-5f * largestValue(m_original));
}

void TestReverbReduction::unusableTransformRunsBypassed_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("hop 0") << 0;
    QTest::newRow("rate 0") << 1;
    QTest::newRow("rate not a number") << 2;
    QTest::newRow("zero padding 0") << 3;
}

void TestReverbReduction::unusableTransformRunsBypassed()
{
    QFETCH(int, fault);
    startBursts();
    // As a refresh from settings or a file would hand them over.
    m_manager->updatePluginData(m_process);
    switch (fault) {
    case 0: m_process->transformSettings.overlap = 4096; break;
    case 1: m_process->format.sampleRate = 0.0; break;
    case 2: m_process->format.sampleRate = std::nan(""); break;
    case 3: m_process->transformSettings.zeroPadding = 0; break;
    }
    ModalSequence answers({settings("-10", "1.5", "75", 1, true)});
    QVERIFY(!m_process->execute(Reduction));
    QCOMPARE(answers.unexpected(), 0);
    QVERIFY(samplesOf(m_layer) == m_original);
    QVERIFY(root().layer(LayerRoot::Temporary)->isEmpty());
}

void TestReverbReduction::samplesNotNumbers()
{
    startBursts();
    std::vector<float> poisoned = m_original;
    const qint64 at = qint64(3.5 * Rate);
    poisoned[size_t(at * 2)] = std::nanf("");
    poisoned[size_t(at * 2 + 1)] = INFINITY;
    setSamples(m_layer, poisoned);
    QVERIFY(reduce(settings("-10", "1.5", "75", 0, true)));
    QCOMPARE(m_recorder->historyNames, QStringList{Reduction});
    // Beyond the frames that read them all stays finite, and the tails are
    // reduced as ever.
    const std::vector<float> after = samplesOf(m_layer);
    const Range reach = seconds(3.5 - 0.05, 3.5 + 0.05);
    for (qint64 i = 0; i < Frames; ++i) {
        if (i < reach.start || i >= reach.end())
            QVERIFY2(std::isfinite(after[size_t(2 * i)]) && std::isfinite(after[size_t(2 * i + 1)]),
                     qPrintable(QString::number(i)));
    }
    for (int channel = 0; channel < 2; ++channel) {
        const double tail = gainDb(m_layer, m_original, seconds(0.25 + 0.45, 0.25 + 0.75), channel);
        COMPARE_NEAR(tail, 20.0 * std::log10(0.25), 0.1);
    }
}

void TestReverbReduction::selectionBrushStrokeThenReduction()
{
    using namespace BrushBar;
    m_tool = m_brush;
    Setup setup;
    setup.attachTool = true;
    startBursts(setup);
    box(m_brush, Unit)->setCurrentIndex(1);
    BrushBar::type(m_brush, Width, QStringLiteral("0.05"));
    BrushBar::type(m_brush, Height, QStringLiteral("1500"));
    BrushBar::type(m_brush, Hardness, QStringLiteral("100"));

    // A drag along the first tail, from 0.65 s to 1 s, over both tones.
    MouseEvent event;
    const QList<QPair<double, float>> records{{0.65, 0.0f}, {0.65, 1.0f}, {1.0, 1.0f}, {1.0, 0.0f}, {1.0, -1.0f}};
    for (const auto& [time, pressure] : records) {
        event.advance(time * Rate, 1250.0, 0.0, 0.0, 100.0, 40.0, pressure, 0);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Selection Brush")});
    const Range selected = selection()->range(false);
    QVERIFY(selected.length > 0);
    const std::vector<float> stroked = samplesOf(m_layer);
    QVERIFY(stroked == m_original);

    QVERIFY(reduce(settings("-10", "1.5", "100", 0)));
    QCOMPARE(m_recorder->historyNames, (QStringList{QStringLiteral("Selection Brush"), Reduction}));
    for (int channel = 0; channel < 2; ++channel) {
        const double inside = gainDb(m_layer, m_original, seconds(0.75, 0.95), channel);
        QVERIFY2(inside <= -20.0, qPrintable(QString::number(inside)));
    }
    // The selection spans the footprints and a hop either side; all beyond,
    // the second burst included, is as it was, bit for bit.
    QVERIFY(selected.start >= seconds(0.6, 0.6).start && selected.end() <= seconds(1.05, 1.05).start);
    const std::vector<float> after = samplesOf(m_layer);
    for (qint64 i = 0; i < Frames; ++i) {
        if (i < selected.start || i >= selected.end()) {
            QCOMPARE(after[size_t(i * 2)], m_original[size_t(i * 2)]);
            QCOMPARE(after[size_t(i * 2 + 1)], m_original[size_t(i * 2 + 1)]);
        }
    }

    m_history->undo();
    QVERIFY(samplesOf(m_layer) == m_original);
    QCOMPARE(selection()->range(false), selected);
}

QTEST_MAIN(TestReverbReduction)
#include "tst_reverbreduction.moc"
