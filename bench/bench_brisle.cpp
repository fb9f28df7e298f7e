// The frequency selection tool's execute, beside the spectral buffer's
// analysis of the frames it reads. A stereo project of a 440 Hz sine with
// the shipped transform (2048 samples, overlap 8, zero padding 2, so a hop
// of 256) and the tool's default options (maximum width 0.3 s: 36 frames to
// either side of the pointer).
//
// Hover: one record over the sine at 2 s, with the frames not yet analysed,
// beside the analysis of the same 73 frames per channel (and, for scale,
// the same record with every frame already analysed).
// Locked drag: after a press at 2 s, the record at 3 s, which follows the
// locked partial pass by pass across the second; beside the analysis of
// every frame from the press's first to the drag's last.
// Every measurement is single-threaded: the tool reads bin by bin, and a
// frame is analysed on its first read. Between runs the manager commits each
// stroke as a named step, as it does in the program, so that the layers'
// undo backups start afresh.

#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "bench/support/EditBenchMain.h"
#include "tests/support/TestProject.h"
#include "core/SpectralBuffer.h"
#include "bench/support/SignalFixtures.h"
#include "app/PluginUtilities.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QPainterPath>
#include <QPluginLoader>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const double PressTime = 2.0 * 48000.0;
const double DragTime = 3.0 * 48000.0;
const double ToneHz = 440.0;
const int Hop = 256;
const int Reach = 36; // frames to either side of a pass's starting frame

qint64 frameAt(double time)
{
    return qint64(time / Hop + 0.5);
}

struct SelectionFixture
{
    SelectionFixture()
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        tool = qobject_cast<IToolPlugin*>(loader.instance());
        fillPluginUtilities(tool);
        tool->initialize(QString(), nullptr);

        const SamplingFormat format = TestSupport::stereo();
        history = std::make_unique<HistoryModel>();
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestSupport::TestProject>(format);
        layer = project->addLayer(QStringLiteral("A"), TestSupport::sineFrames(format, 4 * 48000, ToneHz));
        project->root().setActiveLayer(layer);
        project->chooseTool(tool);
        project->publish();
    }

    static MouseEvent record(double time, float lastPressure, float pressure)
    {
        MouseEvent event;
        event.time = event.lastTime = time;
        event.freq = event.lastFreq = ToneHz;
        event.lastPressure = lastPressure;
        event.pressure = pressure;
        return event;
    }

    bool execute(MouseEvent event)
    {
        QCursor cursor;
        QPainterPath drawing;
        ControlPointList points;
        return tool->execute(&event, &cursor, &drawing, &points, -1);
    }

    // Ends a stroke as the manager does, recording the step so that the
    // layers' undo backups start afresh, then forgets every analysed frame.
    void commitAndForget()
    {
        manager->commit(QStringLiteral("Frequency Selection"), QIcon());
        for (const LayerPtr& any : project->root().allLayers()) {
            if (SpectralBuffer* buffer = manager->buffer(any))
                buffer->dropAll();
        }
    }

    // Reads one bin of every frame from `first` to `last` in both channels:
    // each read analyses its frame.
    void analyse(qint64 first, qint64 last)
    {
        SpectralBuffer* buffer = manager->buffer(layer);
        for (qint64 frame = first; frame <= last; ++frame) {
            for (int channel = 0; channel < 2; ++channel)
                benchmark::DoNotOptimize(buffer->bin(int(frame), channel, 0));
        }
    }

    QPluginLoader loader{QStringLiteral(KORVANE_BRISLE_PLUGIN)};
    IToolPlugin* tool = nullptr;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    LayerPtr layer;
};

// Made on first use, released by main() before the application goes.
std::unique_ptr<SelectionFixture> sharedFixture;

SelectionFixture& fixture()
{
    if (!sharedFixture)
        sharedFixture = std::make_unique<SelectionFixture>();
    return *sharedFixture;
}

void BM_HoverExecute(benchmark::State& state)
{
    SelectionFixture& f = fixture();
    const MouseEvent hover = SelectionFixture::record(PressTime, 0.0f, 0.0f);
    for (auto _ : state) {
        state.PauseTiming();
        f.commitAndForget();
        state.ResumeTiming();
        f.execute(hover);
    }
    state.SetItemsProcessed(state.iterations() * (2 * Reach + 1) * 2);
}
BENCHMARK(BM_HoverExecute)->Unit(benchmark::kMicrosecond);

void BM_HoverAnalysis(benchmark::State& state)
{
    SelectionFixture& f = fixture();
    const qint64 centre = frameAt(PressTime);
    for (auto _ : state) {
        state.PauseTiming();
        f.commitAndForget();
        state.ResumeTiming();
        f.analyse(centre - Reach, centre + Reach);
    }
    state.SetItemsProcessed(state.iterations() * (2 * Reach + 1) * 2);
}
BENCHMARK(BM_HoverAnalysis)->Unit(benchmark::kMicrosecond);

void BM_HoverExecuteAnalysed(benchmark::State& state)
{
    SelectionFixture& f = fixture();
    const MouseEvent hover = SelectionFixture::record(PressTime, 0.0f, 0.0f);
    f.commitAndForget();
    f.execute(hover);
    for (auto _ : state) {
        state.PauseTiming();
        f.manager->commit(QString(), QIcon());
        state.ResumeTiming();
        f.execute(hover);
    }
    state.SetItemsProcessed(state.iterations() * (2 * Reach + 1) * 2);
}
BENCHMARK(BM_HoverExecuteAnalysed)->Unit(benchmark::kMicrosecond);

void BM_LockedDragExecute(benchmark::State& state)
{
    SelectionFixture& f = fixture();
    const MouseEvent press = SelectionFixture::record(PressTime, -1.0f, 1.0f);
    MouseEvent drag = SelectionFixture::record(DragTime, 1.0f, 1.0f);
    drag.lastTime = PressTime;
    for (auto _ : state) {
        state.PauseTiming();
        f.commitAndForget();
        f.execute(press);
        f.commitAndForget();
        state.ResumeTiming();
        f.execute(drag);
    }
    state.SetItemsProcessed(state.iterations() * (frameAt(DragTime) - frameAt(PressTime) + 2 * Reach + 1) * 2);
}
BENCHMARK(BM_LockedDragExecute)->Unit(benchmark::kMicrosecond);

void BM_LockedDragAnalysis(benchmark::State& state)
{
    SelectionFixture& f = fixture();
    const qint64 first = frameAt(PressTime) - Reach;
    const qint64 last = frameAt(DragTime) + Reach;
    for (auto _ : state) {
        state.PauseTiming();
        f.commitAndForget();
        state.ResumeTiming();
        f.analyse(first, last);
    }
    state.SetItemsProcessed(state.iterations() * (last - first + 1) * 2);
}
BENCHMARK(BM_LockedDragAnalysis)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv, [] { sharedFixture.reset(); });
}
