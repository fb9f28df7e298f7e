#pragma once

#include "pluginapi/IData.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <vector>

class QPainterPath;

// The footprint of the brush tools in the time-frequency plane, the dabs
// that a pointer movement stamps, the channels they edit and the outline
// that stands in for the cursor. The cell mappings take the transform and
// the sample rate from the tool's IData, which must place cells (see
// placesCells(); the tools check it before they paint). GUI thread only.
namespace BrushGeometry {

// The option values that shape a brush, as the option bar shows them.
struct Shape
{
    bool square = false;
    bool spectralUnits = false;
    double size = 32.0;      // view pixels, longer side (screen units)
    double ratio = 1.0;      // width : height in view pixels (screen units)
    double widthSeconds = 0.5;
    double heightHz = 500.0;
    double hardnessPercent = 50.0;
};

// The brush's extent at the pointer: in screen units from the size, the
// aspect ratio and what one view pixel spans there; in spectral units the
// width in whole samples (halves up) and the height.
struct Extent
{
    double timeSamples = 0.0;
    double frequencyHz = 0.0;
};
Extent extent(const Shape& shape, double samplesPerPixel, double hzPerPixel, double sampleRate);

// Half extents in cells: the footprint covers frames -a..a and bins -b..b
// around its centre.
struct Footprint
{
    int halfFrames = 0; // a
    int halfBins = 0;   // b
    bool square = false;
    double hardness = 0.5; // 0..1: share of the radius at full weight

    // The weight of the cell at offset (i, j) from the centre, in 0..1:
    // full up to the distance hardness - 0.001, falling linearly to 0 at
    // distance 1 (the edge); the distance is that of a square or an ellipse
    // normalised to the half extents, held in single precision.
    float weight(int i, int j) const;
};
Footprint footprint(const IData& data, const Extent& extent, const Shape& shape);

// The dabs from a start point to the pointer: `count` centres, the first at
// (firstFrame, firstBin), each next one a step further, each rounded to its
// cell (halves up). They lie at 1/count, 2/count, .. 1 of the way, at most
// half a footprint apart on either axis; the start is not stamped again.
struct Segment
{
    qint64 count = 1;
    double firstFrame = 0.0;
    double firstBin = 0.0;
    double frameStep = 0.0;
    double binStep = 0.0;

    // The rounded centres in stamping order, the real centre advancing by
    // the step from one to the next.
    std::vector<IData::Cell> centres() const;
};
Segment segment(const IData& data, double startTime, double startHz, double time, double hz,
                const Footprint& footprint);

// The cells a dab centred on `centre` may change, whatever extent the
// options hold: the frames from the first to the last that reach the view,
// the project, the active layer or the samples within a view's length of
// the centre (a frame's samples span the transform size around it), and
// the bins the spectrum holds, 0 .. N*R/2 for real transforms and
// -N*R/2 .. N*R/2 for complex ones. Bins beyond those read as zero and keep
// nothing written; frames beyond them hold no samples and lie out of sight,
// so only a brush wider than two views is cut. Within the range of int;
// empty while the transform places no cells.
struct CellBounds
{
    int firstFrame = 0;
    int lastFrame = -1;
    int lowestBin = 0;
    int highestBin = -1;
};
CellBounds cellBounds(const IData& data, IData::Cell centre);

// Calls visit(frame, channel, bin, weight) for every cell of the footprint
// centred on `centre` that lies within `bounds`: frame offsets outermost,
// then the channels, then the bin offsets. The work and memory follow the
// bounded cells, not the footprint's extent.
template <typename Visit>
void forEachCell(const Footprint& footprint, IData::Cell centre, const std::vector<int>& channels,
                 const CellBounds& bounds, Visit&& visit)
{
    const qint64 firstFrame = std::max<qint64>(qint64(centre.frame) - footprint.halfFrames, bounds.firstFrame);
    const qint64 lastFrame = std::min<qint64>(qint64(centre.frame) + footprint.halfFrames, bounds.lastFrame);
    const qint64 lowestBin = std::max<qint64>(qint64(centre.bin) - footprint.halfBins, bounds.lowestBin);
    const qint64 highestBin = std::min<qint64>(qint64(centre.bin) + footprint.halfBins, bounds.highestBin);
    if (firstFrame > lastFrame || lowestBin > highestBin)
        return;
    std::vector<float> weights(size_t(highestBin - lowestBin + 1));
    for (qint64 frame = firstFrame; frame <= lastFrame; ++frame) {
        const int i = int(frame - centre.frame);
        for (qint64 bin = lowestBin; bin <= highestBin; ++bin)
            weights[size_t(bin - lowestBin)] = footprint.weight(i, int(bin - centre.bin));
        for (int channel : channels) {
            for (qint64 bin = lowestBin; bin <= highestBin; ++bin)
                visit(int(frame), channel, int(bin), weights[size_t(bin - lowestBin)]);
        }
    }
}

// Has `buffer` analyse in one batch (in parallel where Qt's pool allows)
// the frames of `channels` within `bounds` that the footprint centred on
// `centre` covers, which reading them bin by bin would analyse one by one.
void prefetchFootprint(ISpectralBuffer& buffer, const Footprint& footprint, IData::Cell centre,
                       const std::vector<int>& channels, const CellBounds& bounds);

// Whether the hover preview of one dab is cheap enough: channels x T x
// overlap x zero padding (the spectral values of the frames one dab
// covers) is below the application property "wysiwyglimit". A limit that
// is missing or does not read as a number allows no preview.
bool previewAffordable(const IData& data, const Extent& extent);

// Whether cells can be placed: a hop above 0, a zero padding above 0 and a
// finite sample rate above 0. Every function below that maps to cells
// expects it.
bool placesCells(const IData& data);

// The channels a brush edits, ascending: those of the audible mask (solo
// when any channel is soloed, else enabled) that are also selected, below
// the channel count.
std::vector<int> editedChannels(const IData& data);

// Adds the brush outline for the pointer at (time, hz) to `drawing`, in
// samples and Hz: a rectangle (square shape) or an ellipse of the extent.
void addOutline(QPainterPath& drawing, double time, double hz, const Extent& extent, bool square);

} // namespace BrushGeometry
