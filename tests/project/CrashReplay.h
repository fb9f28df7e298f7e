#pragma once

// What the crash helper's replay hands the crash test: the project after the
// steps the killed run announced, and, when a step was under way, the
// project after it and the frames it changed in the layers it found there
// (by their index in the first snapshot's nodes).

#include "tests/project/ProjectSnapshot.h"

#include <QDataStream>
#include <QList>

namespace TestSupport {

struct ChangedFrames
{
    int node = -1;
    qint64 start = 0;
    qint64 length = 0;
};

struct CrashReplay
{
    ProjectSnapshot done;
    bool stepUnderWay = false;
    ProjectSnapshot next;
    QList<ChangedFrames> changedInPlace;
};

inline QDataStream& operator<<(QDataStream& out, const ChangedFrames& c)
{
    return out << c.node << c.start << c.length;
}
inline QDataStream& operator>>(QDataStream& in, ChangedFrames& c)
{
    return in >> c.node >> c.start >> c.length;
}
inline QDataStream& operator<<(QDataStream& out, const CrashReplay& r)
{
    return out << r.done << r.stepUnderWay << r.next << r.changedInPlace;
}
inline QDataStream& operator>>(QDataStream& in, CrashReplay& r)
{
    return in >> r.done >> r.stepUnderWay >> r.next >> r.changedInPlace;
}

} // namespace TestSupport
