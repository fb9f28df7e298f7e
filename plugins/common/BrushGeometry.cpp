/*
 * Converts a brush between screen, physical and transform units for tools that paint on a
 * spectrogram. A shape becomes an extent in samples and hertz, then a footprint in frames and bins
 * that weights the cells around a centre, and a pointer movement becomes a row of such centres.
 * Further helpers limit the cells a dab may touch, fetch them ahead, choose the channels and judge
 * the cost of a preview. The functions keep no state and take what they need from the arguments,
 * apart from one limit read from the application object.
 */
#include "plugins/common/BrushGeometry.h"

#include "pluginapi/ILayer.h"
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
        // The size is the longer side in pixels and the ratio shortens the other: size 40 gives 20
        // wide by 40 high at ratio 0.5, and 40 wide by 20 high at ratio 2.
        result.timeSamples = std::min(shape.ratio, 1.0) * shape.size * samplesPerPixel;
        result.frequencyHz = shape.size * hzPerPixel / std::max(shape.ratio, 1.0);
    }
    return result;
}

Footprint footprint(const IData& data, const Extent& extent, const Shape& shape)
{
    const IData::Cell cells = data.pointToCell(extent.timeSamples, extent.frequencyHz);
    Footprint result;
    // Whole-number halves, counted to either side of the centre cell: 5 frames give 2, which
    // covers 5 cells, 4 also give 2, and 1 gives 0, the centre alone.
    result.halfFrames = cells.frame / 2;
    result.halfBins = cells.bin / 2;
    result.square = shape.square;
    result.hardness = shape.hardnessPercent / 100.0;
    return result;
}

float Footprint::weight(int i, int j) const
{
    // The small addend avoids a division by zero when a half is 0. The centre then stays at
    // distance 0, while its neighbour at 1 lands at 1000 and weighs nothing.
    const double u = i / (halfFrames + 0.001);
    const double v = j / (halfBins + 0.001);
    const float distance = float(square ? std::max(std::abs(u), std::abs(v)) : std::sqrt(u * u + v * v));
    // Hardness sets how far full weight reaches before the fade. At 0.5, distance 0.25 gives about
    // 1.5, clamped to 1, and distance 0.75 gives about 0.5. The 1.001 keeps the divisor above 0 at
    // full hardness.
    const double w = (1.0 - double(distance)) / (1.001 - hardness);
    return float(std::clamp(w, 0.0, 1.0));
}

Segment segment(const IData& data, double startTime, double startHz, double time, double hz,
                const Footprint& footprint)
{
    const double dt = time - startTime;
    const double df = hz - startHz;
    const IData::Cell distance = data.pointToCell(dt, df);
    // Dabs are spaced by about half a footprint at most, along whichever axis needs more of them.
    // Moving 10 frames with a half of 4 gives 10 / 4 = 2, plus 1, so 3 dabs.
    const qint64 frameDabs = qint64(distance.frame) / std::max(footprint.halfFrames, 1);
    const qint64 binDabs = qint64(distance.bin) / std::max(footprint.halfBins, 1);

    Segment result;
    result.count = std::max(std::abs(frameDabs), std::abs(binDabs)) + 1;
    const double count = double(result.count);
    // The first dab lies one step past the start, and the last falls at about the end point.
    // Without movement the count is 1 and the dab sits on the pointer.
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
    // The sums keep their fractions and only the stored copies are rounded: from 3 in steps of
    // 3.33 the frames are 3, 6 and 10, where a rounded step would stop at 9.
    double frame = firstFrame;
    double bin = firstBin;
    for (qint64 k = 0; k < count; ++k) {
        cells.push_back(IData::Cell{roundHalfUpToInt(frame), roundHalfUpToInt(bin)});
        frame += frameStep;
        bin += binStep;
    }
    return cells;
}

CellBounds cellBounds(const IData& data, IData::Cell centre)
{
    CellBounds bounds;
    const int hop = data.hop();
    const qint64 points = qint64(data.transformSettings.size) * data.transformSettings.zeroPadding;
    if (hop <= 0 || points <= 0)
        return bounds;

    // Samples from `start` to `end` are reached by the frames centred up to
    // a transform size before and after them.
    const double reach = double(data.transformSettings.size) + double(hop);
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    const auto include = [&](double start, double end) {
        if (!std::isfinite(start) || !std::isfinite(end) || end <= start)
            return;
        // Rounds outward so that partly reached frames count. With size 2048 and hop 512 the reach
        // is 2560, so samples 0 to 5120 give frames -5 to 15.
        first = std::min(first, std::floor((start - reach) / hop));
        last = std::max(last, std::ceil((end + reach) / hop));
    };
    // A dab also reaches as far around its centre as the view is long, so
    // that only a brush wider than two views is cut.
    const Area& view = data.displayArea;
    const double around = std::isfinite(view.timeLength) ? std::fabs(view.timeLength) : 0.0;
    const double centreSample = double(centre.frame) * hop;
    // The extra sample keeps this interval from being empty when the view length is 0, since
    // include skips empty ones.
    include(centreSample - around, centreSample + around + 1.0);
    include(view.time, view.time + view.timeLength);
    for (const ILayer* layer : {data.projectLayer, data.activeLayer}) {
        if (layer) {
            const Range range = layer->range(false);
            include(double(range.start), double(range.start) + double(range.length));
        }
    }
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Clamped while still double, because converting a value outside the range of int is
    // undefined.
    bounds.firstFrame = int(std::clamp(first, lowest, highest));
    bounds.lastFrame = int(std::clamp(last, lowest, highest));

    const qint64 top = std::min<qint64>(points / 2, std::numeric_limits<int>::max());
    bounds.highestBin = int(top);
    bounds.lowestBin = data.transformSettings.type == 1 ? 0 : int(-top);
    return bounds;
}

void prefetchFootprint(ISpectralBuffer& buffer, const Footprint& footprint, IData::Cell centre,
                       const std::vector<int>& channels, const CellBounds& bounds)
{
    // Computed in 64 bits so that a centre near the limits of int cannot overflow when the half is
    // added or subtracted.
    const qint64 first = std::max<qint64>(qint64(centre.frame) - footprint.halfFrames, bounds.firstFrame);
    const qint64 last = std::min<qint64>(qint64(centre.frame) + footprint.halfFrames, bounds.lastFrame);
    if (channels.empty() || first > last)
        return;
    // Relies on ascending channel numbers, as editedChannels returns them: the last one sizes the
    // mask, and a larger one before it would fall outside.
    QBitArray mask(channels.back() + 1);
    for (int channel : channels)
        mask.setBit(channel);
    buffer.prefetch(int(first), int(last - first + 1), mask);
}

bool previewAffordable(const IData& data, const Extent& extent)
{
    bool readable = false;
    const double limit = qApp ? qApp->property("wysiwyglimit").toDouble(&readable) : 0.0;
    // Without an application object, or with a limit that is unset or not a number, no preview
    // counts as affordable.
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
    // The mask and the format may differ in length, so only channels present in both are tested.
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
    // Width and height are full sizes around the centre: the rectangle starts half of each before
    // it, and the ellipse takes the halves as radii.
    const double width = extent.timeSamples;
    const double height = extent.frequencyHz;
    if (square)
        drawing.addRect(QRectF(time - width / 2.0, hz - height / 2.0, width, height));
    else
        drawing.addEllipse(QPointF(time, hz), width / 2.0, height / 2.0);
}

} // namespace BrushGeometry
