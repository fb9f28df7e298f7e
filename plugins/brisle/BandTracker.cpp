#include "plugins/brisle/BandTracker.h"

#include "plugins/brisle/TrackedPartial.h"

#include "pluginapi/IData.h"
#include "pluginapi/ISpectralBuffer.h"
#include "pluginapi/MouseEvent.h"
#include "pluginapi/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double Pi = M_PI;
constexpr double TwoPi = 2.0 * M_PI;

float power(Complex x)
{
    return x.re * x.re + x.im * x.im;
}

bool fitsInt(qint64 value)
{
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// Whole samples of a pointer time, toward zero; the ends of the 64-bit range
// for times beyond it, 0 for NaN.
qint64 truncatedSamples(double time)
{
    constexpr double limit = 4.0e18;
    if (std::isnan(time))
        return 0;
    return qint64(std::trunc(std::max(-limit, std::min(limit, time))));
}

} // namespace

BandTracker::BandTracker(const IData& data, ISpectralBuffer* target, bool preview, const Options& options,
                         TrackedPartial& track)
    : m_data(data),
      m_active(data.activeBuffer),
      m_selection(data.selectionBuffer),
      m_target(target),
      m_preview(preview),
      m_options(options),
      m_track(track),
      m_sampleRate(data.format.sampleRate),
      m_overlap(data.transformSettings.overlap),
      m_zeroPadding(data.transformSettings.zeroPadding),
      m_hop(data.hop()),
      m_points(qint64(data.transformSettings.size) * data.transformSettings.zeroPadding),
      m_topBin(m_points / 2),
      m_ratio(std::pow(2.0, options.toleranceDb / 6.0))
{
    Q_ASSERT(m_active && m_selection && m_target && m_hop > 0 && m_points > 0 && m_sampleRate > 0.0);

    const int channels = std::max(0, data.format.channels);
    for (int channel = 0; channel < channels; ++channel) {
        if (data.channelsMode.isWritable(channel))
            m_edited.push_back(channel);
    }
    // A partial locked under another channel layout names no bin of this one.
    if (!m_track.frames.isEmpty() && m_track.bins.size() != size_t(channels))
        m_track.clear();

    m_centre.assign(size_t(channels), 0);
    m_reference.assign(size_t(channels), 0.0f);
    m_low.assign(size_t(channels), 0.0f);
    m_high.assign(size_t(channels), 0.0f);
    m_previous.assign(size_t(channels), 0.0f);
    m_peak.assign(size_t(channels), PeakFit());
    m_harmonicKept.assign(size_t(std::max(0, m_options.count)) + 1, 1);

    m_taper.resize(size_t(m_overlap) + 1);
    for (int j = 0; j <= m_overlap; ++j) {
        const float position = float(j) / float(m_overlap);
        m_taper[size_t(j)] = float(0.5 - 0.5 * std::cos(position * 0.5 * 6.283186));
    }
}

qint64 BandTracker::pointerFrame(const IData& data, const MouseEvent& event)
{
    return data.timeToFrame(truncatedSamples(event.time));
}

// ---------------------------------------------------------------------------
// Reading the spectrum

Complex BandTracker::at(qint64 frame, int channel, qint64 bin) const
{
    // Frames and bins past what a buffer can address read as zero, like
    // bins outside a frame.
    if (!fitsInt(frame) || !fitsInt(bin))
        return Complex();
    return m_active->bin(int(frame), channel, int(bin));
}

float BandTracker::powerAt(qint64 frame, int channel, qint64 bin) const
{
    return power(at(frame, channel, bin));
}

float BandTracker::magnitudeAt(qint64 frame, int channel, qint64 bin) const
{
    return std::sqrt(powerAt(frame, channel, bin));
}

// The parabola through the magnitudes of three neighbouring bins: the offset
// of its vertex from the centre bin and the level there. Where the parabola
// opens upward it has no maximum, so the offset goes a whole bin toward the
// larger neighbour.
BandTracker::PeakFit BandTracker::fitPeak(float below, float centre, float above)
{
    const float curvature = (below - 2.0f * centre + above) * 0.5f;
    const float slope = curvature + centre - below;
    float offset = 0.0f;
    if (curvature > 0.0f) {
        offset = below > above ? -1.0f : 1.0f;
    } else {
        offset = -slope / (2.0f * curvature + 1e-12f);
        if (std::isnan(offset))
            offset = 0.0f;
        offset = std::max(-1.0f, std::min(offset, 1.0f));
    }
    return PeakFit{offset, offset * offset * curvature + offset * slope + centre};
}

// ---------------------------------------------------------------------------
// Automatic rank

int BandTracker::findRank(qint64 frame, int bin) const
{
    const int reach = 3 * m_zeroPadding;
    float best = 0.0f;
    int rank = 0;
    for (int channel : m_edited) {
        float strongest = 0.0f;
        qint64 peak = 0;
        for (qint64 i = qint64(bin) - reach; i <= qint64(bin) + reach; ++i) {
            const float p = powerAt(frame, channel, i);
            if (p > strongest) {
                strongest = p;
                peak = i;
            }
        }

        // The partial's frequency from its phase advance over one hop.
        const Complex now = at(frame, channel, peak);
        const Complex next = at(frame + 1, channel, peak);
        const double expected =
            std::fmod(double(std::atan2(now.im, now.re)) + TwoPi * double(peak) / m_overlap + Pi, TwoPi) - Pi;
        double deviation = double(std::atan2(next.im, next.re)) - expected;
        if (deviation < -Pi)
            deviation += TwoPi;
        if (deviation > Pi)
            deviation -= TwoPi;
        const double frequency =
            m_sampleRate / double(m_points) * (deviation * m_overlap / TwoPi + double(peak));

        // A candidate fundamental is as strong as the fifth weakest of its
        // first eight multiples, so a few strong bins do not make a series.
        for (int candidate = 1; candidate <= 8; ++candidate) {
            std::array<float, 8> levels{};
            for (int multiple = 1; multiple <= 8; ++multiple) {
                const int centre =
                    roundHalfUpToInt(double(m_points) * (multiple * (frequency / candidate)) / m_sampleRate);
                float level = 0.0f;
                for (qint64 i = qint64(centre) - 1; i <= qint64(centre) + 1; ++i)
                    level = std::max(level, magnitudeAt(frame, channel, i));
                levels[size_t(multiple - 1)] = level;
            }
            std::sort(levels.begin(), levels.end());
            if (levels[4] > best) {
                best = levels[4];
                rank = candidate;
            }
        }
    }
    return rank;
}

// ---------------------------------------------------------------------------
// Passes

void BandTracker::markHarmonics(qint64 frame, int bin)
{
    std::fill(m_harmonicKept.begin(), m_harmonicKept.end(), char(1));
    if (!m_options.rejectFalseHarmonics || m_options.rank <= 0)
        return;

    // A harmonic whose neighbourhood holds nearly as much as its own bins is
    // noise or another partial's, not part of this series.
    for (int channel : m_edited) {
        const PeakFit fit = fitPeak(magnitudeAt(frame, channel, qint64(bin) - 1), magnitudeAt(frame, channel, bin),
                                    magnitudeAt(frame, channel, qint64(bin) + 1));
        const float spacing = (float(bin) + fit.offset) / float(m_options.rank);
        for (int harmonic = 1; harmonic <= m_options.count; ++harmonic) {
            const qint64 centre = roundHalfUpToInt(spacing * float(harmonic));
            // Past the spectrum's ends every level reads zero: nothing more to clear.
            if ((spacing > 0.0f && centre - 5 > m_topBin) || (spacing < 0.0f && centre + 5 < -m_topBin))
                break;
            float peak = 0.0f;
            for (qint64 i = centre - 1; i <= centre + 1; ++i)
                peak = std::max(peak, magnitudeAt(frame, channel, i));
            float side = 0.0f;
            for (qint64 distance = 3; distance <= 5; ++distance) {
                side = std::max(side, magnitudeAt(frame, channel, centre - distance));
                side = std::max(side, magnitudeAt(frame, channel, centre + distance));
            }
            if (side > 0.6 * peak)
                m_harmonicKept[size_t(harmonic)] = 0;
        }
    }
}

void BandTracker::startCentres(qint64 frame, int bin, bool pressed)
{
    const bool tracked = pressed && m_track.contains(frame);
    for (size_t channel = 0; channel < m_centre.size(); ++channel)
        m_centre[channel] = tracked ? m_track.bins[channel][size_t(frame - m_track.frames.start)] : bin;
}

void BandTracker::followPeak(qint64 frame, int channel, bool setsReference)
{
    const size_t c = size_t(channel);
    const int reach = 3 * m_zeroPadding;
    const qint64 start = m_centre[c];
    float best = powerAt(frame, channel, start);
    qint64 peak = start;
    for (int i = 1; i <= reach; ++i) {
        const float p = powerAt(frame, channel, start + i);
        if (!(p > best))
            break;
        best = p;
        peak = start + i;
    }
    for (int i = 1; i <= reach; ++i) {
        const float p = powerAt(frame, channel, start - i);
        if (!(p > best))
            break;
        best = p;
        peak = start - i;
    }
    m_centre[c] = int(peak);

    m_peak[c] = fitPeak(magnitudeAt(frame, channel, peak - 1), magnitudeAt(frame, channel, peak),
                        magnitudeAt(frame, channel, peak + 1));

    // The first level above zero met in a record is the one the others
    // are measured against.
    if (setsReference && m_reference[c] == 0.0f) {
        const float level = m_peak[c].level;
        m_reference[c] = level;
        m_low[c] = float(double(level) / m_ratio);
        m_high[c] = float(double(level) * m_ratio);
    }
}

void BandTracker::writeFrame(qint64 frame, int channel, float weight)
{
    const size_t c = size_t(channel);
    if (m_options.subtract)
        weight = 1.0f - weight;

    // A frame is written while the level of the frame before it, in the
    // scan's direction, lies within the tolerance of the reference.
    const bool withinTolerance = m_low[c] <= m_previous[c] && m_previous[c] <= m_high[c];
    if (withinTolerance && m_options.rank > 0 && fitsInt(frame)) {
        const float spacing = (float(m_centre[c]) + m_peak[c].offset) / float(m_options.rank);
        const int spread = m_options.spreadBins;
        for (int harmonic = 1; harmonic <= m_options.count; ++harmonic) {
            if (!m_harmonicKept[size_t(harmonic)])
                continue;
            const qint64 centre = roundHalfUpToInt(spacing * float(harmonic));
            // Writes past the spectrum's ends are ignored: stop there.
            if ((spacing > 0.0f && centre - spread > m_topBin) || (spacing < 0.0f && centre + spread < -m_topBin))
                break;
            for (qint64 i = std::max(centre - spread, -m_topBin); i <= std::min(centre + spread, m_topBin); ++i) {
                Complex x = m_active->bin(int(frame), channel, int(i));
                x.re *= weight;
                x.im *= weight;
                const Complex s = m_selection->bin(int(frame), channel, int(i));
                const float px = power(x);
                const float ps = power(s);
                Complex taken = (m_options.subtract ? px < ps : px > ps) ? x : s;
                if (m_preview) {
                    taken.re -= s.re;
                    taken.im -= s.im;
                }
                m_target->setBin(int(frame), channel, int(i), taken);
            }
        }
    }
    m_previous[c] = m_peak[c].level;
}

void BandTracker::storeForward(qint64 frame, int channel)
{
    Range& frames = m_track.frames;
    if (frame >= frames.end()) {
        for (std::vector<int>& bins : m_track.bins)
            bins.resize(size_t(frame - frames.start + 1), 0);
        frames.length = frame - frames.start + 1;
    }
    m_track.bins[size_t(channel)][size_t(frame - frames.start)] = m_centre[size_t(channel)];
}

void BandTracker::storeBackward(qint64 frame, int channel)
{
    Range& frames = m_track.frames;
    if (frame < frames.start) {
        const qint64 added = frames.start - frame;
        for (std::vector<int>& bins : m_track.bins)
            bins.insert(bins.begin(), size_t(added), 0);
        frames.start = frame;
        frames.length += added;
    }
    m_track.bins[size_t(channel)][size_t(frame - frames.start)] = m_centre[size_t(channel)];
}

void BandTracker::run(const MouseEvent& event)
{
    const bool pressed = event.pressure > 0.0f;
    const int bin = m_data.frequencyToBin(event.freq);
    const qint64 halfWidth = roundHalfUp(double(roundHalfUp(m_options.maximumWidthSeconds * 0.5 * m_sampleRate))
                                         / double(m_hop));
    // Frames a pass reaches on each side; the last `overlap` of them fade out.
    const qint64 reach = std::min<qint64>(halfWidth, std::numeric_limits<int>::max()) + m_overlap;

    for (;;) {
        qint64 frame = pointerFrame(m_data, event);
        // A locked stroke goes on from the end of its partial nearest to the pointer.
        if (pressed && !m_track.frames.isEmpty())
            frame = std::max(m_track.frames.start, std::min(frame, m_track.frames.end() - 1));
        const bool extendsTrack = pressed && m_track.contains(frame);
        const Range before = m_track.frames;

        markHarmonics(frame, bin);

        startCentres(frame, bin, pressed);
        const qint64 last = frame + reach;
        for (qint64 k = frame; k <= last; ++k) {
            const float weight = last - k > m_overlap ? 1.0f : m_taper[size_t(last - k)];
            for (int channel : m_edited) {
                followPeak(k, channel, true);
                writeFrame(k, channel, weight);
                if (extendsTrack)
                    storeForward(k, channel);
            }
        }

        startCentres(frame, bin, pressed);
        m_previous = m_reference;
        const qint64 first = frame - reach;
        for (qint64 k = frame; k >= first; --k) {
            const float weight = k - first > m_overlap ? 1.0f : m_taper[size_t(k - first)];
            for (int channel : m_edited) {
                followPeak(k, channel, false);
                writeFrame(k, channel, weight);
                if (extendsTrack)
                    storeBackward(k, channel);
            }
        }

        if (!pressed || m_track.frames.isEmpty() || m_track.contains(pointerFrame(m_data, event)))
            break;
        // Without a channel to follow the partial cannot grow toward the
        // pointer, and another pass would find it where this one left it.
        if (m_track.frames == before)
            break;
    }
}
