#pragma once

#include "core/Convert.h"
#include "display/TextureThread.h"
#include "display/TextureThreadQueue.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Range.h"

#include <QPointF>
#include <QQueue>
#include <QVector2D>
#include <QVector4D>

#include <atomic>
#include <memory>
#include <vector>

class Layer;
struct WaveformTextureData;

// Turns one channel of one layer into waveform rows on a thread of its own:
// the view asks for the time span it shows (requestTex), a pass computes the
// minimum and maximum of the samples around each display column and queues
// one row of texels; textureAvailable() then tells the view to take it.
//
// Columns: column i is centred on sample i x step (step = samples per
// column, at least 1) and reads n = ceil(step) samples, at most 32768, from
// sample trunc(i x step - n / 2); samples outside the layer's data read as
// 0. A pass computes the visible columns plus two steps of margin on each
// side, within the layer's range (with its preview). With cubic filtering
// and less than a sample per pixel, each column becomes `supersampling`
// texels (up to 32), filled between the columns by cubic interpolation.
//
// Cache: columns live in a table of "maxtexsize" slots (column i in slot
// i & (slots - 1)), allocated by the first pass; a pass that needs more
// columns grows the table to the next power of two. While the step and the layer's display offset and
// scale stay, a pass computes only the columns that scroll into view or read
// a modified sample.
//
// Requests: any number of requests during a pass cause exactly one further
// pass, with the newest parameters and the union of the modified ranges. A
// request equal to the last one (exact comparisons; the layer's offset within
// 1e-12) whose modified range misses the requested span wakes nothing, but
// its range is kept for the next pass, whose margin columns it may touch. A
// modified range is widened by n / 2 + 1 samples on each side, so that every
// column that reads a modified sample is recomputed. The filtering counts
// only through the supersampling.
//
// Empty rows (no texels) are queued for a request of no width, a span that
// is not finite, lies beyond 2^53 samples, has no length or misses the
// layer, and for an empty layer.
//
// Columns are computed in batches on the pool, each column by one thread.
// Columns of a plain layer (identity display, no preview) read its storage
// under one hold of the layer for each short run of columns, one channel of
// the interleaved frames in place, instead of asking the layer for a copy
// of every column.
//
// Locks: a pass holds the read side of dataLock while its columns read
// samples, on each thread for each short run of columns, and makes way as
// soon as a writer waits (TextureThread::readInRuns): a tool run (which
// holds the write side) waits for the runs under way at most, and never
// writes while a column reads; the modified range a tool run announces
// makes the next pass read its columns again. The worker waits for the read
// side in short steps and gives up when interruption is requested, so
// clean() on the GUI thread returns even while the GUI thread itself holds
// the write side; a begun pass finishes and queues its row, unless clean()
// stops it so.
//
// Threads: the constructor, requestTex, the queue functions, clean and the
// destructor on the GUI thread; run() is the worker. The layer is read only
// through its thread-safe queries, or a plain layer's storage under the
// hold described above.
class WaveformTexture : public TextureThread
{
    Q_OBJECT

public:
    // How much work the thread has done since it was created.
    struct Counters
    {
        qint64 passes = 0;         // passes that queued a row (an empty one included)
        qint64 columnsComputed = 0; // columns read from the layer (not taken from the cache)
    };

    // At most this many samples are read for one column.
    static constexpr int MaxColumnSamples = 32768;
    static constexpr int MaxSupersampling = 32;

    // Reads "maxtexsize" (DisplayProperties) for the slot count. Not started;
    // the first request that is not dropped starts it. No Qt parent.
    WaveformTexture(LayerPtr layer, int channel);
    // clean(), then frees every row left in the queue.
    ~WaveformTexture() override;

    const LayerPtr& layer() const { return m_layer; }
    Counters counters() const;
    // The current number of column slots.
    int slotCount() const;

    // Takes every queued row out under the queue mutex, deletes all but the
    // newest and returns it (null when the queue was empty).
    std::unique_ptr<WaveformTextureData> takeNewestRow();
    // Whether a row is queued, looked at under the queue mutex.
    bool hasRows();

public slots:
    // Asks for the row that shows `range` (start and length in samples) at
    // `textureWidth` display columns. `modifiedRange` is the layer's range
    // whose samples changed since the last request ({0, 0}: nothing). Never
    // blocks longer than the parameter mutex.
    void requestTex(FRange range, int textureWidth, Convert::Filtering filtering,
                    Range modifiedRange = Range());
    // The queue of finished rows, oldest first. Touch it only between
    // lockTexQueue() and unlockTexQueue(); whoever takes a row out deletes it.
    QQueue<WaveformTextureData*>* getTexQueue();
    void lockTexQueue();
    void unlockTexQueue();
    // Stops the thread, waiting until a running pass has queued its row.
    // Then, when a pass has cached columns, drops the cache and frees the
    // queued rows, so that the next request recomputes every column.
    void clean();

    // Signals (TextureThread): textureAvailable() when a row was queued,
    // waitingForData() when a pass waits for the read side of dataLock.

private:
    struct Request
    {
        FRange range;
        int width = 0;
        double step = 0.0;
        int supersampling = 1;
        int filtering = Convert::FilteringRaw;
        bool valid = false;
        QPointF layerOffset;
        QVector2D layerScale;
    };

    bool sameAsRequested(const Request& request) const;
    static bool touchesSpan(Range modified, const FRange& range);
    void runPass() override;
    // Fills the slots of the columns that are not kept, in batches on the
    // pool; false when the pass was stopped while it waited for the data.
    bool computeColumns(qint64 firstColumn, qint64 columnCount, double step, const std::vector<char>& kept);
    // The texel of the column reading `range` of the held layer's storage,
    // the same as through its reading; `scratch` holds range.length samples.
    QVector4D heldColumnTexel(const Layer& held, Range range, bool complex, float* scratch) const;
    void queueRow(std::unique_ptr<WaveformTextureData> row);
    void growSlots(qint64 columnCount);
    void dropColumns();

    const LayerPtr m_layer;
    const int m_channel;
    // The layer as a plain layer whose storage columns may read under a
    // hold; null for any other kind.
    const Layer* const m_plainLayer;

    // Guarded by m_parameterMutex.
    Request m_requested;

    // Guarded by m_passMutex: the column cache. During a batch each pool
    // thread writes only the slots of the columns it computes.
    std::vector<QVector4D> m_slots;
    std::vector<qint64> m_slotColumns;
    std::vector<char> m_slotFilled; // an empty slot never matches a column
    qint64 m_slotMask = 0;
    bool m_cacheValid = false;

    TextureThreadQueue<WaveformTextureData> m_queue;

    std::atomic<qint64> m_passes{0};
    std::atomic<qint64> m_columnsComputed{0};
    std::atomic<int> m_slotCount{0};
};
