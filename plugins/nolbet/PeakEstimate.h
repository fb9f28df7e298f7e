#pragma once

class ISpectralBuffer;

// Where a spectral peak lies in one frame of one channel, between bins:
// its fractional bin, its magnitude at that position (from a parabola
// through the magnitudes of the peak bin and its two neighbours) and the
// phase of the peak bin reduced by its bin number times pi.
struct PeakEstimate
{
    float bin = 0.0f;
    float magnitude = 0.0f;
    float phase = 0.0f;

    // Climbs from bin `k0` to the nearest local maximum of the power (up
    // first, then down; bins outside the spectrum read as zero) and
    // estimates the peak there. `k0` must leave room for the climb's
    // neighbours within int.
    static PeakEstimate at(ISpectralBuffer& buffer, int frame, int channel, int k0);
};
