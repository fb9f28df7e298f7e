// Vector kernels beside their references: the copy and add kernels beside
// memcpy of the same arrays (16 Mi floats, far beyond the caches, so all four
// are bound by memory), and the magnitude kernel beside a plain scalar loop
// on a cache-resident spectrum.

#include "core/VectorKernels.h"

#include "bench/support/SignalFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 kLarge = qint64(16) << 20; // 16 Mi floats, 64 MiB per array
constexpr int kSpectrum = 4097;             // the bins of an 8192-point real transform

std::vector<float> randomFloats(size_t n, unsigned seed)
{
    return TestSupport::randomFloats(n, seed, -1.0f, 1.0f);
}

struct LargeArrays
{
    std::vector<float> a = randomFloats(size_t(kLarge), 1);
    std::vector<float> b = randomFloats(size_t(kLarge), 2);
    std::vector<float> dst = std::vector<float>(size_t(kLarge), 0.0f);
};

LargeArrays& large()
{
    static LargeArrays arrays;
    return arrays;
}

// Bytes counted are those read plus those written.
void BM_memcpy(benchmark::State& state)
{
    LargeArrays& m = large();
    for (auto _ : state) {
        std::memcpy(m.dst.data(), m.a.data(), size_t(kLarge) * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLarge * qint64(sizeof(float)) * 2);
}

void BM_copyFloats(benchmark::State& state)
{
    LargeArrays& m = large();
    for (auto _ : state) {
        copyFloats(m.dst.data(), m.a.data(), kLarge);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLarge * qint64(sizeof(float)) * 2);
}

void BM_addFloats(benchmark::State& state)
{
    LargeArrays& m = large();
    for (auto _ : state) {
        addFloats(m.dst.data(), m.a.data(), m.b.data(), kLarge);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kLarge * qint64(sizeof(float)) * 3);
}

void BM_magnitudeScalarLoop(benchmark::State& state)
{
    const std::vector<float> spectrum = randomFloats(2 * kSpectrum, 3);
    std::vector<float> out(kSpectrum);
    for (auto _ : state) {
        const float* x = spectrum.data();
        for (int i = 0; i < kSpectrum; ++i)
            out[size_t(i)] = std::sqrt(x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpectrum);
}

void BM_complexMagnitude(benchmark::State& state)
{
    const std::vector<float> spectrum = randomFloats(2 * kSpectrum, 3);
    std::vector<float> out(kSpectrum);
    for (auto _ : state) {
        complexMagnitude(out.data(), reinterpret_cast<const Complex*>(spectrum.data()), kSpectrum);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpectrum);
}

} // namespace

BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_copyFloats)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_addFloats)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_magnitudeScalarLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complexMagnitude)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
