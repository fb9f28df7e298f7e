#pragma once

#include <QPointF>
#include <Qt>

#include "pluginapi/Area.h"

class LayerRoot;

// The wheel rule every display widget shares. The angle delta (x, y) becomes
// (0, x + y) when the keyboard modifiers are exactly Alt, and (x + y, 0) when
// they are exactly Shift or when the held mouse buttons are exactly the middle
// button; the rules apply in that order, so Alt with the middle button gives
// (x + y, 0). Each widget passes the modifiers and buttons from its own source
// (the event's, or those asked of InputState).
struct WheelSteps
{
    float x = 0.0f;
    float y = 0.0f;
    // True when one of the three rules folded the delta onto one axis.
    bool folded = false;
};

WheelSteps wheelSteps(QPointF angleDelta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// The zoom factor of `steps` wheel units: 2^(-steps / 480) in single
// precision, so one notch of 120 away from the user gives 2^-0.25 (a zoom in).
float wheelZoomFactor(float steps);

// The area of the root's "Project" group from time 0 on (a group starting
// before 0 loses its negative part); all zero without a group, or when
// nothing of the group lies at or after 0. The bounds of every pan and zoom.
Area projectAreaFromZero(const LayerRoot& root);
