// The Noise Spray: its noise table, filled from scripted draws and from the
// tool's own generator; what a dab writes (spectra of known bins in place
// of the manager's buffers) at two powers, under pen pressure, and 1024
// frames on; and two strokes through the edit manager on a stereo sine.
//
// Transform: 2048 samples, overlap 8 (hop 256), zero padding 2, at 48 kHz,
// so bin b is b x 11.71875 Hz and frame f is centred on sample f x 256.

#include "plugins/fennic/NoiseGenerator.h"
#include "plugins/fennic/NoiseTable.h"
#include "tests/plugins/BrushBar.h"
#include "tests/plugins/FakeSpectrum.h"
#include "tests/support/EditFixture.h"

#include <QPainterPath>

#include <cmath>
#include <deque>

using namespace edittest;
using namespace BrushBar;

namespace {

constexpr int Hop = 256;
// 4096 is the window of 2048 samples times the zero padding of 2.
constexpr double BinHz = 48000.0 / 4096.0;
constexpr int ZeroPadding = 2;

// Screen units, size 32 at 100 samples and 40 Hz per pixel: a = 6, b = 54.
// At hardness 100 these cells of a round dab lie at full weight.
constexpr int InnerFrames = 3;
// The corner cell (3, 20) lies at about 0.62 of the radius, since (3/6)² + (20/54)² is about 0.39,
// so the whole block of 7 x 41 cells stays inside the ellipse.
constexpr int InnerBins = 20;

// Builds each record on a copy of the one before, because a press, a drag and a release differ
// only in how the pressure changes from record to record. A stroke must therefore pass its last
// event on instead of starting from a fresh one.
MouseEvent record(const MouseEvent& previous, double time, double hz, float pressure)
{
    MouseEvent event = previous;
    event.advance(time, hz, 0.0, 0.0, 100.0, 40.0, pressure, 0);
    return event;
}

} // namespace

// init() makes the fakes but leaves them unattached. The dab tests call useFakes() and run
// execute() directly, while twoStrokesAddTheNoiseTwice() keeps the manager's own buffers and sends
// events.
class TestNoiseSpray : public QObject, public EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tableTakesTwoDrawsPerEntryImaginaryFirst();
    void tableFromTheToolsGenerator();
    void fullWeightDabReachesTheAmplitude_data();
    void fullWeightDabReachesTheAmplitude();
    void penPressureScalesPressedDabsOnly_data();
    void penPressureScalesPressedDabsOnly();
    void placesTableSidesApartGetTheSameNoise();
    void pressedRecordDropsTheActiveFrames();
    void twoStrokesAddTheNoiseTwice();

private:
    void useFakes();
    // The values a hover at (frame, bin) previews, all channels, the inner cells.
    std::vector<Complex> hoverValues(int frame, int bin);

    QPluginLoader m_sprayLoader{QStringLiteral(KORVANE_FENNIC_PLUGIN)};
    IToolPlugin* m_spray = nullptr;
    // The fakes are owned here and the tool gets bare pointers to them, so they have to outlive
    // each execute() call.
    std::unique_ptr<FakeSpectrum> m_activeFake;
    std::unique_ptr<FakeSpectrum> m_previewFake;
    std::unique_ptr<FakeSpectrum> m_selectionFake;
    std::unique_ptr<FakeSpectrum> m_selectionPreviewFake;
};

void TestNoiseSpray::initTestCase()
{
    loadFixtureTool();
    m_spray = loadTool(m_sprayLoader);
    QVERIFY2(m_spray, qPrintable(m_sprayLoader.errorString()));
}

void TestNoiseSpray::init()
{
    // New fakes for each test keep written bins and drop counts from carrying over. The 1200
    // leaves room for the dab at frame 1124, whose cells are read up to frame 1127.
    for (auto* fake : {&m_activeFake, &m_previewFake, &m_selectionFake, &m_selectionPreviewFake})
        *fake = std::make_unique<FakeSpectrum>(2, -20, 1200, 200);
    // Set before buildProject(), which attaches the fixture's current tool.
    m_tool = m_spray;
    Setup setup;
    setup.attachTool = true;
    buildProject(setup);
}

void TestNoiseSpray::cleanup()
{
    // One plug-in instance serves all the tests. Without the reset, the -36 typed for one row
    // would still be in force in the default row, which types no power and expects -18 dB.
    m_spray->resetSettings();
    tearDownProject();
}

// Called after init(), so that the fakes replace the buffers of the project just built.
void TestNoiseSpray::useFakes()
{
    m_spray->activeBuffer = m_activeFake.get();
    m_spray->activePreviewBuffer = m_previewFake.get();
    m_spray->selectionBuffer = m_selectionFake.get();
    m_spray->selectionPreviewBuffer = m_selectionPreviewFake.get();
}

// Returns 7 x 2 x 41 = 574 values, ordered by frame, then channel, then bin.
// penPressureScalesPressedDabsOnly() walks its cells in the same order, and the step of 82 values
// to the next frame in placesTableSidesApartGetTheSameNoise() depends on it too.
std::vector<Complex> TestNoiseSpray::hoverValues(int frame, int bin)
{
    MouseEvent event;
    // Zero pressure makes this a hover. The position is an exact frame centre and bin centre, so
    // the dab sits symmetrically on its cell.
    event = record(event, frame * Hop, bin * BinHz, 0.0f);
    QCursor cursor;
    QPainterPath drawing;
    m_spray->execute(&event, &cursor, &drawing, nullptr, -1);
    std::vector<Complex> values;
    for (int i = -InnerFrames; i <= InnerFrames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int j = -InnerBins; j <= InnerBins; ++j)
                values.push_back(m_previewFake->bin(frame + i, channel, bin + j));
        }
    }
    return values;
}

// ---------------------------------------------------------------------------
// The table

void TestNoiseSpray::tableTakesTwoDrawsPerEntryImaginaryFirst()
{
    std::deque<int> draws{0, 32767, 16383, 8000};
    int drawn = 0;
    NoiseTable table;
    QVERIFY(table.isEmpty());
    // An unfilled table has to answer a lookup with zero.
    QCOMPARE(table.at(3, 4).re, 0.0f);
    table.fill([&] {
        ++drawn;
        // Once the four scripted draws are used up, a constant feeds the rest of the table.
        if (draws.empty())
            return 32767;
        const int value = draws.front();
        draws.pop_front();
        return value;
    });
    // One draw too many or too few per entry would shift the noise of the entries after it.
    QCOMPARE(drawn, 2 * NoiseTable::Side * NoiseTable::Side);
    QCOMPARE(table.size(), NoiseTable::Side * NoiseTable::Side);
    // A draw d becomes 2d / 32767 - 1, so 0 gives -1 and 32767 gives 1. The first draw goes to the
    // imaginary part; swapped parts would fail here.
    QCOMPARE(table.entry(0).im, -1.0f);
    QCOMPARE(table.entry(0).re, 1.0f);
    QCOMPARE(table.entry(1).im, float(2 * 16383) / 32767.0f - 1.0f);
    QCOMPARE(table.entry(1).re, float(2 * 8000) / 32767.0f - 1.0f);
    // Row frame AND 1023, column bin AND 1023: the second entry is row 0, column 1.
    QCOMPARE(table.at(0, 1).re, table.entry(1).re);
    // 1024 AND 1023 is 0 and -1023 AND 1023 is 1. A remainder with % would leave the column at
    // -1023, outside the table.
    QCOMPARE(table.at(1024, -1023).im, table.entry(1).im);
}

void TestNoiseSpray::tableFromTheToolsGenerator()
{
    NoiseGenerator generator;
    NoiseTable table;
    table.fill([&generator] { return generator.next(); });
    float lowest = 0.0f;
    float highest = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < table.size(); ++i) {
        const Complex value = table.entry(i);
        lowest = std::min({lowest, value.re, value.im});
        highest = std::max({highest, value.re, value.im});
        sum += double(value.re) + value.im;
    }
    // Draws of 15 bits fill [-1, 1]: wider draws would pass 1 by orders of magnitude.
    QVERIFY2(lowest >= -1.0f && lowest < -0.999f, qPrintable(QString::number(lowest)));
    QVERIFY2(highest <= 1.0f && highest > 0.999f, qPrintable(QString::number(highest)));
    // Over about two million even draws the mean strays by roughly 0.0004, so 0.01 is exceeded by
    // a lopsided generator and not by chance.
    QVERIFY(std::abs(sum / (2.0 * table.size())) < 0.01);
    // A new generator draws the same again: the texture is the same in every run.
    NoiseGenerator again;
    NoiseTable second;
    second.fill([&again] { return again.next(); });
    // Row 517, column 1021 is entry 530429, more than a million draws in, so the two generators
    // must still be in step there.
    QCOMPARE(second.at(517, -3).re, table.at(517, -3).re);
    QCOMPARE(second.at(517, -3).im, table.at(517, -3).im);
}

// ---------------------------------------------------------------------------
// Dabs

void TestNoiseSpray::fullWeightDabReachesTheAmplitude_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<double>("amplitude");
    // Power counts 6 dB as one halving: -36 dB is 1/64 and -18 dB is 1/8, where 10^(-36/20) would
    // give 0.01585 instead of 0.015625.
    QTest::newRow("0 dB") << "0" << std::sqrt(double(ZeroPadding));
    QTest::newRow("-36 dB") << "-36" << std::sqrt(double(ZeroPadding)) / 64.0;
    QTest::newRow("-18 dB, the default") << QString() << std::sqrt(double(ZeroPadding)) / 8.0;
}

void TestNoiseSpray::fullWeightDabReachesTheAmplitude()
{
    QFETCH(QString, power);
    QFETCH(double, amplitude);
    useFakes();
    if (!power.isEmpty())
        type(m_spray, Strength, power);
    type(m_spray, Hardness, QStringLiteral("100"));
    // The active layer's bins are not read: the noise is the same over silence.
    const std::vector<Complex> values = hoverValues(100, 100);
    float largest = 0.0f;
    for (const Complex& value : values) {
        // Both parts of a table entry lie in [-1, 1], so at full weight neither can pass the
        // amplitude; the 1e-6 allows for float rounding.
        QVERIFY(std::abs(value.re) <= amplitude * (1.0 + 1e-6));
        QVERIFY(std::abs(value.im) <= amplitude * (1.0 + 1e-6));
        largest = std::max({largest, std::abs(value.re), std::abs(value.im)});
    }
    // Even if both channels share their noise, 574 separate parts are looked at, and the chance
    // that all stay below 0.9 is about 10^-26. A low maximum therefore means a wrong amplitude.
    QVERIFY2(largest >= 0.9 * amplitude, qPrintable(QString::number(largest)));
}

void TestNoiseSpray::penPressureScalesPressedDabsOnly_data()
{
    QTest::addColumn<bool>("penPressure");
    QTest::addColumn<float>("scale");
    QTest::newRow("pen pressure on") << true << 0.5f;
    QTest::newRow("pen pressure off") << false << 1.0f;
}

void TestNoiseSpray::penPressureScalesPressedDabsOnly()
{
    QFETCH(bool, penPressure);
    QFETCH(float, scale);
    useFakes();
    type(m_spray, Hardness, QStringLiteral("100"));
    penButton(m_spray)->setChecked(penPressure);
    // Copied out first, because the pressed dab goes into the same preview buffer.
    const std::vector<Complex> hovered = hoverValues(100, 100);

    MouseEvent event;
    event = record(event, 100.0 * Hop, 100 * BinHz, 0.0f);
    // Pressed at the place of the hover, so both dabs take the same table entries and differ by
    // the scale alone: 0.5 for the pressure of 0.5, or 1 with the button off.
    event = record(event, 100.0 * Hop, 100 * BinHz, 0.5f);
    QCursor cursor;
    QPainterPath drawing;
    QVERIFY(!m_spray->execute(&event, &cursor, &drawing, nullptr, -1));
    size_t k = 0;
    for (int i = -InnerFrames; i <= InnerFrames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int j = -InnerBins; j <= InnerBins; ++j, ++k) {
                const Complex pressed = m_previewFake->bin(100 + i, channel, 100 + j);
                QCOMPARE(pressed.re, hovered[k].re * scale);
                QCOMPARE(pressed.im, hovered[k].im * scale);
            }
        }
    }
}

void TestNoiseSpray::placesTableSidesApartGetTheSameNoise()
{
    useFakes();
    const std::vector<Complex> here = hoverValues(100, 100);
    // 1124 AND 1023 is 100 again, so the dab reads the same table rows.
    const std::vector<Complex> later = hoverValues(100 + NoiseTable::Side, 100);
    QCOMPARE(here.size(), later.size());
    bool someNoise = false;
    for (size_t k = 0; k < here.size(); ++k) {
        QCOMPARE(later[k].re, here[k].re);
        QCOMPARE(later[k].im, here[k].im);
        someNoise = someNoise || here[k].re != 0.0f;
    }
    // Two empty dabs would also compare equal.
    QVERIFY(someNoise);
    // The next frame's noise differs: the table is not one row repeated.
    QVERIFY(here[0].re != here[size_t(2 * (2 * InnerBins + 1))].re);
}

void TestNoiseSpray::pressedRecordDropsTheActiveFrames()
{
    useFakes();
    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    event = record(event, 100.0 * Hop, 100 * BinHz, 0.0f);
    m_spray->execute(&event, &cursor, &drawing, nullptr, -1);
    // A hover must leave the active buffer alone; the press at frame 100 and the drag to frame 110
    // then drop once each.
    QCOMPARE(m_activeFake->drops(), 0);
    for (double time : {100.0 * Hop, 110.0 * Hop}) {
        event = record(event, time, 100 * BinHz, 1.0f);
        m_spray->execute(&event, &cursor, &drawing, nullptr, -1);
    }
    QCOMPARE(m_activeFake->drops(), 2);
}

// ---------------------------------------------------------------------------
// Through the edit manager

void TestNoiseSpray::twoStrokesAddTheNoiseTwice()
{
    const std::vector<float> original = samplesOf(m_layer);
    const auto strokeAt = [this](double time) {
        MouseEvent event;
        event = record(event, time, 2000.0, 1.0f);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        // Ten frames on and back within the stroke: the noise is added once.
        event = record(event, time + 10 * Hop, 2000.0, 1.0f);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        event = record(event, time, 2000.0, 1.0f);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        event = record(event, time, 2000.0, 0.0f);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    };
    strokeAt(12000.0);
    // Four records, from press to release, make a single history step.
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Noise Spray")});
    const std::vector<float> once = samplesOf(m_layer);
    strokeAt(12000.0);
    QCOMPARE(m_recorder->historyNames.size(), 2);
    const std::vector<float> twice = samplesOf(m_layer);
    QCOMPARE(twice.size(), original.size());

    double added = 0.0;
    float largestError = 0.0f;
    for (size_t i = 0; i < original.size(); ++i) {
        const float first = once[i] - original[i];
        // The second stroke lands on audio that already holds the first one's noise. It must still
        // add the same amount, apart from rounding, because the noise depends on the place and not
        // on what the layer contains.
        const float second = twice[i] - once[i];
        added += double(first) * first;
        largestError = std::max(largestError, std::abs(second - first));
    }
    // Strokes that did nothing would pass the error check below.
    QVERIFY(added > 0.0);
    QVERIFY2(largestError < 1e-4f, qPrintable(QString::number(largestError)));
    // Once the stroke is in the layer, none of it may remain in the preview.
    QVERIFY(root().layer(LayerRoot::ActivePreview)->isEmpty());
}

QTEST_MAIN(TestNoiseSpray)
#include "tst_noisespray.moc"
