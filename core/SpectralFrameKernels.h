#pragma once

#include "pluginapi/Complex.h"

#include <QtGlobal>

// The fused per-frame passes of the spectral buffer: one pass over a frame's
// samples instead of a copy, a silence test, a window and a scale, each
// giving bit for bit the results of those separate steps.
//
// For the complex forms a sample is one Complex value and both of its parts
// are multiplied by the same real weight. Counts are samples; n <= 0 does
// nothing (and reads as silent).

// dst[i] = src[i * stride] * window[i] for i < n: one channel taken out of
// interleaved frames (stride = samples per frame) and windowed. Returns the
// OR of the bit patterns of every source value without its sign bit, so 0
// means that all of them were +0 or -0 (a NaN is never silent). dst must not
// overlap src unless stride is 1 and they are the same array.
quint32 windowChannel(float* dst, const float* src, qint64 stride, const float* window, int n);
quint32 windowChannel(Complex* dst, const Complex* src, qint64 stride, const float* window, int n);

// dst[i] = 0.0f * window[i]: what windowChannel writes for samples that the
// layer does not store (read as zeros).
void windowZeros(float* dst, const float* window, int n);
void windowZeros(Complex* dst, const float* window, int n);

// The resynthesis step of one frame: difference[k] = (output[k] -
// baseline[k]) * weights[k], then baseline[k] = output[k], for k < n.
void differenceAndRebase(float* difference, float* baseline, const float* output, const float* weights, int n);
void differenceAndRebase(Complex* difference, Complex* baseline, const Complex* output, const float* weights,
                         int n);

// Copies n floats into dst (16-byte aligned) past the caches, for results
// that are not read again soon: a cache of spectra larger than the caches
// would otherwise first read every line it overwrites.
void streamFloats(float* dst, const float* src, qint64 n);
