#pragma once

#include <QList>
#include <QStringList>

// The transform sizes and zero paddings the Display panel offers, from the
// settings "mintransformsize", "maxtransformsize", "minoverlap" and
// "maxoverlap", made safe to step through:
// - a minimum size below 4 is raised to 4 (a quarter of a smaller value
//   rounds to 0, so its octave would never advance);
// - sizes stop at the longest transform the program runs with a zero
//   padding of 1 (TransformSettings::maxLength), paddings at the largest
//   that still fits that length with the largest size;
// - a minimum padding below 1 takes 1, and a maximum below its minimum
//   takes the minimum.
// Every correction is described in `corrections` (and logged by read()).
// GUI thread only: reads the application properties.
struct TransformValueLimits
{
    int minSize = 32;
    int maxSize = 32768;
    int minZeroPadding = 1;
    int maxZeroPadding = 4;
    QStringList corrections;

    static TransformValueLimits read();
};

namespace TransformValueLists {

// Four values an octave: from v = minSize, v, v + q, v + 2q ... below 2v with
// q = v / 4, then on from the power of two above v, until maxSize, which ends
// the list. Ascending, without repeats, nothing above maxSize (a minimum that
// is not a power of two would otherwise run past the next power of two).
// With 32 and 32768: 32, 40, 48, 56, 64, 80, ... 28672, 32768 (41 values).
// minSize must be at least 4.
QList<double> sizes(int minSize, int maxSize);

// Every whole number from minZeroPadding to maxZeroPadding.
QList<double> zeroPaddings(int minZeroPadding, int maxZeroPadding);

} // namespace TransformValueLists
