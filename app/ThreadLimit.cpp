#include "app/ThreadLimit.h"

#include <algorithm>
#include <limits>

namespace {

// A count written in decimal digits that no 64-bit integer holds asks for
// more threads than any machine has, not for none.
bool isTooLargeCount(const QByteArray& value)
{
    const QByteArray digits = value.trimmed();
    const int from = digits.startsWith('+') ? 1 : 0;
    if (digits.size() <= from)
        return false;
    return std::all_of(digits.cbegin() + from, digits.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

int limitedThreadCount(int idealCount, const QList<QByteArray>& threadValues)
{
    int count = idealCount;
    for (const QByteArray& value : threadValues) {
        bool ok = false;
        qint64 n = value.toLongLong(&ok);
        if (!ok)
            n = isTooLargeCount(value) ? std::numeric_limits<qint64>::max() : 0;
        count = int(std::max<qint64>(1, std::min<qint64>(count, n)));
    }
    return count;
}
