// The Repair Frequency tool's pressed records, execute plus the manager's
// commit, beside the spectral buffer's analysis and resynthesis of the
// frames they repair. A stereo project of a 1 kHz sine with the shipped
// transform (2048 samples, overlap 8, zero padding 2: hop 256, 4096-point
// spectra).
//
// Repair: after a press at frame 100, a pressed record at frame 200
// repairs the 100 frames between, in both channels: it empties the
// ActivePreview layer, measures the peak, writes 13 bins of each frame and
// channel, and the commit resynthesises those 100 frames into the preview.
// Warm: an untimed record at frame 199 comes first, so the active layer's
// frames are analysed already, as they are while the user drags on. Cold:
// the active layer's frames are dropped first, so the record analyses
// them too, as the first record after the press does.
// Reference: a second layer's buffer analyses the same 100 stereo frames,
// takes them as changed and resynthesises them (prefetch, setSpectrum,
// flush).
//
// The ratios asked for are Repair/warm and Repair/cold over the
// reference, medians of the same run. Every measurement is one record,
// timed in process CPU time with Qt's pool limited to one thread.

#include "bench/support/EditBenchMain.h"
#include "bench/support/RecordTiming.h"
#include "bench/support/ToolBench.h"
#include "core/SpectralBuffer.h"
#include "engine/DataManager.h"



#include <benchmark/benchmark.h>

#include <memory>

namespace {

using TestSupport::p50;
using TestSupport::p95;
using TestSupport::timeOnce;

constexpr int Hop = 256;
constexpr int PressFrame = 100;
constexpr int RepairedFrames = 100;
constexpr double ToneHz = 1000.0;
constexpr int Repetitions = 100;

// The active layer "A" and the reference's layer "B", the same tone.
struct RepairFixture : TestSupport::ToolBench
{
    RepairFixture()
        : ToolBench(QStringLiteral(KORVANE_NOLBET_PLUGIN),
                    std::vector<std::vector<float>>(2, TestSupport::sineFrames(TestSupport::stereo(), 4 * 48000,
                                                                               ToneHz)))
    {
    }

    // A pressed or released record at the tone in `frame`.
    void run(int frame, float lastPressure, float pressure)
    {
        MouseEvent event;
        event.time = event.lastTime = double(frame) * Hop;
        event.freq = event.lastFreq = ToneHz;
        event.lastPressure = lastPressure;
        event.pressure = pressure;
        ToolBench::run(event);
    }
};

std::unique_ptr<RepairFixture> g_fixture;

RepairFixture& fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<RepairFixture>();
    return *g_fixture;
}

void BM_RepairRecord(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    RepairFixture& f = fixture();
    f.run(PressFrame, 0.0f, 1.0f);
    for (auto _ : state) {
        if (cold)
            f.manager->buffer(f.layers[0])->dropAll();
        else
            f.run(PressFrame + RepairedFrames - 1, 1.0f, 1.0f);
        timeOnce(state, [&] { f.run(PressFrame + RepairedFrames, 1.0f, 1.0f); });
    }
    f.run(PressFrame + RepairedFrames, 1.0f, 0.0f);
    state.SetItemsProcessed(state.iterations() * RepairedFrames * 2);
}

void BM_AnalysisAndResynthesis(benchmark::State& state)
{
    RepairFixture& f = fixture();
    SpectralBuffer* buffer = f.manager->buffer(f.layers[1]);
    for (auto _ : state) {
        buffer->dropAll();
        timeOnce(state, [&] {
            buffer->prefetch(PressFrame, RepairedFrames, QBitArray(2, true));
            for (int frame = PressFrame; frame < PressFrame + RepairedFrames; ++frame) {
                for (int channel = 0; channel < 2; ++channel)
                    buffer->setSpectrum(frame, channel, buffer->spectrum(frame, channel, nullptr));
            }
            buffer->flush();
        });
    }
    state.SetItemsProcessed(state.iterations() * RepairedFrames * 2);
}

} // namespace

BENCHMARK(BM_RepairRecord)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->UseManualTime()
    ->ComputeStatistics("p50", p50)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalysisAndResynthesis)
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->UseManualTime()
    ->ComputeStatistics("p50", p50)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
