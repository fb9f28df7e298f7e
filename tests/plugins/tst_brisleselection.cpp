// What one pointer record of the selection tool selects. The project runs
// through the edit manager; where exact bins matter, the tool reads and
// writes spectra of known bins instead of the manager's buffers.
//
// Transform: 960 samples, overlap 4 (hop 240), zero padding 2, at 48 kHz, so
// bin b is b x 25 Hz and frame f is centred on sample f x 240. The default
// maximum width of 0.3 s reaches 30 + 4 frames to either side.

#include "tests/support/EditFixture.h"
#include "tests/plugins/BrisleBar.h"
#include "tests/plugins/FakeSpectrum.h"

#include "pluginapi/WindowType.h"

#include <QPointer>

#include <cmath>
#include <functional>
#include <set>

using namespace edittest;
using namespace BrisleBar;

namespace {

// Samples between two frame centres, 960 / 4. run() multiplies a record's frame and bin by Hop and
// BinHz to place the event, so both have to be changed together with the Transform that init()
// builds.
constexpr int Hop = 240;
constexpr double BinHz = 25.0;
// The fake frames run from -120 to 399. The fake scenarios point at frames 0 to 300 and a band
// reaches 34 frames further, so -34 to 334 must fit with room to spare.
constexpr int FirstFakeFrame = -120;
constexpr int FakeFrames = 520;
// Bin 100 lies at 2500 Hz. The highest peak in the scenarios is at bin 60, and 6 bins of thickness
// above it still stay inside.
constexpr int FakeTopBin = 100;

// One pointer record: at the centre of a frame, on a bin.
struct Record
{
    int frame;
    int bin;
    // 1 is a press. 0 is a hover while nothing is pressed and a release after a press, so its
    // meaning depends on the record before it. The leaving scenario sends -1.
    float pressure;
    // Held keys as an int: Alt turns the record into a subtraction and Shift into an addition,
    // whatever mode button was chosen.
    int modifiers = 0;
};

struct Fakes
{
    // The tool gets raw pointers to these four through useFakes(), so a Fakes object has to live
    // as long as a scenario runs.
    FakeSpectrum active{2, FirstFakeFrame, FakeFrames, FakeTopBin};
    FakeSpectrum selection{2, FirstFakeFrame, FakeFrames, FakeTopBin};
    FakeSpectrum selectionPreview{2, FirstFakeFrame, FakeFrames, FakeTopBin};
    FakeSpectrum activePreview{2, FirstFakeFrame, FakeFrames, FakeTopBin};

    // The same peak in every frame.
    void steadyPeak(int bin, float level)
    {
        // The peak fills the whole frame range, so a band ends where the tool's maximum width ends
        // it and not where the signal stops.
        for (int frame = active.firstFrame(); frame <= active.lastFrame(); ++frame)
            active.addPeak(frame, bin, level);
    }

    // A low level in every bin, so that a band shows its whole width.
    void noiseFloor(float level)
    {
        // The hover scenario calls this before steadyPeak(), which gives 0.01 + 1.0 = 1.01 at the
        // peak's bin. Its fade check divides by that sum.
        for (int frame = active.firstFrame(); frame <= active.lastFrame(); ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                for (int bin = 0; bin <= active.topBin(); ++bin)
                    active.set(frame, channel, bin, Complex{level, 0.0f});
            }
        }
    }
};

// What the records left behind, record by record.
struct Outcome
{
    QList<bool> results;            // execute's answers (fake spectra only)
    QList<Qt::CursorShape> cursors; // the tool's cursor after each record
    // An entry of -1 means that none of the three buttons was checked.
    QList<int> checkedModes;        // the checked mode button: 0 replace, 1 add, 2 subtract
    QList<std::vector<float>> selectionSamples; // the Selection layer (manager's buffers only)
    // Covers the records alone, because run() clears the recorder after the scenario has been
    // arranged.
    QStringList steps;              // history steps recorded
};

} // namespace

// Declared ahead because the callbacks in Scenario take the class by reference, while the class in
// turn names Scenario in run().
class TestBrisleSelection;

namespace {

// One data row of execute(): run() calls arrange, feeds the records one by one and gathers an
// Outcome, which check then compares with what is expected.
struct Scenario
{
    // True calls the tool's execute() directly on the fake spectra, for exact bins. False sends
    // the events through the edit manager, so that samples in the layers and history steps can be
    // checked.
    bool fakeSpectra = true;
    // May be left empty; run() tests it before the call.
    std::function<void(TestBrisleSelection&)> arrange;
    QList<Record> records;
    // Has to be set in each row: execute() calls it without a test, and an empty std::function
    // throws.
    std::function<void(TestBrisleSelection&, const Outcome&)> check;
};

} // namespace

// Lets QTest carry a Scenario in a data column. The macro has to stand outside any namespace, so
// the anonymous one is closed before it.
Q_DECLARE_METATYPE(Scenario)

class TestBrisleSelection : public QObject, public EditFixture
{
    Q_OBJECT

public:
    IToolPlugin* tool() const { return m_brisle; }
    // Valid between init() and cleanup(), which create and free the object behind it.
    Fakes& fakes() { return *m_fakes; }
    // selectStart() is a free function, so it reaches the layers and the manager through these
    // public accessors, as the callbacks of the scenarios do.
    LayerPtr selectionLayer() { return selection(); }
    LayerPtr previewLayer() { return root().layer(LayerRoot::SelectionPreview); }
    LayerPtr signalLayer() const { return m_layer; }
    DataManager& manager() { return *m_manager; }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void execute_data();
    void execute();
    void strokeLosingItsLayerEndsItsStep();

private:
    void useFakes();
    Outcome run(const Scenario& scenario);

    // The macro has to expand to a string literal holding the plugin's path, because
    // QStringLiteral accepts nothing else.
    QPluginLoader m_brisleLoader{QStringLiteral(KORVANE_BRISLE_PLUGIN)};
    IToolPlugin* m_brisle = nullptr;
    QActionGroup m_toolActions{nullptr};
    std::unique_ptr<Fakes> m_fakes;
};

// The plugin is loaded once and the same tool instance serves all rows. Whatever a scenario
// changes in it therefore lasts until cleanup() puts it back.
void TestBrisleSelection::initTestCase()
{
    loadFixtureTool();
    m_brisle = loadTool(m_brisleLoader);
    // Stops before the null tool is used below; a failure here also keeps the test functions from
    // running.
    QVERIFY2(m_brisle, qPrintable(m_brisleLoader.errorString()));
    joinToolGroup(m_brisle, m_toolActions);
    // Puts the tool under test in the fixture's place for it before init() builds the first
    // project with attachTool set.
    m_tool = m_brisle;
}

// QTest calls this before each data row, so a row starts with a new project and new fakes whose
// write and clear counts begin at zero.
void TestBrisleSelection::init()
{
    Setup setup;
    // The last three arguments are size, overlap and zero padding: 960 / 4 gives the hop of 240,
    // and 48000 / (960 x 2) gives 25 Hz per bin.
    setup.transform = Transform(SamplingFormat::Real, int(WindowType::BlackmanHarris), 960, 4, 2);
    setup.attachTool = true;
    buildProject(setup);
    m_fakes = std::make_unique<Fakes>();
}

// Settings, mode and the Deselect tick live in the shared tool instance. Without these steps a
// harmonics or deselect row would change what the next row does.
void TestBrisleSelection::cleanup()
{
    m_brisle->resetSettings();
    chooseMode(m_brisle, QStringLiteral("Frequency Selection"));
    menuAction(m_brisle->menu(), QStringLiteral("Deselect"))->setChecked(false);
    m_fakes.reset();
    tearDownProject();
}

// Replaces the buffers the tool received when the project was built, so it has to run after
// init(). It also has to run before a scenario's arrange, since one row replaces an entry made
// here with a null buffer.
void TestBrisleSelection::useFakes()
{
    IToolPlugin* t = m_brisle;
    t->activeBuffer = &m_fakes->active;
    t->selectionBuffer = &m_fakes->selection;
    t->selectionPreviewBuffer = &m_fakes->selectionPreview;
    t->activePreviewBuffer = &m_fakes->activePreview;
    // The selection and its preview are registered a second time under their layers, so that a
    // lookup by layer finds the same fakes as the direct pointers.
    t->spectralBuffers.insert(t->selectionLayer, &m_fakes->selection);
    t->spectralBuffers.insert(t->selectionPreviewLayer, &m_fakes->selectionPreview);
}

// Returns what the records left behind without judging it. The two paths fill different lists:
// results stays empty when the manager is used, and selectionSamples stays empty with the fakes.
Outcome TestBrisleSelection::run(const Scenario& scenario)
{
    if (scenario.fakeSpectra)
        useFakes();
    if (scenario.arrange)
        scenario.arrange(*this);
    // Arranging may record history steps too. Clearing here, after arrange and before the first
    // record, leaves just the steps of the stroke.
    m_recorder->clear();

    Outcome outcome;
    MouseEvent event;
    // Shared by all records of the fake path. If execute() leaves the cursor alone, the entry for
    // that record repeats the shape set before it.
    QCursor cursor;
    for (const Record& record : scenario.records) {
        // Record {100, 40} becomes sample 24000 at 1000 Hz, exactly on a frame centre and a bin,
        // so no rounding enters the expected cells.
        event.advance(double(record.frame) * Hop, record.bin * BinHz, 0.0, 0.0, 1.0, 1.0, record.pressure,
                      record.modifiers);
        if (scenario.fakeSpectra) {
            // The manager would commit its own buffers, which the tool leaves alone here.
            QPainterPath drawing;
            ControlPointList points;
            outcome.results << m_brisle->execute(&event, &cursor, &drawing, &points, -1);
            outcome.cursors << cursor.shape();
        } else {
            IEvent::send(nullptr, MousePositionChange, event, nullptr);
            outcome.cursors << m_recorder->lastCursor.shape();
            // Kept after each record, so that a check can compare the layer after the press with
            // the layer after a later record.
            outcome.selectionSamples << samplesOf(selection());
        }
        // Read after the tool has handled the record, so the entry shows the mode in force with
        // that record's modifiers.
        outcome.checkedModes << (button(m_brisle, Add)->isChecked() ? 1
                                 : button(m_brisle, Subtract)->isChecked() ? 2
                                 : button(m_brisle, Replace)->isChecked() ? 0
                                                                            : -1);
    }
    outcome.steps = m_recorder->historyNames;
    return outcome;
}

namespace {

// The frames in which a channel's bin is above `level`.
std::set<int> framesAbove(FakeSpectrum& spectrum, int channel, int bin, float level)
{
    // The comparison is strict: with a level of 0, a frame faded to exactly zero does not count.
    std::set<int> frames;
    for (int frame = spectrum.firstFrame(); frame <= spectrum.lastFrame(); ++frame) {
        if (spectrum.magnitude(frame, channel, bin) > level)
            frames.insert(frame);
    }
    return frames;
}

// Both ends are included: range(34, 46) holds 13 values. A last below first gives an empty set.
std::set<int> range(int first, int last)
{
    std::set<int> values;
    for (int value = first; value <= last; ++value)
        values.insert(value);
    return values;
}

// The bins of a frame above zero.
std::set<int> binsAboveZero(FakeSpectrum& spectrum, int frame, int channel)
{
    std::set<int> bins;
    for (int bin = 0; bin <= spectrum.topBin(); ++bin) {
        if (spectrum.magnitude(frame, channel, bin) > 0.0f)
            bins.insert(bin);
    }
    return bins;
}

// Copies the signal over [0, 4000) into the Selection, as an earlier stroke would.
void selectStart(TestBrisleSelection& t)
{
    // A start and a length, not two ends: samples 0 to 3999.
    const Range start{0, 4000};
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<float> samples = readChannel(t.signalLayer(), start, channel);
        // A failing QVERIFY leaves just this function. The failure is recorded, but the arranging
        // scenario goes on with its next line.
        QVERIFY(t.selectionLayer()->writeSamples(samples.data(), start, channel, true));
    }
    // The samples were written straight to the layer, so the manager has to be told that they
    // changed.
    t.manager().layerSamplesChanged(t.selectionLayer());
}

} // namespace

void TestBrisleSelection::execute_data()
{
    QTest::addColumn<Scenario>("scenario");

    // Hover, frequency mode: the band (bins 34..46, thickness 3 x padding 2)
    // around the peak from frame 66 to 134, faded over the outer 4 frames.
    QTest::newRow("hover previews a band") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().noiseFloor(0.01f);
            t.fakes().steadyPeak(40, 1.0f);
        },
        {{100, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, QList<bool>{false});
            QCOMPARE(o.cursors, QList<Qt::CursorShape>{Qt::CrossCursor});
            FakeSpectrum& preview = t.fakes().selectionPreview;
            FakeSpectrum& active = t.fakes().active;
            // A hover shows its band in the preview alone; the Selection itself must not be
            // touched.
            QCOMPARE(t.fakes().selection.writes(), 0);
            QVERIFY(preview.clears() >= 1 && t.fakes().activePreview.clears() >= 1);
            for (int channel = 0; channel < 2; ++channel) {
                // The band spans frames 66 to 134, but its fade begins at weight 0. The two
                // outermost frames stay at zero, which leaves 67 to 133.
                QCOMPARE(framesAbove(preview, channel, 40, 0.0f), range(67, 133));
                QCOMPARE(binsAboveZero(preview, 100, channel), range(34, 46));
                // Inside the fade, 100 - 30 to 100 + 30, the weight is 1 and the preview equals
                // the active spectrum bin for bin.
                for (int frame = 70; frame <= 130; ++frame) {
                    for (int bin = 34; bin <= 46; ++bin)
                        COMPARE_NEAR(preview.magnitude(frame, channel, bin), active.magnitude(frame, channel, bin),
                                     1e-6);
                }
                // Walks the fade inwards through frames 67, 68, 69 and their mirror images 133,
                // 132, 131. The weights must match on both sides, rise at each step and stay below
                // 1.
                float weight = 0.0f;
                for (int j = 1; j <= 3; ++j) {
                    const float early = preview.magnitude(66 + j, channel, 40) / 1.01f;
                    QCOMPARE(preview.magnitude(134 - j, channel, 40) / 1.01f, early);
                    QVERIFY(early > weight && early < 1.0f);
                    weight = early;
                }
            }
        }};

    QTest::newRow("press and release replace the selection") << Scenario{
        false,
        [](TestBrisleSelection& t) {
            // 0.05 s is 2400 samples, or 5 frames to either side of frame 50 before the fade. That
            // keeps the new stroke well clear of the old selection in samples 0 to 3999.
            type(t.tool(), TimeLimit, QStringLiteral("0.05"));
            selectStart(t);
        },
        {{50, 40, 1.0f}, {50, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            // Two records, one step: the press and its release form a single entry in the history.
            QCOMPARE(o.steps, QStringList{QStringLiteral("Frequency Selection")});
            QCOMPARE(o.cursors.last(), Qt::CrossCursor);
            for (int channel = 0; channel < 2; ++channel) {
                // Replacing has to empty the old selection even though the stroke never comes near
                // it.
                QCOMPARE(largestValue(readChannel(t.selectionLayer(), Range{0, 4000}, channel)), 0.0f);
                // The 1 kHz sine of amplitude 0.5 without the noise around it.
                const double selected = rms(readChannel(t.selectionLayer(), Range{11500, 1000}, channel));
                // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The window of
                // 1000 samples is centred on sample 12000, the centre of frame 50.
                COMPARE_NEAR(selected, 0.5 / std::sqrt(2.0), 0.03);
            }
        }};

    QTest::newRow("tolerance 0 on a fading sine") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            type(t.tool(), Tolerance, QStringLiteral("0"));
            // Each frame has 0.9 times the level of the one before: about 1.11 at frame 99, 1 at
            // 100 and 0.9 at 101. No neighbour has the level of the pressed frame.
            for (int frame = 0; frame < 300; ++frame)
                t.fakes().active.addPeak(frame, 40, float(std::pow(0.9, frame - 100)));
        },
        {{100, 40, 1.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            // With tolerance 0 the band must end after one frame on either side, far short of the
            // 34 that the default width allows.
            QCOMPARE(o.results, QList<bool>{false});
            for (int channel = 0; channel < 2; ++channel)
                QCOMPARE(t.fakes().selection.writtenFrames(channel), range(99, 101));
        }};

    QTest::newRow("subtract clears the middle of the band") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // The block is larger than the band of frames 66 to 134 and bins 34 to 46, so the
            // check sees both what is cut out and what has to stay at 2.0.
            for (int frame = 50; frame <= 150; ++frame) {
                for (int channel = 0; channel < 2; ++channel) {
                    for (int bin = 30; bin <= 50; ++bin)
                        t.fakes().selection.set(frame, channel, bin, Complex{2.0f, 0.0f});
                }
            }
        },
        {{100, 40, 1.0f, int(Qt::AltModifier)}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.checkedModes, QList<int>{2});
            FakeSpectrum& selection = t.fakes().selection;
            FakeSpectrum& active = t.fakes().active;
            for (int channel = 0; channel < 2; ++channel) {
                for (int bin = 30; bin <= 50; ++bin) {
                    const bool inBand = bin >= 34 && bin <= 46;
                    QCOMPARE(selection.magnitude(100, channel, bin), inBand ? 0.0f : 2.0f);
                    QCOMPARE(selection.magnitude(75, channel, bin), inBand ? 0.0f : 2.0f);
                    // The outermost frames weigh the spectrum fully; it is smaller than the selection there.
                    for (int frame : {66, 134})
                        QCOMPARE(selection.magnitude(frame, channel, bin),
                                 inBand ? active.magnitude(frame, channel, bin) : 2.0f);
                    // Frame 140 lies inside the block but beyond the band's last frame, 134, so
                    // nothing may change there.
                    QCOMPARE(selection.magnitude(140, channel, bin), 2.0f);
                }
            }
        }};

    QTest::newRow("add never lowers the selection") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // Odd bins start at 3.0, above the peak's 1.0, and even bins at 0.3, below it. Adding
            // may raise a bin but never lower it: bin 40 goes from 0.3 to 1.0 and bin 41 keeps
            // 3.0.
            for (int frame = 50; frame <= 150; ++frame) {
                for (int channel = 0; channel < 2; ++channel) {
                    for (int bin = 30; bin <= 50; ++bin)
                        t.fakes().selection.set(frame, channel, bin, Complex{bin % 2 ? 3.0f : 0.3f, 0.0f});
                }
            }
        },
        {{100, 40, 1.0f, int(Qt::ShiftModifier)}, {100, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            // The add button shows while Shift is held; the chosen mode comes back after.
            QCOMPARE(o.checkedModes, (QList<int>{1, 0}));
            // The press answers false and the release that ends the stroke answers true.
            QCOMPARE(o.results, (QList<bool>{false, true}));
            FakeSpectrum& selection = t.fakes().selection;
            for (int channel = 0; channel < 2; ++channel) {
                for (int frame = 50; frame <= 150; ++frame) {
                    for (int bin = 30; bin <= 50; ++bin)
                        QVERIFY(selection.magnitude(frame, channel, bin) >= (bin % 2 ? 3.0f : 0.3f));
                }
                QCOMPARE(selection.magnitude(100, channel, 40), 1.0f);
                QCOMPARE(selection.magnitude(100, channel, 41), 3.0f);
            }
        }};

    QTest::newRow("reset returns to replace") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // Add is chosen first so that the reset has something to undo. The single hover is
            // there because run() reads the buttons after a record.
            QTest::mouseClick(button(t.tool(), Add), Qt::LeftButton);
            t.tool()->resetSettings();
        },
        {{100, 40, 0.0f}},
        [](TestBrisleSelection&, const Outcome& o) { QCOMPARE(o.checkedModes, QList<int>{0}); }};

    // Rank 2 at 400 Hz: the fundamental is 200 Hz (bin 8); thickness 1 is
    // 2 bins either side.
    QTest::newRow("harmonics of rank 2 and count 3") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            chooseMode(t.tool(), QStringLiteral("Harmonics Selection"));
            type(t.tool(), MasterRank, QStringLiteral("2"));
            type(t.tool(), Count, QStringLiteral("3"));
            type(t.tool(), Spread, QStringLiteral("1"));
            // Bin 32 is the fourth harmonic of bin 8. Its peak is there to show that a count of 3
            // stops at bin 24.
            for (int bin : {8, 16, 24, 32})
                t.fakes().steadyPeak(bin, 1.0f);
        },
        {{100, 16, 1.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, QList<bool>{false});
            // No noise floor is laid here, so the whole bands of 5 bins show up only if addPeak()
            // itself fills two bins on either side of each peak.
            std::set<int> bands = range(6, 10);
            for (const std::set<int>& band : {range(14, 18), range(22, 26)})
                bands.insert(band.begin(), band.end());
            for (int channel = 0; channel < 2; ++channel)
                QCOMPARE(binsAboveZero(t.fakes().selection, 100, channel), bands);
        }};

    // Locked on the 1 kHz partial at the press, then dragged along 1.5 kHz,
    // where another partial lies, forward and back past the pressed frame.
    QTest::newRow("locked drag follows its partial") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            t.fakes().steadyPeak(60, 1.0f);
        },
        {{100, 40, 1.0f}, {200, 60, 1.0f}, {0, 60, 1.0f}, {0, 60, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, (QList<bool>{false, false, false, true}));
            FakeSpectrum& selection = t.fakes().selection;
            for (int channel = 0; channel < 2; ++channel) {
                // The peak has level 1.0, so a threshold of 0.99 counts the frames selected at
                // full weight and leaves out faded ones.
                const std::set<int> frames = framesAbove(selection, channel, 40, 0.99f);
                // The outermost frames of the passes at either end are faded.
                QVERIFY(frames.count(2) && frames.count(198));
                // The span equals the number of frames only if none is missing: 2 to 198 would
                // need 197 entries. The passes of a drag must join without a gap.
                QCOMPARE(*frames.rbegin() - *frames.begin() + 1, int(frames.size()));
                // The pointer moves along bin 60, but the lock holds the stroke to the partial
                // found at the press.
                QVERIFY(framesAbove(selection, channel, 60, 0.0f).empty());
            }
        }};

    QTest::newRow("automatic rank on silence writes nothing") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            chooseMode(t.tool(), QStringLiteral("Harmonics Selection"));
            button(t.tool(), AutoRank)->setChecked(true);
        },
        {{100, 0, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, QList<bool>{false});
            QCOMPARE(t.fakes().selectionPreview.writes(), 0);
            QCOMPARE(t.fakes().selection.writes(), 0);
            // The fake spectra are all zero here, so no rank can be found and the field has to
            // keep showing 1.
            QCOMPARE(field(t.tool(), MasterRank)->text(), QStringLiteral("1"));
        }};

    // Nothing to follow: the locked partial cannot grow toward the pointer,
    // and the drag must still end.
    QTest::newRow("locked drag without an edited channel") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // The peak is present, but no channel is open to editing. The second record lies 200
            // frames away, more than one pass of 34 frames covers, so a loop waiting for the
            // partial to reach the pointer would not end.
            t.tool()->channelsMode.selected.fill(false);
        },
        {{100, 40, 1.0f}, {300, 40, 1.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, (QList<bool>{false, false}));
            QCOMPARE(o.cursors.last(), Qt::CrossCursor);
            QCOMPARE(t.fakes().selection.writes(), 0);
        }};

    QTest::newRow("no buffer for the preview") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // Takes the place of the preview that useFakes() registered; the direct pointer to it
            // stays set.
            t.tool()->spectralBuffers.insert(t.tool()->selectionPreviewLayer, nullptr);
        },
        {{100, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.results, QList<bool>{false});
            // The refusal shows in the cursor, since a plain hover answers false as well.
            QCOMPARE(o.cursors, QList<Qt::CursorShape>{Qt::ForbiddenCursor});
            QCOMPARE(t.fakes().selectionPreview.writes() + t.fakes().selection.writes(), 0);
        }};

    QTest::newRow("stroke end with a hop of 0") << Scenario{
        true,
        [](TestBrisleSelection& t) {
            t.fakes().steadyPeak(40, 1.0f);
            // The hop is size / overlap in whole samples: 960 / 1920 gives 0.
            t.tool()->transformSettings.overlap = 2 * t.tool()->transformSettings.size;
        },
        {{100, 40, 1.0f}, {100, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            // An ordinary release answers true. Here it must answer false, because the stroke is
            // refused before anything is written.
            QCOMPARE(o.results, (QList<bool>{false, false}));
            QCOMPARE(o.cursors.last(), Qt::ForbiddenCursor);
            QCOMPARE(t.fakes().selectionPreview.writes() + t.fakes().selection.writes(), 0);
        }};

    QTest::newRow("deselect empties the selection") << Scenario{
        false,
        [](TestBrisleSelection& t) {
            // Gives Deselect something to remove, so that the empty layer in the check proves that
            // it acted.
            selectStart(t);
            chooseMode(t.tool(), QStringLiteral("Harmonics Selection"));
            menuAction(t.tool()->menu(), QStringLiteral("Deselect"))->setChecked(true);
        },
        {{50, 40, 0.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            // The step is named after the mode on the tool button.
            QCOMPARE(o.steps, QStringList{QStringLiteral("Harmonics Selection")});
            QVERIFY(t.selectionLayer()->isEmpty());
            // The entry unticks itself, so one tick empties the selection once and later records
            // select again.
            QVERIFY(!menuAction(t.tool()->menu(), QStringLiteral("Deselect"))->isChecked());
        }};

    QTest::newRow("leaving while pressed") << Scenario{
        false, [](TestBrisleSelection& t) { type(t.tool(), TimeLimit, QStringLiteral("0.05")); },
        {{50, 40, 1.0f}, {60, 40, -1.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.steps, QStringList{QStringLiteral("Frequency Selection")});
            // Makes sure that the press selected something; otherwise the comparison below would
            // hold for two silent copies.
            QVERIFY(rms(o.selectionSamples[0]) > 0.0);
            // The pointer leaves at frame 60, ten frames on from the press. Equal samples show
            // that this last position selected nothing.
            QVERIFY(o.selectionSamples[1] == o.selectionSamples[0]);
            QVERIFY(t.previewLayer()->isEmpty());
        }};

    QTest::newRow("inaudible active layer") << Scenario{
        false,
        [](TestBrisleSelection& t) {
            // Switches the layer off directly in its field, so neither the hover nor the press
            // finds an audible layer to work on.
            static_cast<Layer*>(t.signalLayer().data())->m_enabled = false;
        },
        {{50, 40, 0.0f}, {50, 40, 1.0f}},
        [](TestBrisleSelection& t, const Outcome& o) {
            QCOMPARE(o.cursors, (QList<Qt::CursorShape>{Qt::ForbiddenCursor, Qt::ForbiddenCursor}));
            QVERIFY(t.previewLayer()->isEmpty());
            QVERIFY(t.selectionLayer()->isEmpty());
            QVERIFY(o.steps.isEmpty());
        }};
}

void TestBrisleSelection::execute()
{
    QFETCH(Scenario, scenario);
    const Outcome outcome = run(scenario);
    // Checks index these lists and call last() on them, so a missing entry has to stop the row
    // here.
    QCOMPARE(outcome.cursors.size(), scenario.records.size());
    // A failing comparison inside check leaves only the callback, yet QTest still marks the row as
    // failed.
    scenario.check(*this, outcome);
}

// The active layer is muted between the press and the release: the release
// is refused, but the step of what the press selected is still recorded,
// and undoing it leaves no selection behind.
void TestBrisleSelection::strokeLosingItsLayerEndsItsStep()
{
    // Written out by hand because a Scenario can change the project before its first record but
    // not between two of them.
    type(m_brisle, TimeLimit, QStringLiteral("0.05"));
    MouseEvent event;
    event.advance(50.0 * Hop, 40 * BinHz, 0.0, 0.0, 1.0, 1.0, 1.0f, 0);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    // Proves that the press selected something, so that the empty layer after the undo means the
    // step was really taken back.
    QVERIFY(rms(samplesOf(selectionLayer())) > 0.0);
    static_cast<Layer*>(m_layer.data())->m_enabled = false;
    // The same position with pressure 0: a release in place.
    event.advance(50.0 * Hop, 40 * BinHz, 0.0, 0.0, 1.0, 1.0, 0.0f, 0);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    QCOMPARE(m_recorder->lastCursor.shape(), Qt::ForbiddenCursor);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Frequency Selection")});
    m_history->undo();
    QVERIFY(selectionLayer()->isEmpty());
}

QTEST_MAIN(TestBrisleSelection)
#include "tst_brisleselection.moc"
