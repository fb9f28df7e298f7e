#include "engine/HealKernels.h"

#include <algorithm>
#include <atomic>
#include <vector>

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

// Adds to each of `count` sums (levels and weights apart, padded to a
// multiple of four) the level and weight of its row in `levels` divided by
// `distance`.
KORVANE_AVX void addTermsWide(const float* levels, size_t stride, const int* rows, int count, double distance,
                              double* levelSums, double* weightSums)
{
    const __m256d divisor = _mm256_set1_pd(distance);
    for (int i = 0; i < count; i += 4) {
        const float* p0 = levels + stride * size_t(rows[i]);
        const float* p1 = levels + stride * size_t(rows[i + 1]);
        const float* p2 = levels + stride * size_t(rows[i + 2]);
        const float* p3 = levels + stride * size_t(rows[i + 3]);
        const __m128 first = _mm_castpd_ps(
            _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(p0)), reinterpret_cast<const double*>(p1)));
        const __m128 second = _mm_castpd_ps(
            _mm_loadh_pd(_mm_load_sd(reinterpret_cast<const double*>(p2)), reinterpret_cast<const double*>(p3)));
        const __m256d level = _mm256_cvtps_pd(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256d weight = _mm256_cvtps_pd(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm256_storeu_pd(levelSums + i, _mm256_add_pd(_mm256_loadu_pd(levelSums + i), _mm256_div_pd(level, divisor)));
        _mm256_storeu_pd(weightSums + i,
                         _mm256_add_pd(_mm256_loadu_pd(weightSums + i), _mm256_div_pd(weight, divisor)));
    }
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

void addTermsPlain(const float* levels, size_t stride, const int* rows, int count, double distance,
                   double* levelSums, double* weightSums)
{
    for (int i = 0; i < count; ++i) {
        const float* pair = levels + stride * size_t(rows[i]);
        levelSums[i] += double(pair[0]) / distance;
        weightSums[i] += double(pair[1]) / distance;
    }
}

// The rows still walking, and their sums, side by side.
struct Walkers
{
    std::vector<int> rows;
    std::vector<int> lanes;
    std::vector<int> found;
    std::vector<double> levels;
    std::vector<double> weights;

    void resize(size_t size)
    {
        rows.resize(size);
        lanes.resize(size);
        found.resize(size);
        levels.resize(size);
        weights.resize(size);
    }
};

} // namespace

void gatherRows(const GatherColumns& columns, qint64 q, qint64 end, const int* rows, int count, double* sums)
{
    // Per thread, so the tasks of a round share nothing.
    thread_local Walkers t_walkers;
    Walkers& walkers = t_walkers;
    // Room to round the walkers up to a multiple of four: the wide form
    // adds for the padding too, into sums nobody reads.
    walkers.resize(size_t(count) + 3);
    for (int i = 0; i < count; ++i) {
        walkers.rows[size_t(i)] = rows[i];
        walkers.lanes[size_t(i)] = i;
        walkers.found[size_t(i)] = 0;
        walkers.levels[size_t(i)] = sums[2 * i];
        walkers.weights[size_t(i)] = sums[2 * i + 1];
    }
    const bool wideForm = wideVectors();
    int walking = count;
    const qint64 step = end < q ? -GatherStep : GatherStep;
    const qint64 start = step < 0 ? q - 1 : q + 1;
    QuietColumns::Walk quiet(columns.quiet, columns.channel, start, step);
    for (qint64 f = quiet.past(start); walking > 0 && (step < 0 ? f >= end : f <= end); f = quiet.past(f + step)) {
        const GatherColumns::Cells cells = columns.at(f);
        const double distance = double(step < 0 ? q - f : f - q);
#if defined(KORVANE_HEAL_AVX)
        if (wideForm) {
            for (int pad = walking; pad % 4 != 0; ++pad)
                walkers.rows[size_t(pad)] = walkers.rows[0];
            addTermsWide(cells.levels, size_t(cells.levelStride), walkers.rows.data(), walking, distance,
                         walkers.levels.data(), walkers.weights.data());
        } else
#endif
        {
            addTermsPlain(cells.levels, size_t(cells.levelStride), walkers.rows.data(), walking, distance,
                          walkers.levels.data(), walkers.weights.data());
        }
        // A row that has found its unselected cells stops: its sums go out
        // and the last walker takes its place.
        for (int i = 0; i < walking;) {
            const size_t at = size_t(i);
            if (!(cells.marks[size_t(cells.markStride) * size_t(walkers.rows[at])] > cells.markAbove)
                || ++walkers.found[at] < GatherCells) {
                ++i;
                continue;
            }
            const int lane = walkers.lanes[at];
            sums[2 * lane] = walkers.levels[at];
            sums[2 * lane + 1] = walkers.weights[at];
            const size_t last = size_t(--walking);
            walkers.rows[at] = walkers.rows[last];
            walkers.lanes[at] = walkers.lanes[last];
            walkers.found[at] = walkers.found[last];
            walkers.levels[at] = walkers.levels[last];
            walkers.weights[at] = walkers.weights[last];
        }
    }
    for (int i = 0; i < walking; ++i) {
        const int lane = walkers.lanes[size_t(i)];
        sums[2 * lane] = walkers.levels[size_t(i)];
        sums[2 * lane + 1] = walkers.weights[size_t(i)];
    }
}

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

} // namespace HealKernels
