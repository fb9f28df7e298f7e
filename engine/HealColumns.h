#pragma once

#include <QtGlobal>

// The figures the heal passes share.
namespace HealColumns {

// Frames analysed on either side of the reconstructed ones, and the frames
// over which a level is averaged in time.
const int Margin = 12;
// Frames a peak is followed backwards and forwards.
const int TrackedFrames = 7;
// Cells at or above this unselected share are left alone and count as
// surroundings when the level is gathered.
const float Unselected = 0.95f;

// floor(a / b) and the matching remainder, for b > 0 (columns may be negative).
inline qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

} // namespace HealColumns
