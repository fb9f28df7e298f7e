#pragma once

// The column layout that the display projection (Convert::setProjection and
// projectRows) reads, for a transform of DFT length L and sample type
// `type` (1 real, 2 complex): L * type floats.
//
// On entry the column starts with its bins: a real transform's L/2 + 1 bins
// (DC to Nyquist), a complex transform's L bins from the most negative
// frequency up. buildSpectralPyramid keeps the first L/2 (real) or L
// (complex) of them, follows them with the levels of half, a quarter, ... as
// many values down to one, each value the mean of a pair of the level below,
// and puts the top frequency's value in the last element: the Nyquist bin of
// a real transform, the most negative bin of a complex one (where the
// frequency axis wraps around from the top). L >= 2.
void buildSpectralPyramid(float* column, int length, bool complex);
