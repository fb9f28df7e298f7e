/*
 * Loads an image and, when given a width, replaces it with a smoothly scaled copy.
 */
#include "widgets/QPixmapExt.h"
#include "pluginapi/Rounding.h"

#include <QGuiApplication>

#include <cmath>

QPixmapExt::QPixmapExt(const QString& path, int width, int height)
    : QPixmap(path)
{
    if (width <= 0 || isNull())
        return;
    const double ratio = qApp->devicePixelRatio();
    const int w = roundHalfUpToInt(width * ratio);
    // At ratio 2, width 16 alone gives 32 by 32; height 24 makes it 32 by 48.
    const int h = roundHalfUpToInt((height != 0 ? height : width) * ratio);
    QPixmap::operator=(scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
