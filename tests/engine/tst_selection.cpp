/*
 * Checks the selection commands of DataManager, from select all and invert to the four operations
 * that work over a window of frames and bins. A test builds a project through setUp, fills the
 * Selection, runs a command on m_manager and compares samples, ranges and the step names
 * m_recorder collected. Window results are held against referenceModification, which works them
 * out bin by bin. The flags (grow, soft) pick the operation: true, false expands; false, false
 * contracts; true, true smooths; false, true sharpens.
 */
#include "engine/DataManager.h"

#include "tests/support/EditFixture.h"
#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"
#include "pluginapi/WindowType.h"

#include <QDir>
#include <QLabel>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace edittest;

namespace {

const qint64 Frames = 24000;

// Travels through the data tables as an int, which QtTest can store without registering a type of
// our own; the tests cast it back before their switch.
enum class Command { SelectAll, Deselect, Reselect, Invert, Expand, Contract, Smooth, Sharpen };

// Squared magnitude, so a ratio of two powers is the square of a gain: a selection at half the
// active level gives 0.25, and the root brings back 0.5.
float power(const Complex& value)
{
    return value.re * value.re + value.im * value.im;
}

// The new selection as the rule reads, bin by bin through buffers of our
// own: for every bin of the selection's frames, the active layer's bin
// times the gain its window of (2H + 1) x (2V + 1) cells gives, synthesised
// into a new layer.
LayerPtr referenceModification(const LayerPtr& active, const LayerPtr& selection, const Transform& transform,
                               bool grow, bool soft, int h, int v)
{
    const LayerPtr result = Layer::create(active->format(), QStringLiteral("T"), true, false, 1, 1.0f, Qt::white, 0,
                                          QString(), false, false);
    SpectralBuffer a;
    SpectralBuffer s;
    SpectralBuffer t;
    for (SpectralBuffer* b : {&a, &s, &t}) {
        b->setMaxSize(300);
        b->setTransform(&transform);
    }
    a.setLayer(active);
    s.setLayer(selection);
    t.setLayer(result);
    const Range span = selection->range(false);
    const double hop = transform.hop();
    // Both ends round to the nearest hop and are included. With a hop of 256 a selection starting
    // at 6000 begins at floor(23.44 + 0.5) = 23; hop is a double, so nothing is cut off before the
    // rounding.
    const int first = int(std::floor(span.start / hop + 0.5));
    const int last = int(std::floor(span.end() / hop + 0.5));
    const int half = transform.length() / 2;
    // The spectrum of real samples mirrors itself, so bins 0 to half are enough. Complex samples
    // need both sides: for a length of 2048 that is -1023 to 1024, 2048 bins.
    const int lowest = transform.isReal() ? 0 : -half + 1;
    const int cells = (2 * v + 1) * (2 * h + 1);
    // The selection's share of the active layer's power in one bin. The 1e-12 keeps the division
    // defined where the active layer is silent, and the clamp holds the share at 1 where the
    // selection is louder.
    auto ratio = [&](int frame, int channel, int bin) {
        return std::clamp(power(s.bin(frame, channel, bin)) / (power(a.bin(frame, channel, bin)) + 1e-12f), 0.0f,
                          1.0f);
    };
    for (int u = first; u <= last; ++u) {
        for (int c = 0; c < active->format().channels; ++c) {
            for (int j = lowest; j <= half; ++j) {
                float largest = 0.0f;
                float smallest = 1.0f;
                double sum = 0.0;
                // The window isn't cut at the edges: f runs past first and last, k past lowest and
                // half, and those cells count too. So the mean below divides by the full (2v + 1)
                // x (2h + 1).
                for (int f = u - h; f <= u + h; ++f) {
                    for (int k = j - v; k <= j + v; ++k) {
                        const float r = ratio(f, c, k);
                        largest = std::max(largest, r);
                        smallest = std::min(smallest, r);
                        sum += double(std::sqrt(r));
                    }
                }
                float g = 0.0f;
                // The extremes are powers and are rooted once here, but the sum is made of roots:
                // gains 0 and 1 have the mean 0.5, while the root of their mean power would be
                // 0.71.
                if (grow && !soft) {
                    g = std::sqrt(largest);
                } else if (!grow && !soft) {
                    g = std::sqrt(smallest);
                } else if (grow) {
                    g = float(sum) / float(cells);
                } else {
                    // Raises a bin that stands above its neighbours. With nine cells, own = 0.5
                    // and eight neighbours at 0.48, the sum is 4.34 and g = 10 x 0.5 - 4.34 =
                    // 0.66; with nine equal cells g stays 5 - 4.5 = 0.5.
                    float own = std::sqrt(ratio(u, c, j));
                    // A zero here is enough to silence the bin, because the sum is never negative
                    // and g then clamps to 0. The comparison is in double, where 0.01f lies just
                    // below 0.01 and counts as faint.
                    if (double(own) < 0.01)
                        own = 0.0f;
                    g = std::clamp(float(cells + 1) * own - float(sum), 0.0f, 1.0f);
                }
                const Complex value = a.bin(u, c, j);
                t.setBin(u, c, j, Complex{value.re * g, value.im * g});
            }
        }
    }
    // Has to follow the last setBin: the caller reads the layer's samples, and the buffer is gone
    // once this returns.
    t.flush();
    return result;
}

} // namespace

// QtTest runs the private slots, repeating a test for the rows its _data slot adds. It calls
// initTestCase once and cleanup after each test or row, so a project doesn't outlive its row.
// QObject has to stay the first base, as moc requires.
class TestSelection : public QObject, private EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void selectAllThenInvertIsSilent();
    void reselectBringsBackLastSelection();
    void reselectAfterFormatChangeDoesNothing();
    void contractingOneFrameSelectionEmptiesIt();
    void zeroRadiiRebuildFromActive_data();
    void zeroRadiiRebuildFromActive();
    void windowFollowsTheRule_data();
    void windowFollowsTheRule();
    void sharpenDropsFaintBins_data();
    void sharpenDropsFaintBins();
    void dialog_data();
    void dialog();
    void typedRadiiAreClamped();
    void modifyingLeavesClipboardAlone();
    void conditions();
    void undoRestoresExactly_data();
    void undoRestoresExactly();

private:
    void setUp(SamplingFormat::SampleType type = SamplingFormat::Real, int overlap = 8);
    void writeSelection(float gain, Range range);
    void setSelection(float gain, Range range = Range{-1, -1});
};

void TestSelection::initTestCase()
{
    loadFixtureTool();
}

void TestSelection::cleanup()
{
    tearDownProject();
}

// QtTest doesn't call this by itself, so a test calls it before touching m_layer or m_manager. The
// hop follows from length and overlap: 2048 / 8 = 256 by default, 1024 with overlap 2.
void TestSelection::setUp(SamplingFormat::SampleType type, int overlap)
{
    Setup setup;
    setup.type = type;
    setup.frames = Frames;
    setup.seed = 9;
    setup.transform = Transform(type, int(WindowType::BlackmanHarris), 2048, overlap, 2);
    buildProject(setup);
}

// Neither announces the change nor records a step: a test that wants to undo back to this
// selection has to commit it afterwards. A negative length means the whole active layer, whatever
// the start.
void TestSelection::writeSelection(float gain, Range range)
{
    if (range.length < 0)
        range = m_layer->range(false);
    selection()->copyFrom(m_layer, range);
    // Source and target are the same layer, which makes the mix a scaling in place: a sample of
    // 0.8 with gain 0.5 ends as 0.4.
    selection()->mixFrom(selection(), true, gain);
}

// The Selection becomes the active layer's samples over `range` (all of
// them by default) times `gain`, announced as another component would.
void TestSelection::setSelection(float gain, Range range)
{
    writeSelection(gain, range);
    IEvent::send(nullptr, LayerContentChange, selection()->takeModifiedRange(), nullptr);
    // Without this, steps recorded so far would show up in historyNames beside those of the
    // command under test.
    m_recorder->clear();
}

void TestSelection::selectAllThenInvertIsSilent()
{
    setUp();
    m_manager->selectAll();
    QCOMPARE(selection()->range(false), m_layer->range(false));
    QCOMPARE(samplesOf(selection()), samplesOf(m_layer));

    m_manager->invertSelection();
    // Inverting a full selection doesn't empty it: the range stays that of the layer, and the
    // samples are exactly 0.
    QCOMPARE(selection()->range(false), m_layer->range(false));
    QCOMPARE(largestValue(samplesOf(selection())), 0.0f);
    QCOMPARE(m_recorder->historyNames, (QStringList{"Select All", "Invert Selection"}));
}

void TestSelection::reselectBringsBackLastSelection()
{
    setUp();
    setSelection(0.5f, Range{5000, 3000});
    const auto selected = samplesOf(selection());
    const Range range = selection()->range(false);
    // Made after the selection was announced, so it sees just the signals from here on;
    // deselecting must not send this one.
    QSignalSpy backupSpy(m_manager.get(), &DataManager::selectionBackupEnabled);

    m_manager->deselect();
    QVERIFY(selection()->isEmpty());
    QVERIFY(backupSpy.isEmpty());
    m_manager->reselect();

    QCOMPARE(selection()->range(false), range);
    QCOMPARE(samplesOf(selection()), selected);
    QCOMPARE(m_recorder->historyNames, (QStringList{"Deselect", "Reselect"}));
}

void TestSelection::reselectAfterFormatChangeDoesNothing()
{
    setUp();
    setSelection(0.5f, Range{5000, 3000});
    m_manager->deselect();
    // Another project of another format becomes current, then this one again.
    SamplingFormat other = stereo();
    other.sampleRate = 44100.0;
    IEvent::send(nullptr, SamplingFormatChange, other, nullptr);
    m_project->publish();
    // The format is the first one again, yet the backup has to stay gone: the change in between
    // dropped it.
    QVERIFY(!m_manager->selectionBackup());
    m_recorder->clear();

    m_manager->reselect();
    QVERIFY(selection()->isEmpty());
    QVERIFY(m_recorder->historyNames.isEmpty());
}

// With overlap 2 a frame reaches one hop to either side of its centre: a
// selection one hop long is seen by two frames, and each of them has a
// silent neighbour, so the minimum over a window of three frames is 0.
void TestSelection::contractingOneFrameSelectionEmptiesIt()
{
    setUp(SamplingFormat::Real, 2);
    const qint64 hop = 1024;
    // Covers samples 9216 to 10240, which frames 9 and 10 see. Frame 8 ends at 9216 and frame 11
    // starts at 10240, so they are the silent neighbours.
    setSelection(1.0f, Range{9 * hop, hop});

    m_manager->modifySelectionBy(false, false, 1, 0);

    // Silent and empty differ: contracting leaves a range behind, with nothing but zeros in it.
    QVERIFY(!selection()->isEmpty());
    QCOMPARE(largestValue(samplesOf(selection())), 0.0f);
    QCOMPARE(m_recorder->historyNames, QStringList{"Contract Selection"});

    // Expanding the same selection keeps sound.
    setSelection(1.0f, Range{9 * hop, hop});
    m_manager->modifySelectionBy(true, false, 1, 0);
    QVERIFY(largestValue(samplesOf(selection())) > 0.1f);
}

void TestSelection::zeroRadiiRebuildFromActive_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<bool>("grow");
    QTest::newRow("expand real") << int(SamplingFormat::Real) << true;
    QTest::newRow("contract real") << int(SamplingFormat::Real) << false;
    QTest::newRow("expand complex") << int(SamplingFormat::Complex) << true;
    QTest::newRow("contract complex") << int(SamplingFormat::Complex) << false;
}

// A selection of the whole active layer has ratio 1 in every bin, so radii
// 0 rebuild the active layer's sound, negative frequencies included.
void TestSelection::zeroRadiiRebuildFromActive()
{
    QFETCH(int, sampleType);
    QFETCH(bool, grow);
    setUp(SamplingFormat::SampleType(sampleType));
    m_manager->selectAll();

    m_manager->modifySelectionBy(grow, false, 0, 0);

    const Range range = m_layer->range(false);
    // Read over the layer's range, so the two vectors line up whatever range the rebuilt selection
    // has. The tolerance is for the rounding of analysis and synthesis.
    QVERIFY(largestDifference(samplesOf(selection(), range), samplesOf(m_layer)) < 1e-4f);
    // Takes the last name because selectAll has recorded a step of its own before it.
    QCOMPARE(m_recorder->historyNames.last(), grow ? QStringLiteral("Expand Selection")
                                                   : QStringLiteral("Contract Selection"));
}

void TestSelection::windowFollowsTheRule_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<bool>("grow");
    QTest::addColumn<bool>("soft");
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("vertical");
    const int real = SamplingFormat::Real;
    // Rows with unequal radii, such as 1 and 2, would fail if the horizontal and vertical radius
    // were swapped.
    QTest::newRow("expand") << real << true << false << 1 << 2;
    QTest::newRow("contract") << real << false << false << 2 << 1;
    QTest::newRow("smooth three frames") << real << true << true << 1 << 0;
    QTest::newRow("sharpen") << real << false << true << 1 << 1;
    QTest::newRow("smooth complex") << int(SamplingFormat::Complex) << true << true << 1 << 2;
    QTest::newRow("contract complex") << int(SamplingFormat::Complex) << false << false << 1 << 1;
}

void TestSelection::windowFollowsTheRule()
{
    QFETCH(int, sampleType);
    QFETCH(bool, grow);
    QFETCH(bool, soft);
    QFETCH(int, horizontal);
    QFETCH(int, vertical);
    setUp(SamplingFormat::SampleType(sampleType));
    // A selection whose fraction changes from frame to frame.
    m_project->chooseTool(m_tool);
    m_project->publish();
    m_tool->setProperty("target", QStringLiteral("selection"));
    m_tool->setProperty("gain", 0.6);
    m_tool->setProperty("frames", 6);
    stroke(8192.0);
    m_tool->setProperty("gain", 0.2);
    m_tool->setProperty("frames", 3);
    stroke(8192.0 + 3 * 256.0);
    // The tool is loaded once for the whole class, so target, gain and frames would otherwise
    // carry over into later rows.
    QMetaObject::invokeMethod(m_tool, "resetSettings");
    // The Selection's buffer keeps the spectra the tool wrote; both sides
    // start from an analysis of the samples.
    IEvent::send(nullptr, LayerContentChange, LayerRange{selection(), 0, 0}, nullptr);
    // Has to be worked out before the command runs, since that overwrites the Selection. The
    // reference reads copies, so its buffers stay apart from the live layers.
    const LayerPtr expected = referenceModification(Layer::createCopy(m_layer, false),
                                                    Layer::createCopy(selection(), false), m_project->state().transform,
                                                    grow, soft, horizontal, vertical);

    m_manager->modifySelectionBy(grow, soft, horizontal, vertical);

    QCOMPARE(selection()->range(false), expected->range(false));
    const auto modified = samplesOf(selection());
    QVERIFY2(largestDifference(modified, samplesOf(expected)) < 1e-6f,
             qPrintable(QString::number(largestDifference(modified, samplesOf(expected)))));
    // Guards against a comparison of silence with silence, which would pass for a wrong rule as
    // well.
    QVERIFY(largestValue(modified) > 1e-3f);
}

void TestSelection::sharpenDropsFaintBins_data()
{
    QTest::addColumn<float>("gain");
    QTest::newRow("below 0.01 dropped") << 0.005f;
    QTest::newRow("above 0.01 kept") << 0.02f;
}

// With radii 0 the window is the bin itself: g = 2 c0 - c0 = c0, unless c0
// is below 0.01.
void TestSelection::sharpenDropsFaintBins()
{
    QFETCH(float, gain);
    setUp();
    // Gain 0.005 gives a ratio of 0.000025 and a root of 0.005, which is dropped; gain 0.02 gives
    // 0.0004 and 0.02, which is kept as 2 x 0.02 - 0.02.
    setSelection(gain);

    m_manager->modifySelectionBy(false, true, 0, 0);

    // Leaves out one transform length at both ends: the range runs from 2048 to 21952, which is
    // 24000 - 2048.
    const Range inner{2048, Frames - 4096};
    const auto sharpened = samplesOf(selection(), inner);
    if (gain < 0.01f) {
        QCOMPARE(largestValue(sharpened), 0.0f);
    } else {
        auto expected = samplesOf(m_layer, inner);
        for (float& value : expected)
            value *= gain;
        QVERIFY(largestDifference(sharpened, expected) < 1e-5f);
    }
    QCOMPARE(m_recorder->historyNames, QStringList{"Sharpen Selection"});
}

void TestSelection::dialog_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("expand") << int(Command::Expand) << "Expand Selection" << "Expand Horizontally:"
                            << "Expand Vertically:";
    QTest::newRow("contract") << int(Command::Contract) << "Contract Selection" << "Contract Horizontally:"
                              << "Contract Vertically:";
    QTest::newRow("smooth") << int(Command::Smooth) << "Smooth Selection" << "Smooth Horizontally:"
                            << "Smooth Vertically:";
    QTest::newRow("sharpen") << int(Command::Sharpen) << "Sharpen Selection" << "Sharpen Horizontally:"
                             << "Sharpen Vertically:";
}

// The dialog as shown; cancelling it changes nothing.
void TestSelection::dialog()
{
    QFETCH(int, command);
    QFETCH(QString, title);
    QFETCH(QString, first);
    QFETCH(QString, second);
    setUp();
    setSelection(0.5f, Range{6000, 4000});
    const Snapshot before = Snapshot::of(root());

    QString shownTitle;
    QStringList labels;
    QStringList texts;
    // Set up before the command, which doesn't return until its dialog is closed. The texts are
    // copied out here because the dialog can't be relied on afterwards.
    ModalAnswer<> answer([&](QDialog* dialog) {
        shownTitle = dialog->windowTitle();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        for (QLineEditExt* field : dialog->findChildren<QLineEditExt*>())
            texts << field->text();
        dialog->reject();
    });
    switch (Command(command)) {
    case Command::Expand: m_manager->expandSelection(); break;
    case Command::Contract: m_manager->contractSelection(); break;
    case Command::Smooth: m_manager->smoothSelection(); break;
    default: m_manager->sharpenSelection(); break;
    }

    QVERIFY(answer.found());
    QCOMPARE(shownTitle, title);
    // Compares whole lists, so an extra label or field fails as much as a wrong text.
    QCOMPARE(labels, (QStringList{first, second}));
    QCOMPARE(texts, (QStringList{"0", "0"}));
    QVERIFY(Snapshot::of(root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestSelection::typedRadiiAreClamped()
{
    setUp();
    writeSelection(0.5f, Range{6000, 4000});
    // Gives undo a state to return to: the selection as written, before the expansion.
    m_manager->commit(QStringLiteral("Select"), QIcon());
    m_recorder->clear();
    ModalAnswer<> answer([](QDialog* dialog) {
        // Beyond the limits on purpose: 9 has to act as 5 and -3 as 0, which the call with radii 5
        // and 0 below confirms.
        dialog->findChild<QLineEditExt*>(QStringLiteral("horizontal"))->setText(QStringLiteral("9"));
        dialog->findChild<QLineEditExt*>(QStringLiteral("vertical"))->setText(QStringLiteral("-3"));
        dialog->accept();
    });
    m_manager->expandSelection();
    QVERIFY(answer.found());
    // Taken before the undo, which puts the old selection back.
    const auto typed = samplesOf(selection());
    QCOMPARE(m_recorder->historyNames, QStringList{"Expand Selection"});

    m_history->undo();
    m_manager->modifySelectionBy(true, false, 5, 0);
    QCOMPARE(samplesOf(selection()), typed);
}

void TestSelection::modifyingLeavesClipboardAlone()
{
    setUp();
    setSelection(0.5f, Range{6000, 4000});
    m_manager->copy();
    const LayerPtr clipboard = m_manager->clipboard();
    const auto clipped = samplesOf(clipboard);
    // Created after copy, so a signal from copying itself doesn't count.
    QSignalSpy clipboardSpy(m_manager.get(), &DataManager::clipboardEnabled);

    m_manager->modifySelectionBy(true, true, 1, 1);

    // Checks the layer object first and its samples next: neither a replaced clipboard nor one
    // written in place would pass.
    QCOMPARE(m_manager->clipboard(), clipboard);
    QCOMPARE(samplesOf(clipboard), clipped);
    QVERIFY(clipboardSpy.isEmpty());
}

// Without an active layer the commands do nothing, silently; an empty
// selection makes modifying warn.
void TestSelection::conditions()
{
    setUp();
    PromptRecorder prompts;
    ModalAnswer<> answer(nullptr, ModalAnswer<>::Close::Reject);
    m_manager->contractSelection();
    // A failed QCOMPARE leaves the test, so first() below isn't reached on an empty list.
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests.first().title, QStringLiteral("No Selection"));
    QCOMPARE(prompts.requests.first().text, QStringLiteral("Select something first."));
    // Gives a dialog that was wrongly opened the chance to appear and be found.
    QCoreApplication::processEvents();
    QVERIFY(!answer.found());

    setSelection(0.5f, Range{6000, 4000});
    const Snapshot before = Snapshot::of(root());
    m_project->activate(LayerPtr());
    m_manager->selectAll();
    m_manager->invertSelection();
    m_manager->modifySelection(true, false);
    m_manager->modifySelectionBy(true, false, 1, 1);
    // Still the one warning from contractSelection above; the four calls without an active layer
    // add none.
    QCOMPARE(prompts.requests.size(), 1);
    QVERIFY(Snapshot::of(root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestSelection::undoRestoresExactly_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("step");
    QTest::newRow("select all") << int(Command::SelectAll) << "Select All";
    QTest::newRow("deselect") << int(Command::Deselect) << "Deselect";
    QTest::newRow("reselect") << int(Command::Reselect) << "Reselect";
    QTest::newRow("invert") << int(Command::Invert) << "Invert Selection";
    QTest::newRow("smooth") << int(Command::Smooth) << "Smooth Selection";
    QTest::newRow("sharpen") << int(Command::Sharpen) << "Sharpen Selection";
}

void TestSelection::undoRestoresExactly()
{
    QFETCH(int, command);
    QFETCH(QString, step);
    setUp();
    writeSelection(0.5f, Range{6000, 4000});
    m_manager->commit(QStringLiteral("Select"), QIcon());
    // Reselect needs an earlier selection to bring back and an empty one to start from; otherwise
    // it would have nothing to change.
    if (Command(command) == Command::Reselect) {
        writeSelection(0.25f, Range{12000, 2000});
        m_manager->commit(QStringLiteral("Select"), QIcon());
        selection()->clear();
        m_manager->commit(QStringLiteral("Clear"), QIcon());
    }
    const Snapshot before = Snapshot::of(root());
    m_recorder->clear();

    switch (Command(command)) {
    case Command::SelectAll: m_manager->selectAll(); break;
    case Command::Deselect: m_manager->deselect(); break;
    case Command::Reselect: m_manager->reselect(); break;
    case Command::Invert: m_manager->invertSelection(); break;
    case Command::Smooth: m_manager->modifySelectionBy(true, true, 2, 3); break;
    default: m_manager->modifySelectionBy(false, true, 1, 1); break;
    }

    QCOMPARE(m_recorder->historyNames, QStringList{step});
    // Without this a command that changes nothing would pass, as the undo check below would hold
    // trivially.
    QVERIFY(!(Snapshot::of(root()) == before));
    m_history->undo();
    QVERIFY(Snapshot::of(root()) == before);
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
