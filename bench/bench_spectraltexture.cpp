// The spectrogram texture thread at the default transform (N 2048, overlap
// 8, zero padding 2), each beside its bare FFT reference in the same run:
// - one frame runnable (read, window, transform, magnitudes) against a bare
//   r2c execution on the same kind of plan, one thread;
// - a 1920-column pass over ten minutes of 48 kHz stereo, on one pool
//   thread and on all cores, with and without sharpening, against the bare
//   r2c executions of as many frames on one thread and on all cores; the
//   scaling family times all of them in turn in every iteration, so its
//   ratios come from the same minutes of a busy machine;
// - the wait of a tool stroke (the write side of the data lock) that comes
//   at a random moment of a pass on all cores: median and longest;
// - a zoom step and a scroll step over one hour of stereo: from the
//   requests to the pictures of both rows queued (the spectrogram tiles
//   and the waveform rows of channels 0 and 1), every frame new.
#include "bench/support/LayerFixtures.h"
#include "bench/support/RecordTiming.h"
#include "core/DataLock.h"
#include "core/RunRunnable.h"
#include "core/Transform.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "display/SpectralTextureTransform.h"
#include "display/WaveformTexture.h"
#include "display/WaveformTextureData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double sampleRate = 48000.0;
constexpr qint64 tenMinutes = qint64(600 * 48000);
constexpr qint64 oneHour = qint64(3600 * 48000);
constexpr int columns = 1920;
constexpr int rows = 400;

const Transform& defaultTransform()
{
    static const Transform transform(1, 1, 2048, 8, 2);
    return transform;
}

// `length` frames of stereo noise in a layer of the program, written in
// blocks; the blocks repeat after `distinctBlocks` of them.
LayerPtr noiseLayer(qint64 length, int distinctBlocks)
{
    LayerPtr layer = newLayer(stereo(sampleRate), 0, false, QStringLiteral("noise"));
    const qint64 block = 1 << 20;
    std::vector<std::vector<float>> noise;
    for (qint64 start = 0, index = 0; start < length; start += block, ++index) {
        if (index < distinctBlocks)
            noise.push_back(randomFloats(size_t(block * 2), unsigned(index) + 1));
        const qint64 count = std::min(block, length - start);
        layer->writeSamples(noise[size_t(index % distinctBlocks)].data(), Range{start, count}, -1, true);
    }
    layer->resetChanges(0);
    return layer;
}

LayerPtr longLayer()
{
    static const LayerPtr layer = noiseLayer(tenMinutes, 1 << 30);
    return layer;
}

// An hour of stereo takes 1.4 GB; eight distinct blocks make it quickly.
LayerPtr hourLayer()
{
    static const LayerPtr layer = noiseLayer(oneHour, 8);
    return layer;
}

int allCores()
{
    return QThread::idealThreadCount();
}

void setThreads(benchmark::State& state, int threads)
{
    threads = threads > 0 ? threads : allCores();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    state.counters["threads"] = threads;
}

double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) * 1e-6;
}

Area wholeLayer()
{
    return {0.0, 0.0, double(tenMinutes), sampleRate / 2.0};
}

// Bare r2c executions of the default transform's plan, each thread on
// aligned buffers of its own that hold the same noise frame.
class BareR2c
{
public:
    BareR2c()
    {
        Scratch& scratch = forThisThread();
        m_plan = fftwf_plan_dft_r2c_1d(length(), scratch.in, scratch.out, FFTW_ESTIMATE);
    }
    ~BareR2c() { fftwf_destroy_plan(m_plan); }

    void run(qint64 frames) const
    {
        Scratch& scratch = forThisThread();
        for (qint64 f = 0; f < frames; ++f) {
            fftwf_execute_dft_r2c(m_plan, scratch.in, scratch.out);
            benchmark::ClobberMemory();
        }
    }
    // The frames shared out over the calling thread and the free pool threads.
    void runAllCores(qint64 frames) const
    {
        runChunked(frames, [this](qint64 begin, qint64 end) { run(end - begin); });
    }

private:
    struct Scratch
    {
        float* in = nullptr;
        fftwf_complex* out = nullptr;
        ~Scratch()
        {
            fftwf_free(in);
            fftwf_free(out);
        }
    };
    static int length() { return defaultTransform().length(); }
    static Scratch& forThisThread()
    {
        thread_local Scratch scratch;
        if (!scratch.in) {
            scratch.in = static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(length())));
            scratch.out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(length() / 2 + 1)));
            const std::vector<float> noise = randomFloats(size_t(length()), 5);
            std::copy(noise.begin(), noise.end(), scratch.in);
        }
        return scratch;
    }

    fftwf_plan m_plan = nullptr;
};

// A texture thread whose announcements release a semaphore, so the
// benchmark's thread can wait for them without an event loop.
template <typename Texture>
struct Announced
{
    template <typename... Args>
    explicit Announced(Args&&... args) : texture(std::forward<Args>(args)...)
    {
        QObject::connect(&texture, &Texture::textureAvailable, &texture, [this] { delivered.release(); },
                         Qt::DirectConnection);
    }
    Texture texture;
    QSemaphore delivered;
};

// The whole ten minutes, or one wheel notch into them: a step between the
// two is a zoom step, in which every frame of the pass is new.
Area zoomView(bool zoomedIn)
{
    const double length = zoomedIn ? double(tenMinutes) * 0.8408964 : double(tenMinutes);
    return {(double(tenMinutes) - length) / 2.0, 0.0, length, sampleRate / 2.0};
}

// Milliseconds of wall time and of the process's processor time.
struct Timing
{
    double wall = 0.0;
    double cpu = 0.0;
};

template <typename Work>
Timing timed(Work&& work)
{
    QElapsedTimer timer;
    const double cpuStart = processSeconds();
    timer.start();
    work();
    return {millisecondsSince(timer), (processSeconds() - cpuStart) * 1e3};
}

// A zoom step to the other view over the ten minutes on `threads` pool
// threads (0: all cores), timed until its tile is queued.
Timing timedPass(Announced<SpectralTexture>& spectral, bool& zoomedIn, int threads, float sharpen)
{
    QThreadPool::globalInstance()->setMaxThreadCount(threads > 0 ? threads : allCores());
    zoomedIn = !zoomedIn;
    const Timing timing = timed([&] {
        spectral.texture.requestTex(zoomView(zoomedIn), QSize(columns, rows), sharpen, sharpen, Convert::ScaleLinear,
                                    Convert::FilteringLinear);
        spectral.delivered.acquire();
    });
    benchmark::DoNotOptimize(spectral.texture.takeNewestTile().get());
    return timing;
}

void frameRunnable(benchmark::State& state)
{
    const LayerPtr layer = longLayer();
    const float noSharpening = 0.0f;
    const qint64 hop = defaultTransform().hop();
    qint64 frame = 0;
    for (auto _ : state) {
        const std::unique_ptr<ISpectralTextureTransform> runnable = createSpectralTextureTransform(
            &defaultTransform(), layer.data(), frame * hop, int(frame % 2), &noSharpening, &noSharpening);
        runnable->run();
        benchmark::DoNotOptimize(runnable->magnitudes().data);
        frame = (frame + 1) % (tenMinutes / hop);
    }
    state.SetItemsProcessed(state.iterations());
}

// range(0) frames on one thread, or with range(1) shared out over all cores.
void bareFftR2c(benchmark::State& state)
{
    const bool shared = state.range(1) != 0;
    setThreads(state, shared ? 0 : 1);
    const BareR2c bare;
    const qint64 frames = state.range(0);
    for (auto _ : state) {
        if (shared)
            bare.runAllCores(frames);
        else
            bare.run(frames);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    QThreadPool::globalInstance()->setMaxThreadCount(allCores());
}

// Both in turn, 64 frames each per iteration, so that a busy machine slows
// both alike: the counter is the bare loop's time over the runnables'.
void frameRunnableAgainstFft(benchmark::State& state)
{
    const LayerPtr layer = longLayer();
    const BareR2c bare;
    const float noSharpening = 0.0f;
    const qint64 hop = defaultTransform().hop();
    qint64 frame = 0;
    qint64 runnableNs = 0;
    qint64 fftNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        for (int i = 0; i < 64; ++i, ++frame) {
            const std::unique_ptr<ISpectralTextureTransform> runnable = createSpectralTextureTransform(
                &defaultTransform(), layer.data(), (frame % (tenMinutes / hop)) * hop, int(frame % 2), &noSharpening,
                &noSharpening);
            runnable->run();
            benchmark::DoNotOptimize(runnable->magnitudes().data);
        }
        runnableNs += timer.nsecsElapsed();
        timer.start();
        bare.run(64);
        fftNs += timer.nsecsElapsed();
    }
    state.counters["fft_over_runnable"] = double(fftNs) / double(std::max<qint64>(runnableNs, 1));
}

void texturePass(benchmark::State& state)
{
    setThreads(state, int(state.range(0)));
    const float sharpen = state.range(1) ? 1.0f : 0.0f;
    state.SetLabel(sharpen > 0.0f ? "sharpened" : "plain");
    Announced<SpectralTexture> spectral(longLayer(), 0, &defaultTransform());
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        spectral.texture.clean();
        const qint64 before = spectral.texture.counters().framesCreated;
        state.ResumeTiming();
        spectral.texture.requestTex(wholeLayer(), QSize(columns, rows), sharpen, sharpen, Convert::ScaleLinear,
                                    Convert::FilteringLinear);
        spectral.delivered.acquire();
        benchmark::DoNotOptimize(spectral.texture.takeNewestTile().get());
        frames = spectral.texture.counters().framesCreated - before;
    }
    state.counters["frames"] = double(frames);
    QThreadPool::globalInstance()->setMaxThreadCount(allCores());
}

// Every iteration times, in turn, the bare r2c loop over the pass's frames
// on one thread and on all cores, then a zoom step's pass (every frame new)
// on one pool thread and on all cores. Medians of the iterations, in wall
// time; the ratios the display is held to:
// - pass_all_over_bare_all: the all-core pass against the all-core loop;
// - pass_one_over_pass_all: how much faster all cores make the pass;
// - pass_one_over_bare_one: the pass's cost per frame on one thread.
// On a busy machine the wall times of all cores say more about the other
// processes than about the pass; the processor time that all cores spend,
// against one thread's, still shows what running in parallel costs:
// cpu_all_over_cpu_one for the pass, bare_cpu_all_over_cpu_one for the loop.
void passScaling(benchmark::State& state)
{
    const float sharpen = state.range(0) ? 1.0f : 0.0f;
    state.SetLabel(sharpen > 0.0f ? "sharpened" : "plain");
    state.counters["threads"] = allCores();
    const BareR2c bare;
    Announced<SpectralTexture> spectral(longLayer(), 0, &defaultTransform());
    bool zoomedIn = false;
    timedPass(spectral, zoomedIn, 0, sharpen);
    const qint64 frames = spectral.texture.counters().framesCreated;
    std::vector<Timing> bareOne, bareAll, passOne, passAll;
    for (auto _ : state) {
        QThreadPool::globalInstance()->setMaxThreadCount(allCores());
        bareOne.push_back(timed([&] { bare.run(frames); }));
        bareAll.push_back(timed([&] { bare.runAllCores(frames); }));
        passOne.push_back(timedPass(spectral, zoomedIn, 1, sharpen));
        passAll.push_back(timedPass(spectral, zoomedIn, 0, sharpen));
    }
    QThreadPool::globalInstance()->setMaxThreadCount(allCores());
    const auto wall = [](const std::vector<Timing>& timings) {
        std::vector<double> values;
        for (const Timing& timing : timings)
            values.push_back(timing.wall);
        return p50(values);
    };
    const auto cpu = [](const std::vector<Timing>& timings) {
        std::vector<double> values;
        for (const Timing& timing : timings)
            values.push_back(timing.cpu);
        return p50(values);
    };
    state.counters["frames"] = double(frames);
    state.counters["bare_one_ms"] = wall(bareOne);
    state.counters["bare_all_ms"] = wall(bareAll);
    state.counters["pass_one_ms"] = wall(passOne);
    state.counters["pass_all_ms"] = wall(passAll);
    state.counters["pass_all_over_bare_all"] = wall(passAll) / wall(bareAll);
    state.counters["pass_one_over_pass_all"] = wall(passOne) / wall(passAll);
    state.counters["pass_one_over_bare_one"] = wall(passOne) / wall(bareOne);
    state.counters["cpu_all_over_cpu_one"] = cpu(passAll) / cpu(passOne);
    state.counters["bare_cpu_all_over_cpu_one"] = cpu(bareAll) / cpu(bareOne);
}

// A stroke takes the write side at a moment drawn evenly from the first
// 90 % of an undisturbed zoom step's pass on all cores (timed from the
// request), and lets it go at once; its wait is the iteration's time.
void strokeWaitDuringPass(benchmark::State& state)
{
    setThreads(state, 0);
    Announced<SpectralTexture> spectral(longLayer(), 0, &defaultTransform());
    bool zoomedIn = false;
    std::vector<double> lengths;
    for (int i = 0; i < 5; ++i)
        lengths.push_back(timedPass(spectral, zoomedIn, 0, 0.0f).wall);
    const double passMs = p50(lengths);
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> share(0.0, 0.9);
    std::vector<double> waits;
    for (auto _ : state) {
        const double strokeAt = share(generator) * passMs;
        zoomedIn = !zoomedIn;
        QElapsedTimer sincePass;
        sincePass.start();
        spectral.texture.requestTex(zoomView(zoomedIn), QSize(columns, rows), 0.0f, 0.0f, Convert::ScaleLinear,
                                    Convert::FilteringLinear);
        while (millisecondsSince(sincePass) < strokeAt)
            std::this_thread::yield();
        QElapsedTimer timer;
        timer.start();
        {
            QWriteLocker stroke(&dataLock);
            waits.push_back(millisecondsSince(timer));
        }
        state.SetIterationTime(waits.back() * 1e-3);
        spectral.delivered.acquire();
        spectral.texture.takeNewestTile();
    }
    state.counters["pass_ms"] = passMs;
    state.counters["median_ms"] = p50(waits);
    state.counters["longest_ms"] = *std::max_element(waits.begin(), waits.end());
}

// The texture threads of two channel rows over one hour of stereo: a
// spectrogram and a waveform thread each, at 1920 columns.
struct HourRows
{
    std::array<std::unique_ptr<Announced<SpectralTexture>>, 2> spectral;
    std::array<std::unique_ptr<Announced<WaveformTexture>>, 2> waveform;

    HourRows()
    {
        for (int channel = 0; channel < 2; ++channel) {
            spectral[size_t(channel)] =
                std::make_unique<Announced<SpectralTexture>>(hourLayer(), channel, &defaultTransform());
            waveform[size_t(channel)] = std::make_unique<Announced<WaveformTexture>>(hourLayer(), channel);
        }
    }

    // Asks both rows for the view [start, start + length) and returns the
    // milliseconds until both tiles, then until all four pictures, were queued.
    std::pair<double, double> show(double start, double length)
    {
        QElapsedTimer timer;
        timer.start();
        for (int channel = 0; channel < 2; ++channel) {
            spectral[size_t(channel)]->texture.requestTex({start, 0.0, length, sampleRate / 2.0}, QSize(columns, rows),
                                                          0.0f, 0.0f, Convert::ScaleLinear, Convert::FilteringLinear);
            waveform[size_t(channel)]->texture.requestTex({start, length}, columns, Convert::FilteringLinear);
        }
        for (auto& row : spectral)
            row->delivered.acquire();
        const double tiles = millisecondsSince(timer);
        for (auto& row : waveform)
            row->delivered.acquire();
        const double all = millisecondsSince(timer);
        for (int channel = 0; channel < 2; ++channel) {
            spectral[size_t(channel)]->texture.takeNewestTile();
            waveform[size_t(channel)]->texture.takeNewestRow();
        }
        return {tiles, all};
    }
};

// Steps between two views (range(0): 0 a zoom step between the whole hour
// and the view one wheel notch in, 1 a scroll step of a whole view at a
// quarter of an hour), so every frame and column of a step is new. The
// iteration's time: until all four pictures were queued.
void hourStep(benchmark::State& state)
{
    setThreads(state, 0);
    const bool zoom = state.range(0) == 0;
    state.SetLabel(zoom ? "zoom" : "scroll");
    const double hour = double(oneHour);
    const double zoomedIn = hour * 0.8408964;
    const std::array<std::pair<double, double>, 2> views =
        zoom ? std::array<std::pair<double, double>, 2>{{{0.0, hour}, {(hour - zoomedIn) / 2.0, zoomedIn}}}
             : std::array<std::pair<double, double>, 2>{{{hour / 4.0, hour / 4.0}, {hour / 2.0, hour / 4.0}}};
    HourRows rows;
    rows.show(views[0].first, views[0].second);
    std::vector<double> tiles, all;
    size_t next = 1;
    for (auto _ : state) {
        const auto times = rows.show(views[next].first, views[next].second);
        tiles.push_back(times.first);
        all.push_back(times.second);
        state.SetIterationTime(times.second * 1e-3);
        next = 1 - next;
    }
    state.counters["tiles_median_ms"] = p50(tiles);
    state.counters["tiles_longest_ms"] = *std::max_element(tiles.begin(), tiles.end());
    state.counters["all_median_ms"] = p50(all);
    state.counters["all_longest_ms"] = *std::max_element(all.begin(), all.end());
}

} // namespace

BENCHMARK(bareFftR2c)->Args({1, 0});
BENCHMARK(frameRunnable);
BENCHMARK(frameRunnableAgainstFft)->Unit(benchmark::kMicrosecond);
// The frames of one 1920-column pass over ten minutes, 1920.
BENCHMARK(bareFftR2c)->Args({1920, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(bareFftR2c)->Args({1920, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
// One pool thread: the process's CPU time per pass, the cost on one core,
// which a busy machine disturbs less than wall time. All cores: wall time.
BENCHMARK(texturePass)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(texturePass)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(passScaling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(strokeWaitDuringPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(hourStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
    SessionFolderFixture session;
    Transform::initialiseLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
