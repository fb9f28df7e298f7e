/*
 * Sums the synthesised columns per row in doubles and, when a group ends, stores the averages as
 * floats and clears the sums for the next group. One set of sums serves all groups in turn, so a
 * row's columns must arrive in order and without gaps.
 */
#include "engine/CoarseLevels.h"

#include "engine/HealColumns.h"

CoarseLevels::CoarseLevels(int channels, int rows, qint64 h, qint64 o, qint64 groups, qint64 groupColumns)
    : m_rows(rows),
      m_h(h),
      m_o(o),
      m_groupColumns(groupColumns),
      m_groups(channels, 0, groups, rows),
      m_sums(size_t(channels) * size_t(rows) * 3, 0.0)
{
}

void CoarseLevels::add(int channel, int rowBegin, int rowEnd, qint64 column, const float* smooth,
                       const float* unselected)
{
    double* sums = m_sums.data() + (size_t(channel) * size_t(m_rows) + size_t(rowBegin)) * 3;
    for (int row = rowBegin; row < rowEnd; ++row, sums += 3) {
        sums[0] += smooth[2 * row];
        sums[1] += smooth[2 * row + 1];
        sums[2] += unselected[row] > HealColumns::Unselected ? 1.0 : 0.0;
    }
    // With h = 100, groups of 4 and o = 109, columns 103, 107 and 109 store their averages. The
    // last group holds two columns, 108 and 109, so its sums are divided by 2.
    if ((column - m_h + 1) % m_groupColumns != 0 && column != m_o)
        return;
    const qint64 group = (column - m_h) / m_groupColumns;
    // The columns came one after the other from the group's first.
    const double count = double(column - (m_h + group * m_groupColumns) + 1);
    sums = m_sums.data() + (size_t(channel) * size_t(m_rows) + size_t(rowBegin)) * 3;
    float* cells = m_groups.column(channel, group);
    for (int row = rowBegin; row < rowEnd; ++row, sums += 3) {
        float* cell = cells + size_t(row) * 3;
        for (int i = 0; i < 3; ++i) {
            cell[i] = float(sums[i] / count);
            sums[i] = 0.0;
        }
    }
}
