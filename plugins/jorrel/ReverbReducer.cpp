/*
 * Runs the reverb reduction one frame at a time: fetch ahead, read a channel's spectrum, scale its
 * bins, write the result to the target. The envelope and slope arrays carry the decay from one
 * frame to the next, so skipping or reordering frames changes the result. The input and output
 * arrays are scratch space shared by the channels in turn.
 */
#include "plugins/jorrel/ReverbReducer.h"

#include "pluginapi/ISpectralBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames analysed in one batch ahead of the one processed.
constexpr int PrefetchFrames = 128;

float power(Complex value)
{
    return value.re * value.re + value.im * value.im;
}

} // namespace

ReverbReducer::ReverbReducer(const Settings& settings, const ReverbGeometry& geometry, ISpectralBuffer& source,
                             ISpectralBuffer& target)
    : m_settings(settings), m_geometry(geometry), m_source(source), m_target(target)
{
    const size_t bins = size_t(std::max(0, geometry.bins));
    m_input.resize(bins);
    m_output.resize(bins);
    // Flat arrays: the bins of the channel at position c in the channel list start at c * bins.
    // Zero envelopes let the first nonzero magnitude start a decay.
    m_envelope.assign(geometry.channels.size() * bins, 0.0f);
    m_slope.assign(geometry.channels.size() * bins, 0.0f);
}

void ReverbReducer::prefetch(int frame)
{
    if (frame >= m_prefetchFirst && frame < m_prefetchEnd)
        return;
    // The last batch is cut at the final frame: with last = 200, a batch from frame 129 takes 72
    // frames instead of 128.
    const int count = int(std::min<qint64>(PrefetchFrames, qint64(m_geometry.last) - frame + 1));
    // The target's frames are analysed too: their changes are written back
    // as differences from what they held.
    m_source.prefetch(frame, count, m_geometry.channelMask);
    m_target.prefetch(frame, count, m_geometry.channelMask);
    m_prefetchFirst = frame;
    m_prefetchEnd = frame + count;
}

void ReverbReducer::processFrame(int frame)
{
    prefetch(frame);
    for (size_t c = 0; c < m_geometry.channels.size(); ++c) {
        const int channel = m_geometry.channels[c];
        m_source.spectrum(frame, channel, m_input.data());
        reduce(c);
        m_target.setSpectrum(frame, channel, m_output.data());
    }
}

void ReverbReducer::reduce(size_t channelIndex)
{
    const size_t bins = m_input.size();
    float* envelope = m_envelope.data() + channelIndex * bins;
    float* slope = m_slope.data() + channelIndex * bins;
    const float c = m_settings.thresholdFactor;
    const float length = m_settings.lengthFrames;
    const float under = m_settings.reduceSignal ? 1.0f - m_settings.ratio : m_settings.ratio;
    const float above = m_settings.reduceSignal ? 0.0f : 1.0f;
    for (size_t k = 0; k < bins; ++k) {
        const Complex value = m_input[k];
        const float m = std::sqrt(power(value));
        float e = envelope[k];
        // With factor 0.5 and length 4, a magnitude of 1 sets the envelope to 0.5 and the slope to
        // -0.125. The next frame sees 0.375, so a magnitude of 0.2 there lies under it and gets
        // the other gain.
        if (m * c > e) {
            e = m * c;
            slope[k] = -(e / length);
        }
        const float g = e > m ? under : above;
        m_output[k] = Complex{g * value.re, g * value.im};
        envelope[k] = e + slope[k];
    }
}
