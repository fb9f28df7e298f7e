#include "VectorKernels.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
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

inline float clampUnit(float x)
{
    // Written so that NaN gives 0.
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline void setDenormalsAreZero()
{
#if defined(__SSE__) || defined(_M_X64)
    // DAZ (bit 6) and FTZ (bit 15) of MXCSR.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
}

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
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = a[o + i] * b[o + i];
    });
}

void scaleFloats(float* dst, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = src[o + i] * value;
    });
}

void addFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = a[o + i] + b[o + i];
    });
}

void addConstant(float* dst, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = src[o + i] + value;
    });
}

void subtractFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = a[o + i] - b[o + i];
    });
}

void addProducts(float* acc, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            acc[o + i] += a[o + i] * b[o + i];
    });
}

void addScaled(float* acc, const float* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            acc[o + i] += src[o + i] * value;
    });
}

void divideFloats(float* dst, const float* a, const float* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i)
            dst[o + i] = a[o + i] / b[o + i];
    });
}

void copyComplex(Complex* dst, const Complex* src, qint64 n)
{
    if (dst == src)
        return;
    forChunks(n, [=](qint64 o, qint64 c) { std::memmove(dst + o, src + o, size_t(c) * sizeof(Complex)); });
}

void zeroComplex(Complex* dst, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) { std::memset(static_cast<void*>(dst + o), 0, size_t(c) * sizeof(Complex)); });
}

void multiplyComplexByFloats(Complex* dst, const Complex* src, const float* w, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i) {
            dst[o + i].re = src[o + i].re * w[o + i];
            dst[o + i].im = src[o + i].im * w[o + i];
        }
    });
}

void scaleComplex(Complex* dst, const Complex* src, float value, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i) {
            dst[o + i].re = src[o + i].re * value;
            dst[o + i].im = src[o + i].im * value;
        }
    });
}

void subtractComplex(Complex* dst, const Complex* a, const Complex* b, qint64 n)
{
    forChunks(n, [=](qint64 o, qint64 c) {
        for (qint64 i = 0; i < c; ++i) {
            dst[o + i].re = a[o + i].re - b[o + i].re;
            dst[o + i].im = a[o + i].im - b[o + i].im;
        }
    });
}

void sqrtFloats(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::sqrt(src[i]);
}

float maxAbsolute(const float* src, int n)
{
    float m = 0.0f;
    for (int i = 0; i < n; ++i)
        m = std::max(m, std::fabs(src[i]));
    return m;
}

float sumFloats(const float* src, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += src[i];
    return float(s);
}

void complexPowerSpectrum(float* dst, const Complex* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i].re * src[i].re + src[i].im * src[i].im;
}

void complexMagnitude(float* dst, const Complex* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::sqrt(src[i].re * src[i].re + src[i].im * src[i].im);
}

void complexPhase(float* dst, const Complex* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = std::atan2(src[i].im, src[i].re);
}

QVector2D minMax(const float* src, int n)
{
    if (n <= 0)
        return QVector2D(0.0f, 0.0f);
    float lo = src[0];
    float hi = src[0];
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, src[i]);
        hi = std::max(hi, src[i]);
    }
    return QVector2D(lo, hi);
}

void sampleDownFloats(float* dst, const float* src, int factor, int phase, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[phase + qint64(i) * factor];
}

void sampleDownComplex(Complex* dst, const Complex* src, int factor, int phase, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[phase + qint64(i) * factor];
}

void halveColumn(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = (src[2 * qint64(i)] + src[2 * qint64(i) + 1]) * 0.5f;
}

void frequencyReassignment(float* dst, const Complex* xd, const Complex* x, const float* magnitude, int n)
{
    setDenormalsAreZero();
    for (int i = 0; i < n; ++i)
        dst[i] = (xd[i].im * x[i].re - xd[i].re * x[i].im) / (magnitude[i] * magnitude[i]);
}

void timeReassignment(float* dst, const Complex* xt, const Complex* x, const float* magnitude, int n)
{
    setDenormalsAreZero();
    for (int i = 0; i < n; ++i)
        dst[i] = (xt[i].re * x[i].re + xt[i].im * x[i].im) / (magnitude[i] * magnitude[i]);
}

void sharpenWeights(float* weights, const float* t0, const float* f0, const float* t1, const float* f1,
                    float columnStep, const float* tUp, const float* fUp, float rowStep,
                    float timeGain, float freqGain, int n)
{
    for (int i = 0; i < n; ++i) {
        const float u = timeGain * t0[i];
        const float t = freqGain * f0[i];
        const float a = u / columnStep;
        const float b = t / rowStep;
        const float v = 1.0f - (a + b);
        const float p = freqGain * f1[i] * a + v * t + freqGain * fUp[i] * b;
        const float q = timeGain * t1[i] * a + v * u + timeGain * tUp[i] * b;
        const float d = t * t + u * u;
        const float r = clampUnit((p * t + q * u) / d);
        const float w1 = clampUnit(r * (1.0f / std::sqrt(d * 0.25f)));
        const float w2 = clampUnit(2.0f - 2.0f * std::fabs(t)) * clampUnit(2.0f - 2.0f * std::fabs(u));
        weights[i] *= w1 > w2 ? w1 : w2;
    }
}

void pairMinMax(float out[4], const float* src, int n)
{
    float lo0 = FLT_MAX, hi0 = -FLT_MAX, lo1 = FLT_MAX, hi1 = -FLT_MAX;
    for (int k = 0; k < n; ++k) {
        const float s0 = src[2 * qint64(k)];
        const float s1 = src[2 * qint64(k) + 1];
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
