/*
 * Works out, once per run, the numbers the reverb code loops over: frames, stored bins, writable
 * channels and rate. The factory reads them from the data block and the source layer and decides
 * last whether they can be used at all. The conversion from seconds to frames relies on that
 * decision, because it divides by the hop.
 */
#include "plugins/jorrel/ReverbGeometry.h"

#include "pluginapi/IData.h"
#include "pluginapi/ILayer.h"

#include <algorithm>
#include <cmath>

namespace {

// Frame numbers stay well inside int, with room for the overlap the
// analysis reads beyond them.
constexpr qint64 FrameLimit = 1 << 30;

// The most stored bins a spectrum has: a transform of 2^20 points.
constexpr qint64 MaxBins = 1 << 20;

int boundedFrame(qint64 frame)
{
    // Clamped while still 64 bits wide, so the narrowing to int cannot change the value.
    return int(std::clamp(frame, -FrameLimit, FrameLimit));
}

} // namespace

qint64 ReverbGeometry::framesIn(double seconds) const
{
    if (!m_usable)
        return 0;
    const qint64 samples = roundHalfUp(seconds * sampleRate);
    // At 44100 Hz with a hop of 512, 2 s are 88200 samples, or 172.27 hops, which gives 172
    // frames.
    return std::clamp(roundHalfUp(double(samples) / double(hop)), qint64(0), MaxFrameSpan);
}

ReverbGeometry ReverbGeometry::of(const IData& data, const ILayer& source)
{
    ReverbGeometry geometry;
    const IData::TransformSettings& transform = data.transformSettings;
    geometry.overlap = transform.overlap;
    geometry.hop = data.hop();
    geometry.sampleRate = data.format.sampleRate;

    const qint64 points = qint64(transform.size) * transform.zeroPadding;
    const bool real = transform.type == 1;
    // A real transform of 2048 points with a padding factor of 2 has 4096 points and stores 2049
    // bins. Other sizes leave bins at 0, which makes the geometry unusable.
    if (transform.size > 0 && transform.zeroPadding > 0 && points <= MaxBins)
        geometry.bins = int(real ? points / 2 + 1 : points);

    const int formatChannels = std::max(0, data.format.channels);
    const QBitArray writable = data.channelsMode.writableChannels();
    geometry.channelMask = QBitArray(formatChannels);
    // The two channel counts may differ; stopping at the smaller keeps both bit arrays within
    // bounds.
    for (int channel = 0; channel < std::min(formatChannels, writable.size()); ++channel) {
        if (writable.testBit(channel)) {
            geometry.channelMask.setBit(channel);
            geometry.channels.push_back(channel);
        }
    }

    const Range range = source.range(false);
    if (geometry.hop > 0) {
        geometry.first = boundedFrame(roundHalfUp(double(range.start) / double(geometry.hop)));
        geometry.last = boundedFrame(roundHalfUp(double(range.start + range.length) / double(geometry.hop)));
    }

    const bool suitsSamples = real == (data.format.sampleType == SamplingFormat::Real);
    geometry.m_usable = geometry.hop > 0 && geometry.bins > 0 && suitsSamples && std::isfinite(geometry.sampleRate)
                        && geometry.sampleRate > 0.0 && !geometry.channels.empty();
    geometry.sourceLength = range.length;
    return geometry;
}
