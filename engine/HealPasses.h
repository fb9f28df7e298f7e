#pragma once

#include "core/HugePageMemory.h"
#include "engine/BinOrder.h"
#include "engine/ColumnRing.h"

#include "pluginapi/Complex.h"

#include <Qt>
#include <QRandomGenerator>

#include <vector>

class CoarseLevels;
class ISpectralBuffer;
class QuietColumns;
class QBitArray;
class SpectralBuffer;
class Transform;

// The three passes of a heal (see Healer), a round of frame columns at a
// time. Each pass is split in two: what it reads from the spectral buffers,
// which the caller does column by column in the order of the one-column
// passes (the buffers' cache, and what a later frame analyses, depend on
// it), and what it computes from that, which runs over Qt's global thread
// pool, one channel of one column (or of its bins) per task, each task
// writing its own cells. A read takes the buffer's spectrum and leaves its
// copy (or powers) to the pool, with the round's other reads.
// Reconstruction draws the noise's random numbers in column, channel and
// bin order before its tasks run, and writes its frames back in that order
// after them. So the result is the same bit for bit however many threads
// run; a pool limited to one thread runs everything on the calling thread.
//
// Order of calls: readAnalysis() for consecutive columns from h - 12 on;
// readSynthesis(q) once column q + 12 is read for analysis; analyse() and
// synthesise() over the columns read since their last call (at most
// roundColumns() each, analysis first); summarise() and reconstruct() in
// column order from h over synthesised columns, reconstruct only over
// columns whose gathering range `from` to `to` is synthesised and held.
// Calling thread: the buffers' thread.
class HealPasses
{
public:
    // Bytes the budget counts besides the column rings.
    static qint64 fixedBytes(int channels, int bins);
    // The columns one round may read: as many as fit in 48 MB, 4 to 64.
    static int roundColumns(int channels, int bins);

    // Reconstruction gathers from columns h to o; those a block does not hold
    // come from `far`, which may be null when every column is held. The
    // rings hold `peakColumns` analysed and `levelColumns` synthesised
    // columns. Synthesis marks the columns of `quiet` (columns h to o, not
    // owned), whose runs reconstruction then finds once. Throws
    // std::bad_alloc.
    HealPasses(ISpectralBuffer& active, ISpectralBuffer& selection, const Transform& transform, int channels,
               QFlags<Qt::Orientation> orientation, quint32 seed, qint64 h, qint64 o, qint64 peakColumns,
               qint64 levelColumns, const CoarseLevels* far, QuietColumns& quiet);

    // Lets the buffers analyse on the pool, before the reads of a round,
    // the frames that those reads are certain to ask for: those of the
    // columns analysisFirst to analysisLast read for analysis, and then
    // those of synthesisFirst to synthesisLast read for synthesis (an
    // empty range for none). None other, so the buffers' cache ends each
    // round as the reads leave it; and only while the frames that a buffer
    // may write back do not reach into them, so they analyse what the reads
    // would. The frames of both buffers are analysed as one batch.
    void prefetch(qint64 analysisFirst, qint64 analysisLast, qint64 synthesisFirst, qint64 synthesisLast);
    void readAnalysis(qint64 k);
    void readSynthesis(qint64 q);

    // Pass 1 for columns first to last: the peaks that do not hold their
    // shape over 14 neighbouring frames are noise; keep their level and
    // unselected share.
    void analyse(qint64 first, qint64 last);
    // Pass 2 for columns first to last: the noise level of every cell,
    // averaged over 25 frames and then over 33 bins, and the unselected
    // share of the cell.
    void synthesise(qint64 first, qint64 last);
    // Adds columns first to last, once synthesised, to the coarse levels.
    void summarise(qint64 first, qint64 last, CoarseLevels& coarse) const;
    // Pass 3 for columns first to last (at most roundColumns()): random-phase
    // noise of the level gathered from columns h to o into the selected
    // share of every selected cell; the columns `from` to `to` are held, the
    // others read from the coarse levels.
    void reconstruct(qint64 first, qint64 last, qint64 from, qint64 to);

    int roundColumns() const { return m_roundColumns; }

private:
    // A prefetch of `buffer`, left pending where the buffer allows.
    void place(ISpectralBuffer& buffer, SpectralBuffer* pending, qint64 first, qint64 last,
               const QBitArray& channels);
    // What a read leaves to be worked out: a copy of the spectrum, or its
    // powers in bin order.
    struct DeferredRead
    {
        const Complex* source;
        Complex* copy;
        float* powers;
    };
    // The frame's spectrum from the buffer. Its copies and powers are
    // worked out later, all of a round's together on the pool, where the
    // buffer can tell which frames it holds (`frames`): until then no read
    // may make the buffer place a frame, which could overwrite a spectrum
    // they need, so such a read completes them first.
    const Complex* read(ISpectralBuffer& buffer, SpectralBuffer* frames, qint64 frame, int channel);
    // Keeps the work for later, or does it now.
    void defer(const DeferredRead& deferred, bool later);
    void complete(const DeferredRead& deferred) const;
    void completeReads();
    const float* powers(qint64 frame, int channel) const;
    Complex* analysisSelection(qint64 k, int channel);
    Complex* synthesisInput(qint64 q, int channel, int which);
    void loadPowers(qint64 frame, int channel);
    bool hasPeak(qint64 frame, int channel) const;
    void analyseColumn(qint64 k, int channel);
    // The summed profile distances of up to four peaks of a frame (`here`)
    // tracked through the 14 frames `tracked`.
    void trackPeaks(const float* here, const float* const* tracked, int count, const int* peaks, int peakCount,
                    float* distances) const;
    void synthesiseColumn(qint64 q, int channel);
    // The noise times the selected share of each selected cell of the
    // column's bins binBegin to binEnd - 1, re and im per bin position, from
    // the cells' two draws each.
    // Blends the noise of a reconstructed column's channel into its frame;
    // false when no bin changed.
    bool blend(Complex* frame, qint64 q, int channel, qint64 first) const;
    // Writes the frames of a round of reconstruction back into the active
    // buffer, in column and channel order.
    void writeBack(qint64 first, qint64 last);
    void gatherColumn(qint64 q, int channel, int binBegin, int binEnd, qint64 from, qint64 to, const quint32* draws,
                      float* noise) const;

    ISpectralBuffer& m_active;
    ISpectralBuffer& m_selection;
    // The same buffers where they can leave a prefetch's analyses pending.
    SpectralBuffer* const m_activeFrames;
    SpectralBuffer* const m_selectionFrames;
    const BinOrder m_bins;
    const int m_channels;
    const int m_reach;
    const float m_spread;
    const bool m_horizontal;
    const bool m_vertical;
    const qint64 m_h;
    const qint64 m_o;
    const CoarseLevels* m_far;
    QuietColumns& m_quiet;
    const int m_roundColumns;
    QRandomGenerator m_random;
    // |A|^2 of the frames read for analysis, in bin order, by frame: a ring
    // long enough for a round's columns and the frames tracked around them.
    const qint64 m_powerSlots;
    std::vector<std::vector<qint64>> m_powerFrames;
    // By channel and slot, the spectrum of a frame whose powers are still to
    // be worked out.
    std::vector<std::vector<const Complex*>> m_powerSources;
    std::vector<DeferredRead> m_deferred;
    ColumnRing<1> m_powers;
    ColumnRing<2> m_peaks;      // analysis: level, unselected share
    ColumnRing<1> m_unselected; // synthesis: unselected share
    ColumnRing<2> m_smooth;     // synthesis: smoothed level, weight
    // What a round read: the selection of each analysed column, the active
    // layer and the selection of each synthesised one.
    HugePageArray<Complex> m_analysisSelection;
    HugePageArray<Complex> m_synthesisInputs;
    // A round of reconstruction: where each task's draws begin, the draws,
    // and each selected cell's noise times its selected share.
    std::vector<qint64> m_drawOffsets;
    HugePageArray<quint32> m_draws;
    HugePageArray<float> m_noise;
    std::vector<Complex*> m_writeBackFrames;
    std::vector<char> m_changedFrames;
};
