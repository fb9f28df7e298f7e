#include "core/RunRunnable.h"

#include <QMutex>
#include <QRunnable>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Qt's thread pool is not built with the thread sanitizer, which then cannot
// see that handing a helper to a pool thread orders the caller's accesses
// before the helper's. These markers tell it so, and nothing more: no order
// between the pieces of one call is implied, so a real overlap of two
// pieces' writes is still reported. The end of the call is ordered by the
// atomic count of finished indices, which the sanitizer sees.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
char s_batchStart;
void batchStarts() { __tsan_release(&s_batchStart); }
void helperStarts() { __tsan_acquire(&s_batchStart); }
#else
void batchStarts() {}
void helperStarts() {}
#endif

// What the caller and its helpers share. Held by every helper, since a
// helper may start only after the caller has returned; it then finds no
// index left and never touches `work`.
struct ChunkedRun
{
    qint64 count = 0;
    int threads = 1;
    const std::function<void(qint64, qint64)>* work = nullptr;
    std::atomic<qint64> next{0};
    std::atomic<qint64> finished{0};
    // Helpers not yet asked for.
    std::atomic<int> unstarted{0};
    QMutex mutex;
    QWaitCondition allFinished;

    // Claims the next piece: a share of what is left, so pieces shrink as
    // the run nears its end and the last ones to finish are short.
    bool claim(qint64& begin, qint64& end)
    {
        begin = next.load(std::memory_order_relaxed);
        qint64 size = 0;
        do {
            if (begin >= count)
                return false;
            size = std::max<qint64>(1, (count - begin) / (2 * qint64(threads)));
        } while (!next.compare_exchange_weak(begin, begin + size, std::memory_order_acquire,
                                             std::memory_order_relaxed));
        end = begin + size;
        return true;
    }

    // Runs pieces until none is left.
    void runPieces()
    {
        qint64 begin = 0;
        qint64 end = 0;
        while (claim(begin, end)) {
            (*work)(begin, end);
            // The piece's writes are released to whoever sees the count
            // complete.
            if (finished.fetch_add(end - begin, std::memory_order_acq_rel) + (end - begin) == count) {
                QMutexLocker locker(&mutex);
                allFinished.wakeAll();
            }
        }
    }

    bool done() const { return finished.load(std::memory_order_acquire) == count; }

    // Takes one of the helpers not yet asked for, while work is left.
    bool takeHelper()
    {
        int left = unstarted.load(std::memory_order_relaxed);
        while (left > 0 && next.load(std::memory_order_relaxed) < count) {
            if (unstarted.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
                return true;
        }
        return false;
    }
    void startHelpers(const std::shared_ptr<ChunkedRun>& self, int most);

    void waitUntilDone()
    {
        // The other threads are finishing their last, short pieces: a brief
        // spin usually sees them done without the cost of sleeping and being
        // woken; a long piece (a slow runnable) is waited for asleep.
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (!done()) {
            if (std::chrono::steady_clock::now() > spinUntil) {
                QMutexLocker locker(&mutex);
                while (!done())
                    allFinished.wait(&mutex);
                return;
            }
            std::this_thread::yield();
        }
    }
};

class ChunkedHelper final : public QRunnable
{
public:
    explicit ChunkedHelper(std::shared_ptr<ChunkedRun> run) : m_run(std::move(run)) { setAutoDelete(true); }
    void run() override
    {
        helperStarts();
        m_run->startHelpers(m_run, 2);
        m_run->runPieces();
    }

private:
    std::shared_ptr<ChunkedRun> m_run;
};

// Waking a sleeping pool thread costs a system call; a caller that woke
// every helper itself would pay for all of them before starting its own
// share. So the caller starts one and each helper starts up to two more as
// it begins: the wake-ups spread over the helpers, in a tree.
void ChunkedRun::startHelpers(const std::shared_ptr<ChunkedRun>& self, int most)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    for (int i = 0; i < most && takeHelper(); ++i) {
        auto* helper = new ChunkedHelper(self);
        if (!pool->tryStart(helper)) {
            // The pool is busy: the threads already working take the rest.
            delete helper;
            unstarted.store(0, std::memory_order_relaxed);
            return;
        }
    }
}

} // namespace

void runRunnable(QRunnable* runnable)
{
    runnable->run();
    if (runnable->autoDelete())
        delete runnable;
}

void runChunked(qint64 count, const std::function<void(qint64 begin, qint64 end)>& work)
{
    if (count <= 0)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = int(std::min<qint64>(count, std::max(1, pool->maxThreadCount())));
    if (threads == 1) {
        work(0, count);
        return;
    }
    auto run = std::make_shared<ChunkedRun>();
    run->count = count;
    run->threads = threads;
    run->work = &work;
    run->unstarted.store(threads - 1, std::memory_order_relaxed);
    batchStarts();
    // Helpers only on threads free right now: a busy pool never holds the
    // caller up, it just leaves it more of the work.
    run->startHelpers(run, 1);
    run->runPieces();
    run->waitUntilDone();
}

void runRunnables(const QVector<QRunnable*>& batch)
{
    runChunked(batch.size(), [&batch](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i)
            runRunnable(batch[int(i)]);
    });
}
