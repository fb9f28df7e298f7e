#pragma once

// What the crash helper's replay hands the crash test: the project after the
// steps the killed run announced, and, when a step was under way, the
// project after it.

#include "tests/project/ProjectSnapshot.h"

#include <QDataStream>

namespace TestSupport {

struct CrashReplay
{
    ProjectSnapshot done;
    bool stepUnderWay = false;
    ProjectSnapshot next;
};

inline QDataStream& operator<<(QDataStream& out, const CrashReplay& r)
{
    return out << r.done << r.stepUnderWay << r.next;
}
inline QDataStream& operator>>(QDataStream& in, CrashReplay& r)
{
    return in >> r.done >> r.stepUnderWay >> r.next;
}

} // namespace TestSupport
