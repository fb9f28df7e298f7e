#pragma once

#include <QVector4D>

// The texel of one waveform column from the samples it reads: for `count`
// real samples (min, max, 0, 0); for `count` complex samples (pairs of
// floats) (min real, max real, min imaginary, max imaginary).
//
// Samples that are not finite (NaN, infinities from float files) are left
// out of the minimum and maximum; a part with no finite value reads 0, as
// does an empty column, so a texel is always finite. Any thread.
QVector4D waveformColumnTexel(const float* samples, int count, bool complex);
