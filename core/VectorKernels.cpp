#include "core/VectorKernels.h"

#include "core/VectorKernelsAvx.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANE_SSE2 1
#endif

namespace {

constexpr qint64 s_defaultChunk = 2147483647; // 2^31 - 1
std::atomic<qint64> s_chunk{s_defaultChunk};

// Runs body(offset, count) over consecutive chunks of at most the chunk size,
// the same split a 32-bit vector library would need.
template <typename Body>
inline void forChunks(qint64 n, Body body)
{
    const qint64 chunk = s_chunk.load(std::memory_order_relaxed);
    for (qint64 done = 0; done < n; done += chunk)
        body(done, std::min(chunk, n - done));
}

// Element-wise loop in blocks of four: each block computes all four results
// before it stores any, so an in-place call (dst equal to a source) stays
// correct and g++ -O2 turns the block into one four-lane operation without
// runtime alias checks. The tail runs one by one with the same formula.
template <typename Index, typename F>
inline void mapFloats(float* dst, Index n, F f)
{
    Index i = 0;
    for (; n - i >= 4; i += 4) {
        const float r0 = f(i);
        const float r1 = f(i + 1);
        const float r2 = f(i + 2);
        const float r3 = f(i + 3);
        dst[i] = r0;
        dst[i + 1] = r1;
        dst[i + 2] = r2;
        dst[i + 3] = r3;
    }
    for (; i < n; ++i)
        dst[i] = f(i);
}

inline float clampUnit(float x)
{
    // Written so that NaN gives 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Denormals-are-zero and flush-to-zero for the lifetime of the object, then
// the calling thread's own mode again: the kernels run on pool threads whose
// later work (and whose caller) expects the default. Only the two mode bits
// are restored, so exception flags raised meanwhile stay raised.
class DenormalsAreZero
{
public:
#if defined(KORVANE_SSE2)
    DenormalsAreZero() : m_saved(_mm_getcsr() & modeBits) { _mm_setcsr(_mm_getcsr() | modeBits); }
    ~DenormalsAreZero() { _mm_setcsr((_mm_getcsr() & ~modeBits) | m_saved); }

private:
    static constexpr unsigned modeBits = 0x8040u; // DAZ (bit 6) and FTZ (bit 15) of MXCSR
    unsigned m_saved;
#endif
};

} // namespace

qint64 vectorKernelChunkSize()
{
    return s_chunk.load(std::memory_order_relaxed);
}

void setVectorKernelChunkSizeForTesting(qint64 elements)
{
    s_chunk.store(elements > 0 ? std::min(elements, s_defaultChunk) : s_defaultChunk,
                  std::memory_order_relaxed);
}

void copyFloats(float* dst, const float* src, qint64 n)
{
    if (dst == src)
        return;
    forChunks(n, [=](qint64 o, qint64 c) { std::memmove(dst + o, src + o, size_t(c) * sizeof(float)); });
}

void zeroFloats(float* dst, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) { std::memset(dst + o, 0, size_t(c) * sizeof(float)); });
}

void multiplyFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = a + o;
        const float* y = b + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] * y[i]; });
    });
}

void scaleFloats(float* dst, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = src + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] * value; });
    });
}

void addFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = a + o;
        const float* y = b + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] + y[i]; });
    });
}

void addConstant(float* dst, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = src + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] + value; });
    });
}

void subtractFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = a + o;
        const float* y = b + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] - y[i]; });
    });
}

void addProducts(float* acc, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        float* z = acc + o;
        const float* x = a + o;
        const float* y = b + o;
        mapFloats(z, c, [=](qint64 i) { return z[i] + x[i] * y[i]; });
    });
}

void addScaled(float* acc, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        float* z = acc + o;
        const float* x = src + o;
        mapFloats(z, c, [=](qint64 i) { return z[i] + x[i] * value; });
    });
}

void divideFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = a + o;
        const float* y = b + o;
        mapFloats(dst + o, c, [=](qint64 i) { return x[i] / y[i]; });
    });
}

// Complex arrays are handled as their 2n interleaved floats.
static float* floats(Complex* p) { return reinterpret_cast<float*>(p); }
static const float* floats(const Complex* p) { return reinterpret_cast<const float*>(p); }

void copyComplex(Complex* dst, const Complex* src, qint64 n)
{
    if (dst == src)
        return;
    forChunks(n, [=](qint64 o, qint64 c) { std::memmove(dst + o, src + o, size_t(c) * sizeof(Complex)); });
}

void zeroComplex(Complex* dst, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) { std::memset(floats(dst + o), 0, size_t(c) * sizeof(Complex)); });
}

void multiplyComplexByFloats(Complex* dst, const Complex* src, const float* w, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = floats(src + o);
        const float* y = w + o;
        float* z = floats(dst + o);
        qint64 i = 0;
#if defined(KORVANE_SSE2)
        for (; c - i >= 4; i += 4) {
            const __m128 a = _mm_loadu_ps(x + 2 * i);
            const __m128 b = _mm_loadu_ps(x + 2 * i + 4);
            const __m128 g = _mm_loadu_ps(y + i);
            _mm_storeu_ps(z + 2 * i, _mm_mul_ps(a, _mm_unpacklo_ps(g, g)));
            _mm_storeu_ps(z + 2 * i + 4, _mm_mul_ps(b, _mm_unpackhi_ps(g, g)));
        }
#endif
        for (; i < c; ++i) {
            z[2 * i] = x[2 * i] * y[i];
            z[2 * i + 1] = x[2 * i + 1] * y[i];
        }
    });
}

void scaleComplex(Complex* dst, const Complex* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = floats(src + o);
        mapFloats(floats(dst + o), 2 * c, [=](qint64 i) { return x[i] * value; });
    });
}

void subtractComplex(Complex* dst, const Complex* a, const Complex* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        const float* x = floats(a + o);
        const float* y = floats(b + o);
        mapFloats(floats(dst + o), 2 * c, [=](qint64 i) { return x[i] - y[i]; });
    });
}

// The square-root kernels use SSE directly: the compiler keeps std::sqrt
// scalar because of errno. Both give the correctly rounded IEEE root.
void sqrtFloats(float* dst, const float* src, int n)
{
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    for (; n - i >= 4; i += 4)
        _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_loadu_ps(src + i)));
#endif
    for (; i < n; ++i)
        dst[i] = std::sqrt(src[i]);
}

float maxAbsolute(const float* src, int n)
{
    // Four running maxima, one per lane.
    float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qint64 i = 0;
    for (; n - i >= 4; i += 4)
        for (int j = 0; j < 4; ++j)
            m[j] = std::max(m[j], std::fabs(src[i + j]));
    for (; i < n; ++i)
        m[0] = std::max(m[0], std::fabs(src[i]));
    return std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
}

float sumFloats(const float* src, int n)
{
    // Four double accumulators: double keeps long sums of audio accurate,
    // the separate lanes let the additions run in parallel.
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    qint64 i = 0;
    for (; n - i >= 4; i += 4)
        for (int j = 0; j < 4; ++j)
            s[j] += double(src[i + j]);
    for (; i < n; ++i)
        s[0] += double(src[i]);
    return float((s[0] + s[1]) + (s[2] + s[3]));
}

void complexPowerSpectrum(float* dst, const Complex* src, int n)
{
    const float* x = floats(src);
    mapFloats(dst, qint64(n), [=](qint64 i) {
        const float re = x[2 * i];
        const float im = x[2 * i + 1];
        return re * re + im * im;
    });
}

void complexMagnitude(float* dst, const Complex* src, int n)
{
    if (avxKernelsAvailable()) {
        complexMagnitudeAvx(dst, src, n);
        return;
    }
    const float* x = floats(src);
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    for (; n - i >= 4; i += 4) {
        const __m128 a = _mm_loadu_ps(x + 2 * i);     // re0 im0 re1 im1
        const __m128 b = _mm_loadu_ps(x + 2 * i + 4); // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    for (; i < n; ++i) {
        const float re = x[2 * i];
        const float im = x[2 * i + 1];
        dst[i] = std::sqrt(re * re + im * im);
    }
}

void complexPhase(float* dst, const Complex* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::atan2(src[i].im, src[i].re);
}

namespace {

#if defined(KORVANE_SSE2)
// Four values of a strided sequence from value i on: those of a dense one
// load at once; every other float (one of two interleaved channels, real
// values or pairs) by two loads and a shuffle while the second load stays
// within the sequence, else one by one.
template <int valuesPerItem>
__m128 loadStrided(const float* src, qint64 stride, qint64 i, qint64 n)
{
    constexpr qint64 items = 4 / valuesPerItem;
    const qint64 item = i / valuesPerItem;
    if (stride == valuesPerItem)
        return _mm_loadu_ps(src + i);
    if (stride == 2 * valuesPerItem && n - item > items) {
        const __m128 a = _mm_loadu_ps(src + item * stride);
        const __m128 b = _mm_loadu_ps(src + item * stride + 4);
        return valuesPerItem == 1 ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))
                                  : _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));
    }
    float values[4];
    for (int k = 0; k < 4; ++k)
        values[k] = src[(item + k / valuesPerItem) * stride + k % valuesPerItem];
    return _mm_loadu_ps(values);
}
#endif

} // namespace

QVector2D minMax(const float* src, int n)
{
    return minMaxStrided(src, 1, n);
}

QVector2D minMaxStrided(const float* src, qint64 stride, int n)
{
    if (n <= 0)
        return QVector2D(0.0f, 0.0f);
    float lo = src[0];
    float hi = src[0];
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    // minps(x, m) keeps m when x is NaN, as std::min(m, x) does in the tail.
    __m128 lo4 = _mm_set1_ps(lo);
    __m128 hi4 = _mm_set1_ps(hi);
    for (; n - i >= 4; i += 4) {
        const __m128 x = loadStrided<1>(src, stride, i, n);
        lo4 = _mm_min_ps(x, lo4);
        hi4 = _mm_max_ps(x, hi4);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, lo4);
    _mm_storeu_ps(h, hi4);
    lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
    hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
#endif
    for (; i < n; ++i) {
        lo = std::min(lo, src[i * stride]);
        hi = std::max(hi, src[i * stride]);
    }
    return QVector2D(lo, hi);
}

void sampleDownFloats(float* dst, const float* src, int factor, int phase, int n)
{
    const float* x = src + phase;
    for (int i = 0; i < n; ++i)
        dst[i] = x[qint64(i) * factor];
}

void sampleDownComplex(Complex* dst, const Complex* src, int factor, int phase, int n)
{
    const Complex* x = src + phase;
    for (int i = 0; i < n; ++i)
        dst[i] = x[qint64(i) * factor];
}

void halveColumn(float* dst, const float* src, int n)
{
    if (avxKernelsAvailable()) {
        halveColumnAvx(dst, src, n);
        return;
    }
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    // Pairs split into their first and second values by shuffles, which
    // the compiler does not find for the stride-two reads on its own.
    const __m128 half = _mm_set1_ps(0.5f);
    for (; n - i >= 4; i += 4) {
        const __m128 a = _mm_loadu_ps(src + 2 * i);
        const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
        const __m128 first = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 second = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_add_ps(first, second), half));
    }
#endif
    for (; i < n; ++i)
        dst[i] = (src[2 * i] + src[2 * i + 1]) * 0.5f;
}

void frequencyReassignment(float* dst, const Complex* xd, const Complex* x, const float* magnitude, int n)
{
    const DenormalsAreZero flushed;
    const float* d = floats(xd);
    const float* s = floats(x);
    mapFloats(dst, qint64(n), [=](qint64 i) {
        const float m = magnitude[i];
        return (d[2 * i + 1] * s[2 * i] - d[2 * i] * s[2 * i + 1]) / (m * m);
    });
}

void timeReassignment(float* dst, const Complex* xt, const Complex* x, const float* magnitude, int n)
{
    const DenormalsAreZero flushed;
    const float* t = floats(xt);
    const float* s = floats(x);
    mapFloats(dst, qint64(n), [=](qint64 i) {
        const float m = magnitude[i];
        return (t[2 * i] * s[2 * i] + t[2 * i + 1] * s[2 * i + 1]) / (m * m);
    });
}

namespace {

// One cell of sharpenWeights; the four-lane path below computes exactly the
// same operations in the same order.
inline float sharpenFactor(float t0, float f0, float t1, float f1, float tUp, float fUp, float columnStep,
                           float rowStep, float timeGain, float freqGain)
{
    const float u = timeGain * t0;
    const float t = freqGain * f0;
    const float a = u / columnStep;
    const float b = t / rowStep;
    const float v = 1.0f - (a + b);
    const float p = freqGain * f1 * a + v * t + freqGain * fUp * b;
    const float q = timeGain * t1 * a + v * u + timeGain * tUp * b;
    const float d = t * t + u * u;
    const float r = clampUnit((p * t + q * u) / d);
    const float w1 = clampUnit(r * (1.0f / std::sqrt(d * 0.25f)));
    const float w2 = clampUnit(2.0f - 2.0f * std::fabs(t)) * clampUnit(2.0f - 2.0f * std::fabs(u));
    return w1 > w2 ? w1 : w2;
}

} // namespace

void sharpenWeights(float* weights, const float* t0, const float* f0, const float* t1, const float* f1,
                    float columnStep, const float* tUp, const float* fUp, float rowStep,
                    float timeGain, float freqGain, int n)
{
    qint64 i = 0;
#if defined(KORVANE_SSE2)
    const __m128 tg = _mm_set1_ps(timeGain);
    const __m128 fg = _mm_set1_ps(freqGain);
    const __m128 cs = _mm_set1_ps(columnStep);
    const __m128 rs = _mm_set1_ps(rowStep);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // maxps(x, 0) gives 0 for NaN, as clampUnit does.
    auto clamp = [&](__m128 x) { return _mm_min_ps(_mm_max_ps(x, zero), one); };
    for (; n - i >= 4; i += 4) {
        const __m128 u = _mm_mul_ps(tg, _mm_loadu_ps(t0 + i));
        const __m128 t = _mm_mul_ps(fg, _mm_loadu_ps(f0 + i));
        const __m128 a = _mm_div_ps(u, cs);
        const __m128 b = _mm_div_ps(t, rs);
        const __m128 v = _mm_sub_ps(one, _mm_add_ps(a, b));
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(fg, _mm_loadu_ps(f1 + i)), a), _mm_mul_ps(v, t)),
                                    _mm_mul_ps(_mm_mul_ps(fg, _mm_loadu_ps(fUp + i)), b));
        const __m128 q = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(tg, _mm_loadu_ps(t1 + i)), a), _mm_mul_ps(v, u)),
                                    _mm_mul_ps(_mm_mul_ps(tg, _mm_loadu_ps(tUp + i)), b));
        const __m128 d = _mm_add_ps(_mm_mul_ps(t, t), _mm_mul_ps(u, u));
        const __m128 r = clamp(_mm_div_ps(_mm_add_ps(_mm_mul_ps(p, t), _mm_mul_ps(q, u)), d));
        const __m128 w1 = clamp(_mm_mul_ps(r, _mm_div_ps(one, _mm_sqrt_ps(_mm_mul_ps(d, quarter)))));
        const __m128 w2 = _mm_mul_ps(clamp(_mm_sub_ps(two, _mm_mul_ps(two, _mm_and_ps(t, absMask)))),
                                     clamp(_mm_sub_ps(two, _mm_mul_ps(two, _mm_and_ps(u, absMask)))));
        _mm_storeu_ps(weights + i, _mm_mul_ps(_mm_loadu_ps(weights + i), _mm_max_ps(w1, w2)));
    }
#endif
    for (; i < n; ++i)
        weights[i] *= sharpenFactor(t0[i], f0[i], t1[i], f1[i], tUp[i], fUp[i], columnStep, rowStep, timeGain, freqGain);
}

void pairMinMax(float out[4], const float* src, int n)
{
    pairMinMaxStrided(out, src, 2, n);
}

void pairMinMaxStrided(float out[4], const float* src, qint64 stride, int n)
{
    float lo0 = FLT_MAX, hi0 = -FLT_MAX, lo1 = FLT_MAX, hi1 = -FLT_MAX;
    qint64 k = 0;
#if defined(KORVANE_SSE2)
    // Two pairs per load: lanes 0 and 2 hold first values, 1 and 3 second ones.
    // minps(x, m) keeps m when x is NaN, as std::min(m, x) does in the tail.
    __m128 lo = _mm_setr_ps(lo0, lo1, lo0, lo1);
    __m128 hi = _mm_setr_ps(hi0, hi1, hi0, hi1);
    for (; n - k >= 2; k += 2) {
        const __m128 x = loadStrided<2>(src, stride, 2 * k, n);
        lo = _mm_min_ps(x, lo);
        hi = _mm_max_ps(x, hi);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, lo);
    _mm_storeu_ps(h, hi);
    lo0 = std::min(l[0], l[2]);
    lo1 = std::min(l[1], l[3]);
    hi0 = std::max(h[0], h[2]);
    hi1 = std::max(h[1], h[3]);
#endif
    for (; k < n; ++k) {
        const float s0 = src[k * stride];
        const float s1 = src[k * stride + 1];
        lo0 = std::min(lo0, s0);
        hi0 = std::max(hi0, s0);
        lo1 = std::min(lo1, s1);
        hi1 = std::max(hi1, s1);
    }
    out[0] = lo0;
    out[1] = hi0;
    out[2] = lo1;
    out[3] = hi1;
}

void stretchMix(float* dst, float* src, float step, int srcFrames, int dstFrames, int channels, float gain)
{
    if (channels <= 0 || srcFrames <= 0 || dstFrames <= 0)
        return;
    const qint64 ch = channels;
    if (step > 1.0f) {
        const double e = std::exp(-0.5 / step);
        const float c = float(1.0 - e);
        for (qint64 k = 1; k < srcFrames; ++k) {
            float* cur = src + k * ch;
            const float* prev = cur - ch;
            for (qint64 j = 0; j < ch; ++j)
                cur[j] = (cur[j] - prev[j]) * c + prev[j];
        }
    }
    int frame = 0;
    if (step > 1.0f)
        frame = int((float(dstFrames) - float(srcFrames) / step) * 0.5f);
    float pos = 0.0f;
    for (; frame < dstFrames; ++frame, pos += step) {
        if (!(pos >= 0.0f))
            break;
        const int e = int(pos);
        if (e >= srcFrames)
            break;
        if (frame < 0)
            continue; // a result longer than dst is centred too: its start is cut off
        const int next = e + 1 < srcFrames ? e + 1 : e;
        const float g = (pos - float(e)) * gain;
        const float g0 = gain - g;
        const float* s0 = src + qint64(e) * ch;
        const float* s1 = src + qint64(next) * ch;
        float* d = dst + qint64(frame) * ch;
        for (qint64 j = 0; j < ch; ++j)
            d[j] += g0 * s0[j] + g * s1[j];
    }
}

void gatherFloats(float* dst, const float* src, const int* index, int n)
{
    for (int i = 0; i < n; ++i)
        std::memcpy(dst + i, src + index[i], sizeof(float));
}
