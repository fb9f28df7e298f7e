// Races planted on purpose, for ThreadSanitizer builds: the run must report
// each of them, so the order that the preloaded helper shows the sanitizer is
// no more than Qt's locks, pool and futures really give. Every scenario runs
// in a child process of this program (the sanitizer ends it with its own exit
// code); the ordered scenario, which does the same hand-offs correctly, must
// end cleanly.

#include <QCoreApplication>
#include <QMutex>
#include <QProcess>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QVector>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const int RaceExitCode = 66;

int s_shared = 0;

// The planted write; named so that a report can be told from any other.
Q_NEVER_INLINE void plantedWrite()
{
    s_shared = s_shared + 1;
}

// Lets two threads write one after the other without ordering them for the
// sanitizer (relaxed atomics only): the first writes once the second is
// running, the second once the first has written. Writes at the very same
// moment could both miss the other's trace; these never do. A turn not
// reached within a generous time is given up (the race then goes unseen and
// the test fails instead of hanging).
class Turns
{
public:
    void take()
    {
        if (m_arrived.fetch_add(1, std::memory_order_relaxed) == 0) {
            waitUntil([this] { return m_arrived.load(std::memory_order_relaxed) == 2; });
            plantedWrite();
            m_written.store(true, std::memory_order_relaxed);
        } else {
            waitUntil([this] { return m_written.load(std::memory_order_relaxed); });
            plantedWrite();
        }
    }

private:
    template <typename Condition>
    static void waitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_written{false};
};

// Two items of one blocking map: Qt's pool orders neither before the other.
void racingMapItems()
{
    Turns turns;
    QVector<int> items{0, 1};
    QtConcurrent::blockingMap(items, [&](int&) { turns.take(); });
}

// Two holders of one read lock.
void racingReaders()
{
    QReadWriteLock lock;
    Turns turns;
    auto reader = [&] {
        QReadLocker locker(&lock);
        turns.take();
    };
    std::thread first(reader);
    std::thread second(reader);
    first.join();
    second.join();
}

// A mutex taken on one side only.
void racingLockedAndUnlocked()
{
    QMutex mutex;
    Turns turns;
    std::thread locked([&] {
        QMutexLocker locker(&mutex);
        turns.take();
    });
    std::thread unlocked([&] { turns.take(); });
    locked.join();
    unlocked.join();
}

// Two tasks of the pool, each awaited through its own future.
void racingTasks()
{
    Turns turns;
    auto task = [&] { turns.take(); };
    QFuture<void> first = QtConcurrent::run(task);
    QFuture<void> second = QtConcurrent::run(task);
    first.waitForFinished();
    second.waitForFinished();
}

// A thread and the one that started it, before it waits for its end.
void racingThreadAndStarter()
{
    Turns turns;
    std::unique_ptr<QThread> thread(QThread::create([&] { turns.take(); }));
    thread->start();
    turns.take();
    thread->wait();
}

// An object of the program's own class, so that the calls queued to it
// are delivered through the helper, on a thread of its own.
class Receiver : public QObject
{
};

// Emits a signal of the program's own class.
class Emitter : public QObject
{
    Q_OBJECT

signals:
    void fired();
};

// The application, with a receiver on an event loop of its own and an
// emitter on this thread, for as long as it lives.
class QueuedCalls
{
public:
    QueuedCalls() : m_application(m_argc, m_argv)
    {
        m_thread.start();
        m_receiver.moveToThread(&m_thread);
    }
    ~QueuedCalls()
    {
        m_thread.quit();
        m_thread.wait();
    }
    Receiver* receiver() { return &m_receiver; }
    Emitter* emitter() { return &m_emitter; }

private:
    int m_argc = 1;
    char m_name[16] = "tst_plantedrace";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_application;
    QThread m_thread;
    Receiver m_receiver;
    Emitter m_emitter;
};

// A write, then a signal that queues nothing for the receiver; then a call
// queued to the receiver from another thread, which writes there. Only the
// order of the writes in time is arranged (relaxed atomics): the signal
// orders nothing for a call it did not queue.
void racingSignalAndLaterCall()
{
    QueuedCalls calls;
    std::atomic<bool> emitted{false};
    std::thread writer([&] {
        plantedWrite();
        emit calls.emitter()->fired();
        emitted.store(true, std::memory_order_relaxed);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!emitted.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    QMetaObject::invokeMethod(calls.receiver(), [] { plantedWrite(); }, Qt::BlockingQueuedConnection);
    writer.join();
}

int s_counted = 0;

// The same hand-offs, each ordering the accesses it is meant to.
void orderedHandOffs()
{
    QVector<int> items(64, 0);
    QtConcurrent::blockingMap(items, [](int& item) { item = 1; });
    int sum = 0;
    for (int item : items)
        sum += item;

    QReadWriteLock lock;
    QMutex mutex;
    auto writer = [&] {
        {
            QWriteLocker locker(&lock);
            plantedWrite();
        }
        QMutexLocker locker(&mutex);
        ++s_counted;
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();

    QSemaphore handed;
    std::thread producer([&] {
        plantedWrite();
        handed.release();
    });
    handed.acquire();
    plantedWrite();
    producer.join();

    sum += QtConcurrent::run([] { return s_shared; }).result();
    plantedWrite();
    QFuture<void> after = QtConcurrent::run([] { plantedWrite(); });
    after.waitForFinished();
    plantedWrite();

    // A wait for a thread that has already ended returns at once.
    std::unique_ptr<QThread> ended(QThread::create([] { plantedWrite(); }));
    ended->start();
    while (ended->isRunning())
        std::this_thread::yield();
    ended->wait();
    plantedWrite();

    // A signal's queued call, and an invocation, after the write.
    QueuedCalls calls;
    QSemaphore called;
    QObject::connect(calls.emitter(), &Emitter::fired, calls.receiver(), [&] {
        plantedWrite();
        called.release();
    }, Qt::QueuedConnection);
    plantedWrite();
    emit calls.emitter()->fired();
    called.acquire();
    plantedWrite();
    QMetaObject::invokeMethod(calls.receiver(), [] { plantedWrite(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(calls.receiver(), [] { plantedWrite(); }, Qt::BlockingQueuedConnection);
    plantedWrite();
    Q_UNUSED(sum)
}

int runScenario(const QByteArray& name)
{
    if (name == "mapItems")
        racingMapItems();
    else if (name == "readers")
        racingReaders();
    else if (name == "lockedAndUnlocked")
        racingLockedAndUnlocked();
    else if (name == "tasks")
        racingTasks();
    else if (name == "threadAndStarter")
        racingThreadAndStarter();
    else if (name == "signalAndLaterCall")
        racingSignalAndLaterCall();
    else if (name == "ordered")
        orderedHandOffs();
    else
        return 2;
    return 0;
}

} // namespace

class TestPlantedRace : public QObject
{
    Q_OBJECT

private slots:
    void reportedExactlyWherePlanted_data();
    void reportedExactlyWherePlanted();
};

void TestPlantedRace::reportedExactlyWherePlanted_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<bool>("race");
    QTest::newRow("two items of a blocking map") << "mapItems" << true;
    QTest::newRow("two holders of a read lock") << "readers" << true;
    QTest::newRow("a mutex on one side only") << "lockedAndUnlocked" << true;
    QTest::newRow("two pool tasks") << "tasks" << true;
    QTest::newRow("a thread and its starter") << "threadAndStarter" << true;
    QTest::newRow("a signal and a call it did not queue") << "signalAndLaterCall" << true;
    QTest::newRow("the same hand-offs in order") << "ordered" << false;
}

void TestPlantedRace::reportedExactlyWherePlanted()
{
    QFETCH(QString, scenario);
    QFETCH(bool, race);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       environment.value(QStringLiteral("TSAN_OPTIONS"))
                           + QStringLiteral(" halt_on_error=1 exitcode=%1").arg(RaceExitCode));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--race"), scenario});
    QVERIFY(child.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    if (race) {
        QCOMPARE(child.exitCode(), RaceExitCode);
        QVERIFY2(errors.contains(QLatin1String("WARNING: ThreadSanitizer: data race"))
                     && errors.contains(QLatin1String("plantedWrite")),
                 qPrintable(errors));
    } else {
        QVERIFY2(!errors.contains(QLatin1String("ThreadSanitizer")), qPrintable(errors));
        QCOMPARE(child.exitCode(), 0);
    }
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--race") == 0)
        return runScenario(argv[2]);
    QCoreApplication app(argc, argv);
    TestPlantedRace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_plantedrace.moc"
