/*
 * Turns wheel deltas into steps along the axes and a zoom factor, and supplies the project area
 * that bounds panning and zooming.
 */
#include "display/WheelInput.h"

#include <cmath>

#include "core/LayerRoot.h"
#include "pluginapi/ILayer.h"

WheelSteps wheelSteps(QPointF angleDelta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    WheelSteps steps{float(angleDelta.x()), float(angleDelta.y()), false};
    if (modifiers == Qt::AltModifier) {
        steps = {0.0f, steps.x + steps.y, true};
    } else if (modifiers == Qt::ShiftModifier) {
        steps = {steps.x + steps.y, 0.0f, true};
    }
    // Not an else branch: it folds what the modifiers left. Their folding keeps the sum, so (0,
    // 120) under Alt still gives (120, 0).
    if (buttons == Qt::MiddleButton)
        steps = {steps.x + steps.y, 0.0f, true};
    return steps;
}

float wheelZoomFactor(float steps)
{
    return std::exp2(steps / -480.0f);
}

Area projectAreaFromZero(const LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    if (!project)
        return {};
    return project->area(false).clippedFrom(0.0);
}
