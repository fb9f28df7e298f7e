#include "app/ScaleFactorArgument.h"

bool isUsableScaleFactor(const QByteArray& factor)
{
    bool ok = false;
    const double value = factor.toDouble(&ok);
    // The comparisons are false for NaN.
    return ok && value >= MinimumScaleFactor && value <= MaximumScaleFactor;
}
