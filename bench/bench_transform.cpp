// Transform::forward against a bare FFTW r2c loop on the same plan, one thread.
#include "core/Transform.h"

#include "pluginapi/ArrayTemplate.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

namespace {

constexpr int frameSize = 2048;
constexpr int zeroPadding = 2; // N * R = 4096

ArrayTemplate<float>& input()
{
    static ArrayTemplate<float> block(frameSize * zeroPadding);
    // A static's initialiser runs once, on the first call; later calls return the block as filled.
    // The block is declared first because the lambda writes to it.
    static const bool filled = [] {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int i = 0; i < block.count; ++i)
            block[i] = value(random);
        return true;
    }();
    Q_UNUSED(filled);
    return block;
}

void transformForward(benchmark::State& state)
{
    Transform::initialiseLibrary();
    const Transform transform(1, 1, frameSize, 8, zeroPadding);
    ArrayTemplate<Complex> spectrum(transform.binCount());
    for (auto _ : state) {
        transform.forward(input().data, spectrum.data);
        // The pointer escapes here, so ClobberMemory below obliges the compiler to carry out the
        // writes to the spectrum in each pass.
        benchmark::DoNotOptimize(spectrum.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The reference: the same kind of plan (FFTW_ESTIMATE, out of place, aligned
// buffers) executed with the new-array call and nothing around it.
void bareFftwR2c(benchmark::State& state)
{
    Transform::initialiseLibrary();
    const int length = frameSize * zeroPadding;
    // A real transform of 4096 samples has 2049 distinct bins; the rest mirror them.
    ArrayTemplate<Complex> spectrum(length / 2 + 1);
    // These buffers serve only to make the plan. The new-array call needs arrays aligned like
    // them, with input and output apart.
    float* planIn = static_cast<float*>(fftwf_malloc(sizeof(float) * length));
    fftwf_complex* planOut = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (length / 2 + 1)));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(length, planIn, planOut, FFTW_ESTIMATE);
    for (auto _ : state) {
        // Out of place, an r2c transform leaves its input intact, so each pass reads the same
        // samples. The cast relies on Complex being two floats, real part first.
        fftwf_execute_dft_r2c(plan, input().data, reinterpret_cast<fftwf_complex*>(spectrum.data));
        benchmark::DoNotOptimize(spectrum.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(planIn);
    fftwf_free(planOut);
}

void transformInverse(benchmark::State& state)
{
    Transform::initialiseLibrary();
    const Transform transform(1, 1, frameSize, 8, zeroPadding);
    ArrayTemplate<Complex> spectrum(transform.binCount());
    ArrayTemplate<float> output(transform.length());
    // An untimed forward pass gives the inverse a spectrum to work on.
    transform.forward(input().data, spectrum.data);
    for (auto _ : state) {
        transform.inverse(spectrum.data, output.data);
        benchmark::DoNotOptimize(output.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// The reference is registered first and so runs first; each item is one transform, so the rates
// compare directly.
BENCHMARK(bareFftwR2c);
BENCHMARK(transformForward);
BENCHMARK(transformInverse);

BENCHMARK_MAIN();
