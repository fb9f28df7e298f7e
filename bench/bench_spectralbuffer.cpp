// SpectralBuffer analysis (prefetch) and synthesis (flush) of 60 s of 48 kHz
// stereo at the default transform (N 2048, overlap 8, zero padding 2), in
// audio seconds per second, beside the bare FFT loop that the same number of
// frames needs. First argument: pool threads (0 = all cores).
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "core/SpectralBuffer.h"
#include "core/Transform.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double audioSeconds = 60.0;
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;

const Transform& defaultTransform()
{
    static const Transform transform(1, 1, 2048, 8, 2);
    return transform;
}

int framesPerChannel()
{
    return int(audioSeconds * sampleRate) / defaultTransform().hop();
}

LayerPtr noiseLayer()
{
    static LayerPtr layer = [] {
        LayerPtr l = newLayer(stereo(sampleRate), 0, false, QStringLiteral("noise"));
        const qint64 length = qint64(audioSeconds * sampleRate);
        const std::vector<float> noise = randomFloats(size_t(length * channels), 99);
        l->writeSamples(noise.data(), Range{0, length}, -1, true);
        return l;
    }();
    return layer;
}

void setThreads(benchmark::State& state)
{
    const int threads = state.range(0) > 0 ? int(state.range(0)) : QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    state.counters["threads"] = threads;
}

void reportAudioRate(benchmark::State& state)
{
    state.counters["audio_s_per_s"] =
        benchmark::Counter(audioSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Prefetches the whole layer, one slot table at a time.
void prefetchAll(SpectralBuffer& buffer)
{
    const int chunk = buffer.slotCount() / channels;
    for (int frame = 0; frame < framesPerChannel(); frame += chunk)
        buffer.prefetch(frame, chunk, QBitArray(channels, true));
}

void spectralBufferPrefetch(benchmark::State& state)
{
    setThreads(state);
    SpectralBuffer buffer;
    buffer.setTransform(&defaultTransform());
    buffer.setLayer(noiseLayer());
    buffer.setMaxSize(300);
    // Cold: every pass starts from an empty buffer, so the frames' memory is
    // allocated and first touched. Warm: evicted frames are reused.
    const bool cold = state.range(1) != 0;
    state.SetLabel(cold ? "cold" : "warm");
    prefetchAll(buffer);
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            buffer.dropAll();
            state.ResumeTiming();
        }
        prefetchAll(buffer);
    }
    reportAudioRate(state);
}

void spectralBufferFlush(benchmark::State& state)
{
    setThreads(state);
    SpectralBuffer buffer;
    buffer.setTransform(&defaultTransform());
    buffer.setLayer(noiseLayer());
    buffer.setMaxSize(300);
    const int chunk = buffer.slotCount() / channels;
    for (auto _ : state) {
        for (int first = 0; first < framesPerChannel(); first += chunk) {
            state.PauseTiming();
            const int last = std::min(first + chunk, framesPerChannel());
            buffer.prefetch(first, last - first, QBitArray(channels, true));
            for (int frame = first; frame < last; ++frame) {
                for (int channel = 0; channel < channels; ++channel)
                    buffer.setSpectrum(frame, channel, buffer.spectrum(frame, channel, nullptr));
            }
            state.ResumeTiming();
            buffer.flush();
        }
    }
    reportAudioRate(state);
}

// The reference: the r2c transforms that 60 s of stereo needs, on one
// thread, with the same kind of plan and nothing around them.
void bareFftForSameFrames(benchmark::State& state)
{
    const int length = defaultTransform().length();
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * length));
    fftwf_complex* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (length / 2 + 1)));
    const std::vector<float> noise = randomFloats(size_t(length), 5);
    std::copy(noise.begin(), noise.end(), in);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_ESTIMATE);
    const int frames = framesPerChannel() * channels;
    for (auto _ : state) {
        for (int f = 0; f < frames; ++f) {
            fftwf_execute_dft_r2c(plan, in, out);
            benchmark::ClobberMemory();
        }
    }
    reportAudioRate(state);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

} // namespace

BENCHMARK(bareFftForSameFrames)->Unit(benchmark::kMillisecond);
// One pool thread: rates per second of the process's CPU time, which a busy
// machine disturbs less than wall time. All cores: per second of wall time.
BENCHMARK(spectralBufferPrefetch)->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(spectralBufferPrefetch)->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(spectralBufferFlush)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(spectralBufferFlush)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SessionFolderFixture session;
    Transform::initialiseLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
