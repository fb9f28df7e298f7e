#pragma once

#include <QtGlobal>

#include <vector>

class CoarseLevels;

// The synthesised frame columns of a heal that add nothing to the
// horizontal gathering and end no walk there: every level and weight is 0
// and no cell is unselected. Inside a span where every bin is selected, all
// columns but those within about 12 of its edges are such; a walk that
// steps over them adds the same terms in the same order as one that visits
// them (adding 0 changes no sum), in time that does not grow with the span.
//
// Per channel over the columns h to o. Columns are marked as they are
// synthesised, then runs() finds the runs of quiet columns once, when
// every column is marked (a column never marked counts as not quiet).
class QuietColumns
{
public:
    struct Run
    {
        qint64 first;
        qint64 last;
    };

    // Throws std::bad_alloc.
    QuietColumns(int channels, qint64 h, qint64 o);

    // Distinct columns and channels may be marked from different threads.
    void mark(int channel, qint64 column, bool quiet) { m_quiet[index(channel, column)] = quiet ? 1 : 0; }
    bool isQuiet(int channel, qint64 column) const { return m_quiet[index(channel, column)] != 0; }
    // Quiet in every channel.
    bool isQuiet(qint64 column) const;

    // Finds the runs, unless found already. Where coarse levels stand in
    // for the columns a block does not hold (`far`, may be null), a column
    // counts as quiet only when every column of its group is, so that a
    // walk may read either.
    void findRuns(const CoarseLevels* far);
    // A channel's runs of quiet columns long enough to be worth a jump, in
    // column order.
    const std::vector<Run>& runs(int channel) const { return m_runs[size_t(channel)]; }

    // Steps a walk in one direction over the runs of one channel.
    class Walk
    {
    public:
        // A walk from `column` in steps of `step` (not 0).
        Walk(const QuietColumns* quiet, int channel, qint64 column, qint64 step);
        // The first column from `column` on, in the walk's direction and a
        // whole number of steps away, that lies in no run. Columns must come
        // in the walk's direction.
        qint64 past(qint64 column);

    private:
        const std::vector<Run>* m_runs = nullptr;
        qint64 m_step;
        // The run the walk meets next.
        qint64 m_next = 0;
    };

private:
    size_t index(int channel, qint64 column) const
    {
        return size_t(channel) * size_t(m_columns) + size_t(column - m_h);
    }

    qint64 m_h;
    qint64 m_columns;
    int m_channels;
    std::vector<char> m_quiet;
    std::vector<std::vector<Run>> m_runs;
    bool m_found = false;
};
