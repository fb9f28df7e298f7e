/*
 * Turns per-channel column flags into sorted, separate runs and lets a walk jump over them. Marks
 * must be complete before findRuns, which works once and ignores later ones. A Walk built before
 * that has no runs and leaves its columns as they are. It keeps a cursor into the run list, so it
 * must not outlive the QuietColumns.
 */
#include "engine/QuietColumns.h"

#include "engine/CoarseLevels.h"

#include <algorithm>

namespace {

// Shorter runs save at most a step of a walk.
const qint64 ShortestRun = 8;

} // namespace

QuietColumns::QuietColumns(int channels, qint64 h, qint64 o)
    : m_h(h),
      m_columns(std::max<qint64>(0, o - h + 1)),
      m_channels(std::max(0, channels)),
      m_quiet(size_t(m_channels) * size_t(m_columns), 0),
      m_runs(size_t(m_channels))
{
}

bool QuietColumns::isQuiet(qint64 column) const
{
    for (int c = 0; c < m_channels; ++c) {
        if (!isQuiet(c, column))
            return false;
    }
    return true;
}

void QuietColumns::findRuns(const CoarseLevels* far)
{
    if (m_found)
        return;
    m_found = true;
    const qint64 groupColumns = far ? far->groupColumns() : 1;
    std::vector<char> quietGroups;
    for (int c = 0; c < m_channels; ++c) {
        const char* quiet = m_quiet.data() + index(c, m_h);
        if (far) {
            // Groups count from m_h, rounded up: 10 columns in groups of 4 make 3, and one unquiet
            // column at offset 5 rules out offsets 4 to 7.
            quietGroups.assign(size_t((m_columns + groupColumns - 1) / groupColumns), 1);
            for (qint64 i = 0; i < m_columns; ++i) {
                if (!quiet[i])
                    quietGroups[size_t(i / groupColumns)] = 0;
            }
        }
        std::vector<Run>& runs = m_runs[size_t(c)];
        runs.clear();
        qint64 runStart = -1;
        // Runs one index past the end, which counts as not quiet, so that a run reaching the last
        // column is closed too.
        for (qint64 i = 0; i <= m_columns; ++i) {
            const bool isQuiet = i < m_columns && quiet[i] && (!far || quietGroups[size_t(i / groupColumns)]);
            if (isQuiet && runStart < 0)
                runStart = i;
            if (!isQuiet && runStart >= 0) {
                if (i - runStart >= ShortestRun)
                    runs.push_back({m_h + runStart, m_h + i - 1});
                runStart = -1;
            }
        }
    }
}

QuietColumns::Walk::Walk(const QuietColumns* quiet, int channel, qint64 column, qint64 step) : m_step(step)
{
    if (!quiet || !quiet->m_found)
        return;
    m_runs = &quiet->runs(channel);
    if (step > 0) {
        m_next = std::partition_point(m_runs->begin(), m_runs->end(), [column](const Run& run) {
                     return run.last < column;
                 }) - m_runs->begin();
    } else {
        // Backwards, the last run starting at or before the column; -1 when there is none, which
        // ends past() at once.
        m_next = std::partition_point(m_runs->begin(), m_runs->end(), [column](const Run& run) {
                     return run.first <= column;
                 }) - m_runs->begin() - 1;
    }
}

qint64 QuietColumns::Walk::past(qint64 column)
{
    if (!m_runs)
        return column;
    const std::vector<Run>& runs = *m_runs;
    const qint64 count = qint64(runs.size());
    if (m_step > 0) {
        for (; m_next < count; ++m_next) {
            const Run& run = runs[size_t(m_next)];
            if (run.first > column)
                break;
            // From 10 in steps of 3, a run ending at 20 gives 10 + 3 * 4 = 22. The loop goes on,
            // as 22 may lie in the next run.
            if (run.last >= column)
                column += m_step * ((run.last - column) / m_step + 1);
        }
    } else {
        for (; m_next >= 0; --m_next) {
            const Run& run = runs[size_t(m_next)];
            if (run.last < column)
                break;
            // Negating the step keeps the quotient positive: from 20 by -3, a run starting at 8
            // gives 20 - 3 * 5 = 5.
            if (run.first <= column)
                column += m_step * ((column - run.first) / -m_step + 1);
        }
    }
    return column;
}
