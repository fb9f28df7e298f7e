#include "engine/HealKernels.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANE_HEAL_SSE2 1
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Compiled for AVX function by function and chosen at run time: the rest of
// the program stays within the processors the build targets.
#define KORVANE_HEAL_AVX 1
#define KORVANE_AVX __attribute__((target("avx")))
#endif

namespace HealKernels {

namespace {

// Bins on either side over which the level is smoothed in frequency.
const int SmoothHalfWidth = 16;

bool avxSupported()
{
#if defined(KORVANE_HEAL_AVX)
    // The compiler's test covers the system's support for the registers too.
    __builtin_cpu_init();
    static const bool supported = __builtin_cpu_supports("avx");
    return supported;
#else
    return false;
#endif
}

std::atomic<bool>& wide()
{
    static std::atomic<bool> on{avxSupported()};
    return on;
}

#if defined(KORVANE_HEAL_SSE2)
// Two adjacent floats as two doubles.
__m128d loadPair(const float* two)
{
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(two))));
}

// A cell's term of addPeaks(), level times weight and weight, or zeros
// where the weight is 0. Adding +0.0 there changes no sum: none is ever -0.
__m128d peakTerm(const float* cell)
{
    const __m128d pair = loadPair(cell);
    const __m128d weight = _mm_unpackhi_pd(pair, pair);
    return _mm_and_pd(_mm_cmpneq_pd(weight, _mm_setzero_pd()),
                      _mm_mul_pd(pair, _mm_unpackhi_pd(pair, _mm_set1_pd(1.0))));
}
#endif

#if defined(KORVANE_HEAL_AVX)
// Four adjacent floats as four doubles.
KORVANE_AVX __m256d loadQuad(const float* four)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(four));
}

// peakTerm() of two adjacent cells.
KORVANE_AVX __m256d peakTerms(const float* cells)
{
    const __m256d pairs = loadQuad(cells);
    const __m256d weights = _mm256_permute_pd(pairs, 0xf);
    const __m256d factors = _mm256_blend_pd(weights, _mm256_set1_pd(1.0), 0xa);
    return _mm256_and_pd(_mm256_cmp_pd(weights, _mm256_setzero_pd(), _CMP_NEQ_UQ), _mm256_mul_pd(pairs, factors));
}

// Eight bins at a time, two to a register.
KORVANE_AVX int addPeaksWide(double* sums, int count, const float* const* columns)
{
    int b = 0;
    for (; b + 8 <= count; b += 8) {
        __m256d s0 = _mm256_setzero_pd();
        __m256d s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd();
        __m256d s3 = _mm256_setzero_pd();
        for (int i = 0; i < AveragedColumns; ++i) {
            const float* cells = columns[i] + 2 * b;
            s0 = _mm256_add_pd(s0, peakTerms(cells));
            s1 = _mm256_add_pd(s1, peakTerms(cells + 4));
            s2 = _mm256_add_pd(s2, peakTerms(cells + 8));
            s3 = _mm256_add_pd(s3, peakTerms(cells + 12));
        }
        _mm256_storeu_pd(sums + 2 * b, s0);
        _mm256_storeu_pd(sums + 2 * b + 4, s1);
        _mm256_storeu_pd(sums + 2 * b + 8, s2);
        _mm256_storeu_pd(sums + 2 * b + 12, s3);
    }
    return b;
}

// Eight bins at a time where all their neighbours exist, from bin `b` on;
// returns the first bin left.
KORVANE_AVX int smoothLevelsWide(double* sums, const float* levels, int count, int b)
{
    for (; b + 7 < count - SmoothHalfWidth; b += 8) {
        __m256d s0 = _mm256_setzero_pd();
        __m256d s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd();
        __m256d s3 = _mm256_setzero_pd();
        for (int near = b - SmoothHalfWidth; near <= b + SmoothHalfWidth; ++near) {
            const float* pairs = levels + 2 * near;
            s0 = _mm256_add_pd(s0, loadQuad(pairs));
            s1 = _mm256_add_pd(s1, loadQuad(pairs + 4));
            s2 = _mm256_add_pd(s2, loadQuad(pairs + 8));
            s3 = _mm256_add_pd(s3, loadQuad(pairs + 12));
        }
        _mm256_storeu_pd(sums + 2 * b, s0);
        _mm256_storeu_pd(sums + 2 * b + 4, s1);
        _mm256_storeu_pd(sums + 2 * b + 8, s2);
        _mm256_storeu_pd(sums + 2 * b + 12, s3);
    }
    return b;
}

// The level and weight pairs of two rows of a column as four doubles.
KORVANE_AVX __m256d loadRows(const float* levels, size_t stride, int first, int second)
{
    const __m128d low = _mm_load_sd(reinterpret_cast<const double*>(levels + stride * size_t(first)));
    const __m128d both = _mm_loadh_pd(low, reinterpret_cast<const double*>(levels + stride * size_t(second)));
    return _mm256_cvtps_pd(_mm_castpd_ps(both));
}

// All of mask where `on`, for both doubles of a lane.
KORVANE_AVX __m256d laneMask(bool first, bool second)
{
    const long long a = first ? -1 : 0;
    const long long b = second ? -1 : 0;
    return _mm256_castsi256_pd(_mm256_set_epi64x(b, b, a, a));
}

// gatherRow() for the lanes together: a division of four doubles per two
// lanes, and a lane that has found its cells keeps its sums as they are.
KORVANE_AVX void gatherRowWide(const GatherColumns& columns, qint64 q, qint64 end, const int* rows, int lanes,
                               double* sums)
{
    const qint64 step = end < q ? -GatherStep : GatherStep;
    int found[GatherLanes];
    int row[GatherLanes];
    for (int i = 0; i < GatherLanes; ++i) {
        found[i] = i < lanes ? 0 : GatherCells;
        row[i] = rows[i < lanes ? i : 0];
    }
    __m256d low = _mm256_loadu_pd(sums);
    __m256d high = _mm256_loadu_pd(sums + 4);
    for (qint64 f = step < 0 ? q - 1 : q + 1; step < 0 ? f >= end : f <= end; f += step) {
        bool active[GatherLanes];
        for (int i = 0; i < GatherLanes; ++i)
            active[i] = found[i] < GatherCells;
        if (!(active[0] || active[1] || active[2] || active[3]))
            break;
        const GatherColumns::Cells cells = columns.at(f);
        const size_t stride = size_t(cells.levelStride);
        const __m256d distance = _mm256_set1_pd(double(step < 0 ? q - f : f - q));
        const __m256d lowTerms = _mm256_div_pd(loadRows(cells.levels, stride, row[0], row[1]), distance);
        low = _mm256_blendv_pd(low, _mm256_add_pd(low, lowTerms), laneMask(active[0], active[1]));
        if (active[2] || active[3]) {
            const __m256d highTerms = _mm256_div_pd(loadRows(cells.levels, stride, row[2], row[3]), distance);
            high = _mm256_blendv_pd(high, _mm256_add_pd(high, highTerms), laneMask(active[2], active[3]));
        }
        for (int i = 0; i < GatherLanes; ++i) {
            if (active[i] && cells.marks[size_t(cells.markStride) * size_t(row[i])] > cells.markAbove)
                ++found[i];
        }
    }
    _mm256_storeu_pd(sums, low);
    _mm256_storeu_pd(sums + 4, high);
}
#endif

// One bin's sums of smoothLevels().
void smoothBin(double* sums, const float* levels, int count, int b)
{
    double levelSum = 0.0;
    double weightSum = 0.0;
    for (int near = std::max(0, b - SmoothHalfWidth); near <= std::min(count - 1, b + SmoothHalfWidth); ++near) {
        levelSum += levels[2 * size_t(near)];
        weightSum += levels[2 * size_t(near) + 1];
    }
    sums[2 * b] = levelSum;
    sums[2 * b + 1] = weightSum;
}

void gatherRowPlain(const GatherColumns& columns, qint64 q, qint64 end, const int* rows, int lanes, double* sums)
{
    const qint64 step = end < q ? -GatherStep : GatherStep;
    for (int i = 0; i < lanes; ++i) {
        const size_t row = size_t(rows[i]);
        double level = sums[2 * i];
        double weight = sums[2 * i + 1];
        int found = 0;
        for (qint64 f = step < 0 ? q - 1 : q + 1; (step < 0 ? f >= end : f <= end) && found < GatherCells;
             f += step) {
            const GatherColumns::Cells cells = columns.at(f);
            const float* pair = cells.levels + size_t(cells.levelStride) * row;
            const double distance = double(step < 0 ? q - f : f - q);
            level += double(pair[0]) / distance;
            weight += double(pair[1]) / distance;
            if (cells.marks[size_t(cells.markStride) * row] > cells.markAbove)
                ++found;
        }
        sums[2 * i] = level;
        sums[2 * i + 1] = weight;
    }
}

} // namespace

bool wideVectors()
{
    return wide().load(std::memory_order_relaxed);
}

void setWideVectors(bool on)
{
    wide().store(on && avxSupported(), std::memory_order_relaxed);
}

void addPeaks(double* sums, int count, const float* const* columns)
{
    int b = 0;
#if defined(KORVANE_HEAL_AVX)
    if (wideVectors())
        b = addPeaksWide(sums, count, columns);
#endif
#if defined(KORVANE_HEAL_SSE2)
    // Both sums of a bin in one register, four bins at a time.
    for (; b + 4 <= count; b += 4) {
        __m128d s0 = _mm_setzero_pd();
        __m128d s1 = _mm_setzero_pd();
        __m128d s2 = _mm_setzero_pd();
        __m128d s3 = _mm_setzero_pd();
        for (int i = 0; i < AveragedColumns; ++i) {
            const float* cells = columns[i] + 2 * b;
            s0 = _mm_add_pd(s0, peakTerm(cells));
            s1 = _mm_add_pd(s1, peakTerm(cells + 2));
            s2 = _mm_add_pd(s2, peakTerm(cells + 4));
            s3 = _mm_add_pd(s3, peakTerm(cells + 6));
        }
        _mm_storeu_pd(sums + 2 * b, s0);
        _mm_storeu_pd(sums + 2 * b + 2, s1);
        _mm_storeu_pd(sums + 2 * b + 4, s2);
        _mm_storeu_pd(sums + 2 * b + 6, s3);
    }
#endif
    for (; b < count; ++b) {
        double levelSum = 0.0;
        double weightSum = 0.0;
        for (int i = 0; i < AveragedColumns; ++i) {
            const float weight = columns[i][2 * b + 1];
            if (weight == 0.0f)
                continue;
            levelSum += double(columns[i][2 * b]) * weight;
            weightSum += weight;
        }
        sums[2 * b] = levelSum;
        sums[2 * b + 1] = weightSum;
    }
}

void smoothLevels(double* sums, const float* levels, int count)
{
    int b = 0;
#if defined(KORVANE_HEAL_SSE2)
    for (; b < std::min(count, SmoothHalfWidth); ++b)
        smoothBin(sums, levels, count, b);
#if defined(KORVANE_HEAL_AVX)
    if (wideVectors())
        b = smoothLevelsWide(sums, levels, count, b);
#endif
    // Four bins at a time where all their neighbours exist, each in its own
    // register, so the four chains of additions overlap.
    for (; b + 3 < count - SmoothHalfWidth; b += 4) {
        __m128d s0 = _mm_setzero_pd();
        __m128d s1 = _mm_setzero_pd();
        __m128d s2 = _mm_setzero_pd();
        __m128d s3 = _mm_setzero_pd();
        for (int near = b - SmoothHalfWidth; near <= b + SmoothHalfWidth; ++near) {
            const float* pairs = levels + 2 * near;
            s0 = _mm_add_pd(s0, loadPair(pairs));
            s1 = _mm_add_pd(s1, loadPair(pairs + 2));
            s2 = _mm_add_pd(s2, loadPair(pairs + 4));
            s3 = _mm_add_pd(s3, loadPair(pairs + 6));
        }
        _mm_storeu_pd(sums + 2 * b, s0);
        _mm_storeu_pd(sums + 2 * b + 2, s1);
        _mm_storeu_pd(sums + 2 * b + 4, s2);
        _mm_storeu_pd(sums + 2 * b + 6, s3);
    }
#endif
    for (; b < count; ++b)
        smoothBin(sums, levels, count, b);
}

void gatherRow(const GatherColumns& columns, qint64 q, qint64 end, const int* rows, int lanes, double* sums)
{
#if defined(KORVANE_HEAL_AVX)
    if (wideVectors()) {
        gatherRowWide(columns, q, end, rows, lanes, sums);
        return;
    }
#endif
    gatherRowPlain(columns, q, end, rows, lanes, sums);
}

} // namespace HealKernels
