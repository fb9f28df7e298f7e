/*
 * Computes magnitudes and pairwise averages eight values at a time, for callers that asked
 * avxKernelsAvailable() first. The target attribute confines AVX instructions to the marked
 * functions, so the file needs no special compiler flag. Both kernels have splitPairs() sort
 * sixteen interleaved floats into two registers and leave the last n % 8 values to scalar code.
 */
#include "core/VectorKernelsAvx.h"

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KORVANE_AVX 1
#endif

#if defined(KORVANE_AVX)

namespace {

// Sixteen floats, eight pairs (a0 b0 a1 b1 ...), split into the eight first
// and the eight second values of the pairs, in order.
__attribute__((target("avx"))) inline void splitPairs(const float* src, __m256& first, __m256& second)
{
    const __m256 a = _mm256_loadu_ps(src);                  // pairs 0-3
    const __m256 b = _mm256_loadu_ps(src + 8);              // pairs 4-7
    const __m256 low = _mm256_permute2f128_ps(a, b, 0x20);  // pairs 0 1 4 5
    const __m256 high = _mm256_permute2f128_ps(a, b, 0x31); // pairs 2 3 6 7
    // The shuffle stays within each 128-bit half, hence the regrouping above: a0 b0 a1 b1 with a2
    // b2 a3 b3 gives a0 a1 a2 a3 in the lower half.
    first = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    second = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
}

} // namespace

bool avxKernelsAvailable()
{
    // Also false when the system does not save the wide registers.
    static const bool available = __builtin_cpu_supports("avx");
    return available;
}

__attribute__((target("avx"))) void complexMagnitudeAvx(float* dst, const Complex* src, int n)
{
    const float* x = reinterpret_cast<const float*>(src);
    int i = 0;
    for (; n - i >= 8; i += 8) {
        __m256 re;
        __m256 im;
        splitPairs(x + 2 * i, re, im);
        _mm256_storeu_ps(dst + i, _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im))));
    }
    for (; i < n; ++i) {
        const float re = x[2 * i];
        const float im = x[2 * i + 1];
        dst[i] = std::sqrt(re * re + im * im);
    }
}

__attribute__((target("avx"))) void halveColumnAvx(float* dst, const float* src, int n)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    int i = 0;
    // With dst equal to src this still works: a block stores at i to i + 7 only after loading, and
    // later blocks read from 2i + 16 on.
    for (; n - i >= 8; i += 8) {
        __m256 first;
        __m256 second;
        splitPairs(src + 2 * i, first, second);
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_add_ps(first, second), half));
    }
    for (; i < n; ++i)
        dst[i] = (src[2 * i] + src[2 * i + 1]) * 0.5f;
}

#else

bool avxKernelsAvailable()
{
    return false;
}

// These satisfy the linker; avxKernelsAvailable() is false here, so callers that test it take
// their own path.
void complexMagnitudeAvx(float*, const Complex*, int) {}
void halveColumnAvx(float*, const float*, int) {}

#endif
