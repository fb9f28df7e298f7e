#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// The program's one rounding rule for numbers shown to the user and read
// back, and for sizes in pixels: nearest integer, halves upwards
// (floor(x + 0.5)), so -2.5 gives -2.
//
// The results saturate: a value beyond the target type's range gives its
// nearest end, and NaN gives 0, so no double (typed, imported or computed)
// turns into an arbitrary integer.
inline qint64 roundHalfUp(double value)
{
    // 2^63 is exactly representable; every double at or above it is too large.
    constexpr double limit = 9223372036854775808.0;
    const double rounded = std::floor(value + 0.5);
    if (std::isnan(rounded))
        return 0;
    if (rounded >= limit)
        return std::numeric_limits<qint64>::max();
    if (rounded < -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

// Nearest integer with halves away from zero (std::llround: -2.5 gives -3),
// the rule of sample positions converted between rates and times. Saturates
// like roundHalfUp.
inline qint64 roundHalfAwayFromZero(double value)
{
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::llround(value));
}

inline int roundHalfUpToInt(double value)
{
    const double rounded = std::floor(value + 0.5);
    if (std::isnan(rounded))
        return 0;
    if (rounded > double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded < double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}
