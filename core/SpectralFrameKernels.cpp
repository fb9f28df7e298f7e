/*
 * Windows one channel's samples while testing them for silence, turns new output into weighted
 * changes against a baseline, and copies finished floats to memory. The float windowing entry
 * point chooses a path by stride: with SSE2, strides 1 and 2 go four samples at a time and pass
 * their remainder to the scalar loop, which also serves other strides. These paths must agree bit
 * for bit, in samples and in the returned mask. Nothing here keeps state between calls, so threads
 * may run these functions at once on separate buffers.
 */
#include "core/SpectralFrameKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANE_SSE2 1
#endif

namespace {

inline quint32 bitsOf(float x)
{
    quint32 bits;
    // Copying the bytes reads the float's representation without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The scalar form for any stride, also the tail of the vector forms.
// Four independent OR lanes keep the loop free of a serial dependency.
quint32 windowStrided(float* dst, const float* src, qint64 stride, const float* window, int n)
{
    quint32 lanes[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const float x0 = src[qint64(i) * stride];
        const float x1 = src[qint64(i + 1) * stride];
        const float x2 = src[qint64(i + 2) * stride];
        const float x3 = src[qint64(i + 3) * stride];
        lanes[0] |= bitsOf(x0);
        lanes[1] |= bitsOf(x1);
        lanes[2] |= bitsOf(x2);
        lanes[3] |= bitsOf(x3);
        dst[i] = x0 * window[i];
        dst[i + 1] = x1 * window[i + 1];
        dst[i + 2] = x2 * window[i + 2];
        dst[i + 3] = x3 * window[i + 3];
    }
    quint32 bits = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; i < n; ++i) {
        const float x = src[qint64(i) * stride];
        bits |= bitsOf(x);
        dst[i] = x * window[i];
    }
    // Dropping the sign bit makes -0 (0x80000000) count as silent, while even the smallest
    // denormal (0x00000001) stays nonzero.
    return bits & 0x7fffffffu;
}

#if defined(KORVANE_SSE2)
quint32 orLanes(__m128i v)
{
    alignas(16) quint32 lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

// Contiguous samples (a mono layer, or the fallback that windows in place).
quint32 windowContiguous(float* dst, const float* src, const float* window, int n)
{
    __m128i bits = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // The four samples are loaded before the store, so dst may be src and the mask still sees
        // unwindowed values.
        const __m128 x = _mm_loadu_ps(src + i);
        bits = _mm_or_si128(bits, _mm_castps_si128(x));
        _mm_storeu_ps(dst + i, _mm_mul_ps(x, _mm_loadu_ps(window + i)));
    }
    return (orLanes(bits) | windowStrided(dst + i, src + i, 1, window + i, n - i)) & 0x7fffffffu;
}

// One channel of a stereo layer: the even or the odd floats of the pairs.
quint32 windowPairs(float* dst, const float* src, const float* window, int n)
{
    __m128i bits = _mm_setzero_si128();
    int i = 0;
    // The last sample is read alone: src holds 2 * (n - 1) + 1 floats.
    for (; i + 4 < n; i += 4) {
        // With n = 4 a block would read src[0] to src[7], one past the last sample at src[6], so
        // all four go to the tail. With n = 5 one block runs and the tail reads src[8].
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        // Keeps floats 0 and 2 of each load, giving src[2i], src[2i + 2], src[2i + 4] and src[2i +
        // 6].
        const __m128 x = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        bits = _mm_or_si128(bits, _mm_castps_si128(x));
        _mm_storeu_ps(dst + i, _mm_mul_ps(x, _mm_loadu_ps(window + i)));
    }
    return (orLanes(bits) | windowStrided(dst + i, src + 2 * qint64(i), 2, window + i, n - i)) & 0x7fffffffu;
}
#endif

} // namespace

quint32 windowChannel(float* dst, const float* src, qint64 stride, const float* window, int n)
{
    if (n <= 0)
        return 0;
#if defined(KORVANE_SSE2)
    if (stride == 1)
        return windowContiguous(dst, src, window, n);
    if (stride == 2)
        return windowPairs(dst, src, window, n);
#endif
    return windowStrided(dst, src, stride, window, n);
}

quint32 windowChannel(Complex* dst, const Complex* src, qint64 stride, const float* window, int n)
{
    quint32 bits = 0;
    for (int i = 0; i < n; ++i) {
        const Complex x = src[qint64(i) * stride];
        bits |= bitsOf(x.re) | bitsOf(x.im);
        dst[i] = Complex{x.re * window[i], x.im * window[i]};
    }
    return bits & 0x7fffffffu;
}

void windowZeros(float* dst, const float* window, int n)
{
    // The product keeps the zero's sign: a negative weight gives -0, which a plain zero fill would
    // lose.
    for (int i = 0; i < n; ++i)
        dst[i] = 0.0f * window[i];
}

void windowZeros(Complex* dst, const float* window, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = Complex{0.0f * window[i], 0.0f * window[i]};
}

void differenceAndRebase(float* difference, float* baseline, const float* output, const float* weights, int n)
{
    for (int k = 0; k < n; ++k) {
        // With output 5, baseline 3 and weight 0.5 the difference is 1 and the baseline becomes 5,
        // so repeating the call with the same output gives 0.
        const float now = output[k];
        difference[k] = (now - baseline[k]) * weights[k];
        baseline[k] = now;
    }
}

void differenceAndRebase(Complex* difference, Complex* baseline, const Complex* output, const float* weights,
                         int n)
{
    for (int k = 0; k < n; ++k) {
        const Complex now = output[k];
        difference[k] = Complex{(now.re - baseline[k].re) * weights[k], (now.im - baseline[k].im) * weights[k]};
        baseline[k] = now;
    }
}

void streamFloats(float* dst, const float* src, qint64 n)
{
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    // The streaming store faults on an unaligned dst; src may have any alignment.
    for (; i + 4 <= n; i += 4)
        _mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
    // Later plain loads and stores of other threads see these stores once the
    // batch ends; the fence keeps them ordered before it.
    _mm_sfence();
#endif
    // Copies the last zero to three floats, or all of them without SSE2.
    for (; i < n; ++i)
        dst[i] = src[i];
}
