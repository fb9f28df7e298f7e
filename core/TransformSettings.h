#pragma once

#include <QtGlobal>

// The five settings of the short-time Fourier transform. Plain data: the
// unit converter and the display read them through a pointer.
//
// Sizes come from settings and files: every product here is formed without
// overflow, and a DFT length beyond HardMaxLength counts as none.
struct TransformSettings
{
    // No DFT is ever longer, whatever the settings say, so that every size
    // derived from a frame (floats of a complex frame, bytes of scratch)
    // fits an int.
    static constexpr int HardMaxLength = 1 << 24;

    qint32 type = 1;        // 1 real samples, anything else complex (two floats a sample)
    qint32 window = 6;      // WindowType: 0 Kaiser-15 ... 6 Rectangle
    qint32 size = 0;        // N, frame length in samples
    qint32 overlap = 0;     // O, frames starting within one frame length
    qint32 zeroPadding = 0; // R, the DFT length is N * R

    // The longest DFT the program runs: the "maxtransformsize" setting
    // (32768) times the largest zero padding, the "maxoverlap" setting (4)
    // or the 4 that heal uses, whichever is larger; at most HardMaxLength.
    // Reads the settings (GUI thread, or while they do not change).
    static int maxLength();
    // N >= 1, R >= 1 and N * R <= maxLength().
    static bool isSupported(int size, int zeroPadding);

    bool isReal() const { return type == 1; }
    // N / O (integer division), 0 when O < 1.
    int hop() const { return overlap > 0 ? size / overlap : 0; }
    // N * R, the DFT length; 0 when N or R is below 1 or the product
    // exceeds HardMaxLength.
    int length() const
    {
        if (size < 1 || zeroPadding < 1)
            return 0;
        const qint64 product = qint64(size) * zeroPadding;
        return product <= HardMaxLength ? int(product) : 0;
    }
    // Bins of one frame: N*R/2 + 1 (real, packed) or N*R (complex).
    int binCount() const { return isReal() ? length() / 2 + 1 : length(); }
    // The frame centred nearest to a sample position: position / hop rounded,
    // halves upwards. 0 when there is no hop.
    qint64 frameOf(qint64 position) const
    {
        return hop() > 0 ? qRound64(double(position) / double(hop())) : 0;
    }
    // Floats of one frame of N*R samples.
    int frameFloats() const { return length() * (isReal() ? 1 : 2); }
};
