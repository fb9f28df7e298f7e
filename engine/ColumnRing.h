#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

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
