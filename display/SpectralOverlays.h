#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SpectralMarker.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <vector>

class Convert;
class QFont;
class QPainterPath;

// The line segments of a cubic Bezier curve from p0 to p3: 2 (count + 1)
// points, p0, each of the count inner points twice, then p3, so that
// consecutive pairs are the count + 1 segments. The inner points are the
// curve at k / (count + 1), found by forward differences in double precision.
std::vector<QPointF> flattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int count);

// The geometry of the spectrogram's overlays, apart from any drawing: vertex
// lists in the two coordinate systems of the overlays, label images and
// quads. Plot coordinates: x a time in samples minus the visible time, y a
// warped frequency. Pixel coordinates: the widget's, origin top-left, y down.
// Pure functions of their arguments; any thread.
class SpectralOverlays
{
public:
    // Maps (time in samples, frequency in Hz) to widget pixels through the
    // frequency scale, point by point.
    struct PixelMapping
    {
        const Convert* convert = nullptr;
        Area warped; // Convert::warpArea of the visible area
        QSize size;
        QPointF pixel(QPointF timeFreq) const;
    };

    // Grid lines (pairs of plot vertices): a horizontal line per frequency
    // tick 30 pixels apart, then a vertical one per time tick 70 apart.
    static std::vector<QPointF> gridLines(const Convert& convert, const Area& area, QSize size);
    // Vertical lines (pairs) over the visible height: at each marker's
    // position (length 0 or less) or, with `regions`, at both edges of each
    // region (length above 0).
    static std::vector<QPointF> markerLines(const MarkerList& markers, bool regions, const Area& warped);
    // The transport's line (a pair) over the visible height, in the middle
    // of the column of a view `width` pixels wide that the position lies in
    // (WideLines::columnCentre), so that a position at the visible start
    // still lights the first column.
    static std::vector<QPointF> transportLine(qint64 position, const Area& warped, int width);

    // One spectral record's shape in pixels: a region's line loop through
    // its four corners, or a marker's cross (two lines, arms 5 pixels),
    // which is left out (empty) when it lies wholly outside the widget.
    struct Shape
    {
        bool region = false;
        std::vector<QPointF> vertices;
    };
    static Shape spectralShape(const SpectralMarker& marker, const PixelMapping& mapping);

    // A label standing on its anchor: the region's upper-left corner on
    // screen, or 2 pixels right of the marker's centre.
    static QPointF labelAnchor(const SpectralMarker& marker, const PixelMapping& mapping);
    // The label image and the quad it covers, cut to the widget's columns
    // before the image is made, so a long description costs no more than the
    // visible part. A null image when nothing is visible or the text is empty.
    // The image has `pixelRatio` pixels per widget pixel (its device pixel
    // ratio), so the text is as sharp as the screen; the quad is in widget
    // pixels.
    struct Label
    {
        QImage image;
        QRectF quad;
    };
    static Label label(const QString& description, const QFont& font, QPointF anchor, int widgetWidth,
                       double pixelRatio = 1.0);

    // The points of the tool path (in samples and Hz) as pairs: each line-to
    // cut at 10 % and 30 % (rising frequency) or 70 % and 90 %, each piece in
    // 8 segments; each curve-to by flattenCubic with 16 inner points.
    static std::vector<QPointF> toolPathPoints(const QPainterPath& path);

    // The control points' quads in pixels: 8 pixels wide, 12 for the
    // hovered one.
    static std::vector<QRectF> controlQuads(const ControlPointList& points, int hovered,
                                            const PixelMapping& mapping);
};
