/*
 * Turns grid, markers, transport position, tool path and control points into the vertex lists,
 * label images and quads that SpectralChannel's draw methods pass to OverlayRenderer. Grid, time
 * marker and transport lines are given as time from the area's left edge and warped frequency, for
 * drawPlot. Spectral markers, labels and control points go through PixelMapping to widget pixels.
 * Tool path points stay in time and frequency until the caller maps them. Vertices come in pairs,
 * one per line segment, except for spectral regions, whose corners form a loop. No state is kept
 * between calls.
 */
#include "display/SpectralOverlays.h"

#include "core/Convert.h"
#include "display/WideLines.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Both distances equal the ones SpectralChannel::snapPosition passes for its ticks; they must
// change together, or the pointer would snap beside the drawn lines.
constexpr int GridFreqDistance = 30;
constexpr int GridTimeDistance = 70;
constexpr double CrossArm = 5.0;
constexpr double LabelOffset = 2.0;
constexpr int LineSegments = 8;
constexpr int CurveInnerPoints = 16;

void addVertical(std::vector<QPointF>& vertices, double x, const Area& warped)
{
    vertices.emplace_back(x, warped.frequency);
    vertices.emplace_back(x, warped.frequency + warped.frequencyLength);
}

QPointF lerp(QPointF p, QPointF q, double t)
{
    return p + (q - p) * t;
}

} // namespace

// Steps along the curve with forward differences, so each point costs three additions. Inner
// points are stored twice, as the end of one segment and the start of the next: count = 1 gives
// p0, middle, middle, p3. The last point is p3 itself, free of accumulated rounding.
std::vector<QPointF> flattenCubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3, int count)
{
    std::vector<QPointF> points;
    points.reserve(size_t(2 * (count + 1)));
    points.push_back(p0);
    const double dt = 1.0 / (count + 1);
    const double dt2 = dt * dt;
    const double dt3 = dt2 * dt;
    // Cubic and quadratic coefficients of the curve as a polynomial in t; the third difference of
    // a cubic is constant.
    const QPointF a = p3 - p0 + 3.0 * (p1 - p2);
    const QPointF b = 3.0 * (p0 - 2.0 * p1 + p2);
    QPointF d1 = 3.0 * (p1 - p0) * dt + b * dt2 + a * dt3;
    QPointF d2 = 2.0 * b * dt2 + 6.0 * a * dt3;
    const QPointF d3 = 6.0 * a * dt3;
    QPointF point = p0;
    for (int k = 0; k < count; ++k) {
        // Each difference is used before it is advanced; another order would leave the curve.
        point += d1;
        d1 += d2;
        d2 += d3;
        points.push_back(point);
        points.push_back(point);
    }
    points.push_back(p3);
    return points;
}

// Only the frequency is warped, and y is flipped: a point a quarter of the way up a view 400
// pixels high lands at y = 300. The area's lengths must not be 0.
QPointF SpectralOverlays::PixelMapping::pixel(QPointF timeFreq) const
{
    const QPointF w = convert->warpPoint(timeFreq);
    return {(timeFreq.x() - warped.time) * size.width() / warped.timeLength,
            size.height() - (w.y() - warped.frequency) * size.height() / warped.frequencyLength};
}

std::vector<QPointF> SpectralOverlays::gridLines(const Convert& convert, const Area& area, QSize size)
{
    const Area warped = convert.warpArea(area);
    std::vector<QPointF> vertices;
    for (const auto& tick : convert.freqTicks(area, size.height(), GridFreqDistance)) {
        vertices.emplace_back(0.0, tick.second);
        vertices.emplace_back(warped.timeLength, tick.second);
    }
    for (double tick : convert.timeTicks(area, size.width(), GridTimeDistance))
        addVertical(vertices, tick - warped.time, warped);
    return vertices;
}

// One call handles one kind, so each can have its colour: plain markers give one line, those with
// a positive length give a line at either end.
std::vector<QPointF> SpectralOverlays::markerLines(const MarkerList& markers, bool regions, const Area& warped)
{
    std::vector<QPointF> vertices;
    for (const Marker& marker : markers) {
        const double position = double(marker.position);
        if (!regions && marker.length <= 0) {
            addVertical(vertices, position - warped.time, warped);
        } else if (regions && marker.length > 0) {
            addVertical(vertices, position - warped.time, warped);
            addVertical(vertices, position + double(marker.length) - warped.time, warped);
        }
    }
    return vertices;
}

std::vector<QPointF> SpectralOverlays::transportLine(qint64 position, const Area& warped, int width)
{
    std::vector<QPointF> vertices;
    double x = double(position) - warped.time;
    // The line is aligned in pixel units and converted back. Without a width or a time length
    // there is no pixel scale, and the exact position stays.
    if (width > 0 && warped.timeLength > 0.0) {
        const double pixelsPerSample = width / warped.timeLength;
        x = WideLines::columnCentre(x * pixelsPerSample) / pixelsPerSample;
    }
    addVertical(vertices, x, warped);
    return vertices;
}

SpectralOverlays::Shape SpectralOverlays::spectralShape(const SpectralMarker& marker, const PixelMapping& mapping)
{
    Shape shape;
    const QPointF p0 = mapping.pixel(QPointF(marker.time, marker.freq));
    // One positive extent is enough for a region. The corners follow the outline, as a line loop
    // needs.
    if (marker.width > 0.0 || marker.height > 0.0) {
        shape.region = true;
        const QPointF p1 = mapping.pixel(QPointF(marker.time + marker.width, marker.freq + marker.height));
        shape.vertices = {p0, QPointF(p1.x(), p0.y()), p1, QPointF(p0.x(), p1.y())};
        return shape;
    }
    const double x = p0.x();
    const double y = p0.y();
    // Drops a cross only when it lies wholly outside: x = -4 still shows one pixel of its right
    // arm, x = -6 shows nothing. The vertex list is then empty.
    if (x + CrossArm < 0.0 || x - CrossArm > mapping.size.width() || y + CrossArm < 0.0
        || y - CrossArm > mapping.size.height())
        return shape;
    shape.vertices = {QPointF(x - CrossArm, y), QPointF(x + CrossArm, y), QPointF(x, y - CrossArm),
                      QPointF(x, y + CrossArm)};
    return shape;
}

// The label's bottom left corner: the upper left corner of a region, or just right of a point.
QPointF SpectralOverlays::labelAnchor(const SpectralMarker& marker, const PixelMapping& mapping)
{
    if (marker.width > 0.0 || marker.height > 0.0)
        return mapping.pixel(QPointF(marker.time, marker.freq + marker.height));
    return mapping.pixel(QPointF(marker.time, marker.freq)) + QPointF(LabelOffset, 0.0);
}

SpectralOverlays::Label SpectralOverlays::label(const QString& description, const QFont& font, QPointF anchor,
                                                int widgetWidth, double pixelRatio)
{
    Label result;
    if (description.isEmpty())
        return result;
    const QFontMetrics metrics(font);
    const double textWidth = metrics.horizontalAdvance(description);
    const int textHeight = metrics.height();
    // Written as negated comparisons so that an anchor that is not a number is also rejected. The
    // null image tells the caller to skip the label.
    if (textWidth <= 0.0 || textHeight <= 0 || !(anchor.x() < widgetWidth) || !(anchor.x() + textWidth > 0.0))
        return result;
    // Only the columns inside the widget get an image; the text keeps its
    // place by being painted at the anchor's offset into it.
    const double left = std::max(anchor.x(), 0.0);
    // With the anchor at -30, a text 100 wide and a wide enough widget, this leaves 0..70, and the
    // text is painted at x = -30.
    const double right = std::min(anchor.x() + textWidth, double(widgetWidth));
    const int imageWidth = int(std::ceil(right - left));
    if (imageWidth <= 0)
        return result;
    const double ratio = pixelRatio > 0.0 ? pixelRatio : 1.0;
    // Sized in device pixels; setting the ratio lets the painter work in widget units.
    QImage image(int(std::ceil(imageWidth * ratio)), int(std::ceil(textHeight * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // Dark enough that the white text keeps a contrast of 4.5 : 1 even over
    // the white of a loud bin.
    image.fill(QColor(0, 0, 0, 160));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(anchor.x() - left, textHeight - metrics.descent()), description);
    painter.end();
    result.image = image;
    result.quad = QRectF(left, anchor.y() - textHeight, imageWidth, textHeight);
    return result;
}

// Straight lines are subdivided as well, since mapping to the frequency scale can bend them. A
// move yields no vertices and only serves as the start of the next element.
std::vector<QPointF> SpectralOverlays::toolPathPoints(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.type == QPainterPath::LineToElement && i > 0) {
            const QPointF p = path.elementAt(i - 1);
            const QPointF q = element;
            const float rising[] = {0.0f, 0.1f, 0.3f, 1.0f};
            const float falling[] = {0.0f, 0.7f, 0.9f, 1.0f};
            // The pieces are shorter towards the lower frequency. From 100 up to 1100 the cuts are
            // at 200 and 400; downwards they mirror this.
            const float* cuts = p.y() < q.y() ? rising : falling;
            for (int piece = 0; piece < 3; ++piece) {
                const float from = cuts[piece];
                const float to = cuts[piece + 1];
                for (int j = 0; j < LineSegments; ++j) {
                    const float s0 = float(j) / LineSegments;
                    const float s1 = float(j + 1) / LineSegments;
                    points.push_back(lerp(p, q, from + (to - from) * s0));
                    points.push_back(lerp(p, q, from + (to - from) * s1));
                }
            }
        } else if (element.type == QPainterPath::CurveToElement && i > 0 && i + 2 < path.elementCount()) {
            // Qt stores a cubic as three elements, so the start is the element before it, and two
            // more are skipped afterwards.
            const std::vector<QPointF> curve = flattenCubic(path.elementAt(i - 1), element, path.elementAt(i + 1),
                                                            path.elementAt(i + 2), CurveInnerPoints);
            points.insert(points.end(), curve.begin(), curve.end());
            i += 2;
        }
    }
    return points;
}

std::vector<QRectF> SpectralOverlays::controlQuads(const ControlPointList& points, int hovered,
                                                   const PixelMapping& mapping)
{
    std::vector<QRectF> quads;
    quads.reserve(size_t(points.size()));
    for (int i = 0; i < points.size(); ++i) {
        const QPointF centre = mapping.pixel(points.at(i));
        // Half the side in pixels. The hovered size equals HoverRadius in the pointer search; an
        // index of -1 enlarges none.
        const double r = i == hovered ? 6.0 : 4.0;
        quads.emplace_back(centre.x() - r, centre.y() - r, 2.0 * r, 2.0 * r);
    }
    return quads;
}
