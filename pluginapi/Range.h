#pragma once

#include "pluginapi/Rounding.h"

#include <QtGlobal>

// A start and a length in samples.
struct Range
{
    qint64 start = 0;
    qint64 length = 0;

    qint64 end() const { return start + length; }
    bool isEmpty() const { return length <= 0; }

    bool operator==(const Range& other) const { return start == other.start && length == other.length; }
    bool operator!=(const Range& other) const { return !(*this == other); }
};

// A range in samples carried to another rate or offset (marker positions
// between files): each scaled or moved value is rounded to the nearest
// sample, halves away from zero.
inline Range operator*(const Range& range, double factor)
{
    return {roundHalfAwayFromZero(double(range.start) * factor),
            roundHalfAwayFromZero(double(range.length) * factor)};
}

inline Range operator/(const Range& range, double divisor)
{
    return {roundHalfAwayFromZero(double(range.start) / divisor),
            roundHalfAwayFromZero(double(range.length) / divisor)};
}

inline Range operator+(const Range& range, double offset)
{
    return {roundHalfAwayFromZero(double(range.start) + offset), range.length};
}

// Two doubles. As a span of samples: a start and a length. As the
// waveform's displayed amplitude range (DisplayPowerChange): the amplitude
// at the bottom edge in `start` and the one at the top edge in `length`,
// read through low() and high(); full scale is -1 to 1.
struct FRange
{
    double start = 0.0;
    double length = 0.0;

    double low() const { return start; }
    double high() const { return length; }

    bool operator==(const FRange& other) const { return start == other.start && length == other.length; }
    bool operator!=(const FRange& other) const { return !(*this == other); }
};
