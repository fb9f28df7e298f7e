#pragma once

#include "pluginapi/Area.h"

#include <QColor>
#include <QOpenGLFunctions>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <vector>

class GlViewResources;
class QMatrix4x4;
class QOpenGLShaderProgram;
class QOpenGLTexture;

// Draws overlay geometry with the colour and texture programs of a view's
// resources. Every draw makes its own vertex array and vertex buffer and
// frees them after the draw, so the renderer holds no GL object and may be
// made for one frame. Blending is the caller's.
//
// Lines (GL_LINES, GL_LINE_LOOP) are one widget pixel wide at the view's
// `pixelRatio` device pixels per widget pixel, across the current viewport.
//
// Made and used with the view's GL context current; GUI thread only.
class OverlayRenderer : protected QOpenGLFunctions
{
public:
    explicit OverlayRenderer(const GlViewResources& resources, double pixelRatio = 1.0);

    // Vertices in plot coordinates: x from 0 to the warped visible area's
    // time length, y over its warped frequencies.
    void drawPlot(const Area& warped, const std::vector<QPointF>& vertices, GLenum mode, const QColor& color);
    // Vertices in widget pixels, origin top-left, y down.
    void drawPixels(QSize size, const std::vector<QPointF>& vertices, GLenum mode, const QColor& color);
    // A textured quad in widget pixels, texture coordinates (0, 0) at its
    // top-left and (1, 1) at its bottom-right, drawn as a triangle fan; the
    // texture is bound to unit 0 for the draw and unbound after it.
    void drawTexturedQuad(QSize size, const QRectF& quad, QOpenGLTexture& texture, const QColor& color);

private:
    void drawColored(const QMatrix4x4& matrix, const std::vector<QPointF>& vertices, GLenum mode,
                     const QColor& color);
    void drawVertices(QOpenGLShaderProgram& program, const std::vector<QPointF>& vertices,
                      const std::vector<QPointF>* texcoords, GLenum mode);

    const GlViewResources& m_resources;
    const int m_lineWidth;
};
