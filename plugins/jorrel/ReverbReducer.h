#pragma once

#include "plugins/jorrel/ReverbGeometry.h"

#include "pluginapi/Complex.h"

#include <vector>

class ISpectralBuffer;

// The reverb reduction, frame after frame: per channel and bin an envelope
// starts at threshold × the magnitude wherever that exceeds it and falls to
// 0 in a straight line over the reverb length. A bin below its envelope
// counts as reverberation.
//
// Each frame's spectra come from the source buffer: the Selection's when
// there is a selection, else the active layer's. The target buffer gets
// them scaled: by the ratio under the envelope and by 1 elsewhere ("Reduce
// Reverb"), or by 1 − that ("Reduce Signal"). Every stored bin of the
// writable channels is visited; other channels are left alone.
//
// The run applies a selection's result as active − Selection + target, so
// only spectra of the Selection itself cancel at a gain of 1: at a
// selection's edges its analysed frames spread beyond what the active
// layer's frames hold there, and a bin taken from the active layer would
// change the audio even at ratio 0.
//
// A reverb length of 0 frames gives an infinite slope: no bin counts as
// reverberation. Samples that are not numbers stay so without touching the
// envelope. Frames are processed in increasing order. Not thread-safe.
class ReverbReducer
{
public:
    struct Settings
    {
        float thresholdFactor = 0.0f; // 2^(threshold dB / 6)
        float lengthFrames = 0.0f;    // frames in the reverb length
        float ratio = 1.0f;           // gain of a bin under its envelope in "Reduce Reverb"
        bool reduceSignal = false;
    };

    ReverbReducer(const Settings& settings, const ReverbGeometry& geometry, ISpectralBuffer& source,
                  ISpectralBuffer& target);

    void processFrame(int frame);

private:
    void prefetch(int frame);
    void reduce(size_t channelIndex);

    Settings m_settings;
    ReverbGeometry m_geometry;
    ISpectralBuffer& m_source;
    ISpectralBuffer& m_target;
    int m_prefetchFirst = 0;
    int m_prefetchEnd = 0;
    std::vector<Complex> m_input;
    std::vector<Complex> m_output;
    std::vector<float> m_envelope; // per channel and bin
    std::vector<float> m_slope;
};
