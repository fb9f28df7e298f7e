#include "QPixmapExt.h"

#include <QGuiApplication>

#include <cmath>

QPixmapExt::QPixmapExt(const QString& path, int width, int height)
    : QPixmap(path)
{
    if (width <= 0 || isNull())
        return;
    const double ratio = qApp->devicePixelRatio();
    const int w = int(std::floor(width * ratio + 0.5));
    const int h = int(std::floor((height != 0 ? height : width) * ratio + 0.5));
    QPixmap::operator=(scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
