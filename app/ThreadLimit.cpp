#include "app/ThreadLimit.h"

#include <algorithm>

int limitedThreadCount(int idealCount, const QList<QByteArray>& threadValues)
{
    int count = idealCount;
    for (const QByteArray& value : threadValues) {
        bool ok = false;
        int n = value.toInt(&ok);
        if (!ok)
            n = 0;
        count = std::max(1, std::min(count, n));
    }
    return count;
}
