#include "engine/Healer.h"

#include "core/Transform.h"
#include "engine/BinOrder.h"

#include "pluginapi/ISpectralBuffer.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Frames analysed on either side of the reconstructed ones, and the frames
// over which a level is averaged in time.
const int Margin = 12;
// Frames a peak is followed backwards and forwards.
const int TrackedFrames = 7;
// Bins on either side of a peak in its power profile.
const int ProfileHalfWidth = 6;
const int ProfileSize = 2 * ProfileHalfWidth + 1;
// Above this summed profile distance a peak is noise, not a stable partial.
const float NoiseDistance = 20.0f;
// Bins on either side over which the level is smoothed in frequency.
const int SmoothHalfWidth = 16;
// Cells at or above this unselected share are left alone and count as
// surroundings when the level is gathered.
const float Unselected = 0.95f;
// The step between the cells that the level is gathered from, and how many
// unselected cells end a direction.
const int GatherStep = 4;
const int GatherCells = 6;
const int ProgressStep = 64;
// Frames the power window holds: the analysed one and those tracked.
const int PowerSlots = 2 * TrackedFrames + 1;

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

// Cells (frame column, bin position) of `Values` floats per channel for
// `capacity` consecutive frame columns from `origin` on; column c lives in
// slot (c - origin) mod capacity, so a ring as long as the columns used is a
// plain grid. Columns before `origin` are never asked for.
template <int Values>
class ColumnRing
{
public:
    static qint64 bytesPerColumn(int channels, int rows)
    {
        return qint64(channels) * rows * Values * qint64(sizeof(float));
    }

    // Zero-filled; throws std::bad_alloc.
    ColumnRing(int channels, qint64 origin, qint64 capacity, int rows)
        : m_origin(origin), m_capacity(capacity), m_rows(rows), m_cells(size_t(channels))
    {
        for (auto& cells : m_cells)
            cells.assign(size_t(capacity) * size_t(rows) * Values, 0.0f);
    }
    // The column's cells, row by row.
    const float* column(int channel, qint64 column) const
    {
        return m_cells[size_t(channel)].data() + slot(column) * size_t(m_rows) * Values;
    }
    float* column(int channel, qint64 column)
    {
        return m_cells[size_t(channel)].data() + slot(column) * size_t(m_rows) * Values;
    }
    void clearColumn(qint64 column)
    {
        for (int c = 0; c < int(m_cells.size()); ++c) {
            float* first = this->column(c, column);
            std::fill(first, first + size_t(m_rows) * Values, 0.0f);
        }
    }

private:
    size_t slot(qint64 column) const
    {
        qint64 index = column - m_origin;
        Q_ASSERT(index >= 0);
        if (index >= m_capacity)
            index %= m_capacity;
        return size_t(index);
    }

    qint64 m_origin;
    qint64 m_capacity;
    int m_rows;
    std::vector<std::vector<float>> m_cells;
};

// The synthesised cells averaged over groups of `groupColumns` frame
// columns from column h on: the level and weight that reconstruction
// gathers, and the share of cells at least 95 % unselected. Stands in for
// the columns a block does not hold.
class CoarseLevels
{
public:
    static qint64 bytesPerGroup(int channels, int rows) { return ColumnRing<3>::bytesPerColumn(channels, rows); }
    static qint64 accumulatorBytes(int channels, int rows)
    {
        return qint64(channels) * rows * 3 * qint64(sizeof(double));
    }

    // Throws std::bad_alloc.
    CoarseLevels(int channels, int rows, qint64 h, qint64 groups, qint64 groupColumns)
        : m_rows(rows),
          m_h(h),
          m_groupColumns(groupColumns),
          m_groups(channels, 0, groups, rows),
          m_sums(size_t(channels) * size_t(rows) * 3, 0.0)
    {
    }

    // Adds a synthesised cell of the current column.
    void add(int channel, int row, float level, float weight, float unselected)
    {
        double* sums = m_sums.data() + (size_t(channel) * size_t(m_rows) + size_t(row)) * 3;
        sums[0] += level;
        sums[1] += weight;
        sums[2] += unselected > Unselected ? 1.0 : 0.0;
    }
    // Ends the column: the last of its group, or of the selection when
    // `last`, stores the group's averages.
    void endColumn(qint64 column, bool last)
    {
        ++m_columnsAdded;
        if ((column - m_h + 1) % m_groupColumns != 0 && !last)
            return;
        const qint64 group = (column - m_h) / m_groupColumns;
        const double count = double(m_columnsAdded);
        const int channels = int(m_sums.size() / (size_t(m_rows) * 3));
        for (int c = 0; c < channels; ++c) {
            for (int row = 0; row < m_rows; ++row) {
                double* sums = m_sums.data() + (size_t(c) * size_t(m_rows) + size_t(row)) * 3;
                float* cell = m_groups.column(c, group) + size_t(row) * 3;
                for (int i = 0; i < 3; ++i) {
                    cell[i] = float(sums[i] / count);
                    sums[i] = 0.0;
                }
            }
        }
        m_columnsAdded = 0;
    }
    // The averaged level, weight and unselected share of the column's group.
    const float* cell(int channel, qint64 column, int row) const
    {
        return m_groups.column(channel, (column - m_h) / m_groupColumns) + size_t(row) * 3;
    }

private:
    int m_rows;
    qint64 m_h;
    qint64 m_groupColumns;
    ColumnRing<3> m_groups;
    std::vector<double> m_sums;
    qint64 m_columnsAdded = 0;
};

// The powers |A|^2 of the frames around the analysed one, per channel, in
// bin order, loaded through the buffer as the analysis walks forwards.
class PowerWindow
{
public:
    static qint64 bytes(int channels, int bins) { return qint64(channels) * PowerSlots * bins * qint64(sizeof(float)); }

    PowerWindow(ISpectralBuffer& buffer, const BinOrder& bins, int channels)
        : m_buffer(buffer),
          m_bins(bins),
          m_spectrum(size_t(bins.count)),
          m_frames(size_t(channels), std::vector<qint64>(PowerSlots, 0)),
          m_loaded(size_t(channels), std::vector<bool>(PowerSlots, false)),
          m_powers(size_t(channels),
                   std::vector<std::vector<float>>(PowerSlots, std::vector<float>(size_t(bins.count))))
    {
    }

    const std::vector<float>& frame(qint64 frame, int channel)
    {
        const size_t slot = size_t(((frame % PowerSlots) + PowerSlots) % PowerSlots);
        std::vector<float>& powers = m_powers[size_t(channel)][slot];
        if (!m_loaded[size_t(channel)][slot] || m_frames[size_t(channel)][slot] != frame) {
            m_buffer.spectrum(int(frame), channel, m_spectrum.data());
            for (int p = 0; p < m_bins.count; ++p)
                powers[size_t(p)] = squaredMagnitude(m_spectrum[size_t(m_bins.index[size_t(p)])]);
            m_frames[size_t(channel)][slot] = frame;
            m_loaded[size_t(channel)][slot] = true;
        }
        return powers;
    }

private:
    ISpectralBuffer& m_buffer;
    const BinOrder& m_bins;
    std::vector<Complex> m_spectrum;
    std::vector<std::vector<qint64>> m_frames;
    std::vector<std::vector<bool>> m_loaded;
    std::vector<std::vector<std::vector<float>>> m_powers;
};

float powerAt(const std::vector<float>& powers, int position)
{
    return position < 0 || position >= int(powers.size()) ? 0.0f : powers[size_t(position)];
}

// The 13 powers around a bin divided by their largest; all zero when the
// largest is (silence has no shape to compare).
std::array<float, ProfileSize> profile(const std::vector<float>& powers, int position)
{
    std::array<float, ProfileSize> values{};
    float largest = 0.0f;
    for (int k = 0; k < ProfileSize; ++k) {
        values[size_t(k)] = powerAt(powers, position - ProfileHalfWidth + k);
        largest = std::max(largest, values[size_t(k)]);
    }
    if (largest > 0.0f) {
        for (float& value : values)
            value /= largest;
    } else {
        values.fill(0.0f);
    }
    return values;
}

// The nearest local maximum from `position`, climbing downwards first and
// then upwards, at most `reach` bins away.
int climb(const std::vector<float>& powers, int position, int reach)
{
    float best = powerAt(powers, position);
    int bestPosition = position;
    for (int direction : {-1, 1}) {
        for (int distance = 1; distance <= reach; ++distance) {
            const float power = powerAt(powers, position + direction * distance);
            if (!(power > best))
                break;
            best = power;
            bestPosition = position + direction * distance;
        }
    }
    return bestPosition;
}

// The three passes, one frame column at a time. analyse() must run in
// column order from h - 12, synthesise() in order from h once analysis is
// 12 columns ahead, reconstruct() in order from h over columns whose
// gathering range has been synthesised and is still held.
class HealPasses
{
public:
    // Bytes kept besides the column rings.
    static qint64 fixedBytes(int channels, int bins)
    {
        const qint64 scratch = 2 * qint64(sizeof(Complex)) + 2 * qint64(sizeof(float));
        return PowerWindow::bytes(channels, bins) + qint64(bins) * scratch;
    }

    // Reconstruction gathers from columns h to o; those a block does not hold
    // come from `far`, which may be null when every column is held.
    HealPasses(ISpectralBuffer& active, ISpectralBuffer& selection, const Transform& transform, int channels,
               QFlags<Qt::Orientation> orientation, quint32 seed, qint64 h, qint64 o, qint64 peakColumns,
               qint64 levelColumns, const CoarseLevels* far)
        : m_active(active),
          m_selection(selection),
          m_bins(transform),
          m_channels(channels),
          m_reach(5 * transform.zeroPadding),
          m_spread(std::sqrt(float(transform.zeroPadding))),
          m_horizontal(orientation.testFlag(Qt::Horizontal)),
          m_vertical(orientation.testFlag(Qt::Vertical)),
          m_h(h),
          m_o(o),
          m_far(far),
          m_random(seed),
          m_powers(active, m_bins, channels),
          m_peaks(channels, h - Margin, peakColumns, m_bins.count),
          m_unselected(channels, h, levelColumns, m_bins.count),
          m_smooth(channels, h, levelColumns, m_bins.count),
          m_spectrum(size_t(m_bins.count)),
          m_selected(size_t(m_bins.count)),
          m_levels(size_t(m_bins.count) * 2)
    {
    }

    // Pass 1 for column k: the peaks that do not hold their shape over 14
    // neighbouring frames are noise; keep their level and unselected share.
    void analyse(qint64 k)
    {
        m_peaks.clearColumn(k);
        for (int c = 0; c < m_channels; ++c) {
            m_selection.spectrum(int(k), c, m_selected.data());
            for (int n = 0; n < m_bins.count; ++n) {
                const std::vector<float>& here = m_powers.frame(k, c);
                const float power = here[size_t(n)];
                if (!(power > powerAt(here, n - 1) && power > powerAt(here, n + 1)))
                    continue;
                const std::array<float, ProfileSize> shape = profile(here, n);
                float distance = 0.0f;
                int tracked = n;
                for (int direction : {-1, 1}) {
                    qint64 frame = k;
                    for (int step = 0; step < TrackedFrames; ++step) {
                        frame += direction;
                        const std::vector<float>& there = m_powers.frame(frame, c);
                        tracked = climb(there, tracked, m_reach);
                        const std::array<float, ProfileSize> other = profile(there, tracked);
                        for (int i = 0; i < ProfileSize; ++i)
                            distance += std::abs(shape[size_t(i)] - other[size_t(i)]);
                    }
                }
                if (distance > NoiseDistance) {
                    const float level = std::sqrt(power);
                    const float share = selectedShare(magnitude(m_selected[size_t(m_bins.index[size_t(n)])]), level);
                    float* cell = m_peaks.column(c, k) + 2 * size_t(n);
                    cell[0] = level;
                    cell[1] = 1.0f - std::min(share, 1.0f);
                }
            }
        }
    }

    // Pass 2 for column q: the noise level of every cell, averaged over 25
    // frames and then over 33 bins, and the unselected share of the cell.
    void synthesise(qint64 q)
    {
        const int count = m_bins.count;
        std::array<const float*, 2 * Margin + 1> peaks;
        for (int c = 0; c < m_channels; ++c) {
            m_active.spectrum(int(q), c, m_spectrum.data());
            m_selection.spectrum(int(q), c, m_selected.data());
            for (int i = 0; i <= 2 * Margin; ++i)
                peaks[size_t(i)] = m_peaks.column(c, q - Margin + i);
            float* unselected = m_unselected.column(c, q);
            for (int b = 0; b < count; ++b) {
                double levelSum = 0.0;
                double weightSum = 0.0;
                for (const float* column : peaks) {
                    // Cells that are no noise peak hold 0 (as do peaks wholly
                    // selected): adding nothing leaves both sums as they are.
                    const float weight = column[2 * size_t(b) + 1];
                    if (weight == 0.0f)
                        continue;
                    levelSum += double(column[2 * size_t(b)]) * weight;
                    weightSum += weight;
                }
                m_levels[2 * size_t(b)] = float(3.333 * levelSum);
                m_levels[2 * size_t(b) + 1] = float(weightSum);
                const size_t at = size_t(m_bins.index[size_t(b)]);
                const float share = selectedShare(magnitude(m_selected[at]), magnitude(m_spectrum[at]));
                unselected[b] = 1.0f - std::min(share, 1.0f);
            }
            float* smooth = m_smooth.column(c, q);
            for (int b = 0; b < count; ++b) {
                double levelSum = 0.0;
                double weightSum = 0.0;
                for (int near = std::max(0, b - SmoothHalfWidth); near <= std::min(count - 1, b + SmoothHalfWidth);
                     ++near) {
                    levelSum += m_levels[2 * size_t(near)];
                    weightSum += m_levels[2 * size_t(near) + 1];
                }
                smooth[2 * b] = float(levelSum);
                smooth[2 * b + 1] = float(weightSum);
            }
        }
    }

    // Adds column q, once synthesised, to the coarse levels.
    void summarise(qint64 q, CoarseLevels& coarse) const
    {
        for (int c = 0; c < m_channels; ++c) {
            const float* smooth = m_smooth.column(c, q);
            const float* unselected = m_unselected.column(c, q);
            for (int b = 0; b < m_bins.count; ++b)
                coarse.add(c, b, smooth[2 * b], smooth[2 * b + 1], unselected[b]);
        }
        coarse.endColumn(q, q == m_o);
    }

    // Pass 3 for column q: random-phase noise of the level gathered from
    // columns h to o into the selected share of every selected cell; the
    // columns `from` to `to` are held, the others read from the coarse levels.
    void reconstruct(qint64 q, qint64 from, qint64 to)
    {
        const int lastBin = m_bins.count - 1;
        for (int c = 0; c < m_channels; ++c) {
            Complex* frame = m_active.spectrum(int(q), c, nullptr);
            const float* unselectedHere = m_unselected.column(c, q);
            const float* smoothHere = m_smooth.column(c, q);
            bool changed = false;
            for (int n = 0; n < m_bins.count; ++n) {
                const float u = unselectedHere[n];
                if (u >= Unselected)
                    continue;
                double level = 0.0;
                double weight = 0.0;
                auto gather = [&](const float* smooth, bool unselected, double distance, int& found) {
                    level += smooth[0] / distance;
                    weight += smooth[1] / distance;
                    if (unselected)
                        ++found;
                };
                auto gatherAt = [&](qint64 column, double distance, int& found) {
                    if (column >= from && column <= to) {
                        gather(m_smooth.column(c, column) + 2 * size_t(n),
                               m_unselected.column(c, column)[n] > Unselected, distance, found);
                    } else {
                        const float* cell = m_far->cell(c, column, n);
                        gather(cell, cell[2] > 0.5f, distance, found);
                    }
                };
                if (m_horizontal) {
                    int found = 0;
                    for (qint64 f = q - 1; f >= m_h && found < GatherCells; f -= GatherStep)
                        gatherAt(f, double(q - f), found);
                    found = 0;
                    for (qint64 f = q + 1; f <= m_o && found < GatherCells; f += GatherStep)
                        gatherAt(f, double(f - q), found);
                }
                if (m_vertical) {
                    int found = 0;
                    for (int b = n - 1; b >= 0 && found < GatherCells; b -= GatherStep)
                        gather(smoothHere + 2 * b, unselectedHere[b] > Unselected, double(n - b), found);
                    found = 0;
                    for (int b = n + 1; b <= lastBin && found < GatherCells; b += GatherStep)
                        gather(smoothHere + 2 * b, unselectedHere[b] > Unselected, double(b - n), found);
                }
                const float gain = m_spread * float(level / std::max(weight, 0.5));
                const float imaginary = 2.0f * float(m_random.bounded(32768)) / 32767.0f - 1.0f;
                const float real = 2.0f * float(m_random.bounded(32768)) / 32767.0f - 1.0f;
                Complex& x = frame[m_bins.index[size_t(n)]];
                x.re = u * x.re + (1.0f - u) * gain * real;
                x.im = u * x.im + (1.0f - u) * gain * imaginary;
                changed = true;
            }
            // Frames without a changed bin stay untouched, bit for bit.
            if (changed)
                m_active.setSpectrum(int(q), c, frame);
        }
    }

private:
    ISpectralBuffer& m_active;
    ISpectralBuffer& m_selection;
    const BinOrder m_bins;
    const int m_channels;
    const int m_reach;
    const float m_spread;
    const bool m_horizontal;
    const bool m_vertical;
    const qint64 m_h;
    const qint64 m_o;
    const CoarseLevels* m_far;
    QRandomGenerator m_random;
    PowerWindow m_powers;
    ColumnRing<2> m_peaks;      // analysis: level, unselected share
    ColumnRing<1> m_unselected; // synthesis: unselected share
    ColumnRing<2> m_smooth;     // synthesis: smoothed level, weight
    std::vector<Complex> m_spectrum;
    std::vector<Complex> m_selected;
    std::vector<float> m_levels; // one column's averaged level and weight per bin
};

} // namespace

Transform Healer::healTransform(const Transform& transform)
{
    Transform heal = transform;
    if (heal.overlap != Overlap || heal.zeroPadding != ZeroPadding)
        heal.setup(heal.type, heal.window, heal.size, Overlap, ZeroPadding);
    return heal;
}

Healer::Healer(ISpectralBuffer& active, ISpectralBuffer& selection, const Transform& transform, int channels)
    : m_active(active), m_selection(selection), m_transform(transform), m_channels(std::max(0, channels))
{
}

Healer::Outcome Healer::run(Range span)
{
    const qint64 h = m_transform.frameOf(span.start);
    const qint64 o = m_transform.frameOf(span.start + span.length);
    const qint64 first = h - Margin;
    const qint64 last = o + Margin;
    // The buffers number frames with an int; analysis reads 7 frames further.
    if (first - TrackedFrames < INT_MIN || last + TrackedFrames > INT_MAX)
        return Outcome::TooLarge;

    const int bins = m_transform.binCount();
    const qint64 columns = o - h + 1;
    const qint64 analysedColumns = last - first + 1;
    const qint64 levelBytes =
        ColumnRing<1>::bytesPerColumn(m_channels, bins) + ColumnRing<2>::bytesPerColumn(m_channels, bins);
    const qint64 peakBytes = ColumnRing<2>::bytesPerColumn(m_channels, bins);
    const qint64 budget = std::max<qint64>(0, m_maxWorkingBytes) - HealPasses::fixedBytes(m_channels, bins);
    auto goOn = [this](Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame) {
        return !m_progress || m_progress(stage, frame, firstFrame, lastFrame);
    };

    if (analysedColumns * peakBytes + columns * levelBytes <= budget) {
        std::unique_ptr<HealPasses> passes;
        try {
            passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation,
                                                  m_seed, h, o, analysedColumns, columns, nullptr);
        } catch (const std::bad_alloc&) {
            return Outcome::TooLarge;
        }
        for (qint64 k = first; k <= last; ++k) {
            if (k % ProgressStep == 0 && !goOn(Stage::Analysis, k, first, last))
                return Outcome::Cancelled;
            passes->analyse(k);
        }
        for (qint64 q = h; q <= o; ++q) {
            if (q % ProgressStep == 0 && !goOn(Stage::Synthesis, q, h, o))
                return Outcome::Cancelled;
            passes->synthesise(q);
        }
        for (qint64 q = h; q <= o; ++q) {
            if (q % ProgressStep == 0 && !goOn(Stage::Reconstruction, q, h, o))
                return Outcome::Stopped;
            passes->reconstruct(q, h, o);
        }
        return Outcome::Healed;
    }

    // Streamed: analysis runs 12 columns ahead of synthesis, keeping 25
    // columns of peaks, and blocks of `held` synthesised columns are
    // reconstructed. When the selection has more columns than that, a first
    // sweep averages all of them into coarse levels for the columns a block
    // does not hold, and the block holds half of what the budget allows.
    const qint64 streamed = budget - (2 * Margin + 1) * peakBytes;
    if (streamed < 0)
        return Outcome::TooLarge;
    qint64 held = columns;
    qint64 groups = 0;
    qint64 groupColumns = 1;
    if (columns * levelBytes > streamed) {
        held = streamed / 2 / levelBytes;
        const qint64 farBytes = streamed - held * levelBytes - CoarseLevels::accumulatorBytes(m_channels, bins);
        groups = farBytes / CoarseLevels::bytesPerGroup(m_channels, bins);
        if (held < MinimumBlockColumns || groups < 1)
            return Outcome::TooLarge;
        groupColumns = (columns + groups - 1) / groups;
        groups = (columns + groupColumns - 1) / groupColumns;
    }

    std::unique_ptr<CoarseLevels> far;
    std::unique_ptr<HealPasses> passes;
    try {
        if (groups > 0)
            far = std::make_unique<CoarseLevels>(m_channels, bins, h, groups, groupColumns);
        // The first sweep needs a single synthesised column at a time.
        passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation, m_seed,
                                              h, o, 2 * Margin + 1, far ? 1 : held, far.get());
    } catch (const std::bad_alloc&) {
        return Outcome::TooLarge;
    }

    if (far) {
        qint64 analysed = first - 1;
        for (qint64 q = h; q <= o; ++q) {
            while (analysed < q + Margin) {
                ++analysed;
                if (analysed % ProgressStep == 0 && !goOn(Stage::Analysis, analysed, first, last))
                    return Outcome::Cancelled;
                passes->analyse(analysed);
            }
            passes->synthesise(q);
            passes->summarise(q, *far);
        }
        passes.reset();
        try {
            passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation,
                                                  m_seed, h, o, 2 * Margin + 1, held, far.get());
        } catch (const std::bad_alloc&) {
            return Outcome::TooLarge;
        }
    }

    // Each block reconstructs its middle `core` columns and holds up to
    // `reach` more on either side. Synthesis runs at least `reach` (>= 16)
    // columns ahead of the frames just rewritten, and a frame's samples meet
    // only those of the 8 frames on either side, so the frames analysed
    // ahead are still the unhealed ones.
    const qint64 reach = held < columns ? held / 4 : 0;
    const qint64 core = held - 2 * reach;
    qint64 analysed = first - 1;
    qint64 synthesised = h - 1;
    qint64 reconstructed = h - 1;
    // Steps of synthesis and reconstruction, reported together as the
    // selection's frames advancing by half a frame a step.
    qint64 steps = 0;
    auto stage = [&] { return reconstructed < h ? Stage::Analysis : Stage::Reconstruction; };
    auto step = [&] { return steps++ % ProgressStep != 0 || goOn(stage(), std::min(o, h + steps / 2), h, o); };
    auto cancelled = [&] { return stage() == Stage::Analysis ? Outcome::Cancelled : Outcome::Stopped; };
    for (qint64 begin = h; begin <= o; begin += core) {
        const qint64 end = std::min(o, begin + core - 1);
        const qint64 from = std::max(h, begin - reach);
        const qint64 to = std::min(o, end + reach);
        while (synthesised < to) {
            if (!step())
                return cancelled();
            ++synthesised;
            while (analysed < synthesised + Margin)
                passes->analyse(++analysed);
            passes->synthesise(synthesised);
        }
        for (qint64 q = begin; q <= end; ++q) {
            if (!step())
                return cancelled();
            passes->reconstruct(q, from, to);
            reconstructed = q;
        }
    }
    return Outcome::Healed;
}
