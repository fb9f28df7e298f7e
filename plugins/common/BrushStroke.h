#pragma once

#include "plugins/common/BrushGeometry.h"

#include "pluginapi/Complex.h"
#include "pluginapi/IData.h"
#include "pluginapi/MouseEvent.h"

class QCursor;
class QPainterPath;

// What one dab of a brush tool gives a cell: the value for the cell (frame,
// channel, bin) at the footprint weight `weight`. The rule may read the
// active layer's buffer; it runs only inside BrushStroke::execute.
class BrushDabRule
{
public:
    virtual ~BrushDabRule() = default;
    virtual Complex value(float weight, int frame, int channel, int bin) = 0;
    // A rule that never reads the active layer's bins: the stroke neither
    // analyses the frames under a dab nor keeps the active layer's analysed
    // frames after a pressed record (it drops them, see execute()).
    virtual bool readsActiveLayer() const { return true; }
};

// The stroke of the brush tools that paint the active layer: the pointer
// records become overlapping dabs in the ActivePreview layer (the active
// layer's preview), which the release adds into the active layer as one
// undoable step. While the pointer hovers, one dab at the pointer is
// previewed there when "wysiwyglimit" allows; the brush outline replaces the
// cursor in every case.
//
// Phases from the previous pressure q and the pressure p: begin (q <= 0 <
// p), drag (both above 0), end (q > 0 >= p, also p = -1 when the pointer
// leaves), hover (neither above 0). A begin that can paint drops the
// selection; begin and hover empty both previews. Pressed records stamp the
// segment from the previous position (from the last pressed point while
// exactly Shift is held) to the pointer; a cell keeps the stronger of what
// it holds and what a dab gives it; after the dabs of a pressed record a
// rule that does not read the active layer has that layer's buffer drop its
// cached frames. execute() answers true at the end, when the stroke was
// applied.
//
// Refused (forbidden cursor, drawing kept, nothing stamped or applied, the
// selection kept): no active layer, the active layer not heard or a group,
// no edited channel, a transform or sample rate that cannot place a cell, a
// missing layer or buffer. The answer is false, but for a refused end of a
// stroke that began painting: that stroke dropped the selection, and its
// step must hold that. A refused end leaves the stroke in ActivePreview
// until the next begin or hover empties it.
//
// GUI thread, inside the program's write lock; the program writes the
// stamped frames back after each call.
class BrushStroke
{
public:
    bool execute(IData& data, const BrushGeometry::Shape& shape, const MouseEvent& event, QCursor& cursor,
                 QPainterPath& drawing, BrushDabRule& rule);

    // Time (samples) and frequency (Hz) of the last pressed record; 0 and 0
    // until the first.
    double lastPressedTime() const { return m_lastPressedTime; }
    double lastPressedHz() const { return m_lastPressedHz; }

private:
    static bool canPaint(IData& data);

    double m_lastPressedTime = 0.0;
    double m_lastPressedHz = 0.0;
    // The stroke under way began on a layer it could paint.
    bool m_painting = false;
};
