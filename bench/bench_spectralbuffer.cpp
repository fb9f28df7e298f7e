// SpectralBuffer analysis (prefetch) and synthesis (flush) of 60 s of 48 kHz
// stereo at the default transform (N 2048, overlap 8, zero padding 2), in
// audio seconds per second, beside the bare loops that the same frames need:
// the r2c transforms alone, the frames built from the same samples
// (de-interleaved, windowed, padded) and transformed, and the c2r transforms
// with their overlap-add. First argument: pool threads (0 = all cores).
// The buffer's rate over a bare loop's rate in the same run is its ratio.
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "core/SpectralBuffer.h"
#include "core/Transform.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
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

qint64 layerLength()
{
    return qint64(audioSeconds * sampleRate);
}

// The layer's samples, interleaved, for the bare loops.
const std::vector<float>& noiseSamples()
{
    static const std::vector<float> noise = randomFloats(size_t(layerLength() * channels), 99);
    return noise;
}

LayerPtr noiseLayer()
{
    static LayerPtr layer = [] {
        LayerPtr l = newLayer(stereo(sampleRate), 0, false, QStringLiteral("noise"));
        l->writeSamples(noiseSamples().data(), Range{0, layerLength()}, -1, true);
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

// Loads frames [first, last) of both channels and marks each changed, with
// its spectrum as it is, so that a flush writes every one of them back.
void loadAndMarkChanged(SpectralBuffer& buffer, int first, int last)
{
    buffer.prefetch(first, last - first, QBitArray(channels, true));
    for (int frame = first; frame < last; ++frame) {
        for (int channel = 0; channel < channels; ++channel)
            buffer.setSpectrum(frame, channel, buffer.spectrum(frame, channel, nullptr));
    }
}

std::unique_ptr<SpectralBuffer> newBuffer()
{
    auto buffer = std::make_unique<SpectralBuffer>();
    buffer->setTransform(&defaultTransform());
    buffer->setLayer(noiseLayer());
    buffer->setMaxSize(300);
    return buffer;
}

void spectralBufferPrefetch(benchmark::State& state)
{
    setThreads(state);
    std::unique_ptr<SpectralBuffer> buffer = newBuffer();
    // Warm: evicted frames are reused. Dropped: every pass starts from a
    // buffer whose frames were all dropped. New: every pass starts from a new
    // buffer, so the frames' memory is first touched.
    const int mode = int(state.range(1));
    state.SetLabel(mode == 2 ? "cold, new buffer" : mode == 1 ? "cold, dropped" : "warm");
    prefetchAll(*buffer);
    for (auto _ : state) {
        if (mode != 0) {
            state.PauseTiming();
            if (mode == 2) {
                buffer.reset();
                buffer = newBuffer();
            } else {
                buffer->dropAll();
            }
            state.ResumeTiming();
        }
        prefetchAll(*buffer);
    }
    reportAudioRate(state);
}

void spectralBufferFlush(benchmark::State& state)
{
    setThreads(state);
    std::unique_ptr<SpectralBuffer> owned = newBuffer();
    SpectralBuffer& buffer = *owned;
    const int chunk = buffer.slotCount() / channels;
    for (auto _ : state) {
        for (int first = 0; first < framesPerChannel(); first += chunk) {
            state.PauseTiming();
            const int last = std::min(first + chunk, framesPerChannel());
            loadAndMarkChanged(buffer, first, last);
            state.ResumeTiming();
            buffer.flush();
        }
    }
    reportAudioRate(state);
}

// Short requests, as a tool stroke makes them: `frames` frames of both
// channels prefetched (second argument), or changed and flushed (third
// argument 1), at a new place each time, so that every request analyses or
// writes back all of its frames. Rates in audio seconds of the frames'
// hops per second.
void spectralBufferShortRequests(benchmark::State& state)
{
    setThreads(state);
    const int frames = int(state.range(1));
    const bool flush = state.range(2) != 0;
    state.SetLabel(flush ? "flush" : "prefetch");
    std::unique_ptr<SpectralBuffer> buffer = newBuffer();
    prefetchAll(*buffer);
    int first = 0;
    for (auto _ : state) {
        first = (first + frames) % (framesPerChannel() - frames);
        if (flush) {
            state.PauseTiming();
            loadAndMarkChanged(*buffer, first, first + frames);
            state.ResumeTiming();
            buffer->flush();
        } else {
            buffer->prefetch(first, frames, QBitArray(channels, true));
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        double(frames) * defaultTransform().hop() / sampleRate * double(state.iterations()),
        benchmark::Counter::kIsRate);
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

// The frames' first sample and the part of them [from, to) that the layer
// stores, for the bare loops.
struct FramePlace
{
    qint64 first;
    int from;
    int to;
};

FramePlace placeOf(int frame)
{
    const Transform& t = defaultTransform();
    const qint64 first = qint64(frame) * t.hop() - t.size / 2;
    const int from = int(std::clamp<qint64>(-first, 0, t.size));
    const int to = int(std::clamp<qint64>(layerLength() - first, from, t.size));
    return {first, from, to};
}

// The reference for analysis: what a caller would write by hand to get the
// same spectra, on one thread: each frame de-interleaved from the same
// samples and windowed in one loop into a padded block (its zeros written
// once), then the r2c transform.
void bareFrameBuildAndFft(benchmark::State& state)
{
    const Transform& t = defaultTransform();
    const int length = t.length();
    const int offset = (length - t.size) / 2;
    float* in = static_cast<float*>(fftwf_malloc(sizeof(float) * length));
    fftwf_complex* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (length / 2 + 1)));
    std::fill(in, in + length, 0.0f);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, in, out, FFTW_ESTIMATE);
    const float* window = t.analysisWindow().data;
    const float* samples = noiseSamples().data();
    for (auto _ : state) {
        for (int f = 0; f < framesPerChannel(); ++f) {
            const FramePlace place = placeOf(f);
            for (int c = 0; c < channels; ++c) {
                float* frame = in + offset;
                std::fill(frame, frame + place.from, 0.0f);
                const float* from = samples + (place.first + place.from) * channels + c;
                for (int i = place.from; i < place.to; ++i, from += channels)
                    frame[i] = *from * window[i];
                std::fill(frame + place.to, frame + t.size, 0.0f);
                fftwf_execute_dft_r2c(plan, in, out);
                benchmark::ClobberMemory();
            }
        }
    }
    reportAudioRate(state);
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The reference for resynthesis: per frame the c2r transform of a spectrum
// (copied first, since c2r destroys its input and a cache keeps its
// spectra) and the overlap-add of the 2 * hop weighted samples around its
// centre into interleaved samples, on one thread.
void bareInverseAndOverlapAdd(benchmark::State& state)
{
    const Transform& t = defaultTransform();
    const int length = t.length();
    const int bins = length / 2 + 1;
    const int hop = t.hop();
    const int offset = (length - t.size) / 2 + t.size / 2 - hop;
    float* time = static_cast<float*>(fftwf_malloc(sizeof(float) * length));
    auto* spectrum = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    auto* work = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins));
    const fftwf_plan plan = fftwf_plan_dft_c2r_1d(length, work, time, FFTW_ESTIMATE);
    const std::vector<float> noise = randomFloats(size_t(2 * bins), 7);
    std::copy(noise.begin(), noise.end(), reinterpret_cast<float*>(spectrum));
    std::vector<float> samples(size_t(layerLength() * channels));
    const float* weights = t.synthesisWindow().data + t.size / 2 - hop;
    for (auto _ : state) {
        for (int f = 0; f < framesPerChannel(); ++f) {
            const qint64 start = qint64(f) * hop - hop;
            const int from = int(std::clamp<qint64>(-start, 0, 2 * hop));
            const int to = int(std::clamp<qint64>(layerLength() - start, from, 2 * hop));
            for (int c = 0; c < channels; ++c) {
                std::memcpy(work, spectrum, sizeof(fftwf_complex) * size_t(bins));
                fftwf_execute_dft_c2r(plan, work, time);
                float* out = samples.data() + (start + from) * channels + c;
                for (int k = from; k < to; ++k, out += channels)
                    *out += time[offset + k] * weights[k];
                benchmark::ClobberMemory();
            }
        }
    }
    reportAudioRate(state);
    fftwf_destroy_plan(plan);
    fftwf_free(time);
    fftwf_free(spectrum);
    fftwf_free(work);
}

// What users would otherwise reach for: scipy's stft and istft of the same
// samples with the same transform (periodic Blackman-Harris of 2048, hop
// 256, DFT length 4096), timed inside python3, beside one pass of this
// buffer's analysis and resynthesis with one pool thread, in CPU time, timed
// here. Skipped when
// /usr/bin/python3 has no scipy.
const char* const scipyScript = R"(
import sys, time, numpy as np
from scipy import signal
x = np.fromfile(sys.argv[1], dtype=np.float32).reshape(-1, 2).T.copy()
w = signal.get_window('blackmanharris', 2048, fftbins=True).astype(np.float32)
t0 = time.perf_counter()
f, t, z = signal.stft(x, window=w, nperseg=2048, noverlap=2048 - 256, nfft=4096, boundary='zeros', padded=True)
t1 = time.perf_counter()
signal.istft(z, window=w, nperseg=2048, noverlap=2048 - 256, nfft=4096)
t2 = time.perf_counter()
print(t1 - t0, t2 - t1)
)";

bool hasScipy()
{
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import scipy.signal")});
    return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// The process's CPU seconds that `work` takes: the pool's one thread and
// the caller, which hands it the batches, counted together, as scipy's one.
double cpuSecondsOf(const std::function<void()>& work)
{
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double start = now();
    work();
    return now() - start;
}

void scipyStftAndIstft(benchmark::State& state)
{
    if (!hasScipy()) {
        state.SkipWithError("no scipy for /usr/bin/python3");
        return;
    }
    QTemporaryFile samples;
    if (!samples.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    samples.write(reinterpret_cast<const char*>(noiseSamples().data()),
                  qint64(noiseSamples().size() * sizeof(float)));
    samples.flush();
    setThreads(state);
    std::unique_ptr<SpectralBuffer> buffer = newBuffer();
    prefetchAll(*buffer);
    double scipyStft = 0.0;
    double scipyIstft = 0.0;
    double ourAnalysis = 0.0;
    double ourSynthesis = 0.0;
    const int chunk = buffer->slotCount() / channels;
    for (auto _ : state) {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(scipyScript), samples.fileName()});
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            state.SkipWithError("scipy run failed");
            return;
        }
        const QList<QByteArray> times = python.readAllStandardOutput().trimmed().split(' ');
        scipyStft += times.value(0).toDouble();
        scipyIstft += times.value(1).toDouble();
        ourAnalysis += cpuSecondsOf([&] { prefetchAll(*buffer); });
        // Resynthesis of every frame, one slot table at a time; marking the
        // frames is not part of it.
        for (int first = 0; first < framesPerChannel(); first += chunk) {
            const int last = std::min(first + chunk, framesPerChannel());
            loadAndMarkChanged(*buffer, first, last);
            ourSynthesis += cpuSecondsOf([&] { buffer->flush(); });
        }
    }
    const double runs = double(state.iterations());
    state.counters["scipy_stft_s"] = scipyStft / runs;
    state.counters["scipy_istft_s"] = scipyIstft / runs;
    state.counters["prefetch_s"] = ourAnalysis / runs;
    state.counters["flush_s"] = ourSynthesis / runs;
    state.counters["stft_over_prefetch"] = scipyStft / ourAnalysis;
    state.counters["istft_over_flush"] = scipyIstft / ourSynthesis;
}

} // namespace

BENCHMARK(bareFftForSameFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFrameBuildAndFft)->Unit(benchmark::kMillisecond);
BENCHMARK(bareInverseAndOverlapAdd)->Unit(benchmark::kMillisecond);
// One pool thread: rates per second of the process's CPU time, which a busy
// machine disturbs less than wall time. All cores: per second of wall time.
BENCHMARK(spectralBufferPrefetch)
    ->Args({1, 2})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(spectralBufferPrefetch)->Args({0, 2})->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(spectralBufferFlush)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(spectralBufferFlush)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(spectralBufferShortRequests)
    ->ArgsProduct({{1}, {16, 128}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();
BENCHMARK(spectralBufferShortRequests)->ArgsProduct({{0}, {16, 128}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(scipyStftAndIstft)->Arg(1)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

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
