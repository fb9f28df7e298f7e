#pragma once

#include "core/Convert.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/ToolTransform.h"

#include <QtGlobal>

#include <functional>

class ISpectralBuffer;
class Transform;

// Moves a layer's sound in time and frequency and scales it about an origin,
// as a released Move or Scale drag does. A pure time move copies the source
// and shifts it by whole samples. Anything else rebuilds the target frame by
// frame from the peak regions of the source's spectra: every bin takes its
// region's shift and phase (time offsets in whole hops), the magnitudes are
// spread between the two nearest target bins, and the source is first
// stretched (time scale above 1) or the target afterwards shortened (below
// 1) by resampling, so the pitch stays unless the frequency scale moves it.
// The rebuilt target keeps the source's distance to the origin, scaled.
//
// The arithmetic saturates: a time offset counts at most 2^53 samples either
// way and a frequency offset at most the sample rate (where every bin has
// left the spectrum already); a NaN offset counts as none.
//
// The buffers must use `transform`; none is owned. GUI thread (the buffers').
class LayerTransform
{
public:
    // Told once as the rebuild starts (frame = firstFrame) and then at every
    // 500th frame.
    using Progress = std::function<void(qint64 frame, qint64 firstFrame, qint64 lastFrame)>;

    // The largest time offset, in samples, that counts: as far as a typed
    // position may reach.
    static constexpr qint64 MaxTimeOffset = Convert::MaxTextSamples;

    LayerTransform(const Transform& transform, double sampleRate, int channels);

    // Writes into `target` the source moved by `move` (offsets in samples and
    // Hz, scales as factors) and scaled about `origin`. `source` is restored
    // when it had to be stretched. False when nothing was written: a move
    // other than in time needs a transform with a plan, a hop and a zero
    // padding. Never fails half-way.
    bool run(const LayerPtr& source, ISpectralBuffer& sourceBuffer, const LayerPtr& target,
             ISpectralBuffer& targetBuffer, const ToolTransform& move, qint64 origin,
             const Progress& progress = Progress()) const;

private:
    const Transform& m_transform;
    double m_sampleRate;
    int m_channels;
};
