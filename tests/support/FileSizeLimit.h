#pragma once

// Makes file writes fail the way a full disk does, for as long as it lives.

#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

namespace TestSupport {

// Lowers the process's file size limit to `bytes`, so that writing or
// reserving past it fails (SIGXFSZ is ignored meanwhile, so the write fails
// instead of ending the process). The old limit and signal handler come back
// when the object goes out of scope, whatever the test did in between.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(bytes);
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_ok)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the limit could not be set; the test then proves nothing.
    bool isOk() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

} // namespace TestSupport
