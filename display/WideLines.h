#pragma once

#include <QMatrix4x4>
#include <QSize>
#include <QVector2D>

#include <vector>

// Line segments as triangles of a given width in device pixels. GL draws
// its lines one device pixel wide (wider lines are not to be had from a
// core or ES context), which on a screen of two device pixels per widget
// pixel is half as thick as the same line elsewhere; overlays drawn as these
// quads keep their thickness on the screen.
class WideLines
{
public:
    // The width overlay lines take on a screen of `pixelRatio` device
    // pixels per widget pixel: one widget pixel, whole device pixels.
    static int deviceWidth(double pixelRatio);

    // Where a vertical line one widget pixel wide that marks the widget
    // pixel x (the column floor(x)) is centred: the middle of that column.
    // On a column's edge, as a position at the start of the visible time
    // is, GL would light the column left of the edge, or at ratio 2 half
    // of each; in the middle it fills the column whole, the one the time
    // line marks above it.
    static double columnCentre(double x);

    // Two triangles per segment (pairs of `segments`, mapped to clip space
    // by `matrix`), each segment widened across its direction to `width`
    // device pixels of a viewport `viewport` device pixels large. The
    // result is in clip coordinates, to be drawn as GL_TRIANGLES with an
    // identity matrix. A segment of no length in device pixels is widened
    // across x.
    static std::vector<QVector2D> triangles(const std::vector<QVector2D>& segments, const QMatrix4x4& matrix,
                                            QSize viewport, float width);
};
