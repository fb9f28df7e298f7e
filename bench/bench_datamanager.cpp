// One tool stroke of the edit manager: a fixture tool scales 64 frames of a
// stereo layer (2048-sample frames, overlap 8, zero padding 2) and the
// manager commits it. The stroke is measured whole and split: the tool's
// execute alone, the flush of the changed frames alone, and the commit
// (flush plus announcements); announcements = commit − flush. Argument: the
// threads of the pool that runs the buffers' batches (0: one per core).

#include "engine/DataManager.h"
#include "bench/support/EditBenchMain.h"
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

#include <memory>

namespace {

const double StrokeTime = 48000.0;

struct StrokeFixture
{
    StrokeFixture()
    {
        tool = qobject_cast<IToolPlugin*>(loader.instance());
        fillPluginUtilities(tool);
        tool->initialize(QString(), nullptr);
        tool->setProperty("frames", 64);
        tool->setProperty("gain", 1.0);
        tool->setProperty("result", QStringLiteral("never"));

        const SamplingFormat format = TestSupport::stereo();
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestSupport::TestProject>(format);
        layer = project->addLayer(QStringLiteral("A"), TestSupport::sineFrames(format, 4 * 48000, 440.0));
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
        sharedFixture = std::make_unique<StrokeFixture>();
    StrokeFixture& instance = *sharedFixture;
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

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv, [] { sharedFixture.reset(); });
}
