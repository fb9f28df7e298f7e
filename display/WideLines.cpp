/*
 * Widens line segments into quads of a fixed device width. The work is done in pixels, because
 * clip units differ in size along x and y and would make the thickness depend on the direction.
 */
#include "display/WideLines.h"

#include <QVector4D>

#include <algorithm>
#include <cmath>

int WideLines::deviceWidth(double pixelRatio)
{
    // Rounds to whole pixels but not below one: 1.5 gives 2, and 0.4 rounds to 0 and is raised to
    // 1.
    return std::max(1, int(std::lround(pixelRatio)));
}

double WideLines::columnCentre(double x)
{
    return std::floor(x) + 0.5;
}

std::vector<QVector2D> WideLines::triangles(const std::vector<QVector2D>& segments, const QMatrix4x4& matrix,
                                            QSize viewport, float width)
{
    std::vector<QVector2D> result;
    if (viewport.isEmpty())
        return result;
    const float halfWidth = float(viewport.width()) / 2.0f;
    const float halfHeight = float(viewport.height()) / 2.0f;
    // Clip coordinates to device pixels and back (y kept upwards: only the
    // lengths matter).
    const auto toPixels = [&](const QVector2D& point) {
        // x and y are used without a division by w, so the matrix must keep w at 1, as an
        // orthographic one does.
        const QVector4D clip = matrix * QVector4D(point.x(), point.y(), 0.0f, 1.0f);
        return QVector2D(clip.x() * halfWidth, clip.y() * halfHeight);
    };
    const auto toClip = [&](const QVector2D& pixels) {
        return QVector2D(pixels.x() / halfWidth, pixels.y() / halfHeight);
    };
    result.reserve(segments.size() / 2 * 6);
    // A last point without a partner is ignored.
    for (size_t i = 0; i + 1 < segments.size(); i += 2) {
        const QVector2D a = toPixels(segments[i]);
        const QVector2D b = toPixels(segments[i + 1]);
        const QVector2D direction = b - a;
        const float length = direction.length();
        const QVector2D across = length > 0.0f ? QVector2D(-direction.y(), direction.x()) / length
                                               : QVector2D(1.0f, 0.0f);
        // Half the width goes to either side: a horizontal segment at width 2 gets the offset (0,
        // 1).
        const QVector2D offset = across * (width / 2.0f);
        const QVector2D a1 = toClip(a - offset);
        const QVector2D a2 = toClip(a + offset);
        const QVector2D b1 = toClip(b - offset);
        const QVector2D b2 = toClip(b + offset);
        result.insert(result.end(), {a1, b1, b2, a1, b2, a2});
    }
    return result;
}
