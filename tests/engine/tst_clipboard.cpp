/*
 * Runs the clipboard and time commands of DataManager on a small project and checks the samples,
 * ranges, recorded steps, transport positions and prompts they leave. A typical test builds the
 * project with setUp, makes a selection with a stroke of the fixture tool, runs a command, and
 * compares the outcome with a result worked out separately or with a Snapshot taken before.
 * Commands ask their questions while they run, so responders and dialog answers have to be
 * installed before the call. The recorder also sees the steps of the preparation, which is why
 * many tests clear it just before the command under test.
 */
#include "engine/DataManager.h"

#include "tests/support/EditFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "core/LayerGroup.h"
#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"
#include "core/Transform.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"
#include "pluginapi/WindowType.h"

#include <QDir>
#include <QPluginLoader>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <memory>

using namespace edittest;

namespace {

// Positions are counted in sample frames, not in floats or seconds. At 48000 frames per second the
// layer lasts half a second, and SelectionTime is its middle, which leaves audio on both sides of
// a selection.
const qint64 Frames = 24000;
const double SelectionTime = 12000.0;

// Test tables carry these values as int and the tests cast them back with Command(command), so the
// enum needs no metatype declaration. Because the int is cast unchecked, a row that uses another
// number, such as the -1 for deselect in nextStrokeSeesNewAudio, must be handled before the cast.
enum class Command { Copy, CopyFromAll, Cut, Delete, Paste, PasteToNew, InsertTime, DeleteTime, CropTime };

// The texts are compared with the names the manager records in the history, and
// refusedWriteUndoesTheEdit builds a box title from them, so they must match to the letter. A new
// command needs a case here as well as in run.
QString stepOf(Command command)
{
    switch (command) {
    case Command::Copy: return QStringLiteral("Copy");
    case Command::CopyFromAll: return QStringLiteral("Copy From All");
    case Command::Cut: return QStringLiteral("Cut");
    case Command::Delete: return QStringLiteral("Delete");
    case Command::Paste: return QStringLiteral("Paste");
    case Command::PasteToNew: return QStringLiteral("Paste To New");
    case Command::InsertTime: return QStringLiteral("Insert Time");
    case Command::DeleteTime: return QStringLiteral("Delete Time");
    case Command::CropTime: return QStringLiteral("Crop Time");
    }
    return QString();
}

// For the three time commands the call does not return until their dialog is closed, so a caller
// must have a ModalAnswer in place first.
void run(DataManager* manager, Command command)
{
    switch (command) {
    case Command::Copy: manager->copy(); break;
    case Command::CopyFromAll: manager->copyFromAll(); break;
    case Command::Cut: manager->cut(); break;
    case Command::Delete: manager->del(); break;
    case Command::Paste: manager->paste(); break;
    case Command::PasteToNew: manager->pasteToNew(); break;
    case Command::InsertTime: manager->insertTime(); break;
    case Command::DeleteTime: manager->deleteTime(); break;
    case Command::CropTime: manager->cropTime(); break;
    }
}

// What a frame pass must leave, computed on copies with buffers of our own:
// the Selection's bins become min(|a|, |s|) with a's phase (extract), the
// source's bins max(|a| - |s|, 0) with a's phase (remove). Every stored bin
// of the frame, as many as the transform has.
void referencePass(const LayerPtr& source, const LayerPtr& selection, const Transform& transform, bool extract,
                   bool remove)
{
    SpectralBuffer sourceBuffer;
    SpectralBuffer selectionBuffer;
    for (SpectralBuffer* b : {&sourceBuffer, &selectionBuffer}) {
        b->setMaxSize(300);
        b->setTransform(&transform);
    }
    sourceBuffer.setLayer(source);
    selectionBuffer.setLayer(selection);
    // Read before any frame is changed, because the frames at both ends reach past the selection
    // and writing them back can widen its range. The loop limits and the final trim both depend on
    // the original span.
    const Range span = selection->range(false);
    const double hop = transform.hop();
    // Both ends are rounded to the nearest frame, and the loop includes the last one. With a hop
    // of 512, for example, a span from 6144 to 14336 covers frames 12 to 28, which is 17 frames.
    // Using floor with 0.5 added also rounds negative positions in the same direction as positive
    // ones.
    const int first = int(std::floor(span.start / hop + 0.5));
    const int last = int(std::floor(span.end() / hop + 0.5));
    const int bins = transform.binCount();
    for (int frame = first; frame <= last; ++frame) {
        for (int channel = 0; channel < source->format().channels; ++channel) {
            Complex* a = sourceBuffer.spectrum(frame, channel, nullptr);
            Complex* s = selectionBuffer.spectrum(frame, channel, nullptr);
            for (int k = 0; k < bins; ++k) {
                // Both magnitudes are read before either bin is written, since the extract step
                // overwrites s[k] and the remove step overwrites a[k].
                const float ma = std::sqrt(a[k].re * a[k].re + a[k].im * a[k].im);
                const float ms = std::sqrt(s[k].re * s[k].re + s[k].im * s[k].im);
                // The two factors share out the bin and add up to 1 wherever a has sound. With |a|
                // = 0.8 and |s| = 0.2, keep is 0.25 and rest is 0.75; with |s| = 1.0, keep is 1
                // and rest is 0. A silent bin gets 0 for both, which avoids a division by zero.
                // Scaling both parts of the complex value by one real factor is what keeps the
                // phase.
                const float keep = ma > 0.0f ? std::min(ma, ms) / ma : 0.0f;
                const float rest = ma > 0.0f ? std::max(ma - ms, 0.0f) / ma : 0.0f;
                const Complex value = a[k];
                if (extract)
                    s[k] = Complex{value.re * keep, value.im * keep};
                if (remove)
                    a[k] = Complex{value.re * rest, value.im * rest};
            }
            if (extract)
                selectionBuffer.setSpectrum(frame, channel, s);
            if (remove)
                sourceBuffer.setSpectrum(frame, channel, a);
        }
    }
    // The buffers are flushed before the selection is trimmed to its span, so that the trim has
    // the last word on the range, and before the caller reads samples from either layer.
    sourceBuffer.flush();
    selectionBuffer.flush();
    if (extract)
        selection->setRange(span);
}

// The lookup goes by object name and findChild returns null for an unknown one. The dialog tests
// therefore depend on the time dialogs naming their fields "start" and "length".
QLineEditExt* field(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEditExt*>(QLatin1String(name));
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each data row, so
// the rows do not share a project. A slot ending in _data supplies the rows for the slot of the
// same name without the ending.
class TestClipboard : public QObject, private EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyTakesActiveContentOfSpan();
    void cutAndDeleteLeaveRemainder_data();
    void cutAndDeleteLeaveRemainder();
    void silentActiveInformsAfterCommit_data();
    void silentActiveInformsAfterCommit();
    void copyFromAllWithoutActiveLayer();
    void pasteAtTransportPosition();
    void pasteOverSelectionRemovesItFirst();
    void pasteOfOtherFormatAsksForRemix();
    void pasteOfOtherFormatMixesConvertedSamples_data();
    void pasteOfOtherFormatMixesConvertedSamples();
    void pasteToNewNaming_data();
    void pasteToNewNaming();
    void pasteToNewWithoutActiveGoesFirst();
    void timeDialogs_data();
    void timeDialogs();
    void refusals_data();
    void refusals();
    void cutRefusedWhenClipboardCannotBeMade();
    void undoRestoresExactly_data();
    void undoRestoresExactly();
    void refusedWriteUndoesTheEdit_data();
    void refusedWriteUndoesTheEdit();
    void nextStrokeSeesNewAudio_data();
    void nextStrokeSeesNewAudio();

private:
    // The helpers are kept out of the slots section because Qt Test runs private slots without
    // arguments as tests of their own.
    void setUp(SamplingFormat::SampleType type = SamplingFormat::Real);
    void setUpClipboardAndSelection();
    // Rows "command" and "step" (the name of the command's step).
    static void addCommandRows(std::initializer_list<Command> commands);
    void select(double time, double gain = 0.5, int frames = 8);
};

// The tool is loaded once for the whole run, while projects come and go with each row.
void TestClipboard::initTestCase()
{
    loadFixtureTool();
}

void TestClipboard::init()
{
    // The tool object outlives the single tests, and select changes its target, gain and frames.
    // Without a reset, the settings of one test would reach the next. The call goes by name
    // through the meta-object system, so renaming the slot would not show up when compiling.
    QMetaObject::invokeMethod(m_tool, "resetSettings");
}

void TestClipboard::cleanup()
{
    tearDownProject();
}

// A clipboard from around 4096 and a selection around SelectionTime.
void TestClipboard::setUpClipboardAndSelection()
{
    setUp();
    select(4096.0);
    // This copy and the strokes leave steps behind. Tests that count history rows or compare
    // recorded names therefore take their starting values after this helper has run.
    m_manager->copy();
    select(SelectionTime);
}

void TestClipboard::addCommandRows(std::initializer_list<Command> commands)
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("step");
    for (const Command command : commands) {
        const QString step = stepOf(command);
        // The temporary string behind qPrintable lives until the end of the statement, which is
        // long enough because newRow keeps its own copy of the name.
        QTest::newRow(qPrintable(step.toLower())) << int(command) << step;
    }
}

void TestClipboard::setUp(SamplingFormat::SampleType type)
{
    // The fixed seed makes the audio the same each time, which nextStrokeSeesNewAudio needs
    // because it compares results from two projects built one after the other. The position probe
    // is what fills m_positions.
    Setup setup;
    setup.type = type;
    setup.frames = Frames;
    setup.seed = 7;
    setup.attachTool = true;
    setup.probePositions = true;
    buildProject(setup);
}

// A selection made with the fixture tool: `frames` frames around `time`
// of the active layer, scaled by `gain`, written into the Selection.
void TestClipboard::select(double time, double gain, int frames)
{
    // The stroke goes to the Selection only while this property says so. It is put back to
    // "active" afterwards, so that a later plain stroke edits the layer again. Gain and frames
    // keep their values until they are set again or the tool is reset.
    m_tool->setProperty("target", QStringLiteral("selection"));
    m_tool->setProperty("gain", gain);
    m_tool->setProperty("frames", frames);
    stroke(time);
    m_tool->setProperty("target", QStringLiteral("active"));
    // When this check fails, the failure is recorded, but the macro returns only from select and
    // the calling test goes on.
    QVERIFY(!selection()->isEmpty());
}

void TestClipboard::copyTakesActiveContentOfSpan()
{
    setUp();
    // The Selection holds the active layer's own samples over a span.
    const Range span{6144, 8192};
    // Copying straight into the Selection gives an exact span, 6144 to 14336, where a stroke of
    // the tool would work in whole frames. Such a write goes past the manager, so the modified
    // range is announced by the event that follows.
    selection()->copyFrom(m_layer, span);
    IEvent::send(nullptr, LayerContentChange, selection()->takeModifiedRange(), nullptr);
    const auto active = samplesOf(m_layer);
    // The spy is created after the selection is ready, so its count covers only the signals that
    // the copy sends.
    QSignalSpy clipboardSpy(m_manager.get(), &DataManager::clipboardEnabled);

    m_manager->copy();

    const LayerPtr clipboard = m_manager->clipboard();
    QVERIFY(clipboard);
    QCOMPARE(clipboard->range(false), span);
    QCOMPARE(selection()->range(false), span);
    QCOMPARE(clipboardSpy.count(), 1);
    QCOMPARE(clipboardSpy.first().at(0).toBool(), true);
    // The whole list is compared, so the copy must move the transport exactly once, to the start
    // of the span.
    QCOMPARE(m_positions->positions, QList<qint64>{span.start});
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Copy")});
    // Away from the span's ends, where frames reach past it, the clipboard
    // is the active layer's sound.
    const Range inner{span.start + 2048, span.length - 4096};
    // The compared part runs from 8192 to 12288, leaving out 2048 frames at each end. The
    // clipboard went through the transform and back, hence a tolerance here, while the active
    // layer was only read and must be identical in the line after.
    QVERIFY(largestDifference(samplesOf(clipboard, inner), samplesOf(m_layer, inner)) < 1e-5f);
    QCOMPARE(samplesOf(m_layer), active);
}

void TestClipboard::cutAndDeleteLeaveRemainder_data()
{
    QTest::addColumn<int>("sampleType");
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut real") << int(SamplingFormat::Real) << true;
    QTest::newRow("delete real") << int(SamplingFormat::Real) << false;
    QTest::newRow("cut complex") << int(SamplingFormat::Complex) << true;
    QTest::newRow("delete complex") << int(SamplingFormat::Complex) << false;
}

void TestClipboard::cutAndDeleteLeaveRemainder()
{
    QFETCH(int, sampleType);
    QFETCH(bool, cut);
    setUp(SamplingFormat::SampleType(sampleType));
    select(SelectionTime);
    // Both copies have to be taken before the command runs, because it empties the selection and
    // changes the active layer.
    const LayerPtr expectedActive = Layer::createCopy(m_layer, false);
    const LayerPtr expectedClipboard = Layer::createCopy(selection(), false);
    // Both commands remove sound, but only the cut extracts it, so the same flag that picks the
    // command also decides whether the reference clipboard is computed. The selection has a gain
    // of 0.5, which leaves part of the sound in the layer instead of plain silence.
    referencePass(expectedActive, expectedClipboard, m_project->state().transform, cut, true);
    PromptRecorder prompts;

    if (cut)
        m_manager->cut();
    else
        m_manager->del();

    QVERIFY(prompts.requests.isEmpty());
    QVERIFY(selection()->isEmpty());
    QCOMPARE(m_recorder->historyNames.last(), cut ? QStringLiteral("Cut") : QStringLiteral("Delete"));
    // Removing sound must not shorten or move the layer; it only lowers what is inside the range.
    QCOMPARE(m_layer->range(false), expectedActive->range(false));
    QVERIFY(largestDifference(samplesOf(m_layer), samplesOf(expectedActive)) < 1e-6f);
    // The cut really removed something (the whole band of the sine).
    QVERIFY(largestDifference(samplesOf(m_layer), samplesOf(Layer::createCopy(expectedClipboard, false))) > 0.0f);
    if (cut) {
        QVERIFY(m_manager->clipboard());
        QCOMPARE(m_manager->clipboard()->range(false), expectedClipboard->range(false));
        // The reference pass turned this copy from the selection's own sound into the part taken
        // out of the active layer, and that part is what the clipboard must hold.
        QVERIFY(largestDifference(samplesOf(m_manager->clipboard()), samplesOf(expectedClipboard)) < 1e-6f);
    } else {
        QVERIFY(!m_manager->clipboard());
    }
}

void TestClipboard::silentActiveInformsAfterCommit_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("text");
    // The command still goes through and records its step. The box only informs that the active
    // layer had no sound under the selection, unlike the warnings in refusals, where no step is
    // recorded.
    QTest::newRow("copy") << int(Command::Copy) << "Copy" << "Nothing to copy in the active layer.";
    QTest::newRow("cut") << int(Command::Cut) << "Cut" << "Nothing to cut in the active layer.";
    QTest::newRow("delete") << int(Command::Delete) << "Delete" << "Nothing to delete in the active layer.";
}

void TestClipboard::silentActiveInformsAfterCommit()
{
    QFETCH(int, command);
    QFETCH(QString, step);
    QFETCH(QString, text);
    setUp();
    // A silent active layer, a selection of other sound.
    const std::vector<float> zeros(size_t(Frames), 0.0f);
    // A channel index takes one value per frame, so each channel is written separately from the
    // same zeros. With -1, as other tests use it, the values are interleaved for both channels.
    m_layer->writeSamples(zeros.data(), Range{0, Frames}, 0, true);
    m_layer->writeSamples(zeros.data(), Range{0, Frames}, 1, true);
    const LayerPtr other = makeSignalLayer(m_project->format(), QStringLiteral("B"), Frames, 3);
    selection()->copyFrom(other, Range{4096, 4096});
    // Both layers were written directly, so each change is announced before the command runs.
    // Otherwise buffers filled earlier could still hold the old sound of the active layer.
    IEvent::send(nullptr, LayerContentChange, m_layer->takeModifiedRange(), nullptr);
    IEvent::send(nullptr, LayerContentChange, selection()->takeModifiedRange(), nullptr);
    m_recorder->clear();

    QStringList stepsAtPrompt;
    // The recorded names are appended at the moment a box opens. A box shown before the step would
    // add nothing and leave the list empty, and a second box would add the name twice, so the
    // comparison at the end checks the order and the number of boxes together.
    Prompt::setResponder([&](const Prompt::Request& request) {
        stepsAtPrompt << m_recorder->historyNames;
        // The compare macros contain a plain return, which does not fit a responder that has to
        // return a button. The inner lambda returns nothing and so can hold them; the button is
        // returned in either case.
        [&] {
            QCOMPARE(int(request.kind), int(Prompt::Kind::Information));
            QCOMPARE(request.title, step);
            QCOMPARE(request.text, text);
        }();
        return QMessageBox::Ok;
    });
    run(m_manager.get(), Command(command));
    // The responder refers to local variables of this test, so it is removed before they go out of
    // scope.
    Prompt::setResponder({});

    // The information comes after the step was recorded.
    QCOMPARE(stepsAtPrompt, QStringList{step});
}

void TestClipboard::copyFromAllWithoutActiveLayer()
{
    setUp();
    const LayerPtr second = makeSignalLayer(m_project->format(), QStringLiteral("B"), Frames, 11);
    root().layer(LayerRoot::Project)->appendChild(second, false);
    IEvent::send(nullptr, LayerContentChange, LayerRange{root().layer(LayerRoot::Project), 0, Frames}, nullptr);
    const Range span{8192, 4096};
    // Copying from the Project group, not from one layer, puts the mix of its children into the
    // Selection.
    selection()->copyFrom(root().layer(LayerRoot::Project), span);
    IEvent::send(nullptr, LayerContentChange, selection()->takeModifiedRange(), nullptr);
    // With no active layer a plain copy would be refused, as the refusals table shows. Copy From
    // All has to work without one and without a prompt.
    m_project->activate(LayerPtr());
    PromptRecorder prompts;

    m_manager->copyFromAll();

    QVERIFY(prompts.requests.isEmpty());
    QVERIFY(m_manager->clipboard());
    QCOMPARE(m_recorder->historyNames.last(), QStringLiteral("Copy From All"));
    // The mix of both layers, not either one.
    const Range inner{span.start + 2048, span.length - 4096};
    QVERIFY(largestDifference(samplesOf(m_manager->clipboard(), inner),
                              samplesOf(root().layer(LayerRoot::Project), inner)) < 1e-5f);
}

void TestClipboard::pasteAtTransportPosition()
{
    setUp();
    select(SelectionTime);
    m_manager->copy();
    // A selection still present would make the paste remove it and use its start as the position,
    // which is the case of the next test.
    m_manager->deselect();
    // The paste moves the manager's clipboard to the new position, so the original range and
    // samples are kept in a copy.
    const LayerPtr clipboard = Layer::createCopy(m_manager->clipboard(), false);
    const auto before = samplesOf(m_layer);
    const qint64 position = 3000;
    IEvent::send(nullptr, TransportPositionChange, position, nullptr);

    m_manager->paste();

    // The clipboard is mixed in, starting at the transport position.
    const Range moved{position, clipboard->range(false).length};
    QCOMPARE(m_manager->clipboard()->range(false), moved);
    std::vector<float> expected = before;
    const auto pasted = samplesOf(clipboard);
    // The samples are interleaved stereo, so frame 3000 begins at float 6000. Adding, not
    // assigning, expresses that the paste mixes with the sound already there.
    for (size_t i = 0; i < pasted.size(); ++i)
        expected[size_t(position * 2) + i] += pasted[i];
    // The pasted part lies inside the layer, so the range must stay as it was.
    QCOMPARE(m_layer->range(false), (Range{0, Frames}));
    QVERIFY(largestDifference(samplesOf(m_layer), expected) < 1e-6f);
    QCOMPARE(m_recorder->historyNames.last(), QStringLiteral("Paste"));
}

void TestClipboard::pasteOverSelectionRemovesItFirst()
{
    setUp();
    select(4096.0);
    m_manager->copy();
    // At a gain of 1.0 the selection takes all the sound of its frames, so removing it first makes
    // a clear difference to the result of the paste.
    select(16384.0, 1.0);
    const qint64 selectionStart = selection()->range(false).start;
    const Snapshot before = Snapshot::of(root());
    // Cleared so that the first entry checked below is the first move made by the paste itself.
    m_positions->positions.clear();

    m_manager->paste();
    QCOMPARE(m_positions->positions.first(), selectionStart);
    const auto pasted = samplesOf(m_layer);

    // The same as deleting the selection and pasting at its start.
    m_history->undo();
    QVERIFY(Snapshot::of(root()) == before);
    // The undo brought back the selection together with the layer, so del removes the same sound
    // as the paste did. The transport is then set by hand to the place that the single paste chose
    // by itself.
    m_manager->del();
    IEvent::send(nullptr, TransportPositionChange, selectionStart, nullptr);
    m_manager->paste();
    QVERIFY(largestDifference(samplesOf(m_layer), pasted) < 1e-6f);
}

void TestClipboard::pasteOfOtherFormatAsksForRemix()
{
    setUp();
    select(SelectionTime);
    m_manager->copy();
    // Another project: mono at another rate; the clipboard survives.
    SamplingFormat mono = stereo();
    mono.sampleRate = 44100.0;
    mono.channels = 1;
    mono.channelsMask = 4;
    // The first project stays alive next to this one. Publishing the second is what makes it the
    // project that the manager works on.
    auto other = std::make_unique<TestSupport::TestProject>(mono);
    const LayerPtr target = makeSignalLayer(mono, QStringLiteral("M"), Frames, 5);
    other->root().layer(LayerRoot::Project)->appendChild(target, false);
    other->root().setActiveLayer(target);
    other->publish();
    const LayerPtr clipboard = m_manager->clipboard();
    QVERIFY(clipboard);
    const auto targetBefore = samplesOf(target);
    m_recorder->clear();

    // Rejecting the dialog must cancel the whole paste, with the target unchanged to the bit and
    // no step recorded. The found call makes sure that a dialog really opened, since a paste that
    // asked nothing would otherwise go unnoticed.
    ModalAnswer<> cancel(nullptr, ModalAnswer<>::Close::Reject);
    m_manager->paste();
    QVERIFY(cancel.found());
    QCOMPARE(samplesOf(target), targetBefore);
    QVERIFY(m_recorder->historyNames.isEmpty());

    ModalAnswer<> ok(nullptr, ModalAnswer<>::Close::Accept);
    m_manager->paste();
    QVERIFY(ok.found());
    // The recorder was not cleared between the two attempts, so a single name also proves that the
    // cancelled one left no step.
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Paste")});
    QVERIFY(largestDifference(samplesOf(target), targetBefore) > 0.0f);
    // The clipboard itself keeps its format and place.
    QCOMPARE(m_manager->clipboard(), clipboard);
    // The conversion has to work on something other than the clipboard, so that the same clipboard
    // can still be pasted into a stereo project later.
    QCOMPARE(clipboard->format(), stereo());
}

void TestClipboard::pasteOfOtherFormatMixesConvertedSamples_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("mono at the same rate") << 48000.0;
    QTest::newRow("mono at another rate") << 44100.0;
}

// The stereo clipboard pasted into a mono project: the proposed remix (left
// and right at half weight each into the centre) and, at another rate, the
// resampling, mixed in at the transport position.
void TestClipboard::pasteOfOtherFormatMixesConvertedSamples()
{
    QFETCH(double, rate);
    setUp();
    select(SelectionTime);
    m_manager->copy();
    // This copy is converted in place further down, where it serves as the reference, so the
    // manager's clipboard must not be used for it.
    const LayerPtr clipboard = Layer::createCopy(m_manager->clipboard(), false);
    SamplingFormat mono = stereo();
    mono.sampleRate = rate;
    mono.channels = 1;
    mono.channelsMask = 4;
    auto other = std::make_unique<TestSupport::TestProject>(mono);
    const LayerPtr target = makeSignalLayer(mono, QStringLiteral("M"), Frames, 5);
    other->root().layer(LayerRoot::Project)->appendChild(target, false);
    other->root().setActiveLayer(target);
    other->publish();
    const qint64 position = 2000;
    IEvent::send(nullptr, TransportPositionChange, position, nullptr);
    const std::vector<float> before = samplesOf(target);

    ModalAnswer<> answer(nullptr, ModalAnswer<>::Close::Accept);
    m_manager->paste();
    QVERIFY(answer.found());

    std::vector<float> converted;
    if (rate == clipboard->format().sampleRate) {
        // Worked out here: the mean of both channels.
        const std::vector<float> stereo = samplesOf(clipboard);
        for (size_t i = 0; i + 1 < stereo.size(); i += 2)
            converted.push_back(0.5f * stereo[i] + 0.5f * stereo[i + 1]);
    } else {
        // Two source channels feed one target channel, and the weights are given as source,
        // target, weight. At another rate the reference comes from convertFormat, so this row
        // checks that the paste uses the same conversion and places it correctly, not the
        // resampling method itself.
        Matrix halves(2, 1);
        halves.setWeight(0, 0, 0.5f);
        halves.setWeight(1, 0, 0.5f);
        clipboard->convertFormat(mono, halves, nullptr);
        converted = samplesOf(clipboard);
    }
    // Guards the loop below against running past the end of expected. The target is mono, so
    // frames and floats are the same number and no factor of 2 is needed.
    QVERIFY(!converted.empty() && position + qint64(converted.size()) <= Frames);
    std::vector<float> expected = before;
    for (size_t i = 0; i < converted.size(); ++i)
        expected[size_t(position) + i] += converted[i];
    QCOMPARE(target->range(false), (Range{0, Frames}));
    QVERIFY(largestDifference(samplesOf(target), expected) < 1e-6f);
    QCOMPARE(m_recorder->historyNames.last(), QStringLiteral("Paste"));
}

void TestClipboard::pasteToNewNaming_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("groupName");
    QTest::addColumn<QString>("expected");
    // The new number is one above the highest found, or 1 if there is none. Only a complete name
    // counts: "Layers 4" and "Layer 7b" are passed over, while extra blanks are accepted. Layers
    // inside groups and the names of groups count too, so a group "Layer 7" holding "Layer 3"
    // leads to "Layer 8".
    QTest::newRow("other names") << QStringList{"B", "Layers 4"} << QString() << "Layer 1";
    QTest::newRow("layer 7") << QStringList{"Layer 7", "Layer 2"} << QString() << "Layer 8";
    QTest::newRow("layer 7b ignored") << QStringList{"Layer 7b"} << QString() << "Layer 1";
    QTest::newRow("blanks around") << QStringList{"Layer  9 "} << QString() << "Layer 10";
    QTest::newRow("nested layer") << QStringList{"Layer 11"} << "Group" << "Layer 12";
    QTest::newRow("group named") << QStringList{"Layer 3"} << "Layer 7" << "Layer 8";
    // This is the largest signed 64-bit number, and adding 1 would overflow. The expected name
    // stays at the limit, so here the new layer shares its name with the existing one.
    QTest::newRow("huge number") << QStringList{"Layer 9223372036854775807"} << QString()
                                 << "Layer 9223372036854775807";
}

void TestClipboard::pasteToNewNaming()
{
    QFETCH(QStringList, names);
    QFETCH(QString, groupName);
    QFETCH(QString, expected);
    setUp();
    const LayerPtr project = root().layer(LayerRoot::Project);
    LayerPtr parent = project;
    if (!groupName.isEmpty()) {
        parent = LayerGroup::create(m_project->format(), groupName, true, false, 1, 1.0f, Qt::white, true, true);
        project->appendChild(parent, false);
    }
    for (const QString& name : names)
        parent->appendChild(makeSignalLayer(m_project->format(), name, 1000, 1), false);
    // The active layer moves into the group, so the new layer lands there.
    if (parent != project) {
        // The layer is taken out of the Project before it is added to the group, so that it has
        // one parent at a time. The root change is announced once, after the whole rearrangement.
        project->removeChild(m_layer, 0);
        parent->appendChild(m_layer, false);
    }
    IEvent::send(nullptr, LayerRootChange, root(), nullptr);
    select(SelectionTime);
    m_manager->copy();
    const LayerPtr clipboard = m_manager->clipboard();
    // Read before the paste, because the new layer takes this index and pushes the active one down
    // by one. In the "nested layer" row the active layer is second in the group, so the new one
    // gets index 1 and the old one index 2.
    const int activeIndex = int(parent->children(0).indexOf(m_layer));
    IEvent::send(nullptr, TransportPositionChange, qint64(500), nullptr);

    m_manager->pasteToNew();

    const LayerPtr created = root().layer(LayerRoot::Active);
    QVERIFY(created && created != m_layer);
    QCOMPARE(created->name(), expected);
    QCOMPARE(int(parent->children(0).indexOf(created)), activeIndex);
    QCOMPARE(int(parent->children(0).indexOf(m_layer)), activeIndex + 1);
    // The new layer starts at the transport position; the transport then
    // goes to the start of the selection, which is gone.
    QVERIFY(selection()->isEmpty());
    QCOMPARE(created->range(false).start, qint64(500));
    QCOMPARE(m_positions->positions.last(), clipboard->range(false).start);
    // Only the samples are compared here; the place of the new layer was checked separately above.
    QCOMPARE(samplesOf(created), samplesOf(clipboard));
    // The manager must already have a buffer for the new layer, which is active from now on.
    QVERIFY(m_manager->buffer(created));
    QCOMPARE(m_recorder->historyNames.last(), QStringLiteral("Paste To New"));
}

void TestClipboard::pasteToNewWithoutActiveGoesFirst()
{
    setUp();
    select(SelectionTime);
    m_manager->copy();
    m_manager->deselect();
    // Without an active layer there is no neighbour to insert before, so the new layer goes to the
    // top of the Project group.
    m_project->activate(LayerPtr());
    IEvent::send(nullptr, TransportPositionChange, qint64(100), nullptr);

    m_manager->pasteToNew();
    m_manager->pasteToNew();

    const QList<LayerPtr> children = root().layer(LayerRoot::Project)->children(0);
    // The first became active, so the second lands just before it.
    QCOMPARE(children.size(), 3);
    // The second name follows from the first paste: "Layer 1" exists by then, so the next number
    // is 2.
    QCOMPARE(children.at(0)->name(), QStringLiteral("Layer 2"));
    QCOMPARE(children.at(1)->name(), QStringLiteral("Layer 1"));
    QCOMPARE(children.at(2), m_layer);
    QCOMPARE(children.at(0)->range(false).start, qint64(100));
    QCOMPARE(root().layer(LayerRoot::Active), children.at(0));
    // Two independent layers, neither of them the clipboard.
    QVERIFY(children.at(0) != m_manager->clipboard() && children.at(1) != m_manager->clipboard());
    const auto second = samplesOf(children.at(1));
    const std::vector<float> ones(64, 1.0f);
    // Writes 32 stereo frames of ones into one of the new layers. If the two shared their samples,
    // the comparison that follows would see the change in the other.
    children.at(0)->writeSamples(ones.data(), Range{100, 32}, -1, true);
    QCOMPARE(samplesOf(children.at(1)), second);
}

void TestClipboard::timeDialogs_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("withSelection");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("unit");
    const int seconds = Convert::TimeSeconds;
    const int clock = Convert::TimeDecimal;
    // With a selection the dialog proposes its start and length, and without one the transport
    // position and a length of 0. The unit column changes between the rows so that the proposals
    // are checked in both notations.
    QTest::newRow("insert proposes selection") << int(Command::InsertTime) << true << true << "Insert Time" << clock;
    QTest::newRow("insert proposes position") << int(Command::InsertTime) << false << true << "Insert Time"
                                              << seconds;
    QTest::newRow("delete") << int(Command::DeleteTime) << true << true << "Delete Time" << seconds;
    QTest::newRow("crop") << int(Command::CropTime) << false << true << "Crop Time" << clock;
    QTest::newRow("cancelled") << int(Command::CropTime) << true << false << "Crop Time" << seconds;
}

void TestClipboard::timeDialogs()
{
    QFETCH(int, command);
    QFETCH(bool, withSelection);
    QFETCH(bool, accept);
    QFETCH(QString, title);
    QFETCH(int, unit);
    setUp();
    if (withSelection)
        select(SelectionTime);
    const qint64 position = 4321;
    IEvent::send(nullptr, TransportPositionChange, position, nullptr);
    IEvent::send(nullptr, TimeUnitChange, unit, nullptr);
    m_recorder->clear();
    const Snapshot before = Snapshot::of(root());
    // Read before the command, because an accepted time edit empties the selection. Without a
    // selection the span is not used for the expected texts.
    const Range span = selection()->range(false);
    const Convert shown(&m_project->format(), &m_project->state().transform, unit);

    QString startText;
    QString lengthText;
    QString shownTitle;
    // The lambda runs while the dialog is open inside the command. It has to read the proposed
    // texts before typing its own values over them.
    ModalAnswer<> answer([&](QDialog* dialog) {
        shownTitle = dialog->windowTitle();
        startText = field(dialog, "start")->text();
        lengthText = field(dialog, "length")->text();
        field(dialog, "start")->setText(QStringLiteral("0.1"));
        field(dialog, "length")->setText(QStringLiteral("0.05"));
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    run(m_manager.get(), Command(command));
    QVERIFY(answer.found());
    QCOMPARE(shownTitle, title);
    QCOMPARE(startText, shown.timeText(double(withSelection ? span.start : position)));
    QCOMPARE(lengthText, shown.timeText(double(withSelection ? span.length : 0)));
    // Not the samples the manager counts in.
    QVERIFY(startText != QString::number(withSelection ? span.start : position));

    // The values had been typed before the dialog was rejected, so this also checks that typing
    // alone changes nothing.
    if (!accept) {
        QVERIFY(Snapshot::of(root()) == before);
        QVERIFY(m_recorder->historyNames.isEmpty());
        return;
    }
    QCOMPARE(m_recorder->historyNames, QStringList{title});
    QVERIFY(selection()->isEmpty());
    // At 48000 frames per second, 0.1 s is frame 4800 and 0.05 s is 2400 frames. From 24000 frames
    // an insert makes 26400 and a delete 21600. A crop leaves 4800 to 7200 at its old place, not
    // moved to zero.
    const Range typed{4800, 2400};
    Range expected{0, Frames};
    if (command == int(Command::InsertTime))
        expected.length += typed.length;
    else if (command == int(Command::DeleteTime))
        expected.length -= typed.length;
    else
        expected = typed;
    QCOMPARE(m_layer->range(false), expected);
    if (command == int(Command::CropTime)) {
        const std::vector<float>& old = before.samples.first();
        // Frames are doubled to get float positions in the interleaved data, so the kept part is
        // 9600 to 14400. The comparison is exact, because a crop must not recompute the samples it
        // keeps.
        QCOMPARE(samplesOf(m_layer), std::vector<float>(old.begin() + typed.start * 2, old.begin() + typed.end() * 2));
    }
}

void TestClipboard::refusals_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // setup: letters applied in order: n no active layer, g a group active,
    // h the active layer hidden, s a selection, c a filled clipboard, e the
    // Project group emptied.
    const QString noActive = QStringLiteral("No Active Layer");
    const QString hidden = QStringLiteral("Active Layer not visible");
    const QString noSelection = QStringLiteral("No Selection");
    QTest::newRow("copy no active") << int(Command::Copy) << "n" << noActive
                                    << "A layer must be active to copy from.";
    QTest::newRow("cut no active") << int(Command::Cut) << "n" << noActive << "A layer must be active to cut from.";
    QTest::newRow("delete no active") << int(Command::Delete) << "n" << noActive
                                      << "A layer must be active to delete from.";
    QTest::newRow("paste no active") << int(Command::Paste) << "nc" << noActive
                                     << "A layer must be active to paste to.";
    // Two reasons apply in this row, which fixes their order: the group is reported before the
    // hidden state. "copy hidden before selection" does the same for hidden against a missing
    // selection.
    QTest::newRow("cut group before hidden") << int(Command::Cut) << "gh" << "Cannot cut from a group"
                                             << "You can only cut from a layer, not from a group.";
    QTest::newRow("delete group") << int(Command::Delete) << "gs" << "Cannot delete from a group"
                                  << "You can only delete from a layer, not from a group.";
    QTest::newRow("paste group") << int(Command::Paste) << "gc" << "Cannot paste to a group"
                                 << "You can only paste to a layer, not to a group.";
    // A group is a valid source for a copy, so the check goes on to the missing selection, where
    // cut, delete and paste stop at the group.
    QTest::newRow("copy from a group") << int(Command::Copy) << "g" << noSelection
                                       << "You must select something to copy.";
    QTest::newRow("copy hidden before selection") << int(Command::Copy) << "h" << hidden
                                                  << "Active Layer is not visible.";
    QTest::newRow("paste hidden") << int(Command::Paste) << "hc" << hidden << "Active Layer is not visible.";
    QTest::newRow("cut no selection") << int(Command::Cut) << "" << noSelection
                                      << "You must select something to cut.";
    QTest::newRow("delete no selection") << int(Command::Delete) << "" << noSelection
                                         << "You must select something to delete.";
    QTest::newRow("copy from all no selection") << int(Command::CopyFromAll) << "n" << noSelection
                                                << "You must select something to copy.";
    QTest::newRow("paste empty clipboard") << int(Command::Paste) << "s" << "Empty Clipboard" << "Nothing to paste.";
    // Pasting to a new layer needs no active one, so with none active the empty clipboard is the
    // reason given.
    QTest::newRow("paste to new empty clipboard") << int(Command::PasteToNew) << "n" << "Empty Clipboard"
                                                  << "Nothing to paste.";
    // An empty title means that no box may appear. In an empty project the commands do nothing and
    // stay silent, although the missing active layer would also be a reason to refuse.
    QTest::newRow("copy empty project") << int(Command::Copy) << "sne" << QString() << QString();
    QTest::newRow("paste empty project") << int(Command::Paste) << "ne" << QString() << QString();
}

void TestClipboard::refusals()
{
    QFETCH(int, command);
    QFETCH(QString, setup);
    QFETCH(QString, title);
    QFETCH(QString, text);
    setUp();
    // The clipboard is filled ahead of the other letters wherever c stands, because copying needs
    // an active and visible layer, which n, g and h take away. In "nc" the copy thus runs first.
    // The deselect makes sure that only s leaves a selection.
    if (setup.contains(QLatin1Char('c'))) {
        select(SelectionTime);
        m_manager->copy();
        m_manager->deselect();
    }
    for (const QChar step : setup) {
        if (step == QLatin1Char('n')) {
            m_project->activate(LayerPtr());
        } else if (step == QLatin1Char('g')) {
            const LayerPtr group = LayerGroup::create(m_project->format(), QStringLiteral("G"), true, false, 1, 1.0f,
                                                      Qt::white, true, true);
            root().layer(LayerRoot::Project)->removeChild(m_layer, 0);
            group->appendChild(m_layer, false);
            root().layer(LayerRoot::Project)->appendChild(group, false);
            IEvent::send(nullptr, LayerRootChange, root(), nullptr);
            m_project->activate(group);
        } else if (step == QLatin1Char('h')) {
            // After g the active entry is a group and otherwise a plain layer, so the cast decides
            // which of the two classes holds the flag. The flag is set directly, without an event,
            // and the command has to read it when it runs.
            const LayerPtr active = root().layer(LayerRoot::Active);
            if (auto* plain = dynamic_cast<Layer*>(active.data()))
                plain->m_enabled = false;
            else
                static_cast<LayerGroup*>(active.data())->m_enabled = false;
        } else if (step == QLatin1Char('s')) {
            select(SelectionTime);
        } else if (step == QLatin1Char('e')) {
            root().layer(LayerRoot::Project)->removeAllChildren();
            IEvent::send(nullptr, LayerRootChange, root(), nullptr);
        }
    }
    // The preparation may have recorded steps of its own, and the check below demands an empty
    // list.
    m_recorder->clear();
    const Snapshot before = Snapshot::of(root());
    PromptRecorder prompts;

    run(m_manager.get(), Command(command));

    if (title.isEmpty()) {
        QVERIFY(prompts.requests.isEmpty());
    } else {
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(int(prompts.requests.first().kind), int(Prompt::Kind::Warning));
        QCOMPARE(prompts.requests.first().title, title);
        QCOMPARE(prompts.requests.first().text, text);
    }
    // A refused command must leave no trace: no step in the history and each compared layer as it
    // was, whichever reason was given.
    QVERIFY(m_recorder->historyNames.isEmpty());
    QVERIFY(Snapshot::of(root()) == before);
}

// Without session storage no clipboard copy can be made: the cut must then
// keep the selected sound where it is instead of dropping it.
void TestClipboard::cutRefusedWhenClipboardCannotBeMade()
{
    setUp();
    // The selection is made while the session path still works; only the clipboard copy is meant
    // to fail.
    select(SelectionTime);
    m_recorder->clear();
    const Snapshot before = Snapshot::of(root());
    QSignalSpy clipboardSpy(m_manager.get(), &DataManager::clipboardEnabled);
    QTemporaryDir folder;
    QFile plain(folder.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Below a plain file no folder can ever be made, whatever the rights.
    qApp->setProperty("sessionpath", plain.fileName() + QStringLiteral("/session"));
    // A failing check returns early from the test, so the path is put back by a scope guard.
    // Otherwise the tests that follow would have no usable session storage.
    auto restore = qScopeGuard([] { qApp->setProperty("sessionpath", QDir::tempPath()); });
    // This also demands the warning: Qt Test fails the test if an announced message does not
    // arrive.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create the session folder"));
    PromptRecorder prompts;

    m_manager->cut();

    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(int(prompts.requests.first().kind), int(Prompt::Kind::Warning));
    QCOMPARE(prompts.requests.first().title, QStringLiteral("Cannot cut"));
    QCOMPARE(prompts.requests.first().text, QStringLiteral("The selection could not be copied to the clipboard."));
    QVERIFY(m_recorder->historyNames.isEmpty());
    QVERIFY(!m_manager->clipboard());
    // The signal would tell listeners that there is something to paste, so it must not be sent
    // when the copy failed.
    QCOMPARE(clipboardSpy.count(), 0);
    QVERIFY(Snapshot::of(root()) == before);
}

void TestClipboard::undoRestoresExactly_data()
{
    addCommandRows({Command::Copy, Command::CopyFromAll, Command::Cut, Command::Delete, Command::Paste,
                    Command::PasteToNew, Command::InsertTime, Command::DeleteTime, Command::CropTime});
}

void TestClipboard::undoRestoresExactly()
{
    QFETCH(int, command);
    QFETCH(QString, step);
    setUpClipboardAndSelection();
    const Snapshot before = Snapshot::of(root());
    // The history already holds the steps of the preparation, so only the growth by one row is
    // checked.
    const int rows = m_history->history().size();
    m_recorder->clear();

    // Only the time edits ask; the answer is withdrawn unused for the others.
    ModalAnswer<> answer(nullptr, ModalAnswer<>::Close::Accept);
    run(m_manager.get(), Command(command));

    QCOMPARE(m_recorder->historyNames, QStringList{step});
    QCOMPARE(m_history->history().size(), rows + 1);
    // Shows that the command changed something, since the check after the undo would otherwise
    // pass without an undo doing anything. This holds for the copy commands too, which trim the
    // selection.
    QVERIFY(!(Snapshot::of(root()) == before));
    m_history->undo();
    QVERIFY(Snapshot::of(root()) == before);
}

void TestClipboard::refusedWriteUndoesTheEdit_data()
{
    // These are the commands that change the active layer itself. The copies leave it alone, and
    // Paste To New adds a layer beside it.
    addCommandRows({Command::Cut, Command::Delete, Command::Paste, Command::InsertTime, Command::DeleteTime,
                    Command::CropTime});
}

// Storage that refuses a write in the middle of an edit (a full disk; here
// a file size limit) fails the whole edit: every layer bit for bit as
// before it, no step, the project not marked changed, and one box naming
// the system's reason. With the space back, the same edit is made.
void TestClipboard::refusedWriteUndoesTheEdit()
{
    QFETCH(int, command);
    QFETCH(QString, step);
    setUpClipboardAndSelection();
    const Snapshot before = Snapshot::of(root());
    const int rows = m_history->history().size();
    // The preparation may already have marked the project as changed, so the flag is compared with
    // this earlier value and not with false.
    const bool modified = m_project->state().modified;
    m_recorder->clear();
    QList<Prompt::Request> boxes;
    Prompt::setResponder([&](const Prompt::Request& request) {
        boxes << request;
        return QMessageBox::Ok;
    });

    {
        // The limit holds only inside this block and is lifted before the snapshot is compared and
        // the edit repeated. It is 163840 bytes; for scale, 24000 stereo frames of 32-bit floats
        // take 192000.
        const TestSupport::FileSizeLimit full(160 * 1024);
        QVERIFY(full.isOk());
        ModalAnswer<> answer(nullptr, ModalAnswer<>::Close::Accept);
        run(m_manager.get(), Command(command));
    }

    QVERIFY(Snapshot::of(root()) == before);
    QCOMPARE(m_recorder->historyNames, QStringList());
    QCOMPARE(m_history->history().size(), rows);
    QCOMPARE(m_project->state().modified, modified);
    // One failed edit may ask for several writes, but the user must get a single box for all of
    // them.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(int(boxes.first().kind), int(Prompt::Kind::Warning));
    QCOMPARE(boxes.first().title, step + QStringLiteral(" Not Done"));
    // EFBIG is the error the system reports for a write beyond the file size limit, so its text
    // shows that the true cause reached the user.
    QVERIFY2(boxes.first().text.contains(qt_error_string(EFBIG)), qPrintable(boxes.first().text));

    ModalAnswer<> answer(nullptr, ModalAnswer<>::Close::Accept);
    // The repeated edit shows that the failure left nothing behind that blocks further work. The
    // box count is checked again afterwards and must still be 1.
    run(m_manager.get(), Command(command));
    QCOMPARE(m_recorder->historyNames, QStringList{step});
    QVERIFY(!(Snapshot::of(root()) == before));
    QCOMPARE(boxes.size(), 1);
}

void TestClipboard::nextStrokeSeesNewAudio_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("selectionTool");
    QTest::newRow("insert time") << int(Command::InsertTime) << false;
    QTest::newRow("delete time") << int(Command::DeleteTime) << false;
    QTest::newRow("crop time") << int(Command::CropTime) << false;
    // The copy changes the Selection, not the active layer, so the second stroke has to go into
    // the Selection to notice a stale buffer there.
    QTest::newRow("copy trims the selection") << int(Command::Copy) << true;
    QTest::newRow("deselect") << -1 << true;
}

// After each edit, a stroke must give what it gives with a manager whose
// buffers never saw the old audio.
void TestClipboard::nextStrokeSeesNewAudio()
{
    QFETCH(int, command);
    QFETCH(bool, selectionTool);
    // The first index is the pass, 0 for the manager that lived through the edit and 1 for a new
    // one. The second is 0 for the active layer and 1 for the Selection.
    std::vector<float> results[2][2];
    for (const bool fresh : {false, true}) {
        // Each pass needs a project of its own, so init and cleanup are called by hand here. Qt
        // Test calls both again around the test, which means that the teardown also has to work
        // when the project is already gone.
        init();
        setUp();
        if (selectionTool) {
            // The first stroke makes the manager load the audio around this place into its
            // buffers. That is what could go stale once the edit has changed it.
            select(SelectionTime, 0.7, 16);
        } else {
            m_tool->setProperty("frames", 16);
            stroke(SelectionTime);
        }
        ModalAnswer<> answer([](QDialog* dialog) {
            field(dialog, "start")->setText(QStringLiteral("6000"));
            field(dialog, "length")->setText(QStringLiteral("15000"));
            dialog->accept();
        });
        if (command < 0)
            m_manager->deselect();
        else
            run(m_manager.get(), Command(command));
        // The new manager takes over after the edit and learns of the project through publish, so
        // its buffers can only be filled from the edited audio.
        if (fresh) {
            m_manager = std::make_unique<DataManager>();
            m_project->publish();
        }
        if (selectionTool) {
            // The second stroke lies close to the first and has a different gain, so that it works
            // on frames the old manager has probably buffered already.
            select(SelectionTime + 1024.0, 0.3, 16);
        } else {
            m_tool->setProperty("frames", 16);
            stroke(SelectionTime - 5000.0);
        }
        results[fresh][0] = samplesOf(m_layer);
        results[fresh][1] = samplesOf(selection());
        cleanup();
    }
    // The pass with the new manager is the reference. Stale frames in the old one would show up as
    // a difference in the layer or in the Selection, so both are compared.
    QVERIFY(largestDifference(results[0][0], results[1][0]) < 1e-5f);
    QVERIFY(largestDifference(results[0][1], results[1][1]) < 1e-5f);
}

// The commands open dialogs, so this test needs the full application object with widgets. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
