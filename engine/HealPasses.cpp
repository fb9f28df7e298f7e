#include "engine/HealPasses.h"

#include "core/RunRunnable.h"
#include "core/SpectralBuffer.h"
#include "core/Transform.h"
#include "engine/CoarseLevels.h"
#include "engine/HealColumns.h"
#include "engine/HealKernels.h"
#include "engine/QuietColumns.h"

#include "pluginapi/ISpectralBuffer.h"

#include <QBitArray>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KORVANE_HEAL_SSE2 1
#endif

using namespace HealColumns;

namespace {

// Bins on either side of a peak in its power profile.
const int ProfileHalfWidth = 6;
const int ProfileSize = 2 * ProfileHalfWidth + 1;
// Above this summed profile distance a peak is noise, not a stable partial.
const float NoiseDistance = 20.0f;
// Bins of a column one reconstruction task gathers.
const int ReconstructedBins = 512;
// Peaks of a column tracked together.
const int PeakGroup = 4;
// Frames the one-column analysis kept powers of: the analysed one and those
// tracked (counted in the budget as before).
const int PowerSlots = 2 * TrackedFrames + 1;
// What a round's reads and results may take.
const qint64 RoundBytes = qint64(48) << 20;
const int MostRoundColumns = 64;
const int LeastRoundColumns = 4;
// Bytes per cell of a round: the selection read for analysis, the two
// spectra read for synthesis, the powers, the analysed and synthesised
// cells beyond the rings' own, the noise and its two draws.
const qint64 RoundBytesPerCell = 2 * 8 + 2 * 8 + 4 + 8 + 12 + 8 + 8;

float squaredMagnitude(Complex value)
{
    return value.re * value.re + value.im * value.im;
}

float magnitude(Complex value)
{
    return std::sqrt(squaredMagnitude(value));
}

// The selected share of a bin, |S| / |A|. A silent selection selects
// nothing; a selection where the active layer is silent selects all.
float selectedShare(float selection, float active)
{
    if (selection <= 0.0f)
        return 0.0f;
    if (active <= 0.0f)
        return 1.0f;
    return selection / active;
}

float powerAt(const float* powers, int count, int position)
{
    return position < 0 || position >= count ? 0.0f : powers[position];
}

// The 13 powers around a bin divided by their largest; all zero when the
// largest is (silence has no shape to compare).
std::array<float, ProfileSize> profile(const float* powers, int count, int position)
{
    std::array<float, ProfileSize> values{};
    const int from = position - ProfileHalfWidth;
    if (from >= 0 && from + ProfileSize <= count) {
        std::copy(powers + from, powers + from + ProfileSize, values.begin());
    } else {
        for (int k = 0; k < ProfileSize; ++k)
            values[size_t(k)] = powerAt(powers, count, from + k);
    }
    float largest = 0.0f;
    for (const float value : values)
        largest = std::max(largest, value);
    if (largest > 0.0f) {
        int k = 0;
#if defined(KORVANE_HEAL_SSE2)
        const __m128 divisor = _mm_set1_ps(largest);
        for (; k + 4 <= ProfileSize; k += 4)
            _mm_storeu_ps(values.data() + k, _mm_div_ps(_mm_loadu_ps(values.data() + k), divisor));
#endif
        for (; k < ProfileSize; ++k)
            values[size_t(k)] /= largest;
    } else {
        values.fill(0.0f);
    }
    return values;
}

// The nearest local maximum from `position`, climbing downwards first and
// then upwards, at most `reach` bins away.
int climb(const float* powers, int count, int position, int reach)
{
    float best = powerAt(powers, count, position);
    int bestPosition = position;
    for (int direction : {-1, 1}) {
        for (int distance = 1; distance <= reach; ++distance) {
            const float power = powerAt(powers, count, position + direction * distance);
            if (!(power > best))
                break;
            best = power;
            bestPosition = position + direction * distance;
        }
    }
    return bestPosition;
}

// What QRandomGenerator::bounded(32768) makes of one 32-bit draw.
float phaseOf(quint32 draw)
{
    const quint32 value = quint32((quint64(draw) * 32768) >> 32);
    return 2.0f * float(value) / 32767.0f - 1.0f;
}

// One channel of each column in [first, last], as one task each.
template <typename Work>
void forEachColumn(qint64 first, qint64 last, int channels, const Work& work)
{
    runChunked((last - first + 1) * channels, [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i)
            work(first + i / channels, int(i % channels));
    });
}

} // namespace

qint64 HealPasses::fixedBytes(int channels, int bins)
{
    const qint64 scratch = 2 * qint64(sizeof(Complex)) + 2 * qint64(sizeof(float));
    return qint64(channels) * PowerSlots * bins * qint64(sizeof(float)) + qint64(bins) * scratch;
}

int HealPasses::roundColumns(int channels, int bins)
{
    const qint64 perColumn = std::max<qint64>(1, qint64(channels) * bins * RoundBytesPerCell);
    return int(std::clamp<qint64>(RoundBytes / perColumn, LeastRoundColumns, MostRoundColumns));
}

HealPasses::HealPasses(ISpectralBuffer& active, ISpectralBuffer& selection, const Transform& transform, int channels,
                       QFlags<Qt::Orientation> orientation, quint32 seed, qint64 h, qint64 o, qint64 peakColumns,
                       qint64 levelColumns, const CoarseLevels* far, QuietColumns& quiet)
    : m_active(active),
      m_selection(selection),
      m_activeFrames(dynamic_cast<SpectralBuffer*>(&active)),
      m_selectionFrames(dynamic_cast<SpectralBuffer*>(&selection)),
      m_bins(transform),
      m_channels(channels),
      m_reach(5 * transform.zeroPadding),
      m_spread(std::sqrt(float(transform.zeroPadding))),
      m_horizontal(orientation.testFlag(Qt::Horizontal)),
      m_vertical(orientation.testFlag(Qt::Vertical)),
      m_h(h),
      m_o(o),
      m_far(far),
      m_quiet(quiet),
      m_roundColumns(roundColumns(channels, m_bins.count)),
      m_random(seed),
      m_powerSlots(m_roundColumns + PowerSlots),
      m_powerFrames(size_t(channels), std::vector<qint64>(size_t(m_powerSlots), LLONG_MIN)),
      m_powerSources(size_t(channels), std::vector<const Complex*>(size_t(m_powerSlots), nullptr)),
      m_powers(channels, 0, m_powerSlots, m_bins.count),
      m_peaks(channels, h - Margin, peakColumns, m_bins.count),
      m_unselected(channels, h, levelColumns, m_bins.count),
      m_smooth(channels, h, levelColumns, m_bins.count),
      m_analysisSelection(size_t(m_roundColumns) * size_t(channels) * size_t(m_bins.count)),
      m_synthesisInputs(2 * m_analysisSelection.size()),
      m_drawOffsets(size_t(m_roundColumns) * size_t(channels)
                        * size_t((m_bins.count + ReconstructedBins - 1) / ReconstructedBins)
                    + 1),
      m_draws(2 * m_analysisSelection.size()),
      m_noise(2 * m_analysisSelection.size())
{
}

const float* HealPasses::powers(qint64 frame, int channel) const
{
    Q_ASSERT(m_powerFrames[size_t(channel)][size_t(floorMod(frame, m_powerSlots))] == frame);
    return m_powers.column(channel, floorMod(frame, m_powerSlots));
}

Complex* HealPasses::analysisSelection(qint64 k, int channel)
{
    const qint64 slot = floorMod(k, m_roundColumns) * m_channels + channel;
    return m_analysisSelection.data() + size_t(slot) * size_t(m_bins.count);
}

Complex* HealPasses::synthesisInput(qint64 q, int channel, int which)
{
    const qint64 slot = (floorMod(q, m_roundColumns) * m_channels + channel) * 2 + which;
    return m_synthesisInputs.data() + size_t(slot) * size_t(m_bins.count);
}

void HealPasses::place(ISpectralBuffer& buffer, SpectralBuffer* pending, qint64 first, qint64 last,
                       const QBitArray& channels)
{
    if (pending)
        pending->placePrefetch(int(first), int(last - first + 1), channels);
    else
        buffer.prefetch(int(first), int(last - first + 1), channels);
}

void HealPasses::prefetch(qint64 analysisFirst, qint64 analysisLast, qint64 synthesisFirst, qint64 synthesisLast)
{
    completeReads();
    const QBitArray allChannels(m_channels, true);
    if (analysisFirst <= analysisLast) {
        place(m_selection, m_selectionFrames, analysisFirst, analysisLast, allChannels);
        // The frames already read for their powers, a run from the first on,
        // are not read again.
        for (int c = 0; c < m_channels; ++c) {
            qint64 from = analysisFirst;
            while (from <= analysisLast
                   && m_powerFrames[size_t(c)][size_t(floorMod(from, m_powerSlots))] == from)
                ++from;
            if (from > analysisLast)
                continue;
            QBitArray channel(m_channels);
            channel.setBit(c);
            place(m_active, m_activeFrames, from, analysisLast, channel);
        }
    }
    if (synthesisFirst <= synthesisLast) {
        place(m_active, m_activeFrames, synthesisFirst, synthesisLast, allChannels);
        place(m_selection, m_selectionFrames, synthesisFirst, synthesisLast, allChannels);
    }
    QVector<QRunnable*> pending;
    if (m_activeFrames)
        pending += m_activeFrames->takePending();
    if (m_selectionFrames)
        pending += m_selectionFrames->takePending();
    if (pending.isEmpty())
        return;
    std::optional<SpectralBuffer::PendingRead> activeRead;
    std::optional<SpectralBuffer::PendingRead> selectionRead;
    if (m_activeFrames)
        activeRead.emplace(*m_activeFrames);
    if (m_selectionFrames)
        selectionRead.emplace(*m_selectionFrames);
    runRunnables(pending);
}

const Complex* HealPasses::read(ISpectralBuffer& buffer, SpectralBuffer* frames, qint64 frame, int channel)
{
    // A frame the buffer does not hold is placed in a slot whose spectrum a
    // deferred read may still need.
    if (frames && !m_deferred.empty() && !frames->holds(int(frame), channel))
        completeReads();
    return buffer.spectrum(int(frame), channel, nullptr);
}

void HealPasses::defer(const DeferredRead& deferred, bool later)
{
    if (later)
        m_deferred.push_back(deferred);
    else
        complete(deferred);
}

void HealPasses::complete(const DeferredRead& deferred) const
{
    if (deferred.copy) {
        std::memcpy(static_cast<void*>(deferred.copy), deferred.source, sizeof(Complex) * size_t(m_bins.count));
        return;
    }
    for (int p = 0; p < m_bins.count; ++p)
        deferred.powers[p] = squaredMagnitude(deferred.source[m_bins.index[size_t(p)]]);
}

void HealPasses::completeReads()
{
    if (m_deferred.empty())
        return;
    // A few reads take less than waking the pool would.
    const size_t fewReads = 16;
    if (m_deferred.size() <= fewReads) {
        for (const DeferredRead& deferred : m_deferred)
            complete(deferred);
    } else {
        runChunked(qint64(m_deferred.size()), [this](qint64 begin, qint64 end) {
            for (qint64 i = begin; i < end; ++i)
                complete(m_deferred[size_t(i)]);
        });
    }
    m_deferred.clear();
    for (std::vector<const Complex*>& sources : m_powerSources)
        std::fill(sources.begin(), sources.end(), nullptr);
}

void HealPasses::loadPowers(qint64 frame, int channel)
{
    const size_t slot = size_t(floorMod(frame, m_powerSlots));
    qint64& loaded = m_powerFrames[size_t(channel)][slot];
    if (loaded == frame)
        return;
    const Complex* spectrum = read(m_active, m_activeFrames, frame, channel);
    defer({spectrum, nullptr, m_powers.column(channel, qint64(slot))}, m_activeFrames);
    m_powerSources[size_t(channel)][slot] = m_activeFrames ? spectrum : nullptr;
    loaded = frame;
}

bool HealPasses::hasPeak(qint64 frame, int channel) const
{
    // From the spectrum while its powers are still to be worked out: the
    // same powers, as far as the first peak.
    const Complex* spectrum = m_powerSources[size_t(channel)][size_t(floorMod(frame, m_powerSlots))];
    const int count = m_bins.count;
    if (spectrum) {
        auto power = [&](int n) {
            return n < 0 || n >= count ? 0.0f : squaredMagnitude(spectrum[m_bins.index[size_t(n)]]);
        };
        for (int n = 0; n < count; ++n) {
            const float here = power(n);
            if (here > power(n - 1) && here > power(n + 1))
                return true;
        }
        return false;
    }
    const float* here = powers(frame, channel);
    for (int n = 0; n < count; ++n) {
        const float power = here[n];
        if (power > powerAt(here, count, n - 1) && power > powerAt(here, count, n + 1))
            return true;
    }
    return false;
}

void HealPasses::readAnalysis(qint64 k)
{
    // The one-column analysis read the selection, then the frame's powers,
    // and at its first peak those of the tracked frames, backwards first.
    // The copies and powers are worked out later, together (see read()).
    for (int c = 0; c < m_channels; ++c) {
        defer({read(m_selection, m_selectionFrames, k, c), analysisSelection(k, c), nullptr}, m_selectionFrames);
        loadPowers(k, c);
        if (!hasPeak(k, c))
            continue;
        for (int direction : {-1, 1}) {
            for (int step = 1; step <= TrackedFrames; ++step)
                loadPowers(k + direction * step, c);
        }
    }
}

void HealPasses::readSynthesis(qint64 q)
{
    for (int c = 0; c < m_channels; ++c) {
        defer({read(m_active, m_activeFrames, q, c), synthesisInput(q, c, 0), nullptr}, m_activeFrames);
        defer({read(m_selection, m_selectionFrames, q, c), synthesisInput(q, c, 1), nullptr}, m_selectionFrames);
    }
}

void HealPasses::analyse(qint64 first, qint64 last)
{
    completeReads();
    Q_ASSERT(last - first < m_roundColumns);
    forEachColumn(first, last, m_channels, [this](qint64 k, int c) { analyseColumn(k, c); });
}

void HealPasses::analyseColumn(qint64 k, int c)
{
    const int count = m_bins.count;
    float* cells = m_peaks.column(c, k);
    std::fill(cells, cells + 2 * size_t(count), 0.0f);
    const Complex* selected = analysisSelection(k, c);
    const float* here = powers(k, c);
    // The frames a peak is tracked through, in the order it is: backwards
    // from k, then forwards; read once the column has a peak (only then
    // were they loaded).
    std::array<const float*, 2 * TrackedFrames> tracked{};
    bool trackedKnown = false;
    std::array<int, PeakGroup> group{};
    int grouped = 0;
    auto trackGroup = [&] {
        if (!trackedKnown) {
            for (int step = 0; step < TrackedFrames; ++step) {
                tracked[size_t(step)] = powers(k - 1 - step, c);
                tracked[size_t(TrackedFrames + step)] = powers(k + 1 + step, c);
            }
            trackedKnown = true;
        }
        std::array<float, PeakGroup> distances{};
        trackPeaks(here, tracked.data(), count, group.data(), grouped, distances.data());
        for (int p = 0; p < grouped; ++p) {
            if (!(distances[size_t(p)] > NoiseDistance))
                continue;
            const int n = group[size_t(p)];
            const float level = std::sqrt(here[n]);
            const float share = selectedShare(magnitude(selected[size_t(m_bins.index[size_t(n)])]), level);
            float* cell = cells + 2 * size_t(n);
            cell[0] = level;
            cell[1] = 1.0f - std::min(share, 1.0f);
        }
        grouped = 0;
    };
    for (int n = 0; n < count; ++n) {
        const float power = here[n];
        if (!(power > powerAt(here, count, n - 1) && power > powerAt(here, count, n + 1)))
            continue;
        group[size_t(grouped++)] = n;
        if (grouped == PeakGroup)
            trackGroup();
    }
    if (grouped > 0)
        trackGroup();
}

void HealPasses::trackPeaks(const float* here, const float* const* tracked, int count, const int* peaks, int peakCount,
                            float* distances) const
{
    // Each peak's distance adds its terms in the order of the one-peak
    // loop (frames as tracked, then the profile's bins); the peaks' sums
    // are independent, so the group's additions overlap.
    std::array<std::array<float, ProfileSize>, PeakGroup> shapes{};
    std::array<int, PeakGroup> positions{};
    for (int p = 0; p < peakCount; ++p) {
        shapes[size_t(p)] = profile(here, count, peaks[p]);
        positions[size_t(p)] = peaks[p];
    }
    std::array<float, PeakGroup> sums{};
    for (int frame = 0; frame < 2 * TrackedFrames; ++frame) {
        const float* there = tracked[frame];
        std::array<std::array<float, PeakGroup>, ProfileSize> differences{};
        for (int p = 0; p < peakCount; ++p) {
            positions[size_t(p)] = climb(there, count, positions[size_t(p)], m_reach);
            const std::array<float, ProfileSize> other = profile(there, count, positions[size_t(p)]);
            for (int i = 0; i < ProfileSize; ++i)
                differences[size_t(i)][size_t(p)] = std::abs(shapes[size_t(p)][size_t(i)] - other[size_t(i)]);
        }
        for (int i = 0; i < ProfileSize; ++i) {
            for (int p = 0; p < PeakGroup; ++p)
                sums[size_t(p)] += differences[size_t(i)][size_t(p)];
        }
    }
    for (int p = 0; p < peakCount; ++p)
        distances[p] = sums[size_t(p)];
}

void HealPasses::synthesise(qint64 first, qint64 last)
{
    completeReads();
    Q_ASSERT(last - first < m_roundColumns);
    forEachColumn(first, last, m_channels, [this](qint64 q, int c) { synthesiseColumn(q, c); });
}

void HealPasses::synthesiseColumn(qint64 q, int c)
{
    // Per thread: one column's averaged level and weight per bin, and the
    // sums they come from.
    thread_local std::vector<float> t_levels;
    thread_local std::vector<double> t_sums;
    const int count = m_bins.count;
    t_levels.resize(2 * size_t(count));
    t_sums.resize(2 * size_t(count));
    float* levels = t_levels.data();
    double* sums = t_sums.data();
    // Each sum adds its terms in the order of the one-bin loops it stands
    // for (columns from q - 12, bins from b - 16), so the same sums come out
    // bit for bit when the loops run over several bins at once.
    std::array<const float*, 2 * Margin + 1> peaks;
    for (int i = 0; i <= 2 * Margin; ++i)
        peaks[size_t(i)] = m_peaks.column(c, q - Margin + i);
    HealKernels::addPeaks(sums, count, peaks.data());
    for (int b = 0; b < count; ++b) {
        levels[2 * b] = float(3.333 * sums[2 * b]);
        levels[2 * b + 1] = float(sums[2 * b + 1]);
    }
    const Complex* spectrum = synthesisInput(q, c, 0);
    const Complex* selected = synthesisInput(q, c, 1);
    float* unselected = m_unselected.column(c, q);
    for (int b = 0; b < count; ++b) {
        const size_t at = size_t(m_bins.index[size_t(b)]);
        const float share = selectedShare(magnitude(selected[at]), magnitude(spectrum[at]));
        unselected[b] = 1.0f - std::min(share, 1.0f);
    }
    HealKernels::smoothLevels(sums, levels, count);
    float* smooth = m_smooth.column(c, q);
    bool quiet = true;
    for (int i = 0; i < 2 * count; ++i) {
        smooth[i] = float(sums[i]);
        quiet = quiet && smooth[i] == 0.0f;
    }
    for (int b = 0; b < count && quiet; ++b)
        quiet = !(unselected[b] > Unselected);
    m_quiet.mark(c, q, quiet);
}

void HealPasses::summarise(qint64 first, qint64 last, CoarseLevels& coarse) const
{
    // Each row takes the columns in order; rows are split among the tasks.
    const int rowsPerTask = 256;
    const qint64 tasksPerChannel = (m_bins.count + rowsPerTask - 1) / rowsPerTask;
    runChunked(tasksPerChannel * m_channels, [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i) {
            const int c = int(i / tasksPerChannel);
            const int rowBegin = int(i % tasksPerChannel) * rowsPerTask;
            const int rowEnd = std::min(m_bins.count, rowBegin + rowsPerTask);
            for (qint64 q = first; q <= last; ++q)
                coarse.add(c, rowBegin, rowEnd, q, m_smooth.column(c, q), m_unselected.column(c, q));
        }
    });
}

void HealPasses::reconstruct(qint64 first, qint64 last, qint64 from, qint64 to)
{
    completeReads();
    // Every column is synthesised (and marked) before the first is rebuilt.
    m_quiet.findRuns(m_far);
    Q_ASSERT(last - first < m_roundColumns);
    const int count = m_bins.count;
    // A task gathers a range of bins of one channel of one column: where
    // every cell is selected, a column's gathering is long.
    const int chunks = (count + ReconstructedBins - 1) / ReconstructedBins;
    const qint64 tasks = (last - first + 1) * m_channels * chunks;
    struct Task
    {
        qint64 column;
        int channel;
        int binBegin;
        int binEnd;
    };
    const auto taskAt = [&](qint64 i) {
        const int begin = int(i % chunks) * ReconstructedBins;
        return Task{first + i / (qint64(m_channels) * chunks), int((i / chunks) % m_channels), begin,
                    std::min(count, begin + ReconstructedBins)};
    };
    // The one-column pass drew two numbers per selected cell, in column,
    // channel and bin order: count the cells (a quick scan, not worth the
    // pool), then draw them all in turn.
    m_drawOffsets[0] = 0;
    for (qint64 i = 0; i < tasks; ++i) {
        const Task task = taskAt(i);
        const float* unselected = m_unselected.column(task.channel, task.column);
        const auto selected = std::count_if(unselected + task.binBegin, unselected + task.binEnd,
                                            [](float u) { return u < Unselected; });
        m_drawOffsets[size_t(i) + 1] = m_drawOffsets[size_t(i)] + selected;
    }
    // Sized for a round of nothing but selected cells.
    m_random.fillRange(m_draws.data(), 2 * m_drawOffsets[size_t(tasks)]);

    runChunked(tasks, [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i) {
            const Task task = taskAt(i);
            const qint64 slot = (task.column - first) * m_channels + task.channel;
            float* noise = m_noise.data() + size_t(slot) * 2 * size_t(count);
            gatherColumn(task.column, task.channel, task.binBegin, task.binEnd, from, to,
                         m_draws.data() + 2 * m_drawOffsets[size_t(i)], noise);
        }
    });

    writeBack(first, last);
}

bool HealPasses::blend(Complex* frame, qint64 q, int c, qint64 first) const
{
    const int count = m_bins.count;
    const float* unselected = m_unselected.column(c, q);
    const float* noise = m_noise.data() + size_t((q - first) * m_channels + c) * 2 * size_t(count);
    bool changed = false;
    for (int n = 0; n < count; ++n) {
        const float u = unselected[n];
        if (u >= Unselected)
            continue;
        Complex& x = frame[m_bins.index[size_t(n)]];
        x.re = u * x.re + noise[2 * n];
        x.im = u * x.im + noise[2 * n + 1];
        changed = true;
    }
    return changed;
}

void HealPasses::writeBack(qint64 first, qint64 last)
{
    // Frames without a changed bin stay untouched, bit for bit.
    const int columns = int(last - first + 1);
    const QBitArray allChannels(m_channels, true);
    if (!m_activeFrames || !m_activeFrames->prefetchesCleanly(int(first), columns, allChannels)) {
        // A frame placed here may write back those changed before it (in
        // this round too), which the next frame placed then analyses: one
        // frame after the other.
        for (qint64 q = first; q <= last; ++q) {
            for (int c = 0; c < m_channels; ++c) {
                Complex* frame = m_active.spectrum(int(q), c, nullptr);
                if (blend(frame, q, c, first))
                    m_active.setSpectrum(int(q), c, frame);
            }
        }
        return;
    }
    // Nothing is written back before the round's frames are all placed, so
    // they analyse what they would one after the other: as one batch. Then
    // each is blended on its own.
    m_activeFrames->prefetch(int(first), columns, allChannels);
    const size_t frames = size_t(columns) * size_t(m_channels);
    m_writeBackFrames.resize(frames);
    m_changedFrames.assign(frames, 0);
    for (size_t i = 0; i < frames; ++i)
        m_writeBackFrames[i] = m_active.spectrum(int(first + qint64(i) / m_channels), int(i % size_t(m_channels)), nullptr);
    runChunked(qint64(frames), [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i)
            m_changedFrames[size_t(i)] = blend(m_writeBackFrames[size_t(i)], first + i / m_channels, int(i % m_channels), first);
    });
    for (size_t i = 0; i < frames; ++i) {
        if (m_changedFrames[i])
            m_active.setSpectrum(int(first + qint64(i) / m_channels), int(i % size_t(m_channels)), m_writeBackFrames[i]);
    }
}

void HealPasses::gatherColumn(qint64 q, int c, int binBegin, int binEnd, qint64 from, qint64 to, const quint32* draws,
                              float* noise) const
{
    using HealKernels::GatherCells;
    using HealKernels::GatherStep;
    // Per thread: the selected rows of the bins and their sums.
    thread_local std::vector<int> t_rows;
    thread_local std::vector<double> t_sums;
    const int lastBin = m_bins.count - 1;
    const float* unselectedHere = m_unselected.column(c, q);
    const float* smoothHere = m_smooth.column(c, q);
    t_rows.clear();
    for (int n = binBegin; n < binEnd; ++n) {
        if (unselectedHere[n] < Unselected)
            t_rows.push_back(n);
    }
    const int count = int(t_rows.size());
    t_sums.assign(2 * size_t(count), 0.0);
    double* sums = t_sums.data();
    // Each cell's sums take its own terms in the order of the one-cell
    // loop: backwards, forwards, down, up.
    if (m_horizontal) {
        const HealKernels::GatherColumns columns{m_smooth, m_unselected, m_far, &m_quiet, c, from, to};
        HealKernels::gatherRows(columns, q, m_h, t_rows.data(), count, sums);
        HealKernels::gatherRows(columns, q, m_o, t_rows.data(), count, sums);
    }
    // A quiet column has nothing to add below or above any of its cells.
    const bool vertical = m_vertical && !m_quiet.isQuiet(c, q);
    for (int i = 0; i < count; ++i) {
        const int row = t_rows[size_t(i)];
        double level = sums[2 * i];
        double weight = sums[2 * i + 1];
        if (vertical) {
            auto gather = [&](int b, double distance, int& found) {
                level += double(smoothHere[2 * b]) / distance;
                weight += double(smoothHere[2 * b + 1]) / distance;
                if (unselectedHere[b] > Unselected)
                    ++found;
            };
            int found = 0;
            for (int b = row - 1; b >= 0 && found < GatherCells; b -= GatherStep)
                gather(b, double(row - b), found);
            found = 0;
            for (int b = row + 1; b <= lastBin && found < GatherCells; b += GatherStep)
                gather(b, double(b - row), found);
        }
        const float u = unselectedHere[row];
        const float gain = m_spread * float(level / std::max(weight, 0.5));
        const float imaginary = phaseOf(draws[0]);
        const float real = phaseOf(draws[1]);
        draws += 2;
        // The selected share of the noise, as the frame's blend adds it.
        noise[2 * row] = (1.0f - u) * gain * real;
        noise[2 * row + 1] = (1.0f - u) * gain * imaginary;
    }
}
