#pragma once

#include "plugins/common/BrushOptions.h"
#include "plugins/common/BrushStroke.h"

class IToolPlugin;
class QAction;
class QCursor;
class QPainterPath;
struct MouseEvent;

// A brush tool that scales the active layer's own spectrum under the brush:
// each cell of a dab gives sign x (w x X x s), with X the active layer's bin
// there, w the footprint weight and s the strength. Applied, a stroke turns
// X into (1 + sign x w x s) x X: the Eraser (sign -1) takes the spectrum
// away, down to silence at full weight and strength; the Amplifier (sign
// +1) raises it, to twice the amplitude at 100 %.
//
// The strength is the strength field's percentage, times the pen pressure
// while the pen-pressure button is checked and the record is pressed.
// Every dab reads the spectrum as it was when the stroke began, since the
// active layer changes only at the end.
//
// The tool's ToolPlugin owns one and forwards to it. GUI thread only.
class ScalingBrush
{
public:
    struct Identity
    {
        const char* actionText; // translated in the context "ToolPlugin"
        const char* iconPath;
        float sign;
        BrushOptions::StrengthField strength;
    };

    explicit ScalingBrush(const Identity& identity);

    // The tool action (checkable, the tool button's default action; its
    // text names the history steps) and the options on the tool's bar.
    void initialize(IToolPlugin& tool);
    bool execute(IToolPlugin& tool, const MouseEvent& event, QCursor& cursor, QPainterPath& drawing);
    void resetSettings() { m_options.resetSettings(); }

private:
    Identity m_identity;
    QAction* m_toolAction = nullptr;
    BrushOptions m_options;
    BrushStroke m_stroke;
};
