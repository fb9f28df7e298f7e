#include "core/RunRunnable.h"

#include <QRunnable>
#include <QtConcurrent>

namespace {

// Qt's thread pool is not built with the thread sanitizer, which then cannot
// see that a blocking map's start and end order the caller's accesses before
// and after every run. These markers tell it so, and nothing more: no order
// between the runs of one batch is implied, so a real overlap of two runs'
// writes is still reported.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
char s_batchStart;
char s_batchEnd;
void batchStarts() { __tsan_release(&s_batchStart); }
void runStarts() { __tsan_acquire(&s_batchStart); }
void runEnds() { __tsan_release(&s_batchEnd); }
void batchEnds() { __tsan_acquire(&s_batchEnd); }
#else
void batchStarts() {}
void runStarts() {}
void runEnds() {}
void batchEnds() {}
#endif

} // namespace

void runRunnable(QRunnable* runnable)
{
    runnable->run();
    if (runnable->autoDelete())
        delete runnable;
}

void runRunnables(const QVector<QRunnable*>& batch)
{
    if (batch.size() == 1) {
        runRunnable(batch.first());
    } else if (!batch.isEmpty()) {
        // The map iterates a sequence it may change; the batch stays the caller's.
        QVector<QRunnable*> items = batch;
        batchStarts();
        QtConcurrent::blockingMap(items, [](QRunnable* runnable) {
            runStarts();
            runRunnable(runnable);
            runEnds();
        });
        batchEnds();
    }
}
