#pragma once

class ISpectralBuffer;
class Transform;

// Expand, contract, smooth and sharpen a selection: rebuilds it frame by
// frame from the active layer's bins, each scaled by a gain from the
// selected fraction (|S|^2 / |A|^2, clamped to 0..1; its square root for
// smooth and sharpen) gathered over a window of `horizontal` frames and
// `vertical` bins to either side:
//  - expand: the square root of the largest fraction in the window;
//  - contract: the square root of the smallest;
//  - smooth: the mean;
//  - sharpen: (cells + 1) times the bin's own fraction (0 below 0.01) less
//    the window's sum, clamped to 0..1.
// Bins outside a frame read as 0. The buffers must share `transform`; none
// is owned. GUI thread (the buffers' thread).
class SelectionModifier
{
public:
    enum class Modification { Expand, Contract, Smooth, Sharpen };

    // Expand (grow), contract, smooth (grow, soft) or sharpen (soft).
    static Modification modificationOf(bool grow, bool soft);

    // Radii in frames and bins, each clamped to 0..5.
    SelectionModifier(Modification modification, int horizontal, int vertical);

    // Writes the rebuilt frames `firstFrame` to `lastFrame` of every channel
    // into `output` (the caller flushes it); reads the active and selection
    // buffers `horizontal` frames further on either side.
    void run(ISpectralBuffer& active, ISpectralBuffer& selection, ISpectralBuffer& output, const Transform& transform,
             int channels, int firstFrame, int lastFrame) const;

private:
    Modification m_modification;
    int m_horizontal;
    int m_vertical;
};
