// The Eraser's pointer records, execute plus the manager's commit, beside
// bare FFTW forward and inverse transforms of the frames one dab covers. A
// stereo project of a 440 Hz sine with the shipped transform (2048 samples,
// overlap 8, zero padding 2: hop 256, 4096-point spectra) and the tool's
// screen-units brush of 32 pixels at 40 Hz per pixel.
//
// Each timed record follows an untimed one, both committed, so it finds
// the spectral caches as the program leaves them between two records.
//
// Drag: at 100 samples per pixel the dab covers 13 frames (a = 6) by 109
// bins. After a press at 2 s, the timed record drags 4 pixels on: it reads
// the active layer's and ActivePreview's frames under its dab, writes the
// cells it strengthens, and the commit writes their frames back.
// Reference: 26 forward and 26 inverse transforms.
// Hover at the bound: at 1953 samples per pixel the dab spans 62,496
// samples, just below the shipped "wysiwyglimit" of 2,000,000 for two
// channels at overlap 8 and zero padding 2: 245 frames by 109 bins. After a
// hover at 2 s, the timed record moves one pixel on. Reference: 490 forward
// and 490 inverse transforms.
//
// Tall brush: a drag record of a Spectral Units brush 50 ms wide (9 frames)
// whose typed height is the spectrum's (24 kHz, half of it around the
// pointer), twice that (all of its 2049 bins) or 5e8 Hz: a dab visits no
// more bins than the spectrum holds, so the last two cost alike.
//
// Every measurement is one record, timed in process CPU time with Qt's
// pool limited to one thread: repetitions of a single iteration, reported
// as median and 95th percentile of the per-record time.

#include "bench/support/EditBenchMain.h"
#include "bench/support/RecordTiming.h"
#include "bench/support/ToolBench.h"
#include "core/SpectralBuffer.h"
#include "tests/plugins/BrushBar.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"


#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

using TestSupport::timedOnceEach;
using TestSupport::timeOnce;

const double StartTime = 2.0 * 48000.0;
const double ToneHz = 440.0;
const int SpectrumPoints = 4096;
const int DragFrames = 13;
const int HoverFrames = 245;
const int TallBrushFrames = 9;
const double DragSamplesPerPixel = 100.0;
const double HoverSamplesPerPixel = 1953.0;
const int Repetitions = 200;

using BrushFixture = TestSupport::ToolBench;

std::unique_ptr<BrushFixture> g_fixture;

// Built on first use; gone before the application object that its
// project and plug-in need.
BrushFixture& fixture()
{
    if (!g_fixture) {
        g_fixture = std::make_unique<BrushFixture>(
            QStringLiteral(KORVANE_GOLVET_PLUGIN),
            std::vector<std::vector<float>>{TestSupport::sineFrames(TestSupport::stereo(), 4 * 48000, ToneHz)});
        qAddPostRoutine([] { g_fixture.reset(); });
    }
    return *g_fixture;
}

MouseEvent record(double time, double samplesPerPixel, float lastPressure, float pressure)
{
    MouseEvent event;
    event.time = event.lastTime = time;
    event.freq = event.lastFreq = ToneHz;
    event.timeStep = samplesPerPixel;
    event.freqStep = 40.0;
    event.lastPressure = lastPressure;
    event.pressure = pressure;
    return event;
}

// A press at 2 s, then the timed record that drags 4 pixels on.
void timeDragRecords(benchmark::State& state, BrushFixture& f, int framesPerDab)
{
    for (auto _ : state) {
        MouseEvent press = record(StartTime, DragSamplesPerPixel, -1.0f, 1.0f);
        f.run(press);
        MouseEvent drag = record(StartTime + 4 * DragSamplesPerPixel, DragSamplesPerPixel, 1.0f, 1.0f);
        drag.lastTime = StartTime;
        timeOnce(state, [&] { f.run(drag); });
    }
    state.SetItemsProcessed(state.iterations() * framesPerDab * 2);
}

void BM_DragRecord(benchmark::State& state)
{
    timeDragRecords(state, fixture(), DragFrames);
}

void BM_HoverRecordAtTheBound(benchmark::State& state)
{
    BrushFixture& f = fixture();
    for (auto _ : state) {
        MouseEvent first = record(StartTime, HoverSamplesPerPixel, 0.0f, 0.0f);
        f.run(first);
        MouseEvent next = record(StartTime + HoverSamplesPerPixel, HoverSamplesPerPixel, 0.0f, 0.0f);
        next.lastTime = StartTime;
        timeOnce(state, [&] { f.run(next); });
    }
    state.SetItemsProcessed(state.iterations() * HoverFrames * 2);
}

// Spectral Units with the typed extent while it lives, Screen Units after.
class SpectralBrush
{
public:
    SpectralBrush(IToolPlugin* tool, const QString& widthSeconds, const QString& heightHz) : m_tool(tool)
    {
        BrushBar::box(tool, BrushBar::Unit)->setCurrentIndex(1);
        BrushBar::type(tool, BrushBar::Width, widthSeconds);
        BrushBar::type(tool, BrushBar::Height, heightHz);
    }
    ~SpectralBrush() { BrushBar::box(m_tool, BrushBar::Unit)->setCurrentIndex(0); }

private:
    IToolPlugin* m_tool;
};

void BM_TallBrushDragRecord(benchmark::State& state)
{
    BrushFixture& f = fixture();
    const SpectralBrush brush(f.tool, QStringLiteral("0.05"), QString::number(state.range(0)));
    timeDragRecords(state, f, TallBrushFrames);
}

// The reference: a forward and an inverse 4096-point transform per frame
// and channel, with plans like the program's on aligned buffers.
void BM_BareTransforms(benchmark::State& state)
{
    const int frames = int(state.range(0)) * 2;
    float* samples = static_cast<float*>(fftwf_malloc(sizeof(float) * SpectrumPoints));
    auto* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (SpectrumPoints / 2 + 1)));
    for (int i = 0; i < SpectrumPoints; ++i)
        samples[i] = float(0.5 * std::sin(2.0 * M_PI * ToneHz * i / 48000.0));
    const fftwf_plan forward = fftwf_plan_dft_r2c_1d(SpectrumPoints, samples, spectrum, FFTW_ESTIMATE);
    const fftwf_plan inverse =
        fftwf_plan_dft_c2r_1d(SpectrumPoints, spectrum, samples, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    for (auto _ : state) {
        timeOnce(state, [&] {
            for (int frame = 0; frame < frames; ++frame) {
                fftwf_execute_dft_r2c(forward, samples, spectrum);
                fftwf_execute_dft_c2r(inverse, spectrum, samples);
                benchmark::ClobberMemory();
            }
        });
        // The unnormalised round trip grows the samples; keep them in range.
        for (int i = 0; i < SpectrumPoints; ++i)
            samples[i] *= 1.0f / float(SpectrumPoints);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(samples);
    fftwf_free(spectrum);
}

} // namespace

BENCHMARK(BM_DragRecord)->Apply(timedOnceEach)->Repetitions(Repetitions);
BENCHMARK(BM_BareTransforms)->Arg(DragFrames)->Apply(timedOnceEach)->Repetitions(Repetitions);
BENCHMARK(BM_HoverRecordAtTheBound)->Apply(timedOnceEach)->Repetitions(Repetitions / 4);
BENCHMARK(BM_BareTransforms)->Arg(HoverFrames)->Apply(timedOnceEach)->Repetitions(Repetitions / 4);
BENCHMARK(BM_TallBrushDragRecord)
    ->Arg(24000)
    ->Arg(48000)
    ->Arg(500000000)
    ->Apply(timedOnceEach)
    ->Repetitions(Repetitions / 10);
BENCHMARK(BM_BareTransforms)->Arg(TallBrushFrames)->Apply(timedOnceEach)->Repetitions(Repetitions / 10);

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv);
}
