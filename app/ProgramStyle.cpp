/*
 * Lets Fusion do the drawing and replaces a single metric; all others pass through to the base.
 */
#include "app/ProgramStyle.h"

#include <QStyleFactory>

// The proxy takes ownership of the Fusion style.
ProgramStyle::ProgramStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

int ProgramStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_ToolBarExtensionExtent)
        return OverflowExtent;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
