#include "display/PassRuns.h"

#include "core/DataLock.h"
#include "display/HeldLayerStorage.h"

#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// The most units a thread claims at once: a writer waits for no more.
constexpr qint64 UnitsPerRun = 16;

// Gives up a read side taken with tryLockForRead().
struct ReadSide
{
    ~ReadSide() { dataLock.unlock(); }
};

} // namespace

class PassRuns::Helper final : public QRunnable
{
public:
    explicit Helper(std::shared_ptr<PassRuns> runs) : m_runs(std::move(runs)) { setAutoDelete(true); }
    void run() override
    {
        m_runs->runUnits(false);
        m_runs->helperLeaves();
    }

private:
    std::shared_ptr<PassRuns> m_runs;
};

PassRuns::PassRuns(qint64 count, const Layer* plainLayer, int sampleType,
                   const std::function<void(qint64 begin, qint64 end)>& work)
    : m_count(count),
      m_threads(std::max(1, QThreadPool::globalInstance()->maxThreadCount())),
      m_plainLayer(plainLayer),
      m_sampleType(sampleType),
      m_work(work)
{
}

void PassRuns::runOnWorker()
{
    runUnits(true);
}

bool PassRuns::allClaimed() const
{
    return m_next.load(std::memory_order_relaxed) >= m_count;
}

void PassRuns::waitForHelpers()
{
    // The helpers are finishing their last, short runs: a brief spin
    // usually sees them gone without the cost of sleeping and being woken.
    const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (m_helpers.load(std::memory_order_acquire) > 0) {
        if (std::chrono::steady_clock::now() > spinUntil) {
            QMutexLocker locker(&m_mutex);
            while (m_helpers.load(std::memory_order_acquire) > 0)
                m_helpersGone.wait(&m_mutex);
            return;
        }
        std::this_thread::yield();
    }
}

void PassRuns::runUnits(bool recruiting)
{
    for (;;) {
        if (recruiting)
            recruit();
        if (!dataLock.tryLockForRead())
            return;
        ReadSide readSide;
        qint64 begin = 0;
        qint64 end = 0;
        if (!claim(begin, end))
            return;
        const HeldLayerStorage storage(m_plainLayer, m_sampleType);
        m_work(begin, end);
    }
}

bool PassRuns::claim(qint64& begin, qint64& end)
{
    begin = m_next.load(std::memory_order_relaxed);
    qint64 size = 0;
    do {
        if (begin >= m_count)
            return false;
        size = std::clamp<qint64>((m_count - begin) / (2 * qint64(m_threads)), 1, UnitsPerRun);
    } while (!m_next.compare_exchange_weak(begin, begin + size, std::memory_order_relaxed));
    end = begin + size;
    return true;
}

void PassRuns::recruit()
{
    // A helper is counted before it starts, so that waitForHelpers() never
    // misses one.
    int helpers = m_helpers.load(std::memory_order_relaxed);
    while (helpers < m_threads - 1 && !allClaimed()) {
        if (!m_helpers.compare_exchange_weak(helpers, helpers + 1, std::memory_order_relaxed))
            continue;
        auto* helper = new Helper(shared_from_this());
        if (!QThreadPool::globalInstance()->tryStart(helper)) {
            delete helper;
            helperLeaves();
            return;
        }
        ++helpers;
    }
}

void PassRuns::helperLeaves()
{
    // The helper's runs are released to whoever sees the count drop.
    if (m_helpers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        QMutexLocker locker(&m_mutex);
        m_helpersGone.wakeAll();
    }
}
