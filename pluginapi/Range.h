#pragma once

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

// A start and a length as doubles (the waveform's displayed amplitude range).
struct FRange
{
    double start = 0.0;
    double length = 0.0;

    bool operator==(const FRange& other) const { return start == other.start && length == other.length; }
    bool operator!=(const FRange& other) const { return !(*this == other); }
};
