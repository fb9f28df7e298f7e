#pragma once

#include <QByteArray>
#include <QList>

// The thread count that "-threads" allows: starting from `idealCount`, each
// value n in turn (decimal; text that is no number counts as 0, digits
// beyond 64 bits as the largest count) gives max(1, min(count, n)), so the
// machine's count bounds every value. With no value the ideal count stands.
int limitedThreadCount(int idealCount, const QList<QByteArray>& threadValues);
