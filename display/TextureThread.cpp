#include "display/TextureThread.h"

#include "core/DataLock.h"
#include "core/Layer.h"
#include "display/PassRuns.h"
#include "pluginapi/Rounding.h"

#include <QMutexLocker>

#include <cmath>
#include <memory>

namespace {

// How long the worker waits for the read side of dataLock before it looks
// for an interruption again.
constexpr int DataWaitStepMs = 20;

} // namespace

int TextureThread::pendingPasses() const
{
    return m_wake.available();
}

void TextureThread::wakeWorker()
{
    if (m_wake.available() == 0)
        m_wake.release();
}

void TextureThread::stopWorker()
{
    requestInterruption();
    wakeWorker();
    wait();
    // The next request always counts as new: the last one may never have
    // been passed (the thread stopped before it), and what made its picture
    // beyond the request itself may have changed.
    QMutexLocker locker(&m_parameterMutex);
    m_hasRequest = false;
}

bool TextureThread::samePlacementAsPass(const QPointF& offset, const QVector2D& scale) const
{
    return std::fabs(offset.x() - m_passOffset.x()) <= 1e-12 && std::fabs(offset.y() - m_passOffset.y()) <= 1e-12
        && scale == m_passScale;
}

bool TextureThread::beginPass(double step, const QPointF& offset, const QVector2D& scale, Range& modified)
{
    const bool keepsScale = step == m_passStep && samePlacementAsPass(offset, scale);
    m_passStep = step;
    m_passOffset = offset;
    m_passScale = scale;
    modified = m_pendingModified;
    m_pendingModified = Range();
    return keepsScale;
}

void TextureThread::forgetPass()
{
    m_passStep = 0.0;
    m_pendingModified = Range();
}

Range TextureThread::coveringIndices(double start, double length, double step, Range within)
{
    const qint64 margin = roundHalfUp(2.0 * step);
    const qint64 visibleStart = qint64(std::floor(start));
    const qint64 visibleEnd = qint64(std::ceil(start + length));
    Range visible;
    if (visibleEnd > visibleStart)
        visible = {visibleStart - margin, visibleEnd - visibleStart + 2 * margin};
    const Range covered = Layer::intersect(visible, within);
    const qint64 first = roundHalfUp(double(covered.start) / step);
    const qint64 count = covered.length > 0 ? roundHalfUp(double(covered.length) / step) : 0;
    return {first, count};
}

std::vector<char> TextureThread::keptSlots(size_t slotCount, qint64 slotMask, qint64 first, qint64 count,
                                           double step, Range modified,
                                           const std::function<bool(size_t slot, qint64 index)>& holds)
{
    std::vector<char> kept(slotCount, 0);
    double modifiedFirst = 0.0;
    double modifiedEnd = 0.0;
    if (modified.length > 0) {
        modifiedFirst = std::floor(double(modified.start) / step);
        modifiedEnd = std::ceil(double(modified.end()) / step);
    }
    for (qint64 i = first; i < first + count; ++i) {
        const size_t slot = size_t(i & slotMask);
        const bool inModified = double(i) >= modifiedFirst && double(i) < modifiedEnd;
        if (holds(slot, i) && !inModified)
            kept[slot] = 1;
    }
    return kept;
}

bool TextureThread::lockData()
{
    if (dataLock.tryLockForRead())
        return true;
    emit waitingForData();
    // A writer on the GUI thread may be about to clean this thread: it must
    // not wait for a pass that waits for it.
    while (!dataLock.tryLockForRead(DataWaitStepMs)) {
        if (isInterruptionRequested())
            return false;
    }
    return true;
}

bool TextureThread::readInRuns(qint64 count, const Layer* plainLayer, int sampleType,
                               const std::function<void(qint64 begin, qint64 end)>& work)
{
    const auto runs = std::make_shared<PassRuns>(count, plainLayer, sampleType, work);
    for (;;) {
        runs->runOnWorker();
        if (runs->allClaimed())
            break;
        // A writer wants the data: wait it out (the runs take the read side
        // themselves), unless the thread is to stop.
        if (!lockData()) {
            runs->waitForHelpers();
            return false;
        }
        dataLock.unlock();
    }
    runs->waitForHelpers();
    return true;
}

void TextureThread::run()
{
    for (;;) {
        m_wake.acquire();
        if (isInterruptionRequested())
            return;
        QMutexLocker locker(&m_passMutex);
        runPass();
    }
}
