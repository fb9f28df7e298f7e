#pragma once

#include "pluginapi/Range.h"

#include <QMutex>
#include <QPointF>
#include <QSemaphore>
#include <QThread>
#include <QVector2D>

#include <functional>
#include <vector>

class Layer;

// What the display's texture threads (SpectralTexture, WaveformTexture)
// share: a worker that sleeps until a request wakes it and then runs one
// pass at a time, and the bookkeeping that lets a pass reuse what the
// previous one cached.
//
// Wake-ups: a request releases the wake semaphore only when no pass is
// pending, so any number of requests during a pass cause exactly one
// further pass.
//
// Locks: a pass holds the pass mutex from its start to its end, and the
// read side of dataLock only while it reads samples (readInRuns): for each
// short run of frames or columns, so that a tool run (which takes the write
// side) waits for the runs under way at most, and a pass never reads while
// a tool run writes. The worker waits for the read side in short steps and
// gives up when interruption is requested, so stopWorker() on the GUI
// thread returns even while the GUI thread itself holds the write side; a
// begun pass finishes, unless it was asked to stop while waiting so (it
// then ends without a picture, and the clean-up that asked drops what it
// cached). The parameter mutex guards the request, the modified range
// gathered since the last pass and the step, offset and scale of the last
// pass; it is taken after the pass mutex.
//
// Threads: the constructor, wakeWorker, stopWorker and the destructor on
// the GUI thread; run() and runPass() are the worker. A subclass's
// destructor stops the worker before its own members go.
class TextureThread : public QThread
{
    Q_OBJECT

public:
    // Passes wanted that have not started yet: 0 or 1, however many
    // requests arrived.
    int pendingPasses() const;

signals:
    // A picture was queued (emitted from the worker).
    void textureAvailable();
    // A pass is waiting for the read side of dataLock, which a writer holds
    // (emitted from the worker, once per wait).
    void waitingForData();

protected:
    TextureThread() = default;

    void run() final;
    // One pass of the worker, with the pass mutex held.
    virtual void runPass() = 0;

    // Calls work(begin, end) over runs of units (frames, columns) that
    // together cover [0, count) once each, on the worker and the pool's
    // threads (PassRuns): a thread holds the read side of dataLock for each
    // run it claims, and, when `plainLayer` lets its storage be read
    // straight (HeldLayerStorage with `sampleType`), that storage too. When
    // a writer waits, every thread finishes its run and makes way: the
    // pool's threads go back to the pool, and the worker waits for the
    // writer before the threads start again on the units left. False when
    // interruption was requested while a writer kept the read side from the
    // worker: the units left were not done, and the pass should end without
    // a picture.
    bool readInRuns(qint64 count, const Layer* plainLayer, int sampleType,
                    const std::function<void(qint64 begin, qint64 end)>& work);

    // Asks for one more pass unless one is pending already.
    void wakeWorker();
    // Stops the worker, waiting until a running pass has finished, and
    // makes the next request count as new.
    void stopWorker();

    // Whether the layer's offset (within 1e-12) and scale are those of the
    // last pass. The caller holds the parameter mutex.
    bool samePlacementAsPass(const QPointF& offset, const QVector2D& scale) const;
    // Records the step, offset and scale of the pass that starts and moves
    // the modified range gathered since the last pass into `modified`; true
    // when step, offset and scale are those of the last pass, so that its
    // cache still fits. The worker holds the parameter mutex.
    bool beginPass(double step, const QPointF& offset, const QVector2D& scale, Range& modified);
    // Forgets the last pass's step and the gathered modified range, once its
    // cache is dropped. The caller holds the parameter mutex.
    void forgetPass();

    // The indices (index i at sample i x step) of the columns that cover
    // the visible samples [start, start + length) with two steps of margin
    // on either side, within the samples `within`: {first index, count},
    // the count 0 when nothing is left.
    static Range coveringIndices(double start, double length, double step, Range within);
    // The slots of a cache table (index i in slot i & slotMask) whose entry
    // a pass over the indices [first, first + count) may keep: those where
    // `holds(slot, i)` and whose index lies outside the modified range
    // (index i stands at sample i x step). A flag for each of `slotCount`
    // slots.
    static std::vector<char> keptSlots(size_t slotCount, qint64 slotMask, qint64 first, qint64 count, double step,
                                       Range modified, const std::function<bool(size_t slot, qint64 index)>& holds);

    // Guarded by m_parameterMutex.
    mutable QMutex m_parameterMutex;
    bool m_hasRequest = false;
    Range m_pendingModified;

    // Held by the worker around each pass and by a subclass's clean() once
    // the worker has stopped: the cache belongs to whoever holds it.
    QMutex m_passMutex;

private:
    bool lockData();

    // The step, offset and scale of the last pass; written by the worker and
    // compared by requests, both under the parameter mutex.
    double m_passStep = 0.0;
    QPointF m_passOffset;
    QVector2D m_passScale{1.0f, 1.0f};

    QSemaphore m_wake;
};
