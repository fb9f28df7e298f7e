#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

// What the heal passes keep per frame column, and the figures they share.
namespace HealColumns {

// Frames analysed on either side of the reconstructed ones, and the frames
// over which a level is averaged in time.
const int Margin = 12;
// Frames a peak is followed backwards and forwards.
const int TrackedFrames = 7;
// Cells at or above this unselected share are left alone and count as
// surroundings when the level is gathered.
const float Unselected = 0.95f;

// floor(a / b) and the matching remainder, for b > 0 (columns may be negative).
inline qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

} // namespace HealColumns

// Cells (frame column, bin position) of `Values` floats per channel for
// `capacity` consecutive frame columns from `origin` on; column c lives in
// slot (c - origin) mod capacity, so a ring as long as the columns used is a
// plain grid. Columns before `origin` are never asked for. The cells start
// unset: every column is written before it is read, and the pool threads
// that write the columns first touch their memory.
// Distinct columns and channels may be written from different threads.
template <int Values>
class ColumnRing
{
public:
    static qint64 bytesPerColumn(int channels, int rows)
    {
        return qint64(channels) * rows * Values * qint64(sizeof(float));
    }

    // Throws std::bad_alloc.
    ColumnRing(int channels, qint64 origin, qint64 capacity, int rows)
        : m_origin(origin), m_capacity(capacity), m_rows(rows)
    {
        const size_t bytes = size_t(capacity) * size_t(rows) * Values * sizeof(float);
        for (int c = 0; c < channels; ++c) {
            m_cells.emplace_back(static_cast<float*>(std::malloc(std::max<size_t>(bytes, 1))));
            if (!m_cells.back())
                throw std::bad_alloc();
        }
    }
    // The column's cells, row by row.
    const float* column(int channel, qint64 column) const { return m_cells[size_t(channel)].get() + offset(column); }
    float* column(int channel, qint64 column) { return m_cells[size_t(channel)].get() + offset(column); }

private:
    struct Free
    {
        void operator()(float* cells) const { std::free(cells); }
    };

    size_t offset(qint64 column) const
    {
        qint64 index = column - m_origin;
        Q_ASSERT(index >= 0);
        if (index >= m_capacity)
            index %= m_capacity;
        return size_t(index) * size_t(m_rows) * Values;
    }

    qint64 m_origin;
    qint64 m_capacity;
    int m_rows;
    std::vector<std::unique_ptr<float[], Free>> m_cells;
};

// The synthesised cells averaged over groups of `groupColumns` frame
// columns from column h to column o: the level and weight that
// reconstruction gathers, and the share of cells at least 95 % unselected.
// Stands in for the columns a block does not hold.
class CoarseLevels
{
public:
    static qint64 bytesPerGroup(int channels, int rows) { return ColumnRing<3>::bytesPerColumn(channels, rows); }
    static qint64 accumulatorBytes(int channels, int rows)
    {
        return qint64(channels) * rows * 3 * qint64(sizeof(double));
    }

    // Throws std::bad_alloc.
    CoarseLevels(int channels, int rows, qint64 h, qint64 o, qint64 groups, qint64 groupColumns);

    // Adds the rows [rowBegin, rowEnd) of a channel's synthesised column
    // (level and weight per row in `smooth`, the unselected share in
    // `unselected`) and, when the column is the last of its group or column
    // o, stores those rows' averages. Each row of a channel takes the
    // columns in order from h on; different rows or channels may be added
    // from different threads at once.
    void add(int channel, int rowBegin, int rowEnd, qint64 column, const float* smooth, const float* unselected);

    // The averaged level, weight and unselected share of the column's group.
    const float* cell(int channel, qint64 column, int row) const
    {
        return m_groups.column(channel, (column - m_h) / m_groupColumns) + size_t(row) * 3;
    }

private:
    int m_rows;
    qint64 m_h;
    qint64 m_o;
    qint64 m_groupColumns;
    ColumnRing<3> m_groups;
    std::vector<double> m_sums;
};
