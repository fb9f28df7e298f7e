/*
 * Averages how bins fade after sudden drops in level, giving one curve for a whole layer. Both
 * passes read magnitudes through a ring of recent frames, so a spectrum is converted once while
 * neighbouring frames share it. The peak pass has to run before the decay pass, because the peak
 * it leaves sets the level an onset must exceed. The decay pass keeps a small state per channel
 * and bin and adds to per-step sums and counts, which the curve finally divides.
 */
#include "plugins/jorrel/DecayAnalysis.h"

#include "pluginapi/ISpectralBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Frames analysed in one batch ahead of the one asked for.
constexpr int PrefetchFrames = 128;

// The remainder of a negative frame is negative in C++, and frames before the first are read near
// the start: with size 33, frame -3 goes to slot 30.
int windowSlot(qint64 frame, int size)
{
    const qint64 slot = frame % size;
    return int(slot < 0 ? slot + size : slot);
}

} // namespace

DecayAnalysis::DecayAnalysis(ISpectralBuffer& buffer, const ReverbGeometry& geometry, qint64 steps)
    : m_buffer(buffer), m_geometry(geometry)
{
    m_steps = int(std::clamp(steps, qint64(1), ReverbGeometry::MaxFrameSpan));
    const int overlap = std::max(1, geometry.overlap);
    m_half = overlap / 2;
    // An overlap below 4 would step by 0: one frame apart then, and the
    // mean of the frames taken (five of them for multiples of 4).
    m_stride = std::max(1, overlap / 4);
    m_terms = 0;
    // The same loop as in trackDecay, so the pointer lists get exactly the size it fills. Overlap
    // 16 gives half 8 and stride 4, thus offsets -8, -4, 0, 4, 8: five terms of weight 0.2.
    for (int j = -m_half; j <= m_half; j += m_stride)
        ++m_terms;
    m_weight = float(1.0 / double(m_terms));
    m_beforeFrames.resize(size_t(m_terms));
    m_afterFrames.resize(size_t(m_terms));

    const size_t spectrumValues = size_t(geometry.channels.size()) * size_t(std::max(0, geometry.bins));
    // One trackDecay call reads from at most overlap frames before its frame to overlap frames
    // after it. That span fits the ring, so no two of its frames share a slot.
    m_windowFrames = 2 * overlap + 1;
    m_window.assign(size_t(m_windowFrames) * spectrumValues, 0.0f);
    // A value no int frame can have marks a slot as not loaded yet.
    m_windowFrame.assign(size_t(m_windowFrames), std::numeric_limits<qint64>::min());
    m_spectrum.resize(size_t(std::max(0, geometry.bins)));
    m_state.assign(spectrumValues, 0);
    m_onsetLevel.assign(spectrumValues, 0.0f);
    m_before.resize(size_t(std::max(0, geometry.bins)));
    m_after.resize(size_t(std::max(0, geometry.bins)));
    m_sum.assign(size_t(m_steps), 0.0f);
    m_count.assign(size_t(m_steps), 0);
}

void DecayAnalysis::load(int frame, float* destination)
{
    // A frame outside the current batch, before or after it, starts a new batch at that frame.
    if (frame < m_prefetchFirst || frame >= m_prefetchEnd) {
        m_buffer.prefetch(frame, PrefetchFrames, m_geometry.channelMask);
        m_prefetchFirst = frame;
        m_prefetchEnd = frame + PrefetchFrames;
    }
    const int bins = m_geometry.bins;
    for (int channel : m_geometry.channels) {
        m_buffer.spectrum(frame, channel, m_spectrum.data());
        for (int k = 0; k < bins; ++k) {
            const Complex value = m_spectrum[size_t(k)];
            destination[k] = std::sqrt(value.re * value.re + value.im * value.im);
        }
        destination += bins;
    }
}

// The pointer stays valid until another frame with the same slot is loaded, that is one a multiple
// of the window size away.
const float* DecayAnalysis::magnitudes(int frame)
{
    const int slot = windowSlot(frame, m_windowFrames);
    const size_t values = m_geometry.channels.size() * size_t(m_geometry.bins);
    float* data = m_window.data() + size_t(slot) * values;
    if (m_windowFrame[size_t(slot)] != frame) {
        load(frame, data);
        m_windowFrame[size_t(slot)] = frame;
    }
    return data;
}

void DecayAnalysis::measurePeak(int frame)
{
    // Looks half an overlap ahead, at the same frame trackDecay uses as its middle.
    const float* values = magnitudes(frame + m_half);
    const size_t count = m_geometry.channels.size() * size_t(m_geometry.bins);
    for (size_t i = 0; i < count; ++i) {
        if (values[i] > m_peak)
            m_peak = values[i];
    }
}

void DecayAnalysis::trackDecay(int frame)
{
    const int bins = m_geometry.bins;
    const int channels = int(m_geometry.channels.size());
    // Every frame of the window first: a frame read later in this call must
    // not take the place of one already handed out.
    int term = 0;
    for (int j = -m_half; j <= m_half; j += m_stride, ++term) {
        m_beforeFrames[size_t(term)] = magnitudes(frame + j - m_half);
        m_afterFrames[size_t(term)] = magnitudes(frame + j + m_half);
    }
    const float* middle = magnitudes(frame + m_half);

    for (int c = 0; c < channels; ++c) {
        const size_t offset = size_t(c) * size_t(bins);
        std::fill(m_before.begin(), m_before.end(), 0.0f);
        std::fill(m_after.begin(), m_after.end(), 0.0f);
        for (int t = 0; t < m_terms; ++t) {
            const float* b = m_beforeFrames[size_t(t)] + offset;
            const float* a = m_afterFrames[size_t(t)] + offset;
            for (int k = 0; k < bins; ++k) {
                m_before[size_t(k)] += m_weight * b[k];
                m_after[size_t(k)] += m_weight * a[k];
            }
        }
        const float* m = middle + offset;
        int* state = m_state.data() + offset;
        float* level = m_onsetLevel.data() + offset;
        for (int k = 0; k < bins; ++k) {
            if (state[k] == 0) {
                const float b = m_before[size_t(k)];
                // The peak is never below 0, so a level that passes is above 0 and can be divided
                // by. With a peak of 1, a fall from 0.4 to 0.2 is an onset; one from 0.1 is not.
                if (m_after[size_t(k)] <= 0.5f * b && b > 0.1f * m_peak) {
                    level[k] = b;
                    m_sum[0] += m[k] / b;
                    m_count[0] += 1;
                    state[k] = 1;
                }
            } else if (m[k] > 0.5f * level[k] || state[k] == m_steps) {
                // The value that ends a decay is not gathered, and the bin can start a new onset
                // from the next frame at the earliest. This test also keeps the state below
                // m_steps where it serves as an index.
                state[k] = 0;
            } else {
                m_sum[size_t(state[k])] += m[k] / level[k];
                m_count[size_t(state[k])] += 1;
                state[k] += 1;
            }
        }
    }
}

QList<float> DecayAnalysis::curve() const
{
    QList<float> values;
    values.reserve(m_steps);
    // Later steps average only the decays that lasted that long, so their counts can be smaller.
    for (int j = 0; j < m_steps; ++j)
        values.append(m_count[size_t(j)] > 0 ? m_sum[size_t(j)] / float(m_count[size_t(j)]) : 0.0f);
    return values;
}
