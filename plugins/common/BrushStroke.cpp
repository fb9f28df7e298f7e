#include "plugins/common/BrushStroke.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QCursor>
#include <QPainterPath>

#include <vector>

namespace {

float squaredMagnitude(Complex value)
{
    return value.re * value.re + value.im * value.im;
}

enum class Write { Replace, KeepStronger };

// One dab into ActivePreview. Replace writes every value as it comes (the
// hover preview, into an emptied layer); KeepStronger writes only the
// values stronger than what their cells hold, since writing back the held
// value would change nothing but mark its frame for writing back.
void stampDab(IData& data, const BrushGeometry::Footprint& footprint, IData::Cell centre,
              const std::vector<int>& channels, BrushDabRule& rule, Write write)
{
    const BrushGeometry::CellBounds bounds = BrushGeometry::cellBounds(data, centre);
    ISpectralBuffer& preview = *data.activePreviewBuffer;
    if (rule.readsActiveLayer())
        BrushGeometry::prefetchFootprint(*data.activeBuffer, footprint, centre, channels, bounds);
    // An emptied ActivePreview (the hover preview's) has nothing to analyse.
    if (write == Write::KeepStronger)
        BrushGeometry::prefetchFootprint(preview, footprint, centre, channels, bounds);

    BrushGeometry::forEachCell(footprint, centre, channels, bounds, [&](int frame, int channel, int bin, float weight) {
        const Complex value = rule.value(weight, frame, channel, bin);
        if (write == Write::KeepStronger
            && !(squaredMagnitude(value) > squaredMagnitude(preview.bin(frame, channel, bin))))
            return;
        preview.setBin(frame, channel, bin, value);
    });
}

} // namespace

bool BrushStroke::canPaint(IData& data)
{
    ILayer* active = data.activeLayer;
    return active && data.layerRoot.isAudible(active) && !active->isGroup()
           && !BrushGeometry::editedChannels(data).empty() && BrushGeometry::placesCells(data)
           && data.activePreviewLayer && data.activeBuffer && data.activePreviewBuffer;
}

bool BrushStroke::execute(IData& data, const BrushGeometry::Shape& shape, const MouseEvent& event, QCursor& cursor,
                          QPainterPath& drawing, BrushDabRule& rule)
{
    const bool pressed = event.pressure > 0.0f;
    const bool wasPressed = event.lastPressure > 0.0f;
    const bool begins = pressed && !wasPressed;
    const bool ends = !pressed && wasPressed;

    // A new stroke and hovering start from empty previews.
    if (!wasPressed) {
        if (data.activePreviewBuffer)
            data.activePreviewBuffer->clear();
        if (data.selectionPreviewBuffer)
            data.selectionPreviewBuffer->clear();
    }

    if (!canPaint(data)) {
        cursor = QCursor(Qt::ForbiddenCursor);
        // A stroke that could not paint leaves the selection as it was; one
        // that lost its layer on the way still ends its step, since the
        // selection it dropped must be undone with it.
        const bool endsPainting = ends && m_painting;
        if (!pressed)
            m_painting = false;
        return endsPainting;
    }
    cursor = QCursor(Qt::BlankCursor);

    // A new stroke drops the selection.
    if (begins) {
        m_painting = true;
        if (data.selectionBuffer)
            data.selectionBuffer->clear();
    }

    const BrushGeometry::Extent extent =
        BrushGeometry::extent(shape, event.timeStep, event.freqStep, data.format.sampleRate);
    const BrushGeometry::Footprint footprint = BrushGeometry::footprint(data, extent, shape);
    const std::vector<int> channels = BrushGeometry::editedChannels(data);

    if (event.pressure == 0.0f && !ends && BrushGeometry::previewAffordable(data, extent))
        stampDab(data, footprint, data.pointToCell(event.time, event.freq), channels, rule, Write::Replace);

    if (pressed) {
        // Exactly Shift draws a straight line on from the last pressed point.
        const bool fromLastPress = event.modifiers == int(Qt::ShiftModifier);
        const double startTime = fromLastPress ? m_lastPressedTime : event.lastTime;
        const double startHz = fromLastPress ? m_lastPressedHz : event.lastFreq;
        const BrushGeometry::Segment segment =
            BrushGeometry::segment(data, startTime, startHz, event.time, event.freq, footprint);
        for (const IData::Cell& centre : segment.centres())
            stampDab(data, footprint, centre, channels, rule, Write::KeepStronger);
        // Such a rule reads nothing of the active layer, so its cached
        // frames serve no dab: they are let go after every pressed record.
        if (!rule.readsActiveLayer())
            data.activeBuffer->dropAll();
    }

    if (ends) {
        // The program wrote the stroke's frames into ActivePreview after
        // each earlier call; the active layer's cached frames are written
        // back before its samples change under them.
        data.activePreviewBuffer->flush();
        data.activeBuffer->dropAll();
        data.activeLayer->mixFromPointer(data.activePreviewLayer, false, 1.0f);
        data.activePreviewBuffer->clear();
        if (data.selectionPreviewBuffer)
            data.selectionPreviewBuffer->clear();
    }

    drawing = QPainterPath();
    if (event.pressure >= 0.0f)
        BrushGeometry::addOutline(drawing, event.time, event.freq, extent, shape.square);

    if (pressed) {
        m_lastPressedTime = event.time;
        m_lastPressedHz = event.freq;
    } else {
        m_painting = false;
    }
    return ends;
}
