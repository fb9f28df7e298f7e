// One tool stroke of the edit manager: a fixture tool scales 64 frames of a
// stereo layer (2048-sample frames, overlap 8, zero padding 2) and the
// manager commits it; the long stroke scales the 1875 frames of 10 s. The stroke is measured whole and split: the tool's
// execute alone, the flush of the changed frames alone, and the commit
// (flush plus announcements); announcements = commit − flush. Argument: the
// threads of the pool that runs the buffers' batches (0: one per core).
//
// The durable steps: the session backup after a step on 10 minutes of
// stereo, a stroke or Select All then Delete, with what makes it durable
// (the sync of the layer file's changes) beside the step itself.

#include "engine/DataManager.h"
#include "bench/support/EditBenchMain.h"
#include "core/SampleFile.h"
#include "project/SessionBackup.h"
#include "tests/support/TestProject.h"
#include "core/SpectralBuffer.h"
#include "bench/support/SignalFixtures.h"
#include "app/PluginUtilities.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QPainterPath>
#include <QPluginLoader>
#include <QThread>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

const double StrokeTime = 48000.0;

struct StrokeFixture
{
    // `frames` frames from 1 s on, in a layer of `seconds` of a sine.
    StrokeFixture(int frames, int seconds)
    {
        tool = qobject_cast<IToolPlugin*>(loader.instance());
        fillPluginUtilities(tool);
        tool->initialize(QString(), nullptr);
        tool->setProperty("frames", frames);
        tool->setProperty("gain", 1.0);
        tool->setProperty("result", QStringLiteral("never"));

        const SamplingFormat format = TestSupport::stereo();
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestSupport::TestProject>(format);
        layer = project->addLayer(QStringLiteral("A"), TestSupport::sineFrames(format, seconds * 48000, 440.0));
        project->root().setActiveLayer(layer);
        project->chooseTool(tool);
        project->publish();

        press.time = StrokeTime;
        press.lastTime = StrokeTime;
        press.pressure = 1.0f;
        press.lastPressure = 1.0f;
    }

    // The tool's part of a run, as the manager calls it.
    void execute()
    {
        MouseEvent event = press;
        QCursor cursor;
        QPainterPath drawing;
        ControlPointList points;
        tool->execute(&event, &cursor, &drawing, &points, -1);
    }

    QPluginLoader loader{QStringLiteral(KORVANE_FIXTURE_TOOL_PLUGIN)};
    IToolPlugin* tool = nullptr;
    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    LayerPtr layer;
    MouseEvent press;
};

// The fixture, with the thread pool that runs the buffers' batches limited
// to state.range(0) threads (0: one per core).
std::unique_ptr<StrokeFixture> sharedFixture;

StrokeFixture& fixture(const benchmark::State& state)
{
    if (!sharedFixture)
        sharedFixture = std::make_unique<StrokeFixture>(64, 4);
    StrokeFixture& instance = *sharedFixture;
    const int threads = int(state.range(0));
    QThreadPool::globalInstance()->setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
    return instance;
}

const int LongStrokeFrames = 10 * 48000 / 256;
std::unique_ptr<StrokeFixture> sharedLongFixture;

StrokeFixture& longFixture(const benchmark::State& state)
{
    if (!sharedLongFixture)
        sharedLongFixture = std::make_unique<StrokeFixture>(LongStrokeFrames, 12);
    StrokeFixture& instance = *sharedLongFixture;
    const int threads = int(state.range(0));
    QThreadPool::globalInstance()->setMaxThreadCount(threads > 0 ? threads : QThread::idealThreadCount());
    return instance;
}

void BM_StrokeWhole(benchmark::State& state)
{
    StrokeFixture& f = fixture(state);
    for (auto _ : state)
        IEvent::send(nullptr, MousePositionChange, f.press, nullptr);
    state.SetItemsProcessed(state.iterations() * 64 * 2);
}
BENCHMARK(BM_StrokeWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StrokeExecute(benchmark::State& state)
{
    StrokeFixture& f = fixture(state);
    SpectralBuffer* buffer = f.manager->buffer(f.layer);
    for (auto _ : state) {
        f.execute();
        state.PauseTiming();
        buffer->flush();
        f.layer->takeModifiedRange();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 2);
}
BENCHMARK(BM_StrokeExecute)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StrokeFlush(benchmark::State& state)
{
    StrokeFixture& f = fixture(state);
    SpectralBuffer* buffer = f.manager->buffer(f.layer);
    for (auto _ : state) {
        state.PauseTiming();
        f.execute();
        state.ResumeTiming();
        buffer->flush();
        state.PauseTiming();
        f.layer->takeModifiedRange();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 2);
}
BENCHMARK(BM_StrokeFlush)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StrokeCommit(benchmark::State& state)
{
    StrokeFixture& f = fixture(state);
    for (auto _ : state) {
        state.PauseTiming();
        f.execute();
        state.ResumeTiming();
        f.manager->commit(QString(), QIcon());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 2);
}
BENCHMARK(BM_StrokeCommit)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A stroke over 10 s of stereo, whole: the frames stay cached from one
// stroke to the next, so this is the tool's reads and writes of the spectra
// and the write-back of every frame.
void BM_LongStrokeWhole(benchmark::State& state)
{
    StrokeFixture& f = longFixture(state);
    for (auto _ : state)
        IEvent::send(nullptr, MousePositionChange, f.press, nullptr);
    state.SetItemsProcessed(state.iterations() * LongStrokeFrames * 2);
}
BENCHMARK(BM_LongStrokeWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its first run on an empty buffer: every frame is analysed as the tool
// reads it.
void BM_LongStrokeFromEmpty(benchmark::State& state)
{
    StrokeFixture& f = longFixture(state);
    SpectralBuffer* buffer = f.manager->buffer(f.layer);
    for (auto _ : state) {
        state.PauseTiming();
        buffer->dropAll();
        f.layer->takeModifiedRange();
        state.ResumeTiming();
        IEvent::send(nullptr, MousePositionChange, f.press, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * LongStrokeFrames * 2);
}
BENCHMARK(BM_LongStrokeFromEmpty)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10 minutes of stereo whose steps write their session backup through a
// writer that times it: the sync of the layer file's changes since the last
// backup (SampleFile::SyncWork, what a durable backup adds), then the
// document itself (its write, sync and folder sync), or with
// Completion::Later the time until write() returns and until the backup is
// in place.
struct DurableFixture
{
    DurableFixture() : stroke(64, 600)
    {
        stroke.tool->setProperty("result", QStringLiteral("release"));
        original = TestSupport::sineFrames(stroke.project->format(), 600 * 48000, 440.0);
        stroke.project->tabs().setBackupWriter([this](const ProjectState& state) { return write(state); });
    }

    bool write(const ProjectState& state)
    {
        const QString path = SessionBackup::fileName(state.number);
        if (!timing)
            return SessionBackup::write(state, path);
        const Clock::time_point start = Clock::now();
        if (later) {
            const bool written = SessionBackup::write(state, path, SessionBackup::Completion::Later);
            const Clock::time_point returned = Clock::now();
            SessionBackup::finish(path);
            returnTime += seconds(start, returned);
            inPlaceTime += seconds(start, Clock::now());
            return written;
        }
        SampleFile::SyncWork work = SampleFile::takeUnsynced({stroke.layer->fileName()});
        syncedBytes += work.bytes();
        QString error;
        if (!work.run(&error))
            qFatal("%s", qPrintable(error));
        const Clock::time_point synced = Clock::now();
        const bool written = SessionBackup::write(state, path);
        syncTime += seconds(start, synced);
        documentTime += seconds(synced, Clock::now());
        return written;
    }

    // The layer's first samples again, as a step whose backup is not timed.
    void restore()
    {
        const SamplingFormat format = stroke.project->format();
        for (int channel = 0; channel < format.channels; ++channel) {
            std::vector<float> one(original.size() / 2);
            for (size_t i = 0; i < one.size(); ++i)
                one[i] = original[i * 2 + size_t(channel)];
            stroke.layer->writeSamples(one.data(), Range{0, qint64(one.size())}, channel, true);
        }
        stroke.manager->layerSamplesChanged(stroke.layer);
        stroke.manager->commit(QStringLiteral("Restore"), QIcon());
    }

    StrokeFixture stroke;
    std::vector<float> original;
    bool timing = false;
    bool later = false;
    double syncTime = 0.0;
    double documentTime = 0.0;
    double returnTime = 0.0;
    double inPlaceTime = 0.0;
    qint64 syncedBytes = 0;
};

std::unique_ptr<DurableFixture> sharedDurableFixture;

// state.range(0): 0 a stroke (press and release: 64 frames scaled), 1 Select
// All then Delete, timed from the Delete; state.range(1): 1 backs up with
// Completion::Later. Counters in milliseconds per step: "step" the edit and
// its commit without the backup (the reference), "layer_sync" and
// "document" (Now), "returns" and "in_place" (Later); "synced_MB" the
// layer bytes synced, "vs_step" layer_sync / step.
void BM_DurableStep(benchmark::State& state)
{
    if (!sharedDurableFixture)
        sharedDurableFixture = std::make_unique<DurableFixture>();
    DurableFixture& f = *sharedDurableFixture;
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
    const bool deletes = state.range(0) != 0;
    f.later = state.range(1) != 0;
    f.syncTime = f.documentTime = f.returnTime = f.inPlaceTime = 0.0;
    f.syncedBytes = 0;
    double stepTime = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        if (deletes)
            f.stroke.manager->selectAll();
        const double backupBefore = f.syncTime + f.documentTime + f.inPlaceTime;
        f.timing = true;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        if (deletes) {
            f.stroke.manager->del();
        } else {
            MouseEvent release = f.stroke.press;
            release.pressure = 0.0f;
            IEvent::send(nullptr, MousePositionChange, f.stroke.press, nullptr);
            IEvent::send(nullptr, MousePositionChange, release, nullptr);
        }
        const double whole = seconds(start, Clock::now());
        state.PauseTiming();
        f.timing = false;
        stepTime += whole - (f.syncTime + f.documentTime + f.inPlaceTime - backupBefore);
        state.ResumeTiming();
    }
    const double steps = double(state.iterations());
    state.counters["step"] = 1000.0 * stepTime / steps;
    if (f.later) {
        state.counters["returns"] = 1000.0 * f.returnTime / steps;
        state.counters["in_place"] = 1000.0 * f.inPlaceTime / steps;
    } else {
        state.counters["layer_sync"] = 1000.0 * f.syncTime / steps;
        state.counters["document"] = 1000.0 * f.documentTime / steps;
        state.counters["vs_step"] = f.syncTime / stepTime;
    }
    state.counters["synced_MB"] = double(f.syncedBytes) / steps / 1e6;
    state.SetLabel(deletes ? "Select All + Delete, 10 min stereo" : "stroke, 10 min stereo");
}
BENCHMARK(BM_DurableStep)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv, [] {
        sharedFixture.reset();
        sharedLongFixture.reset();
        sharedDurableFixture.reset();
    });
}
