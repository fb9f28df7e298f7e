#pragma once

#include <QByteArray>

// The "-dpiscaling" factors that may become the Qt scale factor: a number,
// read as Qt reads its variable, from MinimumScaleFactor to
// MaximumScaleFactor. A larger factor grows every window buffer with its
// square until the memory runs out; a smaller one, zero, a negative one or
// one that is not finite makes no usable window.
constexpr double MinimumScaleFactor = 0.5;
constexpr double MaximumScaleFactor = 4.0;

bool isUsableScaleFactor(const QByteArray& factor);
