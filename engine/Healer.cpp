#include "engine/Healer.h"

#include "core/Transform.h"
#include "engine/CoarseLevels.h"
#include "engine/HealColumns.h"
#include "engine/HealPasses.h"
#include "engine/QuietColumns.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

using namespace HealColumns;

namespace {

// A selection healed whole reports at least every 64th frame of a stage.
const int ProgressStep = 64;
// Rounds of columns are sized to take about this long, and progress is
// reported when this much time has passed since the last report, so the
// event loop a report serves never waits long. Each round waits a few times
// for the pool's threads: longer rounds would wait less often.
const qint64 RoundNanoseconds = 15'000'000;
const qint64 ReportNanoseconds = 10'000'000;

// The columns of the next round: as many as took about RoundNanoseconds in
// the rounds before, at most what the passes hold. From one column, at most
// twice as many as the round before: the first rounds touch memory afresh
// and take longer per column than the first one measured, and the first
// report that serves events waits for them.
class RoundSize
{
public:
    explicit RoundSize(int most) : m_most(most) {}

    int columns() const { return m_columns; }
    void start() { m_clock.start(); }
    void finish(qint64 columns)
    {
        const double perColumn = std::max(1.0, double(m_clock.nsecsElapsed()) / double(std::max<qint64>(1, columns)));
        const double most = double(std::min<qint64>(m_most, 2 * std::max<qint64>(1, columns)));
        m_columns = int(std::clamp<double>(double(RoundNanoseconds) / perColumn, 1.0, most));
    }

private:
    int m_most;
    int m_columns = 1;
    QElapsedTimer m_clock;
};

// Tells the caller's progress function when a report is due.
class Reporter
{
public:
    explicit Reporter(const Healer::Progress& progress) : m_progress(progress) { m_sinceReport.start(); }

    bool due() const { return m_sinceReport.nsecsElapsed() >= ReportNanoseconds; }
    // False when the caller cancelled.
    bool report(Healer::Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame)
    {
        m_sinceReport.restart();
        return !m_progress || m_progress(stage, frame, firstFrame, lastFrame);
    }

private:
    const Healer::Progress& m_progress;
    QElapsedTimer m_sinceReport;
};

// The last column of a round from `from` of at most `columns`, before the
// next multiple of ProgressStep and no further than `last`.
qint64 roundEnd(qint64 from, qint64 last, int columns)
{
    const qint64 nextStep = (floorDiv(from, ProgressStep) + 1) * ProgressStep;
    return std::min({last, from + columns - 1, nextStep - 1});
}

// Reconstruction rounds of quiet columns (see QuietColumns) and of others
// are sized apart and hold one kind only: where every bin is selected, a
// quiet column costs a small part of one near the span's edges, whose cells
// each gather from every bin below and above them.
class ReconstructionRounds
{
public:
    ReconstructionRounds(const QuietColumns& quiet, int most) : m_quiet(quiet), m_quietSize(most), m_otherSize(most) {}

    // The last column of the next round from `from`, no further than `last`.
    qint64 end(qint64 from, qint64 last)
    {
        const bool quiet = m_quiet.isQuiet(from);
        m_size = quiet ? &m_quietSize : &m_otherSize;
        const qint64 most = std::min(last, from + m_size->columns() - 1);
        qint64 end = from;
        while (end < most && m_quiet.isQuiet(end + 1) == quiet)
            ++end;
        return end;
    }
    void start() { m_size->start(); }
    void finish(qint64 columns) { m_size->finish(columns); }

private:
    const QuietColumns& m_quiet;
    RoundSize m_quietSize;
    RoundSize m_otherSize;
    RoundSize* m_size = &m_otherSize;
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
    const int most = HealPasses::roundColumns(m_channels, bins);
    Reporter reporter(m_progress);
    std::unique_ptr<QuietColumns> quiet;
    try {
        quiet = std::make_unique<QuietColumns>(m_channels, h, o);
    } catch (const std::bad_alloc&) {
        return Outcome::TooLarge;
    }

    if (analysedColumns * peakBytes + columns * levelBytes <= budget) {
        std::unique_ptr<HealPasses> passes;
        try {
            passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation,
                                                  m_seed, h, o, analysedColumns, columns, nullptr, *quiet);
        } catch (const std::bad_alloc&) {
            return Outcome::TooLarge;
        }
        RoundSize analysis(most);
        for (qint64 k = first; k <= last;) {
            if ((k % ProgressStep == 0 || reporter.due()) && !reporter.report(Stage::Analysis, k, first, last))
                return Outcome::Cancelled;
            const qint64 end = roundEnd(k, last, analysis.columns());
            analysis.start();
            passes->prefetch(k, end, 0, -1);
            for (qint64 j = k; j <= end; ++j)
                passes->readAnalysis(j);
            passes->analyse(k, end);
            analysis.finish(end - k + 1);
            k = end + 1;
        }
        RoundSize synthesis(most);
        for (qint64 q = h; q <= o;) {
            if ((q % ProgressStep == 0 || reporter.due()) && !reporter.report(Stage::Synthesis, q, h, o))
                return Outcome::Cancelled;
            const qint64 end = roundEnd(q, o, synthesis.columns());
            synthesis.start();
            passes->prefetch(0, -1, q, end);
            for (qint64 j = q; j <= end; ++j)
                passes->readSynthesis(j);
            passes->synthesise(q, end);
            synthesis.finish(end - q + 1);
            q = end + 1;
        }
        ReconstructionRounds reconstruction(*quiet, most);
        for (qint64 q = h; q <= o;) {
            if ((q % ProgressStep == 0 || reporter.due()) && !reporter.report(Stage::Reconstruction, q, h, o))
                return Outcome::Stopped;
            const qint64 end = reconstruction.end(q, roundEnd(q, o, most));
            reconstruction.start();
            passes->reconstruct(q, end, h, o);
            reconstruction.finish(end - q + 1);
            q = end + 1;
        }
        return Outcome::Healed;
    }

    // Streamed: analysis runs 12 columns ahead of synthesis, keeping the
    // peaks of the columns a round needs, and blocks of `held` synthesised
    // columns are reconstructed. When the selection has more columns than
    // that, a first sweep averages all of them into coarse levels for the
    // columns a block does not hold, and the block holds half of what the
    // budget allows.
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

    // A round's synthesis reads the peaks 12 columns either side of its
    // columns, and its analysis runs up to 13 columns ahead of them.
    const qint64 peakColumns = most + 2 * Margin + 2;
    std::unique_ptr<CoarseLevels> far;
    std::unique_ptr<HealPasses> passes;
    try {
        if (groups > 0)
            far = std::make_unique<CoarseLevels>(m_channels, bins, h, o, groups, groupColumns);
        // The first sweep needs a round of synthesised columns at a time.
        passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation, m_seed,
                                              h, o, peakColumns, far ? most : held, far.get(), *quiet);
    } catch (const std::bad_alloc&) {
        return Outcome::TooLarge;
    }

    qint64 analysed = first - 1;
    qint64 synthesised = h - 1;
    // Reads a round: analysis of a column and synthesis of the column 12
    // before it in the order of the one-column passes, up to `limit` of
    // either and no further than the synthesis of column `to`; then computes
    // what was read.
    auto readRound = [&](qint64 to, int limit) {
        qint64 toAnalyse = analysed;
        qint64 toSynthesise = synthesised;
        for (int a = 0, s = 0; toSynthesise < to && a < limit && s < limit;) {
            if (toAnalyse < toSynthesise + 1 + Margin) {
                ++toAnalyse;
                ++a;
            } else {
                ++toSynthesise;
                ++s;
            }
        }
        const qint64 analysisFrom = analysed + 1;
        const qint64 synthesisFrom = synthesised + 1;
        passes->prefetch(analysisFrom, toAnalyse, synthesisFrom, toSynthesise);
        while (analysed < toAnalyse || synthesised < toSynthesise) {
            if (analysed < synthesised + 1 + Margin)
                passes->readAnalysis(++analysed);
            else
                passes->readSynthesis(++synthesised);
        }
        if (analysisFrom <= analysed)
            passes->analyse(analysisFrom, analysed);
        if (synthesisFrom <= synthesised)
            passes->synthesise(synthesisFrom, synthesised);
        return std::max(analysed - analysisFrom, synthesised - synthesisFrom) + 1;
    };

    if (far) {
        RoundSize sweep(most);
        while (synthesised < o) {
            if (reporter.due() && !reporter.report(Stage::Analysis, std::min(last, analysed + 1), first, last))
                return Outcome::Cancelled;
            sweep.start();
            const qint64 from = synthesised + 1;
            const qint64 read = readRound(o, sweep.columns());
            if (from <= synthesised)
                passes->summarise(from, synthesised, *far);
            sweep.finish(read);
        }
        passes.reset();
        try {
            passes = std::make_unique<HealPasses>(m_active, m_selection, m_transform, m_channels, m_orientation,
                                                  m_seed, h, o, peakColumns, held, far.get(), *quiet);
        } catch (const std::bad_alloc&) {
            return Outcome::TooLarge;
        }
        analysed = first - 1;
        synthesised = h - 1;
    }

    // Each block reconstructs its middle `core` columns and holds up to
    // `reach` more on either side. Synthesis runs at least `reach` (>= 16)
    // columns ahead of the frames just rewritten, and a frame's samples meet
    // only those of the 8 frames on either side, so the frames analysed
    // ahead are still the unhealed ones.
    const qint64 reach = held < columns ? held / 4 : 0;
    const qint64 core = held - 2 * reach;
    qint64 reconstructed = h - 1;
    // Steps of synthesis and reconstruction, reported together as the
    // selection's frames advancing by half a frame a step.
    qint64 steps = 0;
    auto stage = [&] { return reconstructed < h ? Stage::Analysis : Stage::Reconstruction; };
    auto goOn = [&] { return !reporter.due() || reporter.report(stage(), std::min(o, h + steps / 2), h, o); };
    auto cancelled = [&] { return stage() == Stage::Analysis ? Outcome::Cancelled : Outcome::Stopped; };
    RoundSize synthesis(most);
    ReconstructionRounds reconstruction(*quiet, most);
    for (qint64 begin = h; begin <= o; begin += core) {
        const qint64 end = std::min(o, begin + core - 1);
        const qint64 from = std::max(h, begin - reach);
        const qint64 to = std::min(o, end + reach);
        while (synthesised < to) {
            if (!goOn())
                return cancelled();
            synthesis.start();
            const qint64 before = synthesised;
            synthesis.finish(readRound(to, synthesis.columns()));
            steps += synthesised - before;
        }
        for (qint64 q = begin; q <= end;) {
            if (!goOn())
                return cancelled();
            const qint64 stop = reconstruction.end(q, end);
            reconstruction.start();
            passes->reconstruct(q, stop, from, to);
            reconstruction.finish(stop - q + 1);
            steps += stop - q + 1;
            reconstructed = stop;
            q = stop + 1;
        }
    }
    return Outcome::Healed;
}
