/*
 * Loads an image, can repaint it in one colour while its alpha keeps the shape, scales it for the
 * screen's pixel ratio and gives the icon a normal and a dimmed pixmap. Both come from one pixel
 * buffer: the dimming overwrites it in place, so the normal pixmap has to be taken first.
 */
#include "widgets/IconBuilder.h"
#include "pluginapi/Rounding.h"

#include <QColor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QVariant>

#include <cmath>

namespace {

QRgb iconColor()
{
    // Read from the application object directly: this library stays below
    // the one that wraps the settings.
    QString colorName = QStringLiteral("#d0d0d0");
    if (qApp) {
        const QVariant value = qApp->property("coloricon");
        if (value.isValid())
            colorName = value.toString();
    }
    // The alpha byte is cleared so that the caller can OR the colour into a pixel that kept its
    // own alpha.
    return QColor(colorName).rgb() & RGB_MASK;
}

} // namespace

void makeIcon(QIcon& icon, const QString& path, unsigned width, unsigned height, bool tint, QIcon::State state)
{
    QImage image(path);
    if (image.isNull())
        return;
    // The loops below treat a pixel as one 32-bit value with plain, not premultiplied, alpha,
    // which this format gives.
    image = image.convertToFormat(QImage::Format_ARGB32);

    if (tint) {
        const QRgb color = iconColor();
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = (line[x] & ~RGB_MASK) | color;
        }
    }

    if (width > 0) {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
        const unsigned h = height > 0 ? height : width;
        const QSize size(roundHalfUpToInt(width * ratio), roundHalfUpToInt(h * ratio));
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
    }
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);

    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Shifting down by 26 and up by 24 divides the alpha by four, rounding down: 255 becomes
        // 63.
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((line[x] >> 26) << 24) | (line[x] & RGB_MASK);
    }
    icon.addPixmap(QPixmap::fromImage(image), QIcon::Disabled, state);
}
