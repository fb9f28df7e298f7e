#pragma once

#include <QVector>

#include <functional>

class QRunnable;

// Runs the runnable, then deletes it when its auto-delete flag is on; a
// runnable with the flag off (a cached frame) survives its run.
void runRunnable(QRunnable* runnable);

// Calls work(begin, end) over pieces that together cover [0, count) once
// each, on the calling thread and as many of Qt's global pool threads as are
// free (up to the pool's limit, the caller counting as one), and returns when
// every piece is done. Threads claim pieces as they come free, large ones
// first and smaller ones towards the end, so that all of them finish at about
// the same time whatever the work costs per index; a piece is contiguous, so
// neighbouring indices tend to run on one thread. No thread ever waits for
// another while there is work left. Whatever the caller wrote before the call
// is visible to every piece, and whatever a piece wrote is visible to the
// caller after it. Pool threads that come too late to find work leave
// without holding the caller up.
void runChunked(qint64 count, const std::function<void(qint64 begin, qint64 end)>& work);

// Runs every runnable of the batch once through runRunnable, in the manner of
// runChunked. The runnables must write disjoint data: no order among them is
// implied. A batch of one runs on the calling thread. Auto-deleting runnables
// are gone afterwards; the batch keeps their (dangling) pointers.
void runRunnables(const QVector<QRunnable*>& batch);
