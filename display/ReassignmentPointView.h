#pragma once

#include <vector>

class Convert;
class ISpectralTextureTransform;
class Transform;

// Draws the frame columns of a tile with every bin of a real transform shown
// as a point moved to its reassigned position (time shift times
// `timeSharpen` in frames, frequency shift times `freqSharpen` in bins),
// spread over the four nearest cells by its fractional offsets; each cell
// keeps the largest value put there. With both factors exactly 0 the columns
// are the plain magnitudes. A factor of 0 or less reads its shifts as zeros.
//
// `frames` are the pass's frames in order, each run for these factors; frame
// i goes to tile column i * supersampling, projected through the prepared
// `convert` into `height` rows. Runs on the calling thread; allocates one
// column of N*R floats per frame.
void drawReassignmentPoints(const Transform& transform, const std::vector<const ISpectralTextureTransform*>& frames,
                            float timeSharpen, float freqSharpen, int supersampling, const Convert& convert,
                            float* tile, int height);
