#pragma once

#include <QBitArray>

#include <vector>

class ILayer;
struct IData;

// What a reverb analysis or reduction visits, from the program's data block
// and the source layer: the frames centred nearest the ends of the source's
// range, every stored bin of a spectrum and the writable channels.
struct ReverbGeometry
{
    // The most frames a reverb length or the analysed 2 s may span: rates
    // and hops come from project files, and far fewer than these already
    // cover any real transform.
    static constexpr qint64 MaxFrameSpan = 1 << 20;

    int overlap = 0;
    int hop = 0;             // samples per frame step (size / overlap)
    int bins = 0;            // stored bins of a spectrum: N*R/2 + 1 real, N*R complex (negative ones last)
    double sampleRate = 0.0; // Hz
    int first = 0;           // frame centred nearest the source's start
    int last = -1;           // frame centred nearest its end; inclusive
    QBitArray channelMask;   // the writable channels, one bit per channel of the format
    std::vector<int> channels; // the same as indices, ascending
    qint64 sourceLength = 0;   // samples in the source range

    // A transform with a hop, bins and the sample type of the layers, a
    // finite positive rate and a writable channel. Without them the
    // reverb's analysis does nothing and its processing runs as bypassed.
    bool isUsable() const { return m_usable; }

    // Frames in `seconds`: round(round(seconds * rate) / hop), halves up,
    // bounded to 0 .. MaxFrameSpan; 0 while the geometry is not usable.
    qint64 framesIn(double seconds) const;

    static ReverbGeometry of(const IData& data, const ILayer& source);

private:
    bool m_usable = false;
};
