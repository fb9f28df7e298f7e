#pragma once

#include <QList>
#include <QString>

class Convert;

// Where the power ruler puts its labelled ticks. Each label is a box of the
// font's line height centred on its tick's row and moved inside the ruler
// where it would stand over an end; no two boxes come closer than
// LabelGap rows. A value on the bottom edge has its tick on the last row,
// as one on the top edge has it on the first.
//
// The halves above and below 0 mirror each other: a value and its negative
// are placed together or not at all, so a range centred on 0 shows the same
// levels in both halves, each once, in order from the edge to the middle.
// In decibels the ticks stand on the 3 dB levels of either sign and "-inf"
// (amplitude 0); other units take the multiples Convert::powerTicks gives
// for that spacing. The highest level the range holds comes first, then
// 0, then the lower levels while room is left, so a ruler tall enough for
// two labels always shows a value besides the middle. A text that already
// stands in a half (or at 0) is not repeated there.
class PowerScaleTicks
{
public:
    static constexpr int LabelGap = 2;

    struct Tick
    {
        double value = 0.0;
        int row = 0;      // The tick's row, 0 at the top, below `height`.
        int labelTop = 0; // The label box spans labelTop .. labelTop + labelHeight.
        QString text;
    };

    // The ticks of a ruler `height` rows high showing amplitudes from `low`
    // (bottom edge) to `high` (top edge), in the unit and text of
    // `convert`, sorted by value. Empty for an unusable range, height or
    // label height.
    static QList<Tick> compute(const Convert& convert, double low, double high, int height, int labelHeight);
};
