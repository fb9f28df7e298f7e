/*
 * Turns a spectral column into texture rows and fills the pixel columns between frames, both from
 * weights worked out beforehand. setRows picks source indices and weights for the rows once, so
 * projectRows only gathers, multiplies and adds. setInterpolationFactor prepares the steps between
 * two frames, and both interpolate methods read those weights through one segment description per
 * mode. Rebuilding the row tables leaves the interpolation tables as they were, and the reverse.
 */
#include "core/DisplayProjection.h"

#include "core/AppProperties.h"
#include "core/VectorKernels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultScratchRows = 4096;

struct ScratchRows
{
    std::vector<float> rows[4];
    int length = 0;
};

// Per thread, because the texture threads project many columns at once on
// the global pool; sized once from "maxtexsize" at the thread's first call.
// Longer projections are processed in slices of this length.
ScratchRows& threadScratch()
{
    thread_local ScratchRows scratch;
    // A length of 0 marks scratch this thread has not set up yet; a later change of the property
    // does not reach a thread that has.
    if (scratch.length == 0) {
        bool ok = false;
        int length = appProperty("maxtexsize", kDefaultScratchRows).toInt(&ok);
        if (!ok || length <= 0)
            length = kDefaultScratchRows;
        for (std::vector<float>& row : scratch.rows)
            row.assign(size_t(length), 0.0f);
        // Set last: if an allocation above throws, the length stays 0 and the next call starts
        // over.
        scratch.length = length;
    }
    return scratch;
}

struct CubicWeights
{
    float w[4];
};

// Catmull-Rom weights of the points before, at the start of, at the end of
// and after the segment, at fraction t; the powers are rounded to float.
CubicWeights catmullRom(float t)
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights sum to 1: t = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625, and t = 0 gives 0, 1,
    // 0, 0.
    return {{t2 - t3 / 2.0f - t / 2.0f, 1.5f * t3 - 2.5f * t2 + 1.0f, 2.0f * t2 - 1.5f * t3 + t / 2.0f,
             t3 / 2.0f - t2 / 2.0f}};
}

struct Tap
{
    int column;
    int table;
};

struct Segment
{
    int firstTarget; // the column filled for i = 0 (never written itself)
    Tap taps[4];
    int tapCount;
};

// Describes which columns a mode reads, with which weight table, and which it fills. With factor
// 4, mode 0 reads columns 0, 4, 8 and 12 and fills 5 to 7. An unknown mode returns false and
// leaves segment unset, so callers must not read it then.
bool segmentForMode(int mode, int factor, Segment& segment)
{
    const int k = factor;
    switch (mode) {
    case 0:
        segment = {k, {{0, 0}, {k, 1}, {2 * k, 2}, {3 * k, 3}}, 4};
        return true;
    case 1:
        segment = {k, {{0, 0}, {k, 1}, {2 * k, 2}, {0, 0}}, 3};
        return true;
    case -1:
        segment = {0, {{0, 1}, {k, 2}, {2 * k, 3}, {0, 0}}, 3};
        return true;
    case 2:
    case -2:
        segment = {0, {{0, 1}, {k, 2}, {0, 0}, {0, 0}}, 2};
        return true;
    default:
        return false;
    }
}

} // namespace

void DisplayProjection::clearRows()
{
    m_height = 0;
    for (int k = 0; k < 4; ++k) {
        m_index[k].clear();
        m_weight[k].clear();
    }
    m_outside.clear();
}

void DisplayProjection::setRows(const std::vector<double>& positions, int levelLength, int last, bool levels,
                                int filtering)
{
    clearRows();
    const int height = int(positions.size());
    if (height <= 0 || levelLength < 1 || last < 2 * levelLength - 1)
        return;

    for (int k = 0; k < 4; ++k) {
        m_index[k].assign(size_t(height), 0);
        m_weight[k].assign(size_t(height), 0.0f);
    }
    // Set only once the tables have their size, so a failed allocation leaves a height of 0 and
    // projectRows does nothing.
    m_height = height;
    m_filtering = (filtering == Linear || filtering == Cubic) ? filtering : Raw;

    const qint64 length = levelLength;
    bool hasPrevious = false;
    double previous = 0.0;
    for (int r = 0; r < height; ++r) {
        const double p = positions[size_t(r)];
        // A position equal to the length is still inside and reads the top bin. Outside rows do
        // not update previous, so the next distance spans them.
        if (!std::isfinite(p) || p < 0.0 || p > double(length)) {
            if (!m_outside.empty() && m_outside.back().second == r)
                m_outside.back().second = r + 1;
            else
                m_outside.emplace_back(r, r + 1);
            continue;
        }

        // Rows far apart read a pre-averaged level instead of skipping bins;
        // no level is shorter than one value.
        const double distance = hasPrevious ? std::fabs(p - previous) : 0.0;
        qint64 step = 1;
        qint64 start = 0;
        if (levels) {
            // With L = 8 and a distance of 5, step ends at 4 and start at 8 + 4 = 12. Position 6
            // then gives q = 1.5, halfway between indices 13 and 14; 14 is past this level, so
            // place turns it into last.
            while (distance > double(2 * step) && 2 * step <= length) {
                start += length / step;
                step *= 2;
            }
        }
        previous = p;
        hasPrevious = true;

        const double q = p / double(step);
        const qint64 whole = qint64(std::floor(q));
        const float t = float(q - double(whole));

        // A tap past its level's last value reads the top bin rather than the
        // next level's first (averaged low) values.
        const qint64 levelEnd = start + length / step;
        const auto place = [&](qint64 position) {
            if (position >= levelEnd)
                position = last;
            return int(std::clamp<qint64>(position, 0, last));
        };

        int* index[4] = {&m_index[0][size_t(r)], &m_index[1][size_t(r)], &m_index[2][size_t(r)],
                         &m_index[3][size_t(r)]};
        float* weight[4] = {&m_weight[0][size_t(r)], &m_weight[1][size_t(r)], &m_weight[2][size_t(r)],
                            &m_weight[3][size_t(r)]};
        // Raw takes the nearer value, t = 0.5 rounding up. Cubic falls back to two linear taps
        // where whole is below 1, as its first tap would lie before the level's start.
        if (m_filtering == Raw) {
            *index[0] = place(whole + (t >= 0.5f ? 1 : 0) + start);
            *weight[0] = 1.0f;
        } else if (m_filtering == Linear || whole < 1 || whole >= length - 2) {
            *index[0] = place(whole + start);
            *index[1] = place(whole + start + 1);
            *weight[0] = 1.0f - t;
            *weight[1] = t;
        } else {
            const qint64 k = whole + start;
            const CubicWeights w = catmullRom(t);
            for (int tap = 0; tap < 4; ++tap) {
                *index[tap] = place(k - 1 + tap);
                *weight[tap] = w.w[tap];
            }
        }
        if (p >= double(length - 1)) {
            *index[1] = last;
            *weight[1] /= float(step);
        }
    }
}

void DisplayProjection::projectRows(const float* column, float* rows) const
{
    if (m_height <= 0)
        return;

    if (m_filtering == Raw) {
        gatherFloats(rows, column, m_index[0].data(), m_height);
    } else {
        ScratchRows& scratch = threadScratch();
        const int taps = m_filtering == Linear ? 2 : 4;
        // With a scratch length of 4096, 5000 rows run as slices of 4096 and 904.
        for (int first = 0; first < m_height; first += scratch.length) {
            const int n = std::min(scratch.length, m_height - first);
            for (int tap = 0; tap < taps; ++tap)
                gatherFloats(scratch.rows[tap].data(), column, m_index[tap].data() + first, n);
            multiplyFloats(rows + first, scratch.rows[0].data(), m_weight[0].data() + first, n);
            for (int tap = 1; tap < taps; ++tap)
                addProducts(rows + first, scratch.rows[tap].data(), m_weight[tap].data() + first, n);
        }
    }
    // Must follow the gathers, which fill outside rows from index 0 too; in Raw mode those rows
    // would show the column's first value.
    for (const std::pair<int, int>& run : m_outside)
        std::fill(rows + run.first, rows + run.second, 0.0f);
}

void DisplayProjection::setInterpolationFactor(int factor)
{
    m_factor = factor;
    for (std::vector<float>& table : m_interpolation)
        table.clear();
    if (factor < 2)
        return;
    for (std::vector<float>& table : m_interpolation)
        table.assign(size_t(factor), 0.0f);
    // Entry 0 stays 0 and is not read, as i = 0 is the frame column itself. For factor 4, i = 2
    // holds the weights of t = 0.5.
    for (int i = 1; i < factor; ++i) {
        const CubicWeights w = catmullRom(float(i) / float(factor));
        for (int tap = 0; tap < 4; ++tap)
            m_interpolation[tap][size_t(i)] = w.w[tap];
    }
}

void DisplayProjection::interpolateColumns(float* block, int n, int mode) const
{
    Segment segment;
    if (m_factor < 2 || n <= 0 || !segmentForMode(mode, m_factor, segment))
        return;
    const qint64 stride = n;
    for (int i = 1; i < m_factor; ++i) {
        float* target = block + (segment.firstTarget + i) * stride;
        const Tap& head = segment.taps[0];
        // The first tap overwrites what target held and the others add to it. No target is also a
        // source, so the order of i does not matter.
        scaleFloats(target, block + head.column * stride, m_interpolation[head.table][size_t(i)], n);
        for (int tap = 1; tap < segment.tapCount; ++tap) {
            const Tap& source = segment.taps[tap];
            addScaled(target, block + source.column * stride, m_interpolation[source.table][size_t(i)], n);
        }
    }
}

void DisplayProjection::interpolateVectors(QVector4D* block, int mode) const
{
    Segment segment;
    if (m_factor < 2 || !segmentForMode(mode, m_factor, segment))
        return;
    for (int i = 1; i < m_factor; ++i) {
        QVector4D sum;
        // Missing neighbours are simply left out of the sum: in mode 2 at the midpoint the two
        // weights of 0.5625 add up to 1.125.
        for (int tap = 0; tap < segment.tapCount; ++tap) {
            const Tap& source = segment.taps[tap];
            sum += block[source.column] * m_interpolation[source.table][size_t(i)];
        }
        block[segment.firstTarget + i] = sum;
    }
}
