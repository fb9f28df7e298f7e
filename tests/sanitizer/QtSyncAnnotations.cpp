// Preloaded into the test programs of a ThreadSanitizer build. Qt's locks,
// thread pool and futures live in libraries that are not built with the
// sanitizer, so it cannot see the order they give and reports accesses they
// do order as races. This library stands in for the entry points that the
// program's code (and Qt's inline code compiled into it) calls, forwards each
// to Qt and tells the sanitizer what order the call gives, nothing more:
//
//   QMutex, QBasicMutex   an unlock happens before the next lock;
//   QReadWriteLock        an unlock happens before every later lock for
//                         writing, a write unlock before every later lock;
//                         two readers are not ordered by the lock;
//   QSemaphore            a release happens before the acquire it enables;
//   QWaitCondition        a wake happens before the wait it ends; the wait
//                         unlocks and locks its mutex or read-write lock;
//   QThread               the thread's end (its finished() signal, sent on
//                         it) happens before a wait() for it returns true or
//                         isFinished() says so;
//   QThreadPool           starting a runnable happens before it runs;
//   QtConcurrent          every run of an engine on the pool happens before
//                         the engine finishes (its startBlocking() returns,
//                         or its last run reports its future finished);
//   QFutureInterface      reportFinished() happens before a wait for the
//                         future (or isFinished() saying so) returns, and
//                         every copy's use before the last one lets go;
//   queued calls          a signal that the program emits happens before
//                         the delivery of the calls it queued, an invocation
//                         before the delivery of the call it queued, to the
//                         program's objects (QObject's and QThread's event(),
//                         which their vtables in the program bind here); that
//                         delivery before a blocking invocation returns; an
//                         invoked functor's call before its deletion.
//
// Calls that Qt makes inside its own libraries are bound there and never
// come here; they touch only Qt's own memory.

#include <QEvent>
#include <QFutureInterfaceBase>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QReadWriteLock>
#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/qtconcurrentthreadengine.h>

#include <condition_variable>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
}

namespace {

// The next definition of a symbol after this library: Qt's own.
template <typename Function>
Function next(const char* mangledName)
{
    void* found = ::dlsym(RTLD_NEXT, mangledName);
    if (!found)
        ::abort();
    return reinterpret_cast<Function>(found);
}

void* offsetBy(const void* address, int bytes)
{
    return const_cast<char*>(static_cast<const char*>(address)) + bytes;
}

// Read-write locks: the holders of each lock taken on this thread, so that
// unlock() knows which kind of lock it ends.
struct HeldLock
{
    const QReadWriteLock* lock;
    bool forWriting;
};
thread_local std::vector<HeldLock> t_heldLocks;

void* writersOf(const QReadWriteLock* lock) { return offsetBy(lock, 0); }
void* readersOf(const QReadWriteLock* lock) { return offsetBy(lock, 1); }

void lockedForReading(QReadWriteLock* lock)
{
    __tsan_acquire(writersOf(lock));
    t_heldLocks.push_back({lock, false});
}

void lockedForWriting(QReadWriteLock* lock)
{
    __tsan_acquire(writersOf(lock));
    __tsan_acquire(readersOf(lock));
    t_heldLocks.push_back({lock, true});
}

// Releases what the held lock orders; with `forget` the thread no longer holds it.
bool releaseHeld(QReadWriteLock* lock, bool forget)
{
    for (auto it = t_heldLocks.rbegin(); it != t_heldLocks.rend(); ++it) {
        if (it->lock != lock)
            continue;
        const bool forWriting = it->forWriting;
        __tsan_release(forWriting ? writersOf(lock) : readersOf(lock));
        if (forget)
            t_heldLocks.erase(std::next(it).base());
        return forWriting;
    }
    // Taken where this library does not see it (inside Qt): order both ways.
    __tsan_release(writersOf(lock));
    return true;
}

// Bookkeeping of the runs of each runnable started through the pool, kept
// out of the sanitizer's sight so that it orders nothing by itself.
class PoolRuns
{
public:
    // Made when the library loads, before the program starts a thread: a
    // function's static would be published through a guard whose fast path
    // is a plain load in this uninstrumented code, unseen by the sanitizer.
    // Never destroyed: pool threads may still end runs while the program exits.
    static PoolRuns& instance() { return *s_instance; }

    void started(const QRunnable* runnable)
    {
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
        {
            const std::lock_guard<std::mutex> locker(m_mutex);
            ++m_running[runnable];
        }
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    }

    void ended(const QRunnable* runnable)
    {
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
        {
            const std::lock_guard<std::mutex> locker(m_mutex);
            auto it = m_running.find(runnable);
            if (it != m_running.end()) {
                if (--it->second == 0)
                    m_running.erase(it);
                m_idle.notify_all();
            }
        }
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    }

    // Until no more than `remaining` runs of the runnable are left.
    void waitUntil(const QRunnable* runnable, int remaining)
    {
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
        {
            std::unique_lock<std::mutex> locker(m_mutex);
            m_idle.wait(locker, [&] {
                const auto it = m_running.find(runnable);
                return it == m_running.end() || it->second <= remaining;
            });
        }
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    }

private:
    static PoolRuns* const s_instance;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::unordered_map<const QRunnable*, int> m_running;
};

PoolRuns* const PoolRuns::s_instance = new PoolRuns;

void* runsEnded(const QRunnable* runnable) { return offsetBy(runnable, 1); }

// The runnable whose run this thread is in, if it was started through the pool.
thread_local const QRunnable* t_currentRun = nullptr;

// Runs a started runnable on the pool: ordered after its start, and its end
// announced for startBlocking().
class OrderedRun final : public QRunnable
{
public:
    explicit OrderedRun(QRunnable* runnable) : m_runnable(runnable)
    {
        setAutoDelete(true);
        PoolRuns::instance().started(runnable);
        __tsan_release(this);
    }

    void run() override
    {
        __tsan_acquire(this);
        QRunnable* const runnable = m_runnable;
        const bool deleteAfter = runnable->autoDelete();
        t_currentRun = runnable;
        runnable->run();
        t_currentRun = nullptr;
        if (deleteAfter)
            delete runnable;
        __tsan_release(runsEnded(runnable));
        PoolRuns::instance().ended(runnable);
    }

    // Not started after all: the caller keeps the runnable.
    void withdraw() { PoolRuns::instance().ended(m_runnable); }

private:
    QRunnable* m_runnable;
};

void* finishedOf(const QFutureInterfaceBase* future) { return offsetBy(future->mutex(), 1); }
void* unreferencedOf(const QFutureInterfaceBase* future) { return offsetBy(future->mutex(), 2); }

// Queued calls. Qt queues a call inside its own code, where this library
// does not see it, and delivers it through the receiver's event(). The
// event names what queued it: the sender and the index of its signal, or
// no sender for an invocation. So an emission is ordered before the
// delivery of the calls queued by the same signal of the same sender, an
// invocation before the delivery of the calls invoked on the same receiver,
// and such a delivery before the return of a blocking invocation of that
// receiver. Each key has a cell of a fixed table; two keys share one only
// by chance of the hash, which then orders more than there is, never less.

// Qt 5.15's event of a queued call (QAbstractMetaCallEvent, private to Qt):
// the QEvent, then the signal's index and its sender (null for an
// invocation). Only read, through events Qt made.
class QueuedCallEvent : public QEvent
{
public:
    int signalIndex;
    const QObject* sender;
};
static_assert(QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0),
              "the layout of a queued call's event is Qt 5.15's");

constexpr size_t kCallCells = size_t(1) << 16;
char s_callsPosted[kCallCells];
char s_callsDelivered[kCallCells];

size_t callCell(const void* object, int signalIndex)
{
    const uint64_t mixed = (uint64_t(reinterpret_cast<uintptr_t>(object)) ^ (uint64_t(uint32_t(signalIndex)) << 48))
        * 0x9E3779B97F4A7C15ull;
    return size_t(mixed >> 48) % kCallCells;
}

// An invocation's key: the receiver, with an index no signal has.
size_t invocationCell(const QObject* receiver) { return callCell(receiver, -1); }

// The index of a signal among all signals of its class and the classes it
// derives from, as Qt numbers it in a queued call's event.
int signalIndexOf(const QMetaObject* metaObject, int localSignalIndex)
{
    static const auto qtAbsoluteSignalCount =
        next<int (*)(const QMetaObject*)>("_ZN18QMetaObjectPrivate19absoluteSignalCountEPK11QMetaObject");
    const QMetaObject* base = metaObject->superClass();
    return (base ? qtAbsoluteSignalCount(base) : 0) + localSignalIndex;
}

void signalEmitted(const QObject* sender, int signalIndex)
{
    __tsan_release(&s_callsPosted[callCell(sender, signalIndex)]);
}

// Whether an invocation of this type queues its call rather than making it.
bool queues(const QObject* receiver, Qt::ConnectionType type)
{
    if (type == Qt::AutoConnection)
        return receiver && receiver->thread() != QThread::currentThread();
    return type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection;
}

void invoking(const QObject* receiver, Qt::ConnectionType type)
{
    if (queues(receiver, type))
        __tsan_release(&s_callsPosted[invocationCell(receiver)]);
}

void invoked(const QObject* receiver, Qt::ConnectionType type)
{
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&s_callsDelivered[invocationCell(receiver)]);
}

// A functor handed to invokeMethod(): Qt counts its references in its own
// code and deletes it in whichever thread lets go last, after the call or
// before it is made. Its call happens before its deletion.
class OrderedSlot final : public QtPrivate::QSlotObjectBase
{
public:
    explicit OrderedSlot(QtPrivate::QSlotObjectBase* slot) : QSlotObjectBase(&impl), m_slot(slot)
    {
        __tsan_release(this);
    }

private:
    static void impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* result)
    {
        auto* self = static_cast<OrderedSlot*>(base);
        switch (which) {
        case Call:
            __tsan_acquire(self);
            self->m_slot->call(receiver, args);
            __tsan_release(self);
            break;
        case Destroy:
            __tsan_acquire(self);
            self->m_slot->destroyIfLastRef();
            delete self;
            break;
        case Compare:
            *result = self->m_slot->compare(args);
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_slot;
};

template <typename Deliver>
bool deliver(const QObject* receiver, QEvent* event, Deliver deliverThroughQt)
{
    if (event->type() != QEvent::MetaCall)
        return deliverThroughQt();
    const auto* call = static_cast<const QueuedCallEvent*>(event);
    const size_t cell = call->sender ? callCell(call->sender, call->signalIndex) : invocationCell(receiver);
    __tsan_acquire(&s_callsPosted[cell]);
    const bool handled = deliverThroughQt();
    __tsan_release(&s_callsDelivered[cell]);
    return handled;
}

} // namespace

// QMutex and QBasicMutex ------------------------------------------------------

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtLock = next<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    qtLock(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtTryLock = next<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = qtTryLock(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qtUnlock = next<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    qtUnlock(this);
}

// The contended paths of QBasicMutex's inline lock and unlock; their fast
// paths are atomics in the program's own code, which the sanitizer sees.
void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtLock = next<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    qtLock(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qtLock = next<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = qtLock(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto qtUnlock = next<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    qtUnlock(this);
}

// QReadWriteLock ---------------------------------------------------------------

void QReadWriteLock::lockForRead()
{
    static const auto qtLock = next<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    qtLock(this);
    lockedForReading(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto qtTryLock = next<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = qtTryLock(this);
    if (locked)
        lockedForReading(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto qtTryLock = next<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = qtTryLock(this, timeout);
    if (locked)
        lockedForReading(this);
    return locked;
}

void QReadWriteLock::lockForWrite()
{
    static const auto qtLock = next<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    qtLock(this);
    lockedForWriting(this);
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto qtTryLock = next<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = qtTryLock(this);
    if (locked)
        lockedForWriting(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto qtTryLock = next<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = qtTryLock(this, timeout);
    if (locked)
        lockedForWriting(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto qtUnlock = next<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    releaseHeld(this, true);
    qtUnlock(this);
}

// QSemaphore -------------------------------------------------------------------

void QSemaphore::acquire(int n)
{
    static const auto qtAcquire = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    qtAcquire(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto qtTryAcquire = next<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = qtTryAcquire(this, n);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto qtTryAcquire = next<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = qtTryAcquire(this, n, timeout);
    if (acquired)
        __tsan_acquire(this);
    return acquired;
}

void QSemaphore::release(int n)
{
    static const auto qtRelease = next<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    qtRelease(this, n);
}

// QWaitCondition ---------------------------------------------------------------

void QWaitCondition::wakeOne()
{
    static const auto qtWake = next<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    qtWake(this);
}

void QWaitCondition::wakeAll()
{
    static const auto qtWake = next<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    qtWake(this);
}

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto qtWait =
        next<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = qtWait(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto qtWait = next<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = qtWait(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, QDeadlineTimer deadline)
{
    static const auto qtWait = next<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    const bool forWriting = releaseHeld(lockedReadWriteLock, false);
    const bool woken = qtWait(this, lockedReadWriteLock, deadline);
    __tsan_acquire(writersOf(lockedReadWriteLock));
    if (forWriting)
        __tsan_acquire(readersOf(lockedReadWriteLock));
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, unsigned long time)
{
    static const auto qtWait = next<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    const bool forWriting = releaseHeld(lockedReadWriteLock, false);
    const bool woken = qtWait(this, lockedReadWriteLock, time);
    __tsan_acquire(writersOf(lockedReadWriteLock));
    if (forWriting)
        __tsan_acquire(readersOf(lockedReadWriteLock));
    __tsan_acquire(this);
    return woken;
}

// QThread ------------------------------------------------------------------------

namespace {

void* threadEnded(const QThread* thread) { return offsetBy(thread, 1); }

} // namespace

// A wait for a thread that has already ended returns at once, on a flag of
// Qt's: the end is marked on the thread itself, by a direct call from its
// finished() signal, which Qt sends there before it sets that flag.
void QThread::start(Priority priority)
{
    static const auto qtStart = next<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    // Starting a running thread does nothing, and its run already has a mark.
    if (isRunning()) {
        qtStart(this, priority);
        return;
    }
    // Disconnected before the end is marked: disconnecting calls into the
    // program (the thread's metaObject()), which must come before the mark.
    // The connection, made here, is ordered before its call there.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(this, &QThread::finished, this, [this, connection] {
        __tsan_acquire(connection.get());
        QObject::disconnect(*connection);
        __tsan_release(threadEnded(this));
    }, Qt::DirectConnection);
    __tsan_release(connection.get());
    qtStart(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qtWait = next<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qtWait(this, deadline);
    if (ended)
        __tsan_acquire(threadEnded(this));
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto qtWait = next<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = qtWait(this, time);
    if (ended)
        __tsan_acquire(threadEnded(this));
    return ended;
}

bool QThread::isFinished() const
{
    static const auto qtIsFinished = next<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = qtIsFinished(this);
    if (finished)
        __tsan_acquire(threadEnded(this));
    return finished;
}

// QThreadPool and QtConcurrent -------------------------------------------------

void QThreadPool::start(QRunnable* runnable, int priority)
{
    static const auto qtStart = next<void (*)(QThreadPool*, QRunnable*, int)>("_ZN11QThreadPool5startEP9QRunnablei");
    qtStart(this, runnable ? new OrderedRun(runnable) : nullptr, priority);
}

bool QThreadPool::tryStart(QRunnable* runnable)
{
    static const auto qtTryStart = next<bool (*)(QThreadPool*, QRunnable*)>("_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable)
        return qtTryStart(this, runnable);
    auto* run = new OrderedRun(runnable);
    if (qtTryStart(this, run))
        return true;
    run->withdraw();
    delete run;
    return false;
}

void QtConcurrent::ThreadEngineBase::startBlocking()
{
    static const auto qtStartBlocking =
        next<void (*)(ThreadEngineBase*)>("_ZN12QtConcurrent16ThreadEngineBase13startBlockingEv");
    qtStartBlocking(this);
    // Qt's barrier lets this thread go once the last pool run has left the
    // engine's work, just before that run returns.
    PoolRuns::instance().waitUntil(this, 0);
    __tsan_acquire(runsEnded(this));
}

// QFutureInterfaceBase ---------------------------------------------------------

void QFutureInterfaceBase::reportFinished()
{
    static const auto qtReport = next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    if (t_currentRun) {
        // The last pool run of a concurrent engine finishes it (and then
        // deletes it) once Qt's barrier has let the others go, just before
        // they return: they are waited for here.
        PoolRuns::instance().waitUntil(t_currentRun, 1);
        __tsan_acquire(runsEnded(t_currentRun));
    }
    __tsan_release(finishedOf(this));
    qtReport(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    static const auto qtWait = next<void (*)(QFutureInterfaceBase*)>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qtWait(this);
    __tsan_acquire(finishedOf(this));
}

void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    static const auto qtWait = next<void (*)(QFutureInterfaceBase*, int)>("_ZN20QFutureInterfaceBase13waitForResultEi");
    qtWait(this, resultIndex);
    __tsan_acquire(finishedOf(this));
}

bool QFutureInterfaceBase::isFinished() const
{
    static const auto qtIsFinished =
        next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = qtIsFinished(this);
    if (finished)
        __tsan_acquire(finishedOf(this));
    return finished;
}

bool QFutureInterfaceBase::derefT() const
{
    static const auto qtDeref = next<bool (*)(const QFutureInterfaceBase*)>("_ZNK20QFutureInterfaceBase6derefTEv");
    __tsan_release(unreferencedOf(this));
    const bool referenced = qtDeref(this);
    if (!referenced)
        __tsan_acquire(unreferencedOf(this));
    return referenced;
}

// Queued calls ------------------------------------------------------------------

void QMetaObject::activate(QObject* sender, const QMetaObject* metaObject, int localSignalIndex, void** argv)
{
    static const auto qtActivate = next<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    signalEmitted(sender, signalIndexOf(metaObject, localSignalIndex));
    qtActivate(sender, metaObject, localSignalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv)
{
    static const auto qtActivate =
        next<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    signalEmitted(sender, signalOffset + localSignalIndex);
    qtActivate(sender, signalOffset, localSignalIndex, argv);
}

void QMetaObject::activate(QObject* sender, int signalIndex, void** argv)
{
    static const auto qtActivate = next<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    // Here the signal is named by its method index, as Qt resolves it.
    const QMetaObject* metaObject = sender->metaObject();
    while (metaObject->methodOffset() > signalIndex)
        metaObject = metaObject->superClass();
    signalEmitted(sender, signalIndexOf(metaObject, signalIndex - metaObject->methodOffset()));
    qtActivate(sender, signalIndex, argv);
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument val0, QGenericArgument val1,
                               QGenericArgument val2, QGenericArgument val3, QGenericArgument val4,
                               QGenericArgument val5, QGenericArgument val6, QGenericArgument val7,
                               QGenericArgument val8, QGenericArgument val9)
{
    using Invoke = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const auto qtInvoke = next<Invoke>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgumentS7_S7_"
        "S7_S7_S7_S7_S7_S7_S7_");
    invoking(object, type);
    const bool done = qtInvoke(object, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    invoked(object, type);
    return done;
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto qtInvoke = next<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    invoking(object, type);
    const bool done = qtInvoke(object, slot ? new OrderedSlot(slot) : slot, type, ret);
    invoked(object, type);
    return done;
}

bool QObject::event(QEvent* event)
{
    static const auto qtEvent = next<bool (*)(QObject*, QEvent*)>("_ZN7QObject5eventEP6QEvent");
    return deliver(this, event, [&] { return qtEvent(this, event); });
}

bool QThread::event(QEvent* event)
{
    static const auto qtEvent = next<bool (*)(QThread*, QEvent*)>("_ZN7QThread5eventEP6QEvent");
    return deliver(this, event, [&] { return qtEvent(this, event); });
}
