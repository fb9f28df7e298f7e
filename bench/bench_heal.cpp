// Heal through the edit manager: a stereo layer of noise with a 1 kHz tone,
// the tone selected over the whole argument's seconds (plus a second of
// noise on either side), healed in both directions with the heal transform
// of the shipped default (2048 samples), on every core of Qt's global pool
// (BM_Heal) and on one thread (BM_HealOneThread, the pool limited to one);
// and every bin of those seconds selected, as a Time Cursor selection
// selects (BM_HealTimeRange, all cores).
// Reported: the time of one heal, its peak resident memory above what the
// process held before it (the peak is reset through /proc/self/clear_refs
// before each heal), and longest_gap_ms, the longest time the event loop
// went unserved: from the call to the first progress report that served
// it, between two such reports, and from the last one to the return;
// first_event_ms, the time from the call to the first turn of the event
// loop; and process_cpu_s, the processor time of all the process's threads.
// Reference: one read of the whole project's samples, the cost below any
// heal.

#include "engine/DataManager.h"
#include "bench/support/EditBenchMain.h"
#include "tests/support/TestProject.h"
#include "bench/support/SignalFixtures.h"

#include "core/Layer.h"
#include "pluginapi/ILayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const double SampleRate = 48000.0;

// A field of /proc/self/status in kB, 0 when missing.
qint64 statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// User and system time of every thread of the process so far, in seconds.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

enum class Selected { Tone, TimeRange };

struct HealFixture
{
    HealFixture(double seconds, Selected selected)
    {
        const SamplingFormat format = TestSupport::stereo(SampleRate);
        project = std::make_unique<TestSupport::TestProject>(format);
        const qint64 margin = qint64(SampleRate);
        const qint64 selectedFrames = qint64(seconds * SampleRate);
        const qint64 frames = selectedFrames + 2 * margin;
        const std::vector<float> noise = TestSupport::randomFloats(size_t(2 * frames), 7, -0.1f, 0.1f);
        std::vector<float> mixed(noise.size());
        std::vector<float> tone(size_t(2 * selectedFrames));
        for (qint64 i = 0; i < frames; ++i) {
            const float sine = float(0.3 * std::sin(2.0 * M_PI * 1000.0 * double(i) / SampleRate));
            for (int c = 0; c < 2; ++c) {
                mixed[size_t(2 * i + c)] = noise[size_t(2 * i + c)] + sine;
                if (i >= margin && i < margin + selectedFrames)
                    tone[size_t(2 * (i - margin) + c)] = sine;
            }
        }
        active = project->addLayer(QStringLiteral("A"), mixed);
        project->root().setActiveLayer(active);
        selection = project->root().layer(LayerRoot::Selection);
        if (selected == Selected::TimeRange)
            selection->copyFrom(active, Range{margin, selectedFrames});
        else
            selection->writeSamples(tone.data(), Range{margin, selectedFrames}, -1, true);
        selection->resetChanges(0);
        activeCopy = Layer::createCopy(active, false);
        selectionCopy = Layer::createCopy(selection, false);
    }

    // Puts the layers back as they were before a heal and publishes them to
    // a fresh manager.
    void prepare()
    {
        manager = std::make_unique<DataManager>();
        active->copyAllFrom(activeCopy);
        active->resetChanges(0);
        selection->copyAllFrom(selectionCopy);
        selection->resetChanges(0);
        project->publish();
    }

    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    LayerPtr active;
    LayerPtr selection;
    LayerPtr activeCopy;
    LayerPtr selectionCopy;
};

// The longest time between two turns of the event loop while it runs, and
// the time to its first turn: a zero-interval timer fires at every turn.
class EventLoopGaps
{
public:
    EventLoopGaps()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
    }
    void start()
    {
        m_clock.start();
        m_timer.start();
    }
    // Milliseconds from start() to the first turn (or to stop()).
    double firstTurnMs() const { return double(m_firstNs) / 1e6; }
    // The longest gap in milliseconds, the one up to now included.
    double stop()
    {
        turn();
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }

private:
    void turn()
    {
        // The clock runs from start() until the first turn restarts it.
        if (m_firstNs < 0)
            m_firstNs = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed());
        m_clock.restart();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
    qint64 m_firstNs = -1;
};

void runHeal(benchmark::State& state, int threads, Selected selected)
{
    HealFixture fixture(double(state.range(0)), selected);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolThreads = pool->maxThreadCount();
    pool->setMaxThreadCount(threads > 0 ? threads : poolThreads);
    qint64 peakKb = 0;
    double longestGapMs = 0.0;
    double firstEventMs = 0.0;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.prepare();
        resetPeak();
        const qint64 before = statusKb("VmRSS");
        EventLoopGaps gaps;
        const double cpuBefore = processCpuSeconds();
        gaps.start();
        state.ResumeTiming();
        fixture.manager->heal();
        state.PauseTiming();
        longestGapMs = std::max(longestGapMs, gaps.stop());
        firstEventMs = std::max(firstEventMs, gaps.firstTurnMs());
        cpuSeconds += processCpuSeconds() - cpuBefore;
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        fixture.manager.reset();
        state.ResumeTiming();
    }
    pool->setMaxThreadCount(poolThreads);
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["first_event_ms"] = firstEventMs;
    state.counters["threads"] = threads > 0 ? threads : poolThreads;
    // What the heal cost all threads together: on an otherwise idle machine
    // of n cores it cannot take less than this over n.
    state.counters["process_cpu_s"] = cpuSeconds / double(std::max<qint64>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0) * qint64(SampleRate) * 2);
}

void BM_Heal(benchmark::State& state)
{
    runHeal(state, 0, Selected::Tone);
}
BENCHMARK(BM_Heal)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HealTimeRange(benchmark::State& state)
{
    runHeal(state, 0, Selected::TimeRange);
}
BENCHMARK(BM_HealTimeRange)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_HealOneThread(benchmark::State& state)
{
    runHeal(state, 1, Selected::Tone);
}
BENCHMARK(BM_HealOneThread)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReadReference(benchmark::State& state)
{
    HealFixture fixture(double(state.range(0)), Selected::Tone);
    const Range range = fixture.active->range(false);
    std::vector<float> samples(size_t(2 * range.length));
    for (auto _ : state) {
        fixture.active->readSamples(samples.data(), range, -1, true, false, 1.0f);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * range.length * 2);
}
BENCHMARK(BM_ReadReference)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv);
}
