#pragma once

#include <QtGlobal>

#include <cmath>

// The program's one rounding rule for numbers shown to the user and read
// back, and for sizes in pixels: nearest integer, halves upwards
// (floor(x + 0.5)), so -2.5 gives -2.
inline qint64 roundHalfUp(double value)
{
    return qint64(std::floor(value + 0.5));
}

inline int roundHalfUpToInt(double value)
{
    return int(std::floor(value + 0.5));
}
