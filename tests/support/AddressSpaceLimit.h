#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QtGlobal>

#include <sys/resource.h>

namespace TestSupport {

// A limit on the address space while it lives, so that an allocation far
// beyond what an input holds fails the test instead of passing unseen.
// Sanitizer builds reserve vast shadow mappings and check allocations
// themselves: there it does nothing.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(qint64 headroomBytes)
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        const QRegularExpression size(QStringLiteral("VmSize:\\s+(\\d+) kB"));
        const QRegularExpressionMatch match = size.match(QString::fromLatin1(status.readAll()));
        if (!match.hasMatch())
            return;
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(match.captured(1).toLongLong() * 1024 + headroomBytes);
        if (m_old.rlim_max != RLIM_INFINITY && limit.rlim_cur > m_old.rlim_max)
            return;
        m_set = setrlimit(RLIMIT_AS, &limit) == 0;
#else
        Q_UNUSED(headroomBytes)
#endif
    }
    ~AddressSpaceLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_AS, &m_old);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_old{};
    bool m_set = false;
};

} // namespace TestSupport
