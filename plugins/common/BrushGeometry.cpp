#include "plugins/common/BrushGeometry.h"

#include "pluginapi/ISpectralBuffer.h"
#include "pluginapi/Rounding.h"

#include <QBitArray>
#include <QCoreApplication>
#include <QPainterPath>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace BrushGeometry {

Extent extent(const Shape& shape, double samplesPerPixel, double hzPerPixel, double sampleRate)
{
    Extent result;
    if (shape.spectralUnits) {
        result.timeSamples = double(roundHalfUp(shape.widthSeconds * sampleRate));
        result.frequencyHz = shape.heightHz;
    } else {
        result.timeSamples = std::min(shape.ratio, 1.0) * shape.size * samplesPerPixel;
        result.frequencyHz = shape.size * hzPerPixel / std::max(shape.ratio, 1.0);
    }
    return result;
}

Footprint footprint(const IData& data, const Extent& extent, const Shape& shape)
{
    const IData::Cell cells = data.pointToCell(extent.timeSamples, extent.frequencyHz);
    Footprint result;
    result.halfFrames = cells.frame / 2;
    result.halfBins = cells.bin / 2;
    result.square = shape.square;
    result.hardness = shape.hardnessPercent / 100.0;
    return result;
}

float Footprint::weight(int i, int j) const
{
    const double u = i / (halfFrames + 0.001);
    const double v = j / (halfBins + 0.001);
    const float distance = float(square ? std::max(std::abs(u), std::abs(v)) : std::sqrt(u * u + v * v));
    const double w = (1.0 - double(distance)) / (1.001 - hardness);
    return float(std::clamp(w, 0.0, 1.0));
}

Segment segment(const IData& data, double startTime, double startHz, double time, double hz,
                const Footprint& footprint)
{
    const double dt = time - startTime;
    const double df = hz - startHz;
    const IData::Cell distance = data.pointToCell(dt, df);
    const qint64 frameDabs = qint64(distance.frame) / std::max(footprint.halfFrames, 1);
    const qint64 binDabs = qint64(distance.bin) / std::max(footprint.halfBins, 1);

    Segment result;
    result.count = std::max(std::abs(frameDabs), std::abs(binDabs)) + 1;
    const double count = double(result.count);
    const IData::Cell first = data.pointToCell(startTime + dt / count, startHz + df / count);
    result.firstFrame = first.frame;
    result.firstBin = first.bin;
    result.frameStep = distance.frame / count;
    result.binStep = distance.bin / count;
    return result;
}

std::vector<IData::Cell> Segment::centres() const
{
    std::vector<IData::Cell> cells;
    cells.reserve(size_t(std::max<qint64>(count, 0)));
    double frame = firstFrame;
    double bin = firstBin;
    for (qint64 k = 0; k < count; ++k) {
        cells.push_back(IData::Cell{roundHalfUpToInt(frame), roundHalfUpToInt(bin)});
        frame += frameStep;
        bin += binStep;
    }
    return cells;
}

void prefetchFootprint(ISpectralBuffer& buffer, const Footprint& footprint, IData::Cell centre,
                       const std::vector<int>& channels)
{
    if (channels.empty() || footprint.halfFrames < 0)
        return;
    QBitArray mask(channels.back() + 1);
    for (int channel : channels)
        mask.setBit(channel);
    const qint64 first =
        std::max<qint64>(qint64(centre.frame) - footprint.halfFrames, std::numeric_limits<int>::min());
    const qint64 last = std::min<qint64>(qint64(centre.frame) + footprint.halfFrames, std::numeric_limits<int>::max());
    buffer.prefetch(int(first), int(last - first + 1), mask);
}

bool previewAffordable(const IData& data, const Extent& extent)
{
    bool readable = false;
    const double limit = qApp ? qApp->property("wysiwyglimit").toDouble(&readable) : 0.0;
    if (!readable)
        return false;
    const double cost = double(data.format.channels) * extent.timeSamples
                        * double(data.transformSettings.overlap) * double(data.transformSettings.zeroPadding);
    return cost < limit;
}

bool placesCells(const IData& data)
{
    const double rate = data.format.sampleRate;
    return data.hop() > 0 && data.transformSettings.zeroPadding > 0 && std::isfinite(rate) && rate > 0.0;
}

std::vector<int> editedChannels(const IData& data)
{
    const QBitArray edited = data.channelsMode.writableChannels();
    const int count = std::min(edited.size(), data.format.channels);
    std::vector<int> channels;
    for (int channel = 0; channel < count; ++channel) {
        if (edited.testBit(channel))
            channels.push_back(channel);
    }
    return channels;
}

void addOutline(QPainterPath& drawing, double time, double hz, const Extent& extent, bool square)
{
    const double width = extent.timeSamples;
    const double height = extent.frequencyHz;
    if (square)
        drawing.addRect(QRectF(time - width / 2.0, hz - height / 2.0, width, height));
    else
        drawing.addEllipse(QPointF(time, hz), width / 2.0, height / 2.0);
}

} // namespace BrushGeometry
