#pragma once

// Qt's global thread pool limited to a number of threads for the lifetime
// of the object; the previous limit comes back at the end.

#include <QThreadPool>

namespace TestSupport {

class PoolThreads
{
public:
    explicit PoolThreads(int threads) : m_kept(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolThreads() { QThreadPool::globalInstance()->setMaxThreadCount(m_kept); }
    PoolThreads(const PoolThreads&) = delete;
    PoolThreads& operator=(const PoolThreads&) = delete;

private:
    int m_kept;
};

} // namespace TestSupport
