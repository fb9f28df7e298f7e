/*
 * Moves and scales a synthetic tone and measures the outcome in the layers, the history and the
 * announcements. A test builds manager, project and recorder around one tone of amplitude 0.5,
 * publishes it and clears the recorder, so that later records stem from the transform. The
 * transform then arrives as a drag or release on the event bus, through the numeric dialog, or by
 * a direct call to the manager. Expected ranges follow from frames of 2048 samples placed every
 * 256 samples, while level and peak frequency tell where the sound went.
 */
#include "engine/DataManager.h"

#include "tests/support/EditTestSupport.h"
#include "tests/fixtures/EventRecorder.h"
#include "engine/HistoryModel.h"
#include "core/Layer.h"
#include "core/Metatypes.h"
#include "tests/support/TestProject.h"
#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QtTest>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// The macro specialises a Qt template, so it has to stand outside the namespace and before
// ToolTransform is first used as a test data column.
Q_DECLARE_METATYPE(ToolTransform)

namespace {

const double SampleRate = 48000.0;
// This is 64 hops of 256 samples, so frames 0 to 64 have their centres on the layer's span, the
// last one exactly at its end.
const qint64 Frames = 16384;
// Width of one bin of the default transform (2048 samples, zero padding 2).
const double BinHz = SampleRate / 4096.0;

using edittest::monoFormat;
using edittest::readChannel;
using edittest::rms;

// The frequency in [low, high] (1 Hz steps) where the Hann-windowed DFT of a
// stretch of a layer peaks; complex layers give signed frequencies.
double peakFrequency(const LayerPtr& layer, Range range, double low, double high)
{
    const std::vector<float> samples = readChannel(layer, range);
    // Complex samples arrive interleaved as real and imaginary part, so the vector then holds two
    // floats for one sample of the range.
    const bool complex = layer->format().sampleType == SamplingFormat::Complex;
    std::vector<std::complex<double>> windowed(size_t(range.length));
    for (qint64 t = 0; t < range.length; ++t) {
        // The weight runs from 0 at the first sample to 1 in the middle and back. Without this
        // taper, the cut edges of the stretch would leak into other frequencies and could shift
        // the peak.
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(t) / double(range.length));
        windowed[size_t(t)] = complex ? std::complex<double>(samples[size_t(2 * t)], samples[size_t(2 * t + 1)]) * w
                                      : std::complex<double>(samples[size_t(t)] * w, 0.0);
    }
    // No magnitude is below 0, so the first frequency is taken at once. Equal magnitudes do not
    // replace it, so silence or an empty range returns `low`.
    double best = -1.0;
    double bestHz = low;
    for (double hz = low; hz <= high; hz += 1.0) {
        std::complex<double> sum;
        // Turning one factor by a fixed step per sample avoids a sine and cosine call for each
        // product; 401 frequencies over 8192 samples already take about 3.3 million products.
        // Where the range starts does not matter, as that changes the phase of the sum but not its
        // magnitude.
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * hz / SampleRate);
        std::complex<double> rotation(1.0, 0.0);
        for (const auto& value : windowed) {
            sum += value * rotation;
            rotation *= step;
        }
        if (std::abs(sum) > best) {
            best = std::abs(sum);
            bestHz = hz;
        }
    }
    return bestHz;
}

// A plain layer with backup under "Project" from sample 0: a sine (real) or
// a rotating phasor (complex) of amplitude 0.5 at `hz`.
LayerPtr addTone(TestSupport::TestProject& project, double hz, qint64 frames)
{
    const SamplingFormat& format = project.format();
    LayerPtr layer =
        Layer::create(format, QStringLiteral("Tone"), true, false, 1, 1.0f, QColor(Qt::white), 0, QString(), false, true);
    // The enum value of the sample type serves as the number of floats per sample; the complex
    // branch below writes indices 2 * i and 2 * i + 1 and so needs two.
    std::vector<float> samples(size_t(frames * format.sampleType));
    for (qint64 i = 0; i < frames; ++i) {
        const double phase = 2.0 * M_PI * hz * double(i) / SampleRate;
        if (format.sampleType == SamplingFormat::Complex) {
            samples[size_t(2 * i)] = float(0.5 * std::cos(phase));
            samples[size_t(2 * i + 1)] = float(0.5 * std::sin(phase));
        } else {
            samples[size_t(i)] = float(0.5 * std::sin(phase));
        }
    }
    layer->writeSamples(samples.data(), Range{0, frames}, -1, true);
    layer->resetChanges(0);
    project.root().layer(LayerRoot::Project)->appendChild(layer, false);
    project.root().setActiveLayer(layer);
    return layer;
}

// Offsets are in samples and hertz, scales are plain factors: 0, 0, 1, 1 is the identity, and a
// time scale of 0.5 halves the length.
ToolTransform toolTransform(double timeOffset, double freqOffset, float timeScale, float freqScale)
{
    ToolTransform transform;
    transform.timeOffset = timeOffset;
    transform.freqOffset = freqOffset;
    transform.timeScale = timeScale;
    transform.freqScale = freqScale;
    return transform;
}

} // namespace

class TestMoveScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void pureTimeMoveShiftsByWholeSamples();
    void frequencyMoveShiftsPeak_data();
    void frequencyMoveShiftsPeak();
    void halfTimeScaleHalvesLengthAndKeepsPitch();
    void framesBeyondTheCacheMoveAsWithin_data();
    void framesBeyondTheCacheMoveAsWithin();
    void shorteningAnnouncesDroppedTail_data();
    void shorteningAnnouncesDroppedTail();
    void stepNaming_data();
    void stepNaming();
    void selectionMoveLeavesBackground_data();
    void selectionMoveLeavesBackground();
    void unreleasedDragPutsProjectBack_data();
    void unreleasedDragPutsProjectBack();
    void announcementsDuringDragKeepItsCopies_data();
    void announcementsDuringDragKeepItsCopies();
    void announcementsOfNothingRestartNothing_data();
    void announcementsOfNothingRestartNothing();
    void numericTransform_data();
    void numericTransform();
    void numericValuesOutOfReachChangeNothing_data();
    void numericValuesOutOfReachChangeNothing();
    void releasedShiftsSaturate_data();
    void releasedShiftsSaturate();
    void undoRestoresExactly_data();
    void undoRestoresExactly();

private:
    // A project with one tone layer, published with the Move tool chosen.
    LayerPtr publishTone(SamplingFormat::SampleType type, double hz, int toolMode = ToolMoveActivate);
    // The same with 4096 samples of the tone from sample 4096 selected.
    LayerPtr publishSelectedTone(int toolMode = ToolMoveActivate);
    void release(const ToolTransform& transform);

    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
};

// Both properties stay set for the whole run, as cleanup does not touch them. A test that changes
// the buffer size has to put 300 back itself.
void TestMoveScale::initTestCase()
{
    qApp->setProperty("sessionpath", QDir::tempPath());
    qApp->setProperty("maxbuffersizemb", 300);
}

// The manager goes before the project it worked on; the member destructors alone would release the
// project first. Resetting pointers that are already empty does nothing.
void TestMoveScale::cleanup()
{
    m_recorder.reset();
    m_manager.reset();
    m_project.reset();
}

// Returns the tone layer, which is also the project's active layer. The recorder is cleared last,
// so counts start at zero after publishing. A second call in one test replaces all three objects,
// which releasedShiftsSaturate uses to start again from a fresh project.
LayerPtr TestMoveScale::publishTone(SamplingFormat::SampleType type, double hz, int toolMode)
{
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(type));
    m_recorder = std::make_unique<EventRecorder>();
    const LayerPtr layer = addTone(*m_project, hz, Frames);
    m_project->chooseTool(toolMode);
    m_project->publish();
    m_recorder->clear();
    return layer;
}

// Returns the active layer, not the selection. The selection holds a copy of samples 4096 to 8191;
// the active layer keeps its own sound there until a drag or release takes it out.
LayerPtr TestMoveScale::publishSelectedTone(int toolMode)
{
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(SamplingFormat::Real));
    m_recorder = std::make_unique<EventRecorder>();
    const LayerPtr active = addTone(*m_project, 1000.0, Frames);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    selection->copyFrom(active, Range{4096, 4096});
    selection->resetChanges(0);
    m_project->chooseTool(toolMode);
    m_project->publish();
    m_recorder->clear();
    return active;
}

// The view's release: a bus delivery from no listener.
void TestMoveScale::release(const ToolTransform& transform)
{
    // The tests look at the layers right after this call, so the delivery has to be finished when
    // send returns.
    IEvent::send(nullptr, ToolTransformDone, transform, nullptr);
}

void TestMoveScale::pureTimeMoveShiftsByWholeSamples()
{
    const LayerPtr layer = publishTone(SamplingFormat::Real, 1000.0);
    const std::vector<float> before = readChannel(layer, layer->range(false));

    // The fraction is cut off, not rounded: 1000.7 moves the layer by 1000 samples, where rounding
    // would give 1001. A pure time move must also keep the length and the exact sample values,
    // unlike a frequency move, which widens the range by half frames.
    release(toolTransform(1000.7, 0.0, 1.0f, 1.0f));

    QCOMPARE(layer->range(false), (Range{1000, Frames}));
    QVERIFY(readChannel(layer, Range{1000, Frames}) == before);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Move")});
}

void TestMoveScale::frequencyMoveShiftsPeak_data()
{
    // The column holds the enum as an int, which Qt's test data can store without a metatype
    // declaration for the enum; the test casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("timeOffset");
    QTest::addColumn<double>("expectedHz");

    QTest::newRow("real") << int(SamplingFormat::Real) << 1000.0 << 0.0 << 1100.0;
    // Whole hops (3000 samples are frame 12 of hop 256): the frames written
    // lie before sample 0.
    QTest::newRow("real, earlier") << int(SamplingFormat::Real) << 1000.0 << -3000.0 << 1100.0;
    // The negative half of a complex spectrum moves as well.
    QTest::newRow("complex, negative frequency") << int(SamplingFormat::Complex) << -1000.0 << 0.0 << -900.0;
}

void TestMoveScale::frequencyMoveShiftsPeak()
{
    QFETCH(int, type);
    QFETCH(double, toneHz);
    QFETCH(double, timeOffset);
    QFETCH(double, expectedHz);
    const LayerPtr layer = publishTone(SamplingFormat::SampleType(type), toneHz);
    // Measured before the release, which rewrites this same layer. The middle half stays clear of
    // the edges of the tone.
    const double levelBefore = rms(readChannel(layer, Range{Frames / 4, Frames / 2}));

    release(toolTransform(timeOffset, 100.0, 1.0f, 1.0f));

    // The layer keeps its span and gains frames 0 to 64 moved by whole hops,
    // each reaching half a frame (1024 samples) around its centre.
    const qint64 shift = 256 * qRound64(timeOffset / 256.0);
    // For an offset of -3000 samples, -11.72 hops round to -12, so the shift is -3072. The frames
    // then reach from -4096 to 14336, but the old span still ends at 16384, which gives a range of
    // 20480 samples from -4096. Without an offset it runs from -1024 to 17408.
    const qint64 start = std::min<qint64>(0, shift - 1024);
    const qint64 end = std::max<qint64>(Frames, shift + Frames + 1024);
    QCOMPARE(layer->range(false), (Range{start, end - start}));
    // The window follows the moved sound, so it covers the same stretch of tone as the level taken
    // before: samples 1024 to 9215 for a shift of -3072.
    const Range middle{Frames / 4 + shift, Frames / 2};

    // The tolerance of one bin, about 11.7 Hz, leaves room for offsets that are no whole number of
    // bins: 100 Hz are about 8.53 bins.
    QVERIFY2(std::abs(peakFrequency(layer, middle, expectedHz - 200.0, expectedHz + 200.0) - expectedHz) < BinHz,
             "the peak did not move by 100 Hz");
    // The peak search compares magnitudes with each other and would find a peak even in a faint
    // remainder, so the level has to be checked as well.
    QVERIFY(rms(readChannel(layer, middle)) > 0.5 * levelBefore);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Move")});
}

void TestMoveScale::halfTimeScaleHalvesLengthAndKeepsPitch()
{
    publishTone(SamplingFormat::Real, 1000.0, ToolNoneActivate);
    const LayerPtr tone = m_project->root().layer(LayerRoot::Active);
    const LayerPtr source = Layer::createCopy(tone, false);
    const LayerPtr target = Layer::createCopy(tone, false);
    // Source start 6000, target start 0 and origin 2000 are all different, so a mix-up of these
    // positions shows in the resulting range.
    source->moveBy(6000);
    const qint64 origin = 2000;

    m_manager->transformLayer(source, target, 0.0, 0.0, 0.5f, 1.0f, origin);

    // The rewrite covers every frame over the source (frame f centred on
    // f * hop, half a frame on either side); that span is halved and moved
    // so the source's start keeps its distance to the origin, halved.
    const qint64 hop = 2048 / 8;
    // 6000 / 256 is 23.44 and rounds to frame 23; the end, 22384 / 256, is 87.44 and rounds to
    // frame 87. The span over the source is then 4864 to 23296, wider than the source itself at
    // both ends.
    const qint64 firstFrame = qRound64(6000.0 / hop);
    const qint64 lastFrame = qRound64(double(6000 + Frames) / hop);
    const qint64 spanStart = std::min<qint64>(6000, firstFrame * hop - 1024);
    const qint64 spanEnd = std::max<qint64>(6000 + Frames, lastFrame * hop + 1024);
    // The source's start lies 4000 samples after the origin, halved 2000, so it belongs at 4000
    // and moves by -2000. The span start moves along from 4864 to 2864, and its 18432 samples
    // shrink to 9216.
    const qint64 expectedStart = spanStart + origin + qint64(std::floor((6000 - origin) * 0.5 + 0.5)) - 6000;
    QCOMPARE(target->range(false), (Range{expectedStart, qRound64(double(spanEnd - spanStart) * 0.5)}));
    QCOMPARE(source->range(false), (Range{6000, Frames}));

    // Bins scaled by half and then resampled by half: the pitch stays.
    const Range range = target->range(false);
    const Range middle{range.start + range.length / 4, range.length / 2};
    QVERIFY(std::abs(peakFrequency(target, middle, 800.0, 1200.0) - 1000.0) < 2.0 * BinHz);
}

void TestMoveScale::framesBeyondTheCacheMoveAsWithin_data()
{
    QTest::addColumn<ToolTransform>("move");
    QTest::newRow("frequency move") << toolTransform(0.0, 300.0, 1.0f, 1.0f);
    QTest::newRow("frequency scale") << toolTransform(0.0, 0.0, 1.0f, 1.5f);
    QTest::newRow("time scale") << toolTransform(0.0, 0.0, 1.5f, 1.0f);
}

// The tone spans 65 frames; a target buffer of 2 MB holds 32, so the
// rebuilt frames are written back in turns while later ones are built. The
// target comes out as it does from a buffer that holds them all.
void TestMoveScale::framesBeyondTheCacheMoveAsWithin()
{
    QFETCH(ToolTransform, move);
    publishTone(SamplingFormat::Real, 1000.0, ToolNoneActivate);
    const LayerPtr tone = m_project->root().layer(LayerRoot::Active);
    std::vector<std::vector<float>> moved;
    // The property is set before the copies are made and transformed. The run with the large
    // buffer comes first and gives the reference in moved[0].
    for (const int megabytes : {300, 2}) {
        qApp->setProperty("maxbuffersizemb", megabytes);
        const LayerPtr source = Layer::createCopy(tone, false);
        const LayerPtr target = Layer::createCopy(tone, false);
        m_manager->transformLayer(source, target, move.timeOffset, move.freqOffset, move.timeScale, move.freqScale, 0);
        moved.push_back(edittest::samplesOf(target));
    }
    // Put back before the checks, because a failing QVERIFY leaves the function at once and the
    // small buffer would carry over to later tests.
    qApp->setProperty("maxbuffersizemb", 300);
    // Two empty results would compare equal and prove nothing.
    QVERIFY(!moved[0].empty());
    QVERIFY(moved[0] == moved[1]);
}

void TestMoveScale::shorteningAnnouncesDroppedTail_data()
{
    QTest::addColumn<ToolTransform>("transform");

    QTest::newRow("half") << toolTransform(0.0, 0.0, 0.5f, 1.0f);
    QTest::newRow("tenth, later") << toolTransform(4800.0, 0.0, 0.1f, 1.0f);
    QTest::newRow("half, higher") << toolTransform(0.0, 200.0, 0.5f, 1.0f);
}

// A scale that shortens the layer frees samples at its end. Announcing the new extent alone would
// leave the views unaware of the part that went away, so a single announcement has to cover the
// old and the new extent together.
void TestMoveScale::shorteningAnnouncesDroppedTail()
{
    QFETCH(ToolTransform, transform);
    const LayerPtr layer = publishTone(SamplingFormat::Real, 1000.0, ToolScaleActivate);
    const Range before = layer->range(false);

    release(transform);

    const Range after = layer->range(false);
    // Makes sure the case really shortens the layer; otherwise there would be no dropped tail to
    // announce.
    QVERIFY(after.length < Frames);
    const qint64 first = std::min(before.start, after.start);
    const qint64 end = std::max(before.start + before.length, after.start + after.length);
    bool covered = false;
    for (const LayerRange& change : qAsConst(m_recorder->contentChanges)) {
        if (change.layer == layer && change.start <= first && change.start + change.length >= end)
            covered = true;
    }
    QVERIFY2(covered, "no announced change covers the extent before and after the scale");
}

// Offsets alone give "Move", scales alone give "Scale", and both together give "Transform". So
// does a transform that changes nothing, and an offset of 1e-13 counts as no offset. Even then one
// step is recorded.
void TestMoveScale::stepNaming_data()
{
    QTest::addColumn<ToolTransform>("transform");
    QTest::addColumn<QString>("name");

    QTest::newRow("time move") << toolTransform(500.0, 0.0, 1.0f, 1.0f) << "Move";
    QTest::newRow("frequency move") << toolTransform(0.0, -50.0, 1.0f, 1.0f) << "Move";
    QTest::newRow("time scale") << toolTransform(0.0, 0.0, 0.5f, 1.0f) << "Scale";
    QTest::newRow("frequency scale") << toolTransform(0.0, 0.0, 1.0f, 1.5f) << "Scale";
    QTest::newRow("move and scale") << toolTransform(500.0, 0.0, 2.0f, 1.0f) << "Transform";
    QTest::newRow("identity") << toolTransform(0.0, 0.0, 1.0f, 1.0f) << "Transform";
    QTest::newRow("offset within 1e-12") << toolTransform(1e-13, 0.0, 1.0f, 1.0f) << "Transform";
}

void TestMoveScale::stepNaming()
{
    QFETCH(ToolTransform, transform);
    QFETCH(QString, name);
    // The scale tool is chosen for all rows, so a step called "Move" shows that the name comes
    // from the values and not from the tool.
    publishTone(SamplingFormat::Real, 1000.0, ToolScaleActivate);

    release(transform);

    QCOMPARE(m_recorder->historyNames, QStringList{name});
}

void TestMoveScale::selectionMoveLeavesBackground_data()
{
    QTest::addColumn<bool>("dragged");
    QTest::newRow("released drag") << true;
    // The option bars send only the release.
    QTest::newRow("typed values") << false;
}

void TestMoveScale::selectionMoveLeavesBackground()
{
    QFETCH(bool, dragged);
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(SamplingFormat::Real));
    m_recorder = std::make_unique<EventRecorder>();
    const LayerPtr active = addTone(*m_project, 1000.0, Frames);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    selection->copyFrom(active, Range{4096, 4096});
    selection->resetChanges(0);
    m_project->chooseTool(ToolMoveActivate);
    m_project->publish();
    m_recorder->clear();
    // Taken outside the selection and before the move, this is the level of the plain tone; the
    // checks below are fractions or multiples of it.
    const double level = rms(readChannel(active, Range{0, 4096}));
    const std::vector<float> head = readChannel(active, Range{0, 2048});

    // 4800 samples are 100 periods: the moved tone adds in phase.
    const ToolTransform move = toolTransform(4800.0, 0.0, 1.0f, 1.0f);
    // Both ways have to end in the same state: a release after a drag finds the selection already
    // displaced and the background already in the active layer, while a lone release has to do all
    // of that itself.
    if (dragged) {
        IEvent::send(nullptr, ToolTransformChange, move, nullptr);
        QCOMPARE(selection->offset(), QPointF(4800.0, 0.0));
        QCOMPARE(m_recorder->count(LayerExternalSettingChange), 1);
        // The background shows under the displaced selection.
        QVERIFY(rms(readChannel(active, Range{5376, 1536})) < 0.05 * level);
    }
    release(move);

    // The release turns the temporary offset into a real position: the selection now starts at
    // 4096 + 4800 = 8896 and its offset is back to zero.
    QCOMPARE(selection->offset(), QPointF());
    QCOMPARE(selection->range(false), (Range{4096 + 4800, 4096}));
    // The selection left samples 4096 to 8191. The window from 5376 to 6911 keeps 1280 samples
    // away from both ends, so transitions at the edges do not disturb the measurement.
    QVERIFY(rms(readChannel(active, Range{5376, 1536})) < 0.05 * level);
    // This is the same window 4800 samples later. The tone already there and the moved one are in
    // phase, so the amplitude, and with it the level, doubles.
    QVERIFY(std::abs(rms(readChannel(active, Range{10176, 1536})) / level - 2.0) < 0.05);
    // The manager's spectra follow: frame 24 (sample 6144) holds only the
    // background, near 1 kHz (bin 85) as everywhere.
    SpectralBuffer* buffer = m_manager->buffer(active);
    QVERIFY(buffer);
    // Frame 24 reaches from sample 5120 to 7168 and so lies fully inside the emptied stretch. The
    // limit is 5 % of the tone's amplitude of 0.5.
    QVERIFY(std::hypot(buffer->bin(24, 0, 85).re, buffer->bin(24, 0, 85).im) < 0.05 * 0.5);
    // Far from the selection nothing changed, bit for bit.
    QVERIFY(readChannel(active, Range{0, 2048}) == head);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Move")});
}

void TestMoveScale::unreleasedDragPutsProjectBack_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("nextTool");
    QTest::newRow("selection, another tool") << true << int(ToolNoneActivate);
    QTest::newRow("selection, a tool plug-in") << true << int(ToolPluginActivate);
    QTest::newRow("active layer, another tool") << false << int(ToolNoneActivate);
}

// Switching tools in the middle of a drag ends the move without its release:
// nothing may be lost, no step recorded, and the views must redraw where the
// layers were shown and where they are back.
void TestMoveScale::unreleasedDragPutsProjectBack()
{
    QFETCH(bool, selected);
    QFETCH(int, nextTool);
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(SamplingFormat::Real));
    m_recorder = std::make_unique<EventRecorder>();
    const LayerPtr active = addTone(*m_project, 1000.0, Frames);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    const Range span{4096, 4096};
    if (selected) {
        selection->copyFrom(active, span);
        selection->resetChanges(0);
    }
    m_project->chooseTool(ToolMoveActivate);
    m_project->publish();
    // The reference is read after publishing and before the first drag event, so it is the state
    // the ended drag has to bring back.
    const std::vector<float> activeBefore = readChannel(active, Range{0, Frames});
    const std::vector<float> selectionBefore = selected ? readChannel(selection, span) : std::vector<float>();
    const double level = rms(readChannel(active, span));
    m_recorder->clear();

    // Offsets count from the start of the drag and do not add up: after both events the layer is
    // shown 4800 samples later, not 7200. The second event also has to find the background still
    // in place.
    for (const double offset : {2400.0, 4800.0}) {
        IEvent::send(nullptr, ToolTransformChange, toolTransform(offset, 0.0, 1.0f, 1.0f), nullptr);
        if (selected)
            QVERIFY(rms(readChannel(active, Range{5376, 1536})) < 0.05 * level); // the background shows
    }
    // The events carry different payloads: the plug-in tool a plug-in pointer, here null, the
    // other tools an int.
    if (nextTool == ToolPluginActivate)
        IEvent::send(nullptr, ToolPluginActivate, static_cast<IToolPlugin*>(nullptr), nullptr);
    else
        IEvent::send(nullptr, nextTool, 0, nullptr);

    QCOMPARE(active->offset(), QPointF());
    QCOMPARE(selection->offset(), QPointF());
    QCOMPARE(active->range(false), (Range{0, Frames}));
    const std::vector<float> activeAfter = readChannel(active, Range{0, Frames});
    if (selected) {
        QCOMPARE(selection->range(false), span);
        QVERIFY(readChannel(selection, span) == selectionBefore);
    }
    // The selected sound is back in the active layer, bit for bit.
    QVERIFY(activeAfter == activeBefore);
    QVERIFY(m_recorder->historyNames.isEmpty());

    // The views hear of the displaced layer where it was shown (4800 samples
    // later) and where it is, and of the restored span of the active layer.
    auto toldOf = [this](const LayerPtr& layer, Range needed) {
        for (const LayerRange& change : m_recorder->contentChanges) {
            const Range told{change.start, change.length};
            // The union equals the announced range exactly when the needed range lies inside it.
            // One announcement has to cover it alone; several partial ones are not added up.
            if (change.layer == layer && Layer::unite(told, needed) == told)
                return true;
        }
        return false;
    };
    const LayerPtr displaced = selected ? selection : active;
    // For the selection the needed range is 4096 to 12992, from where it is back to the end of
    // where it was shown. For the active layer it is 0 to 21184.
    const Range shown = selected ? Range{span.start + 4800, span.length} : Range{4800, Frames};
    QVERIFY(toldOf(displaced, Layer::unite(shown, displaced->range(false))));
    if (selected)
        QVERIFY(toldOf(active, span));
}

void TestMoveScale::announcementsDuringDragKeepItsCopies_data()
{
    QTest::addColumn<qint64>("announcedLength");
    // While recording, the transport announces a change on every device update.
    QTest::newRow("nothing, as while recording") << qint64(0);
    QTest::newRow("a changed range") << qint64(256);
}

// Announcements between the drag's events must neither take the background
// (which the drag put into the active layer) for the active layer's sound
// nor subtract the selection from it a second time: the move that ends
// without its release gives the project back bit for bit.
void TestMoveScale::announcementsDuringDragKeepItsCopies()
{
    QFETCH(qint64, announcedLength);
    const LayerPtr active = publishSelectedTone();
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    // The snapshot is taken after publishing and before the first drag event, which already
    // changes the active layer.
    const edittest::Snapshot before = edittest::Snapshot::of(m_project->root());

    for (const double offset : {2400.0, 4800.0}) {
        IEvent::send(nullptr, ToolTransformChange, toolTransform(offset, 0.0, 1.0f, 1.0f), nullptr);
        // Repeating the announcements lets an error that builds up, such as subtracting the
        // selection again each time, grow into a visible difference. They come after both drag
        // events, so a later drag step also has to cope with earlier announcements.
        for (int update = 0; update < 3; ++update) {
            IEvent::send(nullptr, LayerContentChange, LayerRange{active, 0, announcedLength}, nullptr);
            IEvent::send(nullptr, LayerContentChange, LayerRange{selection, 4096, announcedLength}, nullptr);
        }
    }
    IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);

    QVERIFY(edittest::Snapshot::of(m_project->root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
    // The two drag events and no fresh start of the move.
    QCOMPARE(m_recorder->count(ToolTransformChange), 2);
}

void TestMoveScale::announcementsOfNothingRestartNothing_data()
{
    QTest::addColumn<qint64>("announcedLength");
    QTest::addColumn<int>("restarts");
    QTest::newRow("nothing") << qint64(0) << 0;
    // A real change needs copies of the changed layer for the next drag.
    QTest::newRow("a changed range") << qint64(256) << 3;
}

void TestMoveScale::announcementsOfNothingRestartNothing()
{
    QFETCH(qint64, announcedLength);
    QFETCH(int, restarts);
    // No drag is under way here, unlike in announcementsDuringDragKeepItsCopies, so a real change
    // may start the move afresh: once for each of the three announcements. An empty range must
    // not.
    const LayerPtr active = publishSelectedTone();

    for (int update = 0; update < 3; ++update)
        IEvent::send(nullptr, LayerContentChange, LayerRange{active, 0, announcedLength}, nullptr);

    // A fresh start of the move announces an undisplaced layer.
    QCOMPARE(m_recorder->count(ToolTransformChange), restarts);
}

void TestMoveScale::numericTransform_data()
{
    QTest::addColumn<QString>("timeShift");
    QTest::addColumn<QString>("timeScale");
    QTest::addColumn<Range>("range");
    QTest::addColumn<QString>("name");

    // Shift 0 and scale 100 % still rewrite the layer, which gains half a frame, 1024 samples, at
    // either end. A shift of 0.1 s is 4800 samples and a pure time move, so the length stays. At
    // 1000 % the span grows tenfold, but the two margins do not: 163840 + 2048 samples.
    QTest::newRow("defaults") << "0" << "100" << Range{-1024, Frames + 2048} << "Transform";
    QTest::newRow("0.1 s later") << "0.1" << "100" << Range{4800, Frames} << "Move";
    // Clamped to 1000 % when the edit ends.
    QTest::newRow("scale beyond range") << "0" << "5000" << Range{-1024, 10 * Frames + 2048} << "Scale";
}

void TestMoveScale::numericTransform()
{
    QFETCH(QString, timeShift);
    QFETCH(QString, timeScale);
    QFETCH(Range, range);
    QFETCH(QString, name);
    const LayerPtr layer = publishTone(SamplingFormat::Real, 1000.0, ToolNoneActivate);

    // Answered from the dialog's own event loop.
    QString title;
    int fieldCount = 0;
    // Queued before transformNumeric, because that call does not return until the dialog is
    // closed. The captured locals are still alive then. With no modal dialog open, the lambda
    // leaves before it touches them, and the title check below fails.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            const QList<QLineEditExt*> fields = dialog->findChildren<QLineEditExt*>();
            fieldCount = fields.size();
            // The fields are addressed by position, 0 for the time shift and 2 for the time scale,
            // so their number is checked first. With another count the dialog is rejected, which
            // ends its event loop and lets the test fail instead of hang.
            if (fieldCount == 4) {
                fields[0]->setText(timeShift);
                fields[2]->setText(timeScale);
                dialog->accept();
            } else {
                dialog->reject();
            }
        },
        Qt::QueuedConnection);
    m_manager->transformNumeric();

    QCOMPARE(title, QStringLiteral("Transform"));
    QCOMPARE(fieldCount, 4);
    QCOMPARE(layer->range(false), range);
    QCOMPARE(m_recorder->historyNames, QStringList{name});
}

void TestMoveScale::numericValuesOutOfReachChangeNothing_data()
{
    QTest::addColumn<double>("timeShift");
    QTest::addColumn<double>("freqShift");
    QTest::addColumn<double>("timeScale");
    QTest::addColumn<double>("freqScale");

    // The columns are in seconds, hertz, and percent for both scales. A shift of 2e11 s is 9.6e15
    // samples at 48 kHz, just above 2^53, which is about 9.007e15. The two rows with a bad scale
    // carry a valid shift of 0.1 s to show that no part of a refused transform is applied.
    const double nan = qQNaN();
    const double inf = qInf();
    QTest::newRow("time nan") << nan << 0.0 << 100.0 << 100.0;
    QTest::newRow("time inf") << inf << 0.0 << 100.0 << 100.0;
    QTest::newRow("time 1e300") << 1e300 << 0.0 << 100.0 << 100.0;
    QTest::newRow("time -1e300") << -1e300 << 0.0 << 100.0 << 100.0;
    // 2^53 samples are about 5942 years at 48 kHz.
    QTest::newRow("time beyond 2^53 samples") << 2e11 << 0.0 << 100.0 << 100.0;
    QTest::newRow("frequency nan") << 0.0 << nan << 100.0 << 100.0;
    QTest::newRow("frequency -inf") << 0.0 << -inf << 100.0 << 100.0;
    QTest::newRow("frequency 1e300") << 0.0 << 1e300 << 100.0 << 100.0;
    QTest::newRow("frequency beyond the sample rate") << 0.0 << 48001.0 << 100.0 << 100.0;
    QTest::newRow("time scale nan") << 0.1 << 0.0 << nan << 100.0;
    QTest::newRow("frequency scale 0") << 0.1 << 0.0 << 100.0 << 0.0;
}

void TestMoveScale::numericValuesOutOfReachChangeNothing()
{
    QFETCH(double, timeShift);
    QFETCH(double, freqShift);
    QFETCH(double, timeScale);
    QFETCH(double, freqScale);
    // With a selection present, the snapshot would also reveal a refusal that came too late, after
    // the selection or the background had been touched.
    publishSelectedTone(ToolNoneActivate);
    const edittest::Snapshot before = edittest::Snapshot::of(m_project->root());

    QVERIFY(!m_manager->transformNumericBy(timeShift, freqShift, timeScale, freqScale));

    QVERIFY(edittest::Snapshot::of(m_project->root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
    QCOMPARE(m_recorder->count(LayerContentChange), 0);

    // Typed into the dialog, the time shift is refused the same way.
    if (timeShift == 1e300) {
        // One row takes this extra path, the one with a shift of exactly 1e300. The answer is
        // prepared before transformNumeric opens the dialog, and field 0 is the time shift.
        TestSupport::ModalAnswer<> answer([](QDialog* dialog) {
            dialog->findChildren<QLineEditExt*>().value(0)->setText(QStringLiteral("1e300"));
            dialog->accept();
        });
        m_manager->transformNumeric();
        QVERIFY(answer.found());
        QVERIFY(edittest::Snapshot::of(m_project->root()) == before);
        QVERIFY(m_recorder->historyNames.isEmpty());
    }
}

void TestMoveScale::releasedShiftsSaturate_data()
{
    QTest::addColumn<ToolTransform>("transform");
    QTest::addColumn<ToolTransform>("reached");

    // Up to 2^53 a double holds every whole number exactly, so sample positions within this limit
    // lose nothing. Infinite shifts end at the limit with their sign kept, while a shift that is
    // not a number counts as zero.
    const double limit = double(qint64(1) << 53);
    QTest::newRow("time 1e300") << toolTransform(1e300, 0.0, 1.0f, 1.0f) << toolTransform(limit, 0.0, 1.0f, 1.0f);
    QTest::newRow("time -inf") << toolTransform(-qInf(), 0.0, 1.0f, 1.0f) << toolTransform(-limit, 0.0, 1.0f, 1.0f);
    QTest::newRow("time nan") << toolTransform(qQNaN(), 0.0, 1.0f, 1.0f) << toolTransform(0.0, 0.0, 1.0f, 1.0f);
    // By the sample rate every bin has left the spectrum.
    QTest::newRow("frequency 1e300") << toolTransform(0.0, 1e300, 1.0f, 1.0f)
                                     << toolTransform(0.0, SampleRate, 1.0f, 1.0f);
    QTest::newRow("frequency -inf") << toolTransform(0.0, -qInf(), 1.0f, 1.0f)
                                    << toolTransform(0.0, -SampleRate, 1.0f, 1.0f);
}

// Values from the option bars reach the move unchecked: shifts out of reach
// count as far as a move reaches, bit for bit.
void TestMoveScale::releasedShiftsSaturate()
{
    QFETCH(ToolTransform, transform);
    QFETCH(ToolTransform, reached);
    // The reachable transform runs first and gives the reference; the same tone in a fresh project
    // then gets the extreme one. Range and samples have to match exactly.
    LayerPtr layer = publishTone(SamplingFormat::Real, 1000.0);
    release(reached);
    const Range expectedRange = layer->range(false);
    const std::vector<float> expected = readChannel(layer, expectedRange);

    layer = publishTone(SamplingFormat::Real, 1000.0);
    release(transform);

    QCOMPARE(layer->range(false), expectedRange);
    QVERIFY(readChannel(layer, expectedRange) == expected);
}

void TestMoveScale::undoRestoresExactly_data()
{
    QTest::addColumn<ToolTransform>("transform");
    QTest::addColumn<bool>("selected");
    QTest::newRow("time move") << toolTransform(1000.0, 0.0, 1.0f, 1.0f) << false;
    QTest::newRow("frequency move") << toolTransform(0.0, 100.0, 1.0f, 1.0f) << false;
    QTest::newRow("half time") << toolTransform(0.0, 0.0, 0.5f, 1.0f) << false;
    QTest::newRow("double time, later") << toolTransform(3000.0, 0.0, 2.0f, 1.0f) << false;
    QTest::newRow("selection, time move") << toolTransform(4800.0, 0.0, 1.0f, 1.0f) << true;
    QTest::newRow("selection, half time") << toolTransform(0.0, 0.0, 0.5f, 1.0f) << true;
    QTest::newRow("selection, frequency") << toolTransform(0.0, -200.0, 1.0f, 1.5f) << true;
}

void TestMoveScale::undoRestoresExactly()
{
    QFETCH(ToolTransform, transform);
    QFETCH(bool, selected);
    // Created before the release so that it can take up the recorded step. Being local, it is
    // destroyed before cleanup resets the manager, the project and the recorder.
    HistoryModel history;
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(SamplingFormat::Real));
    m_recorder = std::make_unique<EventRecorder>();
    const LayerPtr active = addTone(*m_project, 1000.0, Frames);
    m_project->root().layer(LayerRoot::Project)->resetBackup();
    if (selected) {
        const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
        selection->copyFrom(active, Range{4096, 4096});
        selection->resetChanges(0);
    }
    m_project->chooseTool(ToolMoveActivate);
    m_project->publish();
    const edittest::Snapshot before = edittest::Snapshot::of(m_project->root());
    // Counted after publishing, so that the check below measures the release alone, whatever the
    // list held before. A move of a selection changes two layers but must still be one step.
    const int rows = history.history().size();

    release(transform);
    QCOMPARE(history.history().size(), rows + 1);
    const edittest::Snapshot moved = edittest::Snapshot::of(m_project->root());
    // Without a visible change, the comparison after the undo would hold even if undo did nothing.
    QVERIFY(!(moved == before));
    history.undo();
    QVERIFY(edittest::Snapshot::of(m_project->root()) == before);
    // Redo has to bring back the moved state from the step itself, as no transform is sent again.
    history.redo();
    QVERIFY(edittest::Snapshot::of(m_project->root()) == moved);
}

QTEST_MAIN(TestMoveScale)
#include "tst_movescale.moc"
