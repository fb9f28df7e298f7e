// The spectrogram texture thread at the default transform (N 2048, overlap
// 8, zero padding 2), each beside its bare FFT reference in the same run:
// - one frame runnable (read, window, transform, magnitudes) against a bare
//   r2c execution on the same kind of plan, one thread;
// - a 1920-column pass over ten minutes of 48 kHz stereo, on one pool
//   thread and on all cores, with and without sharpening, against the bare
//   r2c executions of as many frames on one thread;
// - the longest wait of a tool stroke (the write side of the data lock)
//   that starts just after a pass began, against that pass.
#include "bench/support/LayerFixtures.h"
#include "bench/support/StubLayer.h"
#include "core/DataLock.h"
#include "core/Transform.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "display/SpectralTextureTransform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double sampleRate = 48000.0;
constexpr qint64 tenMinutes = qint64(600 * 48000);
constexpr int columns = 1920;

const Transform& defaultTransform()
{
    static const Transform transform(1, 1, 2048, 8, 2);
    return transform;
}

// Ten minutes of stereo noise in a layer of the program, written in blocks.
LayerPtr longLayer()
{
    static LayerPtr layer = [] {
        LayerPtr l = newLayer(stereo(sampleRate), 0, false, QStringLiteral("noise"));
        const qint64 block = 1 << 20;
        for (qint64 start = 0; start < tenMinutes; start += block) {
            const qint64 length = std::min(block, tenMinutes - start);
            const std::vector<float> noise = randomFloats(size_t(length * 2), unsigned(start / block) + 1);
            l->writeSamples(noise.data(), Range{start, length}, -1, true);
        }
        l->resetChanges(0);
        return l;
    }();
    return layer;
}

// The layer seen through a proxy that releases `firstRead` at the first
// read after arm(): a pass has begun and holds the read side.
class WatchedLayer final : public StubLayer
{
public:
    explicit WatchedLayer(LayerPtr layer) : m_layer(std::move(layer)) {}
    void arm() { m_armed = true; }
    QSemaphore firstRead;

    QString name() const override { return m_layer->name(); }
    SamplingFormat format() const override { return m_layer->format(); }
    Range range(bool withPreview) const override { return m_layer->range(withPreview); }
    QPointF offset() const override { return m_layer->offset(); }
    QVector2D scale() const override { return m_layer->scale(); }
    void readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                     float gain) const override
    {
        if (m_armed.exchange(false))
            const_cast<WatchedLayer*>(this)->firstRead.release();
        m_layer->readSamples(destination, range, channel, replace, withPreview, gain);
    }

private:
    LayerPtr m_layer;
    mutable std::atomic<bool> m_armed{false};
};

void setThreads(benchmark::State& state, int threads)
{
    threads = threads > 0 ? threads : QThread::idealThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    state.counters["threads"] = threads;
}

Area wholeLayer()
{
    return {0.0, 0.0, double(tenMinutes), sampleRate / 2.0};
}

// A pass over the whole layer from an empty cache; returns the tile.
std::unique_ptr<SpectralTextureData> fullPass(SpectralTexture& texture, QSemaphore& delivered, float sharpen)
{
    texture.requestTex(wholeLayer(), QSize(columns, 400), sharpen, sharpen, Convert::ScaleLinear,
                       Convert::FilteringLinear);
    delivered.acquire();
    return texture.takeNewestTile();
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

void bareFftR2c(benchmark::State& state)
{
    const int length = defaultTransform().length();
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(length)));
    fftwf_complex* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(length / 2 + 1)));
    const std::vector<float> noise = randomFloats(size_t(length), 5);
    std::copy(noise.begin(), noise.end(), in);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_ESTIMATE);
    const int frames = int(state.range(0));
    for (auto _ : state) {
        for (int f = 0; f < frames; ++f) {
            fftwf_execute_dft_r2c(plan, in, out);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * frames);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// Both in turn, 64 frames each per iteration, so that a busy machine slows
// both alike: the counter is the bare loop's time over the runnables'.
void frameRunnableAgainstFft(benchmark::State& state)
{
    const LayerPtr layer = longLayer();
    const float noSharpening = 0.0f;
    const qint64 hop = defaultTransform().hop();
    const int length = defaultTransform().length();
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(length)));
    fftwf_complex* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(length / 2 + 1)));
    const std::vector<float> noise = randomFloats(size_t(length), 5);
    std::copy(noise.begin(), noise.end(), in);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_ESTIMATE);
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
        for (int i = 0; i < 64; ++i) {
            fftwf_execute_dft_r2c(plan, in, out);
            benchmark::ClobberMemory();
        }
        fftNs += timer.nsecsElapsed();
    }
    state.counters["fft_over_runnable"] = double(fftNs) / double(std::max<qint64>(runnableNs, 1));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void texturePass(benchmark::State& state)
{
    setThreads(state, int(state.range(0)));
    const float sharpen = state.range(1) ? 1.0f : 0.0f;
    state.SetLabel(sharpen > 0.0f ? "sharpened" : "plain");
    SpectralTexture texture(longLayer(), 0, &defaultTransform());
    QSemaphore delivered;
    QObject::connect(&texture, &SpectralTexture::textureAvailable, &texture, [&] { delivered.release(); },
                     Qt::DirectConnection);
    qint64 frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        texture.clean();
        const qint64 before = texture.counters().framesCreated;
        state.ResumeTiming();
        const auto tile = fullPass(texture, delivered, sharpen);
        benchmark::DoNotOptimize(tile.get());
        frames = texture.counters().framesCreated - before;
    }
    state.counters["frames"] = double(frames);
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

void strokeWaitBehindPass(benchmark::State& state)
{
    setThreads(state, 0);
    auto* watched = new WatchedLayer(longLayer());
    const LayerPtr layer(watched);
    SpectralTexture texture(layer, 0, &defaultTransform());
    QSemaphore delivered;
    QObject::connect(&texture, &SpectralTexture::textureAvailable, &texture, [&] { delivered.release(); },
                     Qt::DirectConnection);
    double longest = 0.0;
    for (auto _ : state) {
        texture.clean();
        watched->arm();
        texture.requestTex(wholeLayer(), QSize(columns, 400), 0.0f, 0.0f, Convert::ScaleLinear,
                           Convert::FilteringLinear);
        watched->firstRead.acquire();
        QElapsedTimer timer;
        timer.start();
        {
            QWriteLocker stroke(&dataLock);
            const double waited = double(timer.nsecsElapsed()) * 1e-9;
            state.SetIterationTime(waited);
            longest = std::max(longest, waited);
        }
        delivered.acquire();
        texture.takeNewestTile();
    }
    state.counters["longest_ms"] = longest * 1e3;
}

} // namespace

BENCHMARK(bareFftR2c)->Arg(1);
BENCHMARK(frameRunnable);
BENCHMARK(frameRunnableAgainstFft)->Unit(benchmark::kMicrosecond);
// The frames of one 1920-column pass over ten minutes, 1920.
BENCHMARK(bareFftR2c)->Arg(1920)->Unit(benchmark::kMillisecond);
// One pool thread: the process's CPU time per pass, the cost on one core,
// which a busy machine disturbs less than wall time. All cores: wall time.
BENCHMARK(texturePass)->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(texturePass)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(strokeWaitBehindPass)->Unit(benchmark::kMillisecond)->UseManualTime();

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
