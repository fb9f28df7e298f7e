#pragma once

#include "engine/ColumnRing.h"

#include <QtGlobal>

#include <vector>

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

    qint64 groupColumns() const { return m_groupColumns; }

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
