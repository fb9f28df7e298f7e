/*
 * Times a one-minute stereo conversion from 48 kHz to 44.1 kHz through Resampler beside the same
 * job done by calling soxr directly. Both benchmarks read one shared noise buffer, allocate their
 * output before timing starts, and build a fresh converter inside each timed pass, so setup cost
 * counts on both sides. Throughput is reported in input frames, which makes the two rates directly
 * comparable.
 */
#include "core/Resampler.h"
#include "bench/support/SignalFixtures.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double InRate = 48000.0;
constexpr double OutRate = 44100.0;
constexpr int Channels = 2;
constexpr qint64 InFrames = 60 * 48000;
// 2,880,000 input frames times 44100/48000 gives exactly 2,646,000, so the output size needs no
// rounding.
constexpr qint64 OutFrames = 60 * 44100;

const std::vector<float>& input()
{
    // Built on the first call, which each benchmark makes before its timed loop, so generation is
    // never measured.
    static const std::vector<float> samples = randomFloats(size_t(InFrames * Channels), 1234);
    return samples;
}

void setCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * InFrames);
    state.SetBytesProcessed(state.iterations() * InFrames * Channels * qint64(sizeof(float)));
}

// Reference: the converter driven directly, in the same blocks, into the same output.
void BM_SoxrDirect(benchmark::State& state)
{
    const std::vector<float>& in = input();
    std::vector<float> out(size_t(OutFrames * Channels));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    for (auto _ : state) {
        soxr_t converter = soxr_create(InRate, OutRate, Channels, nullptr, &io, &quality, nullptr);
        qint64 consumed = 0;
        qint64 produced = 0;
        while (produced < OutFrames) {
            // The input divides into 72 full blocks; after them n is 0.
            const qint64 n = std::min<qint64>(InFrames - consumed, 40000);
            size_t done = 0;
            // A null input tells soxr that the input has ended, so it releases the samples its
            // filter still holds.
            soxr_process(converter, n > 0 ? in.data() + consumed * Channels : nullptr, size_t(n), nullptr,
                         out.data() + produced * Channels, size_t(OutFrames - produced), &done);
            consumed += n;
            produced += qint64(done);
            // Without this exit, a converter drained short of OutFrames would loop forever.
            if (done == 0 && n == 0)
                break;
        }
        soxr_delete(converter);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_SoxrDirect)->Unit(benchmark::kMillisecond);

void BM_ResamplerProcessAll(benchmark::State& state)
{
    const std::vector<float>& in = input();
    std::vector<float> out(size_t(OutFrames * Channels));
    for (auto _ : state) {
        Resampler resampler(stereo(InRate), stereo(OutRate), Matrix(), true);
        benchmark::DoNotOptimize(resampler.processAll(in.data(), InFrames, out.data(), 0));
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_ResamplerProcessAll)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
