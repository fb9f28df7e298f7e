// The Repair Frequency tool: a 1 kHz sine with a 50 ms gap, repaired
// through the edit manager; with spectra of known bins in place of the
// manager's buffers, the frames a drag writes in either direction, the
// refusals, and the records that must write nothing or nothing but finite
// values; and the window kernel on a small table.
//
// Transform: 2048 samples, overlap 8 (hop 256), zero padding 2, at 48 kHz,
// so bin b is b x 11.71875 Hz and frame f is centred on sample f x 256.

#include "plugins/nolbet/WindowKernel.h"
#include "tests/plugins/FakeSpectrum.h"
#include "tests/plugins/ToolFaults.h"
#include "tests/support/EditFixture.h"

#include "core/SpectralBuffer.h"

#include "pluginapi/WindowTableLayout.h"

#include <QPainterPath>

#include <cmath>
#include <set>

using namespace edittest;

namespace {

constexpr int Hop = 256;
constexpr double BinHz = 48000.0 / 4096.0;

// The gap: 50 ms of silence; the frames 42 and 61 are the last before it
// and the first after it whose windows do not reach into it.
constexpr qint64 GapStart = 12000;
constexpr qint64 GapLength = 2400;
constexpr int FrameBefore = 42;
constexpr int FrameAfter = 61;

MouseEvent record(const MouseEvent& previous, double time, double hz, float pressure)
{
    MouseEvent event = previous;
    event.advance(time, hz, 0.0, 0.0, 100.0, 40.0, pressure, 0);
    return event;
}

std::set<int> range(int first, int last)
{
    std::set<int> values;
    for (int value = first; value <= last; ++value)
        values.insert(value);
    return values;
}

// Amplitude and phase of the 1 kHz component of one channel over `length`
// samples from `start`, the phase of the cosine at sample 0.
struct Tone
{
    double amplitude = 0.0;
    double phase = 0.0;
};

Tone toneOf(const LayerPtr& layer, int channel, qint64 start, qint64 length)
{
    const std::vector<float> samples = readChannel(layer, Range{start, length}, channel);
    double c = 0.0;
    double s = 0.0;
    for (qint64 i = 0; i < length; ++i) {
        const double angle = 2.0 * M_PI * 1000.0 * double(start + i) / 48000.0;
        c += samples[size_t(i)] * std::cos(angle);
        s += samples[size_t(i)] * std::sin(angle);
    }
    return Tone{2.0 * std::hypot(c, s) / double(length), std::atan2(-s, c)};
}

// The difference of two phases, in -pi .. pi.
double phaseDistance(double a, double b)
{
    return std::remainder(a - b, 2.0 * M_PI);
}

} // namespace

class TestRepairFrequency : public QObject, public EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void gapInASineComesBack();
    void dragWithinOneFrameAddsNothing();
    void dragWritesTheFramesBetween_data();
    void dragWritesTheFramesBetween();
    void recordsThatMustWriteOnlyFiniteValues_data();
    void recordsThatMustWriteOnlyFiniteValues();
    void refused_data();
    void refused();
    void windowKernel_data();
    void windowKernel();
    void windowKernelAtTheLastPoint();

private:
    void useFakes();
    void send(const MouseEvent& event) { IEvent::send(nullptr, MousePositionChange, event, nullptr); }
    // A partial of `level` at bin 85 (1 kHz) in every frame of the fakes.
    void fillTone(float level);

    QPluginLoader m_repairLoader{QStringLiteral(KORVANE_NOLBET_PLUGIN)};
    IToolPlugin* m_repair = nullptr;
    std::unique_ptr<FakeSpectrum> m_activeFake;
    std::unique_ptr<FakeSpectrum> m_previewFake;
    std::unique_ptr<FakeSpectrum> m_selectionPreviewFake;
};

void TestRepairFrequency::initTestCase()
{
    loadFixtureTool();
    m_repair = loadTool(m_repairLoader);
    QVERIFY2(m_repair, qPrintable(m_repairLoader.errorString()));
}

// The tool's option bar holds a label, which must go while the application
// still answers for fonts.
void TestRepairFrequency::cleanupTestCase()
{
    delete m_repair;
}

void TestRepairFrequency::init()
{
    for (auto* fake : {&m_activeFake, &m_previewFake, &m_selectionPreviewFake})
        *fake = std::make_unique<FakeSpectrum>(2, -20, 200, 200);
    m_tool = m_repair;
    Setup setup;
    setup.attachTool = true;
    buildProject(setup);
}

void TestRepairFrequency::cleanup()
{
    tearDownProject();
}

void TestRepairFrequency::useFakes()
{
    m_repair->activeBuffer = m_activeFake.get();
    m_repair->activePreviewBuffer = m_previewFake.get();
    m_repair->selectionPreviewBuffer = m_selectionPreviewFake.get();
}

void TestRepairFrequency::fillTone(float level)
{
    for (int frame = m_activeFake->firstFrame(); frame <= m_activeFake->lastFrame(); ++frame)
        m_activeFake->addPeak(frame, 85, level);
}

// ---------------------------------------------------------------------------
// Through the edit manager

void TestRepairFrequency::gapInASineComesBack()
{
    std::vector<float> silence(size_t(GapLength), 0.0f);
    for (int channel = 0; channel < 2; ++channel)
        m_layer->writeSamples(silence.data(), Range{GapStart, GapLength}, channel, true);
    m_manager->buffer(m_layer)->dropAll();

    MouseEvent event;
    event = record(event, FrameBefore * Hop, 1000.0, 0.0f);
    send(event);
    event = record(event, FrameBefore * Hop, 1000.0, 1.0f);
    send(event);
    for (int frame = FrameBefore + 5; frame <= FrameAfter; frame += 7) {
        event = record(event, frame * Hop, 1000.0, 1.0f);
        send(event);
    }
    event = record(event, FrameAfter * Hop, 1000.0, 1.0f);
    send(event);
    QCOMPARE(m_recorder->lastCursor.shape(), Qt::CrossCursor);
    QVERIFY(m_recorder->historyNames.isEmpty());
    event = record(event, FrameAfter * Hop, 1000.0, 0.0f);
    send(event);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Repair Frequency")});
    QVERIFY(root().layer(LayerRoot::ActivePreview)->isEmpty());

    // The sine (amplitude 0.5, phase = channel) goes on through the gap at
    // its level, and its phase runs on at either end.
    constexpr qint64 Edge = 480; // ten cycles
    for (int channel = 0; channel < 2; ++channel) {
        const Tone gap = toneOf(m_layer, channel, GapStart, GapLength);
        const Tone first = toneOf(m_layer, channel, GapStart, Edge);
        const Tone last = toneOf(m_layer, channel, GapStart + GapLength - Edge, Edge);
        const QString where = QStringLiteral("channel %1: %2 dB, phase off by %3 and %4 rad")
                                  .arg(channel)
                                  .arg(20.0 * std::log10(gap.amplitude / 0.5))
                                  .arg(phaseDistance(first.phase, channel))
                                  .arg(phaseDistance(last.phase, channel));
        QVERIFY2(std::abs(20.0 * std::log10(gap.amplitude / 0.5)) < 1.0, qPrintable(where));
        QVERIFY2(std::abs(phaseDistance(first.phase, channel)) < 0.1, qPrintable(where));
        QVERIFY2(std::abs(phaseDistance(last.phase, channel)) < 0.1, qPrintable(where));
    }
}

void TestRepairFrequency::dragWithinOneFrameAddsNothing()
{
    const Snapshot before = Snapshot::of(root());
    MouseEvent event;
    event = record(event, FrameBefore * Hop, 1000.0, 1.0f);
    send(event);
    event = record(event, FrameBefore * Hop + 100.0, 1100.0, 1.0f);
    send(event);
    event = record(event, FrameBefore * Hop + 100.0, 1100.0, 0.0f);
    send(event);
    QVERIFY(Snapshot::of(root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

// ---------------------------------------------------------------------------
// With spectra of known bins

void TestRepairFrequency::dragWritesTheFramesBetween_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("deselectOne");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("forward") << 40 << 60 << false << 40 << 59;
    QTest::newRow("backward") << 60 << 40 << false << 41 << 60;
    QTest::newRow("one frame") << 40 << 41 << false << 40 << 40;
    QTest::newRow("channel 1 not edited, still repaired") << 40 << 60 << true << 40 << 59;
}

void TestRepairFrequency::dragWritesTheFramesBetween()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, deselectOne);
    QFETCH(int, first);
    QFETCH(int, last);
    useFakes();
    fillTone(1.0f);
    if (deselectOne)
        m_repair->channelsMode.selected.clearBit(1);

    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    event = record(event, from * Hop, 1000.0, 1.0f);
    QVERIFY(!m_repair->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(m_previewFake->writes(), 0);
    // A drag past the end and back: the preview holds the last record's repair alone.
    event = record(event, (to + 3 * (to - from)) * Hop, 1000.0, 1.0f);
    m_repair->execute(&event, &cursor, &drawing, nullptr, -1);
    event = record(event, to * Hop, 1000.0, 1.0f);
    QVERIFY(!m_repair->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(cursor.shape(), Qt::CrossCursor);
    for (int channel = 0; channel < 2; ++channel)
        QCOMPARE(m_previewFake->writtenFrames(channel), range(first, last));
    // 6R + 1 bins around the track per frame and channel.
    QCOMPARE(m_previewFake->clears(), 3);
    const int frames = last - first + 1;
    QVERIFY(m_previewFake->writes() >= 3 * 13 * 2 * frames);

    event = record(event, to * Hop, 1000.0, 0.0f);
    QVERIFY(m_repair->execute(&event, &cursor, &drawing, nullptr, -1));
    QCOMPARE(m_activeFake->drops(), 1);
    QCOMPARE(m_selectionPreviewFake->clears(), 1);
}

void TestRepairFrequency::recordsThatMustWriteOnlyFiniteValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a tone at bin 0") << "bin 0";
    QTest::newRow("silence") << "silence";
    QTest::newRow("not-a-number samples in channel 1") << "nan";
    QTest::newRow("pressed without a press") << "no press";
}

void TestRepairFrequency::recordsThatMustWriteOnlyFiniteValues()
{
    QFETCH(QString, kind);
    useFakes();
    double hz = 1000.0;
    if (kind == QLatin1String("bin 0")) {
        hz = 0.0;
        for (int frame = 0; frame < 100; ++frame)
            m_activeFake->addPeak(frame, 0, 1.0f);
    } else if (kind != QLatin1String("silence")) {
        fillTone(1.0f);
    }
    if (kind == QLatin1String("nan")) {
        for (int bin = 0; bin <= m_activeFake->topBin(); ++bin)
            m_activeFake->set(40, 1, bin, Complex{NAN, NAN});
    }

    MouseEvent event;
    QCursor cursor;
    QPainterPath drawing;
    event = record(event, 40 * Hop, hz, 1.0f);
    // A stroke that began before the tool was chosen: the record is a drag.
    if (kind == QLatin1String("no press")) {
        delete m_repair;
        m_repair = loadTool(m_repairLoader);
        QVERIFY(m_repair);
        m_manager->updatePluginData(m_repair);
        useFakes();
        event.lastPressure = 1.0f;
    }
    m_repair->execute(&event, &cursor, &drawing, nullptr, -1);
    event = record(event, 60 * Hop, hz, 1.0f);
    m_repair->execute(&event, &cursor, &drawing, nullptr, -1);

    for (int channel = 0; channel < 2; ++channel) {
        for (int frame = 30; frame <= 70; ++frame) {
            for (int bin = 0; bin <= m_previewFake->topBin(); ++bin) {
                const Complex value = m_previewFake->bin(frame, channel, bin);
                QVERIFY2(std::isfinite(value.re) && std::isfinite(value.im),
                         qPrintable(QStringLiteral("%1 %2 %3").arg(frame).arg(channel).arg(bin)));
            }
        }
    }
    const bool repaired = kind != QLatin1String("no press");
    QCOMPARE(m_previewFake->writtenFrames(0).empty(), !repaired);
    QCOMPARE(m_previewFake->writtenFrames(1).empty(), !repaired || kind == QLatin1String("nan"));
}

void TestRepairFrequency::refused_data()
{
    using namespace ToolFaults;
    addRows({NoActiveLayer, GroupActive, MutedLayer, NoEditedChannel, TransformSizeZero, HopZero, RateZero,
             NoActiveBuffer, NoWindowSpectrum, NoPreviewBuffer});
}

void TestRepairFrequency::refused()
{
    QFETCH(int, fault);
    useFakes();
    fillTone(1.0f);
    IToolPlugin* t = m_repair;
    ToolFaults::apply(fault, t, root(), m_layer);
    MouseEvent event;
    int step = 0;
    for (float pressure : {0.0f, 1.0f, 1.0f, 0.0f}) {
        event = record(event, (40 + 10 * step++) * Hop, 1000.0, pressure);
        QCursor cursor;
        QVERIFY(!t->execute(&event, &cursor, nullptr, nullptr, -1));
        QCOMPARE(cursor.shape(), Qt::ForbiddenCursor);
    }
    QCOMPARE(m_previewFake->writes(), 0);
    QCOMPARE(m_previewFake->clears(), 0);
    QCOMPARE(m_activeFake->drops(), 0);
}

// ---------------------------------------------------------------------------
// The window kernel

void TestRepairFrequency::windowKernel_data()
{
    QTest::addColumn<float>("v");
    QTest::addColumn<bool>("negatives");
    QTest::addColumn<float>("expected");
    // d = 1, 0.8, 0.5, 0.2, 0.1 over the distances 0 .. 2.
    QTest::newRow("centre") << 0.0f << false << 1.0f;
    QTest::newRow("on a point") << 0.5f << false << 0.8f;
    QTest::newRow("between two points") << 0.25f << false << 0.9f;
    QTest::newRow("three quarters on") << 1.375f << false << 0.275f;
    QTest::newRow("at the end") << 2.0f << false << 0.1f;
    QTest::newRow("beyond the end") << 2.5f << true << 0.0f;
    QTest::newRow("at the negative end") << -2.0f << true << 0.0f;
    QTest::newRow("negative, table without negatives") << -0.5f << false << 0.0f;
    QTest::newRow("negative, table with negatives") << -0.5f << true << 0.8f;
}

void TestRepairFrequency::windowKernel()
{
    QFETCH(float, v);
    QFETCH(bool, negatives);
    QFETCH(float, expected);
    float values[] = {1.0f, 0.8f, 0.5f, 0.2f, 0.1f, NAN};
    WindowTableLayout table;
    table.size = 5;
    table.data = values;
    table.scale = 2.0f;
    table.flag = negatives;
    QVERIFY(usableKernelTable(&table));
    COMPARE_NEAR(::windowKernel(table, v), expected, 1e-6);
}

void TestRepairFrequency::windowKernelAtTheLastPoint()
{
    // The guard value past the table's end must not be read: a distance
    // just below the end can land on the last point.
    float values[] = {1.0f, 0.6f, 0.3f, 0.2f, NAN};
    WindowTableLayout table;
    table.size = 4;
    table.data = values;
    table.scale = 0.7f;
    float v = table.scale;
    int tried = 0;
    do {
        v = std::nextafter(v, 0.0f);
        ++tried;
    } while (float(table.size - 1) * v / table.scale < float(table.size - 1) && tried < 64);
    QVERIFY2(float(table.size - 1) * v / table.scale == float(table.size - 1), "no such distance");
    QCOMPARE(::windowKernel(table, v), 0.2f);

    for (WindowTableLayout unusable : {WindowTableLayout{0, values, 1.0f, false},
                                       WindowTableLayout{4, nullptr, 1.0f, false},
                                       WindowTableLayout{4, values, 0.0f, false},
                                       WindowTableLayout{4, values, NAN, false}})
        QVERIFY(!usableKernelTable(&unusable));
}

QTEST_MAIN(TestRepairFrequency)
#include "tst_repairfrequency.moc"
