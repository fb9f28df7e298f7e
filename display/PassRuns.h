#pragma once

#include <QMutex>
#include <QWaitCondition>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class Layer;

// The units (frames, columns) of one texture pass, shared out in short runs
// over the texture thread's worker and the pool's threads: each thread
// claims a run as it comes free, so neighbouring units tend to share a
// thread, and the runs shrink towards the end, so the threads finish
// together. The worker takes on the pool's threads that are free when it
// starts and whenever it finishes a run, so a pass that began while other
// passes had the pool gets their threads once they let them go.
//
// A thread holds the read side of dataLock for each run, and, when the
// plain layer lets its storage be read straight, that storage too
// (HeldLayerStorage). A thread that finds the read side taken or wanted by
// a writer (waiting writers go first) stops claiming: a helper goes back to
// the pool, and the worker returns so that its texture thread can wait for
// the writer before it goes on.
//
// Threads: made, run and waited for on the worker; shared with the helpers
// it starts, which may outlive the worker's calls (hence shared ownership)
// but never touch the work after waitForHelpers() has returned.
class PassRuns : public std::enable_shared_from_this<PassRuns>
{
public:
    // `work` must stay valid until waitForHelpers() has returned.
    PassRuns(qint64 count, const Layer* plainLayer, int sampleType,
             const std::function<void(qint64 begin, qint64 end)>& work);

    // The worker's share: runs until every unit is claimed or a writer
    // wants dataLock.
    void runOnWorker();
    bool allClaimed() const;
    // Waits until no helper is left, and so every claimed run is done.
    void waitForHelpers();

private:
    class Helper;

    void runUnits(bool recruiting);
    bool claim(qint64& begin, qint64& end);
    void recruit();
    void helperLeaves();

    const qint64 m_count;
    const int m_threads;
    const Layer* const m_plainLayer;
    const int m_sampleType;
    const std::function<void(qint64, qint64)>& m_work;

    std::atomic<qint64> m_next{0};
    std::atomic<int> m_helpers{0};
    QMutex m_mutex;
    QWaitCondition m_helpersGone;
};
