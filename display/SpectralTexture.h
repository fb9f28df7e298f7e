#pragma once

#include "core/Convert.h"
#include "display/TextureThread.h"
#include "display/TextureThreadQueue.h"
#include "pluginapi/Area.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Range.h"

#include <QPointF>
#include <QQueue>
#include <QSize>
#include <QString>
#include <QVector2D>

#include <atomic>
#include <memory>
#include <vector>

class ISpectralTextureTransform;
class Layer;
class Transform;
struct SpectralTextureData;

// Turns one channel of one layer into spectrogram tiles on a thread of its
// own: the view asks for the area it shows (requestTex), a pass computes the
// short-time frames the area needs on Qt's global thread pool, projects
// their magnitudes onto the tile's rows (optionally sharpened by time and
// frequency reassignment, and upsampled in time by cubic interpolation), and
// queues the tile; textureAvailable() then tells the view to take it.
//
// Frames are cached between passes in a table of "maxtexsize" slots (frame i
// in slot i & (slots - 1)), allocated by the first pass; a pass that needs
// more frames grows the table to the next power of two. While the step (samples per frame column) and the
// layer's display offset and scale stay, a pass computes only frames that
// scroll into view or lie in a modified range; switching sharpening on
// computes only the missing shifts of cached frames. The frame objects that
// leave the cache serve the frames that enter it, so a pass allocates only
// when it holds more frames than the last one.
//
// Per frame, all of a pass runs in batches on the pool: placing the frame
// in its slot, its analysis and, unsharpened, its column of the tile right
// after it; sharpened columns, which read their neighbour's shifts, follow
// in a batch of their own, and so do the columns that cubic filtering
// interpolates. Frames of a plain layer (identity display, no preview, the
// transform's sample type) read its storage under one hold of the layer for
// each short run of frames instead of asking the layer for every frame.
//
// Requests: any number of requests during a pass cause exactly one further
// pass, with the newest parameters and the union of the modified ranges. A
// request equal to the last one (exact comparisons; the layer's offset within
// 1e-12) whose modified range misses the visible samples wakes nothing, but
// its range is kept for the next pass, whose padding frames it may touch.
// A modified range is widened by max(N - 2 * hop, N / 2 + 1) samples on each
// side, so every frame that reads a modified sample is recomputed.
//
// Empty tiles (no values, size (-1, -1)) are queued for a request of no
// width or height, a time length that is not above 0, an area that is not
// finite or lies beyond 2^53 samples, a transform without a plan or hop, and
// an area that misses the layer (or an empty layer).
//
// Locks: a pass holds the read side of dataLock while its frames read
// samples, on each thread for each short run of frames, and makes way as
// soon as a writer waits (TextureThread::readInRuns): a tool run (which
// holds the write side) waits for the runs under way at most, and never
// writes while a frame reads. A tool run in the middle of a pass changes
// samples that the pass may have read already: the modified range it
// announces makes the next pass compute them again. The worker waits for
// the read side in short steps and gives up when interruption is
// requested, so clean() on the GUI thread returns even while the GUI thread
// itself holds the write side; a begun pass finishes and queues its tile,
// unless clean() stops it so.
//
// Threads: the constructor, requestTex, the queue functions, clean and the
// destructor on the GUI thread; run() is the worker. The layer is read only
// through its thread-safe queries, or a plain layer's storage under the
// hold described above. The transform is not owned: the view cleans every
// thread before changing it or deleting it.
class SpectralTexture : public TextureThread
{
    Q_OBJECT

public:
    // How much work the thread has done since it was created.
    struct Counters
    {
        qint64 passes = 0;        // passes that queued a tile (an empty one included)
        qint64 transforms = 0;    // forward transforms of frames
        qint64 framesCreated = 0; // frames computed afresh (not taken from the cache)
    };

    // Reads "maxtexsize" (DisplayProperties) for the slot count. Not started;
    // the first request that is not dropped starts it. No Qt parent.
    SpectralTexture(LayerPtr layer, int channel, const Transform* transform);
    // clean(), then frees every tile left in the queue.
    ~SpectralTexture() override;

    Counters counters() const;
    // The current number of frame slots.
    int slotCount() const;

    // Takes every queued tile out under the queue mutex, deletes all but the
    // newest and returns it (null when the queue was empty).
    std::unique_ptr<SpectralTextureData> takeNewestTile();

public slots:
    // Asks for the tile that shows `area` at `textureSize` pixels.
    // `modifiedRange` is the layer's range whose samples changed since the
    // last request ({0, 0}: nothing). The keyboard modifiers are recorded
    // with the request (InputState::keyboardModifiers): with Ctrl, Alt and
    // Shift held a real transform's tile shows the reassigned points. Never
    // blocks longer than the parameter mutex.
    void requestTex(Area area, QSize textureSize, float timeSharpen, float freqSharpen,
                    Convert::FreqScale freqScale, Convert::Filtering filtering, Range modifiedRange = Range());
    // The queue of finished tiles, oldest first. Touch it only between
    // lockTexQueue() and unlockTexQueue(); whoever takes a tile out deletes it.
    QQueue<SpectralTextureData*>* getTexQueue();
    void lockTexQueue();
    void unlockTexQueue();
    // Stops the thread, waiting until a running pass has queued its tile.
    // Then, when a pass has cached frames, drops the cache and frees the
    // queued tiles, so that the next request recomputes every frame.
    void clean();

    // Signals (TextureThread): textureAvailable() when a tile was queued,
    // waitingForData() when a pass waits for the read side of dataLock.

private:
    struct Request
    {
        Area area;
        QSize size;
        double step = 0.0;
        int supersampling = 1;
        float timeSharpen = 0.0f;
        float freqSharpen = 0.0f;
        int freqScale = Convert::ScaleLinear;
        int filtering = Convert::FilteringRaw;
        bool pointView = false;
        bool valid = false;
        QPointF layerOffset;
        QVector2D layerScale;
        QString layerName;
    };

    bool sameAsRequested(const Request& request) const;
    static bool touchesVisible(Range modified, const Area& area);
    void runPass() override;
    // The frame of index i at `step` in its slot: the cached one, else a
    // spare moved there, else a new one. Pool threads, each on other slots;
    // `placed` counts the frames that were not cached.
    ISpectralTextureTransform* placeFrame(qint64 i, double step, std::atomic<size_t>& sparesTaken, qint64& placed);
    void queueTile(std::unique_ptr<SpectralTextureData> tile);
    void growSlots(qint64 frameCount);
    void dropFrames();

    const LayerPtr m_layer;
    const int m_channel;
    const Transform* const m_transform;
    // The layer as a plain layer whose storage frames may read under a
    // hold; null for any other kind.
    const Layer* const m_plainLayer;

    // Guarded by m_parameterMutex.
    Request m_requested;

    // The worker's pass state: read by the runnables through pointers,
    // never written during a batch.
    float m_passTimeSharpen = 0.0f;
    float m_passFreqSharpen = 0.0f;

    // Guarded by m_passMutex: the frame cache, and the frames that left it
    // in this pass (taken by the frames that enter it, the rest freed once
    // the tile is queued). During a batch each pool thread touches only the
    // slots and spares it placed.
    std::vector<std::unique_ptr<ISpectralTextureTransform>> m_slots;
    std::vector<qint64> m_slotFrames;
    std::vector<std::unique_ptr<ISpectralTextureTransform>> m_spares;
    qint64 m_slotMask = 0;
    bool m_cacheValid = false;

    TextureThreadQueue<SpectralTextureData> m_queue;

    std::atomic<qint64> m_passes{0};
    std::atomic<qint64> m_transforms{0};
    std::atomic<qint64> m_framesCreated{0};
    std::atomic<int> m_slotCount{0};
};
