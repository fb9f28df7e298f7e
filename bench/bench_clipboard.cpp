// Clipboard and selection edits of the edit manager on a stereo project at
// the default transform (2048-sample frames, overlap 8, zero padding 2).
//
// Cut: 10 s selected at half the active layer's level, cut whole (frame
// pass, clipboard copy, Selection cleared, commit). Its reference is the
// spectral-buffer work alone on the same frames: both layers' frames
// analysed, marked changed unchanged and synthesised back.
//
// Modify selection: 1 s selected, smoothed and expanded with radii 5 and 5
// (121 cells per bin); radii 0 and 0 (one cell) is the reference, the same
// analysis and synthesis without the window.

#include "engine/DataManager.h"
#include "bench/support/EditBenchMain.h"
#include "core/Layer.h"
#include "tests/support/TestProject.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"


#include <benchmark/benchmark.h>

#include <memory>

namespace {

const qint64 Rate = 48000;

struct EditFixture
{
    explicit EditFixture(qint64 seconds)
    {
        SamplingFormat format;
        format.sampleRate = double(Rate);
        format.channels = 2;
        format.channelsMask = 3;
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestSupport::TestProject>(format);
        layer = project->addLayer(QStringLiteral("A"), TestSupport::sineFrames(format, (seconds + 2) * Rate, 1000.0));
        original = Layer::createCopy(layer, false);
        project->root().setActiveLayer(layer);
        project->publish();
        span = Range{Rate, seconds * Rate};
    }

    LayerPtr selection() const { return project->root().layer(LayerRoot::Selection); }

    // The active layer as it was, and the Selection at half its level.
    void reset()
    {
        layer->copyAllFrom(original);
        IEvent::send(nullptr, LayerContentChange, layer->takeModifiedRange(), nullptr);
        selection()->copyFrom(layer, span);
        selection()->mixFrom(selection(), true, 0.5f);
        IEvent::send(nullptr, LayerContentChange, selection()->takeModifiedRange(), nullptr);
    }

    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    LayerPtr layer;
    LayerPtr original;
    Range span;
};

void BM_Cut(benchmark::State& state)
{
    EditFixture f(10);
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        f.manager->cut();
    }
    state.SetItemsProcessed(state.iterations() * f.span.length * 2);
}
BENCHMARK(BM_Cut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutReference(benchmark::State& state)
{
    EditFixture f(10);
    const Transform& transform = f.project->state().transform;
    const int hop = transform.hop();
    const int first = int(f.span.start / hop);
    const int count = int(f.span.length / hop) + 1;
    const QBitArray channels(2, true);
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        SpectralBuffer active;
        SpectralBuffer selected;
        for (SpectralBuffer* b : {&active, &selected}) {
            b->setMaxSize(300);
            b->setTransform(&transform);
        }
        active.setLayer(f.layer);
        selected.setLayer(f.selection());
        state.ResumeTiming();
        active.prefetch(first, count, channels);
        selected.prefetch(first, count, channels);
        for (int frame = first; frame < first + count; ++frame) {
            for (int channel = 0; channel < 2; ++channel) {
                active.setSpectrum(frame, channel, active.spectrum(frame, channel, nullptr));
                selected.setSpectrum(frame, channel, selected.spectrum(frame, channel, nullptr));
            }
        }
        active.flush();
        selected.flush();
    }
    state.SetItemsProcessed(state.iterations() * f.span.length * 2);
}
BENCHMARK(BM_CutReference)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: grow, soft, radius (both directions).
void BM_ModifySelection(benchmark::State& state)
{
    EditFixture f(1);
    const bool grow = state.range(0) != 0;
    const bool soft = state.range(1) != 0;
    const int radius = int(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        f.manager->modifySelectionBy(grow, soft, radius, radius);
    }
    state.SetItemsProcessed(state.iterations() * f.span.length * 2);
}
BENCHMARK(BM_ModifySelection)
    ->ArgNames({"grow", "soft", "radius"})
    ->Args({1, 1, 0})
    ->Args({1, 1, 5})
    ->Args({1, 0, 0})
    ->Args({1, 0, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv);
}
