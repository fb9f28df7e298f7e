#pragma once

#include <QList>
#include <QPair>

// Where the time line puts the labels of its major ticks. Each label,
// `labelWidth` pixels wide, stands centred on its tick; one that would be
// cut is moved inside, just far enough: right of the left edge, left of
// `rightEdge` (where the unit stands). Ticks closer than tickDistance never
// come from the ruler, so even a moved label clears its neighbours by Gap
// and every tick up to rightEdge keeps its label; a tick beyond it lies
// under the unit and has none.
class TimeLineLabels
{
public:
    static constexpr int Gap = 8;

    struct Label
    {
        int index = 0; // The tick's place in the list given.
        int tick = 0;  // The tick's x.
        int left = 0;  // The label spans left .. left + labelWidth.
    };

    // The least distance between major ticks for labels `labelWidth` wide:
    // a label and a neighbour moved by half its width still Gap apart, one
    // pixel more for ticks rounded to whole pixels, never under 70.
    static int tickDistance(int labelWidth);
    // The labels of the ticks at `ticks` (x ascending).
    static QList<Label> place(const QList<int>& ticks, int labelWidth, int rightEdge);
    // Where the unit, `unitWidth` wide, starts in a ruler `width` wide: at
    // the right end, or left of the marker flags that stand there, each
    // given as the columns (first, last) it covers. Never left of 0.
    static int unitLeft(const QList<QPair<int, int>>& flags, int width, int unitWidth);
};
