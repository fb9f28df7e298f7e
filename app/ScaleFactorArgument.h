#pragma once

#include <QByteArray>
#include <QStringList>

// The "-dpiscaling" factors that may become the Qt scale factor: a number,
// read as Qt reads its variable, from MinimumScaleFactor to
// MaximumScaleFactor. A larger factor grows every window buffer with its
// square until the memory runs out; a smaller one, zero, a negative one or
// one that is not finite makes no usable window.
constexpr double MinimumScaleFactor = 0.5;
constexpr double MaximumScaleFactor = 4.0;

bool isUsableScaleFactor(const QByteArray& factor);

// The arguments of a restart that lowers the "-dpiscaling" factor in force,
// `factor`, as a stored factor is lowered (RunTimeProperties::
// scaleRestartFactor) when the screen is too small for it: `arguments`
// (without the program) with every "-dpiscaling" and its value left out,
// then "-dpiscaling" and the lowered factor. `screenHeightPixels` is the
// screen's height in device pixels. Empty when the factor fits, so that the
// restart itself never restarts again.
QStringList scaleFactorCapRestart(const QStringList& arguments, double factor, double screenHeightPixels);
