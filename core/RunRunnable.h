#pragma once

#include <QVector>

class QRunnable;

// Runs the runnable, then deletes it when its auto-delete flag is on; a
// runnable with the flag off (a cached frame) survives its run. The function
// the blocking parallel maps hand each item to.
void runRunnable(QRunnable* runnable);

// Runs every runnable of the batch once through runRunnable, on Qt's global
// thread pool and the calling thread, and returns when all have finished.
// The runnables must write disjoint data: no order among them is implied.
// Whatever the caller wrote before the call is visible to every run, and
// whatever a run wrote is visible to the caller after it. A batch of one runs
// on the calling thread. Auto-deleting runnables are gone afterwards; the
// batch keeps their (dangling) pointers.
void runRunnables(const QVector<QRunnable*>& batch);
