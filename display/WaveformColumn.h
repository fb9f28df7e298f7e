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

// The same texel of `count` samples of one channel of interleaved frames:
// sample i at samples + i * stride (stride in floats, a frame's floats).
// `scratch` holds `count` samples for the rare column with values that are
// not finite; it may be null when stride is the floats of one sample.
QVector4D waveformColumnTexel(const float* samples, qint64 stride, int count, bool complex, float* scratch);
