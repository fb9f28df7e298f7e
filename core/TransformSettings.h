#pragma once

#include <QtGlobal>

// The five settings of the short-time Fourier transform. Plain data: the
// unit converter and the display read them through a pointer.
struct TransformSettings
{
    qint32 type = 1;        // 1 real samples, anything else complex (two floats a sample)
    qint32 window = 6;      // WindowType: 0 Kaiser-15 ... 6 Rectangle
    qint32 size = 0;        // N, frame length in samples
    qint32 overlap = 0;     // O, frames starting within one frame length
    qint32 zeroPadding = 0; // R, the DFT length is N * R

    bool isReal() const { return type == 1; }
    // N / O (integer division), 0 when O < 1.
    int hop() const { return overlap > 0 ? size / overlap : 0; }
    // N * R, the DFT length.
    int length() const { return size * zeroPadding; }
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
