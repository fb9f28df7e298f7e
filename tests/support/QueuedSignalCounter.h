#pragma once

// Counts a signal that another thread emits. A QSignalSpy records on the
// emitting thread while the test reads and waits on its own, which races;
// this counter takes each emission through a queued connection, so its count
// is only touched on the test's thread.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace TestSupport {

class QueuedSignalCounter
{
public:
    template <typename Sender, typename Signal>
    QueuedSignalCounter(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_context, [this] {
            ++m_count;
            if (m_loop)
                m_loop->quit();
        }, Qt::QueuedConnection);
    }

    QueuedSignalCounter(const QueuedSignalCounter&) = delete;
    QueuedSignalCounter& operator=(const QueuedSignalCounter&) = delete;

    // Emissions delivered to this thread so far.
    int count() const { return m_count; }
    void clear() { m_count = 0; }

    // Runs the event loop until the count reaches `total`; false after
    // `timeoutMs` without it.
    bool waitFor(int total, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_count < total) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return true;
    }

    // Waits for one more emission than delivered so far.
    bool wait(int timeoutMs = 30000) { return waitFor(m_count + 1, timeoutMs); }

private:
    QObject m_context;
    QEventLoop* m_loop = nullptr;
    int m_count = 0;
};

} // namespace TestSupport
