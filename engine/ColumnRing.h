#pragma once

#include "core/HugePageMemory.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

// Cells (frame column, bin position) of `Values` floats per channel for
// `capacity` consecutive frame columns from `origin` on; column c lives in
// slot (c - origin) mod capacity, so a ring as long as the columns used is a
// plain grid. Columns before `origin` are never asked for. Every column is
// written before it is read; the pool threads that write the columns first
// touch their memory, on huge pages where the system offers them, so a ring
// of hundreds of megabytes costs few page faults.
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
            m_memory.push_back(std::make_unique<HugePageMemory>());
            if (!m_memory.back()->reserve(bytes))
                throw std::bad_alloc();
            m_cells.push_back(reinterpret_cast<float*>(m_memory.back()->data()));
        }
    }
    // The column's cells, row by row.
    const float* column(int channel, qint64 column) const { return m_cells[size_t(channel)] + offset(column); }
    float* column(int channel, qint64 column) { return m_cells[size_t(channel)] + offset(column); }

private:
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
    std::vector<std::unique_ptr<HugePageMemory>> m_memory;
    std::vector<float*> m_cells;
};
