#pragma once

#include "pluginapi/Complex.h"

// Eight-lane forms of the busiest per-frame kernels of VectorKernels, for
// processors with AVX; VectorKernels calls them when avxKernelsAvailable().
// They use no fused multiply-add, so every value is rounded as by the
// four-lane and one-by-one forms: the results are bit for bit the same.
bool avxKernelsAvailable();
void complexMagnitudeAvx(float* dst, const Complex* src, int n);
void halveColumnAvx(float* dst, const float* src, int n);
