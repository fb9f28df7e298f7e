// The Eraser's and the Amplifier's strokes. Through the edit manager on a
// stereo 1 kHz sine: what a stroke does to the spectrum under the brush and
// to the samples beside it, the history step and its undo, and how a stroke
// ends. With spectra of known bins in place of the manager's buffers: the
// dabs one record stamps, the refusals, the hover preview and its bound,
// the outline, and the straight line from the last press.
//
// Transform: 2048 samples, overlap 8 (hop 256), zero padding 2, at 48 kHz,
// so bin b is b x 11.71875 Hz and frame f is centred on sample f x 256.

#include "tests/plugins/BrushBar.h"
#include "tests/plugins/FakeSpectrum.h"
#include "tests/plugins/ToolFaults.h"
#include "tests/support/EditFixture.h"

#include "core/SpectralBuffer.h"

#include <QPainterPath>

#include <cmath>
#include <set>

using namespace edittest;
using namespace BrushBar;

namespace {

constexpr int Hop = 256;
constexpr double BinHz = 48000.0 / 4096.0;

// The strokes on the sine: width 0.2 s (38 frames, a = 19) and height
// 1000 Hz (85 bins, b = 42) around frame 47 and 1 kHz (bin 85).
constexpr double StrokeTime = 12000.0;
constexpr double StrokeHz = 1000.0;
constexpr int CentreFrame = 47;
constexpr int CentreBin = 85;
constexpr int HalfFrames = 19;

// The cells whose analysis sees only samples and bins that a dab changed at
// full weight: 8 frames and 16 bins to either side of the centre.
constexpr int InnerFrames = 8;
constexpr int InnerBins = 16;

double innerEnergy(SpectralBuffer* buffer)
{
    double energy = 0.0;
    for (int frame = CentreFrame - InnerFrames; frame <= CentreFrame + InnerFrames; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int bin = CentreBin - InnerBins; bin <= CentreBin + InnerBins; ++bin) {
                const Complex value = buffer->bin(frame, channel, bin);
                energy += double(value.re) * value.re + double(value.im) * value.im;
            }
        }
    }
    return energy;
}

bool sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::set<int> range(int first, int last)
{
    std::set<int> values;
    for (int value = first; value <= last; ++value)
        values.insert(value);
    return values;
}

MouseEvent record(const MouseEvent& previous, double time, double hz, float pressure, int modifiers = 0)
{
    MouseEvent event = previous;
    // 100 samples and 40 Hz per view pixel.
    event.advance(time, hz, 0.0, 0.0, 100.0, 40.0, pressure, modifiers);
    return event;
}

} // namespace

class TestBrushStroke : public QObject, public EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void strokeChangesTheSpectrumUnderTheBrush_data();
    void strokeChangesTheSpectrumUnderTheBrush();
    void strokeEnds_data();
    void strokeEnds();
    void pressInPlaceStampsOneDab();
    void cellsKeepTheirStrongestValue();
    void refused_data();
    void refused();
    void hoverPreview_data();
    void hoverPreview();
    void shiftDrawsOnFromTheLastPress();

private:
    IToolPlugin* tool(const QString& name) { return name == QLatin1String("Amplifier") ? m_amplifier : m_eraser; }
    // A project with the tool chosen, so that the manager runs it.
    void buildWith(IToolPlugin* tool, bool attach = true);
    // Spectral units, 0.2 s by 1000 Hz, hardness 100.
    static void setUpWideBrush(IToolPlugin* tool);
    // Spectra of known bins in place of the manager's buffers.
    void useFakes(IToolPlugin* tool);
    void send(const MouseEvent& event) { IEvent::send(nullptr, MousePositionChange, event, nullptr); }

    QPluginLoader m_eraserLoader{QStringLiteral(KORVANE_GOLVET_PLUGIN)};
    QPluginLoader m_amplifierLoader{QStringLiteral(KORVANE_HASTRY_PLUGIN)};
    IToolPlugin* m_eraser = nullptr;
    IToolPlugin* m_amplifier = nullptr;
    std::unique_ptr<FakeSpectrum> m_activeFake;
    std::unique_ptr<FakeSpectrum> m_previewFake;
    std::unique_ptr<FakeSpectrum> m_selectionFake;
    std::unique_ptr<FakeSpectrum> m_selectionPreviewFake;
};

void TestBrushStroke::initTestCase()
{
    loadFixtureTool();
    m_eraser = loadTool(m_eraserLoader);
    QVERIFY2(m_eraser, qPrintable(m_eraserLoader.errorString()));
    m_amplifier = loadTool(m_amplifierLoader);
    QVERIFY2(m_amplifier, qPrintable(m_amplifierLoader.errorString()));
}

void TestBrushStroke::init()
{
    for (auto* fake : {&m_activeFake, &m_previewFake, &m_selectionFake, &m_selectionPreviewFake})
        *fake = std::make_unique<FakeSpectrum>(2, -120, 520, 200);
}

void TestBrushStroke::cleanup()
{
    for (IToolPlugin* each : {m_eraser, m_amplifier})
        each->resetSettings();
    qApp->setProperty("wysiwyglimit", QStringLiteral("2000000"));
    tearDownProject();
}

void TestBrushStroke::buildWith(IToolPlugin* tool, bool attach)
{
    m_tool = tool;
    Setup setup;
    setup.attachTool = attach;
    buildProject(setup);
}

void TestBrushStroke::setUpWideBrush(IToolPlugin* tool)
{
    box(tool, Unit)->setCurrentIndex(1);
    type(tool, Width, QStringLiteral("0.2"));
    type(tool, Height, QStringLiteral("1000"));
    type(tool, Hardness, QStringLiteral("100"));
}

void TestBrushStroke::useFakes(IToolPlugin* tool)
{
    tool->activeBuffer = m_activeFake.get();
    tool->activePreviewBuffer = m_previewFake.get();
    tool->selectionBuffer = m_selectionFake.get();
    tool->selectionPreviewBuffer = m_selectionPreviewFake.get();
}

// ---------------------------------------------------------------------------
// Through the edit manager

void TestBrushStroke::strokeChangesTheSpectrumUnderTheBrush_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("strength");
    QTest::addColumn<bool>("penPressure");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<bool>("twoPasses");
    QTest::addColumn<double>("gainDb"); // NaN: at least 40 dB down
    const double silent = std::nan("");
    QTest::newRow("Eraser 100 %") << "Eraser" << "100" << true << 1.0f << false << silent;
    QTest::newRow("Eraser 50 %") << "Eraser" << "50" << true << 1.0f << false << -6.0206;
    QTest::newRow("Eraser 50 %, two passes") << "Eraser" << "50" << true << 1.0f << true << -6.0206;
    QTest::newRow("Eraser 100 %, pen at 0.5") << "Eraser" << "100" << true << 0.5f << false << -6.0206;
    QTest::newRow("Eraser 100 %, pressure ignored") << "Eraser" << "100" << false << 0.5f << false << silent;
    QTest::newRow("Amplifier 100 %") << "Amplifier" << "100" << true << 1.0f << false << 6.0206;
    QTest::newRow("Amplifier 100 %, two passes") << "Amplifier" << "100" << true << 1.0f << true << 6.0206;
    QTest::newRow("Amplifier 300 %") << "Amplifier" << "300" << true << 1.0f << false << 12.0412;
    QTest::newRow("Amplifier 0 %") << "Amplifier" << "0" << true << 1.0f << false << 0.0;
}

void TestBrushStroke::strokeChangesTheSpectrumUnderTheBrush()
{
    QFETCH(QString, tool);
    QFETCH(QString, strength);
    QFETCH(bool, penPressure);
    QFETCH(float, pressure);
    QFETCH(bool, twoPasses);
    QFETCH(double, gainDb);
    IToolPlugin* plugin = this->tool(tool);
    buildWith(plugin);
    setUpWideBrush(plugin);
    type(plugin, Strength, strength);
    penButton(plugin)->setChecked(penPressure);

    const Snapshot before = Snapshot::of(root());
    const double energyBefore = innerEnergy(m_manager->buffer(m_layer));
    MouseEvent event;
    event = record(event, StrokeTime, StrokeHz, pressure);
    send(event);
    if (twoPasses) {
        // Ten frames on and back, at the same strength.
        event = record(event, StrokeTime + 10 * Hop, StrokeHz, pressure);
        send(event);
        event = record(event, StrokeTime, StrokeHz, pressure);
        send(event);
    }
    QVERIFY(m_recorder->historyNames.isEmpty());
    event = record(event, StrokeTime, StrokeHz, 0.0f);
    send(event);
    // A stroke that changes nothing leaves no step to undo.
    const bool changes = gainDb != 0.0;
    QCOMPARE(m_recorder->historyNames, changes ? QStringList{tool} : QStringList());

    const double energyAfter = innerEnergy(m_manager->buffer(m_layer));
    const double changeDb = 10.0 * std::log10(energyAfter / energyBefore);
    if (std::isnan(gainDb))
        QVERIFY2(changeDb <= -40.0, qPrintable(QString::number(changeDb)));
    else
        COMPARE_NEAR(changeDb, gainDb, 0.1);

    // A dab writes one hop either side of its frames' centres; the samples
    // beyond are untouched.
    const qint64 firstChanged = qint64(CentreFrame - HalfFrames - 1) * Hop;
    const qint64 lastFrame = CentreFrame + HalfFrames + (twoPasses ? 10 : 0);
    const qint64 pastChanged = (lastFrame + 1) * Hop;
    const Snapshot after = Snapshot::of(root());
    const std::vector<float>& a = before.samples[0];
    const std::vector<float>& b = after.samples[0];
    QCOMPARE(a.size(), b.size());
    const auto frameOffset = [](qint64 sample) { return size_t(sample * 2); };
    QVERIFY(std::memcmp(a.data(), b.data(), frameOffset(firstChanged) * sizeof(float)) == 0);
    QVERIFY(std::memcmp(a.data() + frameOffset(pastChanged), b.data() + frameOffset(pastChanged),
                        (a.size() - frameOffset(pastChanged)) * sizeof(float))
            == 0);
    QCOMPARE(sameSamples(a, b), !changes);
    QCOMPARE(after.ranges[0], before.ranges[0]);
    QVERIFY(root().layer(LayerRoot::ActivePreview)->isEmpty());

    if (changes) {
        m_history->undo();
        QVERIFY(Snapshot::of(root()) == before);
    }
}

void TestBrushStroke::strokeEnds_data()
{
    QTest::addColumn<float>("endPressure");
    QTest::addColumn<bool>("mutedAtTheEnd");
    QTest::addColumn<bool>("selected");
    QTest::newRow("release") << 0.0f << false << false;
    QTest::newRow("pointer leaves") << -1.0f << false << false;
    QTest::newRow("release dropping the selection") << 0.0f << false << true;
    QTest::newRow("release on a muted layer") << 0.0f << true << false;
    QTest::newRow("release on a muted layer dropping the selection") << 0.0f << true << true;
}

void TestBrushStroke::strokeEnds()
{
    QFETCH(float, endPressure);
    QFETCH(bool, mutedAtTheEnd);
    QFETCH(bool, selected);
    buildWith(m_eraser);
    const std::vector<float> original = samplesOf(m_layer);
    const LayerPtr selection = root().layer(LayerRoot::Selection);
    if (selected) {
        QVERIFY(selection->writeSamples(original.data(), Range{0, 1000}, -1, true));
        selection->resetChanges(0);
    }
    const std::vector<float> selectedSamples = samplesOf(selection);
    MouseEvent event;
    event = record(event, StrokeTime, StrokeHz, 1.0f);
    send(event);
    event = record(event, StrokeTime + 2000.0, StrokeHz, 1.0f);
    send(event);
    const LayerPtr preview = root().layer(LayerRoot::ActivePreview);
    QVERIFY(!preview->isEmpty());
    QVERIFY(sameSamples(samplesOf(m_layer), original));
    QVERIFY(selection->isEmpty());
    if (mutedAtTheEnd)
        static_cast<Layer*>(m_layer.data())->m_enabled = false;

    event = record(event, StrokeTime + 2000.0, StrokeHz, endPressure);
    send(event);
    // The step of a stroke holds the selection it dropped, applied or not.
    const QStringList steps = selected || !mutedAtTheEnd ? QStringList{QStringLiteral("Eraser")} : QStringList{};
    QCOMPARE(m_recorder->historyNames, steps);
    if (mutedAtTheEnd) {
        // Not applied: the stroke waits in ActivePreview until the next hover.
        QCOMPARE(m_recorder->lastCursor.shape(), Qt::ForbiddenCursor);
        QVERIFY(!preview->isEmpty());
        QVERIFY(sameSamples(samplesOf(m_layer), original));
        static_cast<Layer*>(m_layer.data())->m_enabled = true;
        event = record(event, StrokeTime, StrokeHz, -1.0f);
        send(event);
        QVERIFY(preview->isEmpty());
        QVERIFY(sameSamples(samplesOf(m_layer), original));
        QCOMPARE(m_recorder->historyNames, steps);
    } else {
        QVERIFY(preview->isEmpty());
        QVERIFY(!sameSamples(samplesOf(m_layer), original));
        QCOMPARE(m_recorder->lastCursor.shape(), Qt::BlankCursor);
    }
    if (!steps.isEmpty()) {
        m_history->undo();
        QVERIFY(sameSamples(samplesOf(selection), selectedSamples));
        QVERIFY(sameSamples(samplesOf(m_layer), original));
    }
}

// ---------------------------------------------------------------------------
// With spectra of known bins

void TestBrushStroke::pressInPlaceStampsOneDab()
{
    buildWith(m_eraser);
    useFakes(m_eraser);
    // Screen units, size 32 at 100 samples and 40 Hz per pixel: a = 6, b = 54.
    // Square: every cell of the footprint has a weight above 0.
    box(m_eraser, Shape)->setCurrentIndex(1);
    for (int frame = 80; frame <= 120; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int bin = 0; bin <= 200; ++bin)
                m_activeFake->set(frame, channel, bin, Complex{1.0f, 0.0f});
        }
    }
    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    event = record(event, 100.0 * Hop, 100 * BinHz, 1.0f);
    QVERIFY(!m_eraser->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(m_previewFake->writes(), 13 * 109 * 2);
    for (int channel = 0; channel < 2; ++channel)
        QCOMPARE(m_previewFake->writtenFrames(channel), range(94, 106));
    event = record(event, 100.0 * Hop, 100 * BinHz, 0.0f);
    QVERIFY(m_eraser->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(m_previewFake->writes(), 13 * 109 * 2);
    QCOMPARE(cursor.shape(), Qt::BlankCursor);
}

void TestBrushStroke::cellsKeepTheirStrongestValue()
{
    buildWith(m_eraser);
    useFakes(m_eraser);
    type(m_eraser, Hardness, QStringLiteral("0"));
    for (int frame = 0; frame < 200; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int bin = 0; bin <= 200; ++bin)
                m_activeFake->set(frame, channel, bin, Complex{0.0f, 2.0f});
        }
    }
    // Two dabs four frames apart (a = 6), then back over the first: each
    // cell holds the larger of the two weights, however often it is passed.
    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    for (int frame : {100, 104, 100, 104}) {
        event = record(event, frame * Hop, 100 * BinHz, 1.0f);
        m_eraser->execute(&event, &cursor, &drawing, nullptr, -1);
    }
    // -2 x the larger weight, (1 - d) / 1.001 at hardness 0, of the two dabs.
    const struct
    {
        int frame;
        int bin;
        float value;
    } cells[] = {{100, 100, -1.998002f}, {102, 100, -1.332112f}, {104, 100, -1.998002f}, {96, 100, -0.666223f},
                 {110, 100, -0.000333f}, {100, 127, -0.999020f}, {93, 100, 0.0f}};
    for (const auto& cell : cells) {
        for (int channel = 0; channel < 2; ++channel) {
            const Complex held = m_previewFake->bin(cell.frame, channel, cell.bin);
            QCOMPARE(held.re, 0.0f);
            COMPARE_NEAR(held.im, cell.value, 1e-6);
        }
    }
}

void TestBrushStroke::refused_data()
{
    using namespace ToolFaults;
    addRows({NoActiveLayer, GroupActive, MutedLayer, NoEditedChannel, TransformSizeZero, HopZero, RateZero,
             NoActiveBuffer});
}

void TestBrushStroke::refused()
{
    QFETCH(int, fault);
    buildWith(m_amplifier);
    useFakes(m_amplifier);
    m_activeFake->set(100, 0, 100, Complex{1.0f, 0.0f});
    IToolPlugin* t = m_amplifier;
    ToolFaults::apply(fault, t, root(), m_layer);
    QPainterPath kept;
    kept.addRect(1.0, 2.0, 3.0, 4.0);
    MouseEvent event;
    for (float pressure : {0.0f, 1.0f, 1.0f, 0.0f}) {
        event = record(event, 100.0 * Hop, 100 * BinHz, pressure);
        QCursor cursor;
        QPainterPath drawing = kept;
        QVERIFY(!t->execute(&event, &cursor, &drawing, nullptr, -1));
        QCOMPARE(cursor.shape(), Qt::ForbiddenCursor);
        QCOMPARE(drawing, kept);
    }
    QCOMPARE(m_previewFake->writes(), 0);
    QVERIFY(root().layer(LayerRoot::ActivePreview)->isEmpty());
    // A stroke that cannot paint keeps the selection.
    QCOMPARE(m_selectionFake->clears(), 0);
}

void TestBrushStroke::hoverPreview_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<bool>("previewed");
    QTest::addColumn<bool>("outlined");
    // Screen units: 3200 samples x 2 channels x overlap 8 x zero padding 2.
    QTest::newRow("Eraser below the limit") << "Eraser" << QVariant("102401") << 0.0f << true << true;
    QTest::newRow("Amplifier below the limit") << "Amplifier" << QVariant("102401") << 0.0f << true << true;
    QTest::newRow("at the limit: outline only") << "Eraser" << QVariant("102400") << 0.0f << false << true;
    QTest::newRow("limit not a number") << "Eraser" << QVariant("wide") << 0.0f << false << true;
    QTest::newRow("pointer outside") << "Eraser" << QVariant("102401") << -1.0f << false << false;
}

void TestBrushStroke::hoverPreview()
{
    QFETCH(QString, tool);
    QFETCH(QVariant, limit);
    QFETCH(float, pressure);
    QFETCH(bool, previewed);
    QFETCH(bool, outlined);
    IToolPlugin* plugin = this->tool(tool);
    buildWith(plugin);
    useFakes(plugin);
    type(plugin, Strength, QStringLiteral("50"));
    qApp->setProperty("wysiwyglimit", limit);
    m_activeFake->set(100, 1, 100, Complex{4.0f, -2.0f});
    // What the last record previewed goes first.
    m_previewFake->set(50, 0, 10, Complex{1.0f, 1.0f});

    MouseEvent event;
    event = record(event, 100.0 * Hop, 100 * BinHz, pressure);
    QCursor cursor;
    QPainterPath drawing;
    QVERIFY(!plugin->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(cursor.shape(), Qt::BlankCursor);
    QCOMPARE(m_previewFake->bin(50, 0, 10).re, 0.0f);
    QCOMPARE(m_previewFake->writes(), previewed ? 13 * 109 * 2 : 0);
    // Hardness 50 gives the centre full weight: half the bin, of the tool's sign.
    const float sign = tool == QLatin1String("Eraser") ? -1.0f : 1.0f;
    const Complex centre = m_previewFake->bin(100, 1, 100);
    QCOMPARE(centre.re, previewed ? sign * 2.0f : 0.0f);
    QCOMPARE(centre.im, previewed ? sign * -1.0f : 0.0f);
    QCOMPARE(drawing.isEmpty(), !outlined);
    if (outlined) {
        const QRectF bounds = drawing.boundingRect();
        COMPARE_NEAR(bounds.left(), 100.0 * Hop - 1600.0, 1e-6);
        COMPARE_NEAR(bounds.width(), 3200.0, 1e-6);
        COMPARE_NEAR(bounds.top(), 100 * BinHz - 640.0, 1e-6);
        COMPARE_NEAR(bounds.height(), 1280.0, 1e-6);
    }
}

void TestBrushStroke::shiftDrawsOnFromTheLastPress()
{
    // A new Eraser object has pressed nowhere yet.
    delete m_eraser;
    m_eraser = loadTool(m_eraserLoader);
    QVERIFY(m_eraser);
    buildWith(m_eraser, false);
    m_manager->updatePluginData(m_eraser);
    useFakes(m_eraser);
    // Five frames by five bins: a = b = 2.
    box(m_eraser, Unit)->setCurrentIndex(1);
    type(m_eraser, Width, QString::number(5.0 * Hop / 48000.0, 'f', 6));
    type(m_eraser, Height, QString::number(5.0 * BinHz, 'f', 3));
    for (int frame = -10; frame <= 100; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int bin = 0; bin <= 100; ++bin)
                m_activeFake->set(frame, channel, bin, Complex{1.0f, 0.0f});
        }
    }

    struct Press
    {
        int frame;
        int modifiers;
        std::set<int> frames; // written by the press
    };
    // From (0, 0) in 26 dabs; then on from frame 40; Shift with Ctrl is a plain press.
    const Press presses[] = {{40, int(Qt::ShiftModifier), range(0, 42)},
                             {60, int(Qt::ShiftModifier), range(40, 62)},
                             {80, int(Qt::ShiftModifier | Qt::ControlModifier), range(78, 82)}};
    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    for (const Press& press : presses) {
        // The pointer comes in from outside the view, so the previous
        // position of the press is its own.
        event = record(event, press.frame * Hop, 50 * BinHz, -1.0f);
        m_eraser->execute(&event, &cursor, &drawing, nullptr, -1);
        event = record(event, press.frame * Hop, 50 * BinHz, 1.0f, press.modifiers);
        m_eraser->execute(&event, &cursor, &drawing, nullptr, -1);
        QCOMPARE(m_previewFake->writtenFrames(0), press.frames);
        event = record(event, press.frame * Hop, 50 * BinHz, 0.0f);
        QVERIFY(m_eraser->execute(&event, &cursor, &drawing, nullptr, -1));
    }
}

QTEST_MAIN(TestBrushStroke)
#include "tst_brushstroke.moc"
