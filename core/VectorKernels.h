#pragma once

#include "pluginapi/Complex.h"

#include <QVector2D>
#include <QtGlobal>

// Element-wise array kernels used by the transform, the spectral buffer, the
// layers, the edit manager and the displays.
//
// Conventions for every kernel:
// - Arrays are owned by the caller; no kernel allocates. A Complex array of n
//   values is 2n floats (re, im interleaved).
// - Destination first, then sources, then scalars, then the count.
// - The destination may be the very same array as a source (in-place use);
//   partially overlapping arrays are not supported.
// - All kernels are reentrant and may run concurrently on separate arrays.
// - Division by zero follows IEEE arithmetic (infinity or NaN), no error.

// Kernels with a 64-bit count: n <= 0 does nothing. The work is done in
// consecutive chunks of at most vectorKernelChunkSize() elements.
void copyFloats(float* dst, const float* src, qint64 n);
void zeroFloats(float* dst, qint64 n);
void multiplyFloats(float* dst, const float* a, const float* b, qint64 n);      // a[i] * b[i]
void scaleFloats(float* dst, const float* src, float value, qint64 n);          // src[i] * value
void addFloats(float* dst, const float* a, const float* b, qint64 n);           // a[i] + b[i]
void addConstant(float* dst, const float* src, float value, qint64 n);          // src[i] + value
void subtractFloats(float* dst, const float* a, const float* b, qint64 n);      // a[i] - b[i]
void addProducts(float* acc, const float* a, const float* b, qint64 n);         // acc[i] += a[i] * b[i]
void addScaled(float* acc, const float* src, float value, qint64 n);            // acc[i] += src[i] * value
void divideFloats(float* dst, const float* a, const float* b, qint64 n);        // a[i] / b[i]
void copyComplex(Complex* dst, const Complex* src, qint64 n);
void zeroComplex(Complex* dst, qint64 n);
void multiplyComplexByFloats(Complex* dst, const Complex* src, const float* w, qint64 n); // both parts * w[i]
void scaleComplex(Complex* dst, const Complex* src, float value, qint64 n);     // both parts * value
void subtractComplex(Complex* dst, const Complex* a, const Complex* b, qint64 n); // a[i] - b[i]

// Kernels with an int count: n <= 0 does nothing (queries give the stated
// empty result).
void sqrtFloats(float* dst, const float* src, int n);                           // sqrt(src[i])
float maxAbsolute(const float* src, int n);                                     // 0 for n <= 0
float sumFloats(const float* src, int n);                                       // accumulated in double; 0 for n <= 0
void complexPowerSpectrum(float* dst, const Complex* src, int n);               // re^2 + im^2
void complexMagnitude(float* dst, const Complex* src, int n);                   // sqrt(re^2 + im^2)
void complexPhase(float* dst, const Complex* src, int n);                       // atan2(im, re), radians
QVector2D minMax(const float* src, int n);                                      // (minimum, maximum); (0, 0) for n <= 0
// minMax() of the n floats src[i * stride]: one channel of interleaved
// frames, with the very result of minMax() over a dense copy of them (the
// same comparisons in the same order, so the same zero of two).
QVector2D minMaxStrided(const float* src, qint64 stride, int n);
// dst[i] = src[phase + i * factor] for i < n: one channel out of interleaved
// frames. src must hold phase + (n - 1) * factor + 1 values.
void sampleDownFloats(float* dst, const float* src, int factor, int phase, int n);
void sampleDownComplex(Complex* dst, const Complex* src, int factor, int phase, int n);

// dst[i] = (src[2i] + src[2i+1]) * 0.5 for i < n; src holds 2n floats.
void halveColumn(float* dst, const float* src, int n);

// Reassignment offsets of the spectrogram: Im(xd * conj x) / magnitude^2
// (frequency offset in bins) and Re(xt * conj x) / magnitude^2 (time offset in
// hops). Both compute with denormals-are-zero and flush-to-zero and give the
// calling thread back its own mode.
void frequencyReassignment(float* dst, const Complex* xd, const Complex* x, const float* magnitude, int n);
void timeReassignment(float* dst, const Complex* xt, const Complex* x, const float* magnitude, int n);

// Multiplies each weight by the sharpening factor of its cell. t0/f0 are this
// column's time and frequency offsets, t1/f1 the next column's at the same
// bin, tUp/fUp this column's one bin up. columnStep is the frame distance of
// two display columns, rowStep the bin distance of two rows. A factor that is
// not a number (a cell with zero offsets) counts as 0.
void sharpenWeights(float* weights, const float* t0, const float* f0, const float* t1, const float* f1,
                    float columnStep, const float* tUp, const float* fUp, float rowStep,
                    float timeGain, float freqGain, int n);

// Over n pairs (src[2k], src[2k+1]): {min first, max first, min second,
// max second}; for n <= 0 {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX}.
void pairMinMax(float out[4], const float* src, int n);
// pairMinMax() of the n pairs (src[k * stride], src[k * stride + 1]), with
// the very result of pairMinMax() over a dense copy of them.
void pairMinMaxStrided(float out[4], const float* src, qint64 stride, int n);

// Adds a copy of src (srcFrames interleaved frames of `channels` floats),
// stretched by reading every `step` source frames per destination frame and
// scaled by gain, into dst (dstFrames frames). With step > 1 src is first
// low-pass smoothed in place and the shorter result is centred in dst.
// Destination frames outside 0..dstFrames-1 are never written.
void stretchMix(float* dst, float* src, float step, int srcFrames, int dstFrames, int channels, float gain);

// dst[i] = src[index[i]], copied as 32-bit values.
void gatherFloats(float* dst, const float* src, const int* index, int n);

// Largest chunk of the 64-bit kernels, 2^31 - 1 elements. Tests lower it to
// check the chunking on small arrays; a value <= 0 restores the default.
qint64 vectorKernelChunkSize();
void setVectorKernelChunkSizeForTesting(qint64 elements);
