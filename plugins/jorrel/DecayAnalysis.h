#pragma once

#include "plugins/jorrel/ReverbGeometry.h"

#include "pluginapi/Complex.h"

#include <QList>

#include <vector>

class ISpectralBuffer;

// Measures how spectral energy decays after its onsets, bin by bin, in two
// passes over the frames of a source layer's spectral buffer.
//
// Pass 1 (measurePeak, every frame in turn) finds G, the strongest
// magnitude of the frames overlap/2 later. Pass 2 (trackDecay, every frame
// in turn) watches each idle bin for an onset: the mean magnitude over the
// overlap frames before it ("before", frames f - overlap .. f) at least
// twice that after it (f .. f + overlap) and above G / 10, both averaged
// over the frames a quarter overlap (at least one frame) apart. From an
// onset on, the bin's magnitude overlap/2 frames later, relative to that
// "before" level, is gathered step by step until it rises above half of
// it or the curve's last step is reached. The curve holds per step the
// mean of what was gathered there, 0 where nothing was.
//
// Every stored bin of the writable channels is visited. Magnitudes that
// are not numbers never start an onset and never move a loop bound or an
// index. Not thread-safe; the buffer is read through whole spectra.
class DecayAnalysis
{
public:
    // `steps`: the curve's length, at least 1 (more than
    // ReverbGeometry::MaxFrameSpan count as that many).
    DecayAnalysis(ISpectralBuffer& buffer, const ReverbGeometry& geometry, qint64 steps);

    void measurePeak(int frame);
    void trackDecay(int frame);

    float peak() const { return m_peak; }
    QList<float> curve() const;

private:
    // The magnitudes of every writable channel of a frame (channel index
    // times bins first), read once while the frame stays in the window.
    const float* magnitudes(int frame);
    void load(int frame, float* destination);

    ISpectralBuffer& m_buffer;
    ReverbGeometry m_geometry;
    int m_steps = 1;
    int m_half = 0;  // overlap / 2
    int m_terms = 0; // frames averaged on each side of an onset
    int m_stride = 1; // frames between them
    float m_weight = 0.0f;
    float m_peak = 0.0f;

    // A window of 2 * overlap + 1 frames of magnitudes, by frame modulo its size.
    int m_windowFrames = 0;
    std::vector<float> m_window;
    std::vector<qint64> m_windowFrame;
    int m_prefetchFirst = 0;
    int m_prefetchEnd = 0;
    std::vector<Complex> m_spectrum;

    std::vector<int> m_state;      // per channel and bin: 0 idle, else the next step
    std::vector<float> m_onsetLevel; // per channel and bin: "before" at the onset
    std::vector<const float*> m_beforeFrames; // per term, handed out by magnitudes()
    std::vector<const float*> m_afterFrames;
    std::vector<float> m_before;
    std::vector<float> m_after;
    std::vector<float> m_sum;
    std::vector<int> m_count;
};
