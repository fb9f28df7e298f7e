#pragma once

#include "pluginapi/Range.h"

#include <Qt>
#include <QtGlobal>

#include <functional>

class ISpectralBuffer;
class Transform;

// Heal: fills the selected bins of a layer with random-phase noise at the
// level of the noise-like peaks around them. Three passes over the short-time
// spectra of the active layer and of the selection, frame column by column:
//  1. analysis: the peaks of the active layer that do not hold their shape
//     over 14 neighbouring frames are noise; their level and unselected
//     share are kept (12 frames beyond the selection on either side);
//  2. synthesis: the noise level of every cell of the selection's frames,
//     averaged over 25 frames and then over 33 bins, and the cell's
//     unselected share;
//  3. reconstruction: every cell less than 95 % unselected gets noise of the
//     level gathered from the cells before and after it (Qt::Horizontal)
//     and below and above it (Qt::Vertical), written into the active buffer
//     frame by frame. Frames without a changed bin stay untouched. The
//     gathering steps over the columns that add nothing (see QuietColumns),
//     so a span where every bin is selected costs in proportion to its
//     length.
//
// Working memory. Synthesis keeps 12 bytes per bin and channel for every
// frame column that reconstruction may gather from, analysis 8 for the
// columns synthesis reads. When every column of the selection fits in
// maxWorkingBytes, the passes run one after the other over all of it, as
// they always did. Otherwise analysis streams 12 columns ahead of synthesis
// and reconstruction follows in blocks, so the memory stays flat however
// long the selection: when even the synthesised columns do not all fit, a
// first sweep averages them over groups of columns into coarse levels (half
// the budget), and each block then holds the exact levels of its middle
// half and a quarter on either side (the other half) and reads those of the
// columns it does not hold from the coarse levels. Blocks never analyse
// frames that an earlier block has rewritten. Besides the budget, a round
// keeps what it read and computed: about 48 MB at most, and the rings of
// more than a few megabytes ask for huge pages; and a byte per column and
// channel marks the quiet columns.
//
// Threads. The passes ask the buffers for their frames on the calling
// thread, a round of frame columns at a time in the order the one-column
// passes always asked, and the frames a round will ask for are analysed
// beforehand as one batch on Qt's global thread pool. The copies and powers
// of what was read, and the computing of each round, run on the pool too
// (the calling thread included), one channel of one column (or of its bins)
// per task; the noise's random numbers are drawn in column, channel and bin
// order before a round's tasks run. So the result is the same bit for bit
// whatever the pool's size, and a pool limited to one thread
// (QThreadPool::setMaxThreadCount(1)) runs the whole heal on the calling
// thread. Rounds are sized to take about 15 ms each, so progress reports
// come often (see Progress).
//
// The buffers must use healTransform() of the project's transform, the one
// given here; neither is owned. GUI thread (the buffers' thread).
class Healer
{
public:
    enum class Stage { Analysis, Synthesis, Reconstruction };
    enum class Outcome {
        Healed,    // every frame reconstructed
        Cancelled, // cancelled before reconstruction began: nothing written
        Stopped,   // cancelled during reconstruction: the frames before it are healed
        TooLarge,  // the selection cannot be healed in the memory allowed: nothing written
    };

    // Told between rounds once 10 ms have passed since the last report (and,
    // for a selection healed whole, before every 64th frame of a stage): the
    // frame reached and the stage's first and last frame. Returning false
    // cancels. A selection healed whole reports the three stages in turn,
    // each over its own frames. One healed in blocks reports Analysis over
    // the analysed frames for its first sweep, then Analysis until its first
    // frame is reconstructed and Reconstruction after, both over the
    // selection's frames.
    using Progress = std::function<bool(Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame)>;

    static const int Overlap = 16;
    static const int ZeroPadding = 4;
    // The least number of frame columns a block must hold.
    static const int MinimumBlockColumns = 64;

    // `transform` analysed with overlap 16 and zero padding 4.
    static Transform healTransform(const Transform& transform);

    Healer(ISpectralBuffer& active, ISpectralBuffer& selection, const Transform& transform, int channels);

    // Qt::Horizontal, Qt::Vertical or both (the default).
    void setOrientation(QFlags<Qt::Orientation> orientation) { m_orientation = orientation; }
    // The seed of the noise's phases: the same seed heals the same way.
    void setSeed(quint32 seed) { m_seed = seed; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Bytes the passes may keep (300 MB unless set; below 0 counts as 0).
    void setMaxWorkingBytes(qint64 bytes) { m_maxWorkingBytes = bytes; }

    // Heals the frames over `span` (the selection's range). Changes reach the
    // active layer at the active buffer's next flush. TooLarge also when the
    // frames lie beyond the buffers' frame numbers or memory runs out.
    Outcome run(Range span);

private:
    ISpectralBuffer& m_active;
    ISpectralBuffer& m_selection;
    const Transform& m_transform;
    int m_channels;
    QFlags<Qt::Orientation> m_orientation = Qt::Horizontal | Qt::Vertical;
    quint32 m_seed = 0;
    Progress m_progress;
    qint64 m_maxWorkingBytes = qint64(300) << 20;
};
