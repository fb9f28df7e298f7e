/*
 * Checks a scale factor given as text against the allowed range, and builds the argument list for
 * a restart with a lower factor.
 */
#include "app/ScaleFactorArgument.h"

#include "app/RunTimeProperties.h"

bool isUsableScaleFactor(const QByteArray& factor)
{
    bool ok = false;
    const double value = factor.toDouble(&ok);
    // The comparisons are false for NaN.
    return ok && value >= MinimumScaleFactor && value <= MaximumScaleFactor;
}

QStringList scaleFactorCapRestart(const QStringList& arguments, double factor, double screenHeightPixels)
{
    const QVariant lowered = RunTimeProperties::scaleRestartFactor(factor, screenHeightPixels);
    // Only a strictly lower factor gives a restart; the negated comparison also gives up when
    // either side is NaN.
    if (!lowered.isValid() || !(lowered.toDouble() < factor))
        return {};
    QStringList restart;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-dpiscaling"))
            ++i;
        else
            restart << arguments.at(i);
    }
    return restart + QStringList{QStringLiteral("-dpiscaling"), lowered.toString()};
}
