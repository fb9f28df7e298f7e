/*
 * Turns lists of points into GL draws for overlays. The coloured draws pick a matrix, either plot
 * coordinates or widget pixels, and meet in drawColored(), which replaces lines wider than one
 * device pixel with triangles. The textured quad sets up its own program, and both paths end in
 * drawVertices(), which uploads the points and issues the draw. A program that the resources can't
 * give means that nothing is drawn.
 */
#include "display/OverlayRenderer.h"

#include "display/GlViewResources.h"
#include "display/WideLines.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QVector2D>

namespace {

// Bottom and top are swapped in the projection so that y grows downwards. For a size of 200 by 100
// the pixel (50, 25) lands at (-0.5, 0.5) in clip space.
QMatrix4x4 pixelMatrix(QSize size)
{
    QMatrix4x4 matrix;
    matrix.ortho(0.0f, float(size.width()), float(size.height()), 0.0f, -1.0f, 1.0f);
    return matrix;
}

std::vector<QVector2D> toFloats(const std::vector<QPointF>& points)
{
    std::vector<QVector2D> floats;
    floats.reserve(points.size());
    for (const QPointF& point : points)
        floats.emplace_back(float(point.x()), float(point.y()));
    return floats;
}

// Needs the vertex array of the draw bound, since that records the attribute. The buffer must be
// bound before setAttributeBuffer(), which takes its data source from the current binding, and
// must live until the draw is done.
void setAttribute(QOpenGLBuffer& buffer, QOpenGLShaderProgram& program, const char* name,
                  const std::vector<QVector2D>& values)
{
    buffer.create();
    buffer.bind();
    buffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
    buffer.allocate(values.data(), int(values.size() * sizeof(QVector2D)));
    program.enableAttributeArray(name);
    program.setAttributeBuffer(name, GL_FLOAT, 0, 2);
}

// The segments (pairs of vertices) of lines given as pairs, or of a loop
// through every vertex.
std::vector<QVector2D> segmentsOf(const std::vector<QPointF>& vertices, bool loop)
{
    if (!loop)
        return toFloats(vertices);
    std::vector<QVector2D> segments;
    segments.reserve(vertices.size() * 2);
    for (size_t i = 0; i < vertices.size() && vertices.size() > 1; ++i) {
        const QPointF& from = vertices[i];
        // The remainder closes the loop: vertices A, B, C give the pairs AB, BC, CA. A single
        // vertex gives no pair, by the loop's condition.
        const QPointF& to = vertices[(i + 1) % vertices.size()];
        segments.emplace_back(float(from.x()), float(from.y()));
        segments.emplace_back(float(to.x()), float(to.y()));
    }
    return segments;
}

} // namespace

OverlayRenderer::OverlayRenderer(const GlViewResources& resources, double pixelRatio)
    : m_resources(resources),
      m_lineWidth(WideLines::deviceWidth(pixelRatio))
{
    initializeOpenGLFunctions();
}

// Low frequencies are at the bottom. The area's start time takes no part in the matrix, so the
// vertices must already be relative to it. With frequencies from 100 to 300, a vertex at 200 lies
// at half height.
void OverlayRenderer::drawPlot(const Area& warped, const std::vector<QPointF>& vertices, GLenum mode,
                               const QColor& color)
{
    QMatrix4x4 matrix;
    matrix.ortho(0.0f, float(warped.timeLength), float(warped.frequency),
                 float(warped.frequency + warped.frequencyLength), -1.0f, 1.0f);
    drawColored(matrix, vertices, mode, color);
}

void OverlayRenderer::drawPixels(QSize size, const std::vector<QPointF>& vertices, GLenum mode,
                                 const QColor& color)
{
    drawColored(pixelMatrix(size), vertices, mode, color);
}

void OverlayRenderer::drawColored(const QMatrix4x4& matrix, const std::vector<QPointF>& vertices, GLenum mode,
                                  const QColor& color)
{
    QOpenGLShaderProgram* program = m_resources.colorProgram();
    if (!program)
        return;
    program->bind();
    program->setUniformValue("color", color);
    const bool isLines = mode == GL_LINES || mode == GL_LINE_LOOP;
    if (m_lineWidth > 1 && isLines) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The matrix and the viewport's size go in here because a width in device pixels can't be
        // expressed in the caller's coordinates alone.
        const std::vector<QVector2D> triangles =
            WideLines::triangles(segmentsOf(vertices, mode == GL_LINE_LOOP), matrix, QSize(viewport[2], viewport[3]),
                                 float(m_lineWidth));
        std::vector<QPointF> points;
        points.reserve(triangles.size());
        for (const QVector2D& point : triangles)
            points.emplace_back(point.x(), point.y());
        // The matrix was already applied while the triangles were made, so a second use would move
        // them; the identity passes them through.
        program->setUniformValue("matrix", QMatrix4x4());
        drawVertices(*program, points, nullptr, GL_TRIANGLES);
    } else {
        program->setUniformValue("matrix", matrix);
        drawVertices(*program, vertices, nullptr, mode);
    }
    program->release();
}

void OverlayRenderer::drawTexturedQuad(QSize size, const QRectF& quad, QOpenGLTexture& texture,
                                       const QColor& color)
{
    QOpenGLShaderProgram* program = m_resources.textureProgram();
    if (!program)
        return;
    // Corners and texture coordinates are paired by index and run around the quad in the same
    // order, as the triangle fan needs.
    const std::vector<QPointF> corners = {quad.topLeft(), quad.topRight(), quad.bottomRight(), quad.bottomLeft()};
    const std::vector<QPointF> texcoords = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    program->bind();
    program->setUniformValue("matrix", pixelMatrix(size));
    program->setUniformValue("color", color);
    program->setUniformValue("tex", GLint(0));
    texture.bind(0);
    drawVertices(*program, corners, &texcoords, GL_TRIANGLE_FAN);
    texture.release(0);
    program->release();
}

// The caller binds the program and sets its uniforms first. Texture coordinates, when given, must
// be as many as the vertices, because the draw reads both by the same index.
void OverlayRenderer::drawVertices(QOpenGLShaderProgram& program, const std::vector<QPointF>& vertices,
                                   const std::vector<QPointF>* texcoords, GLenum mode)
{
    // An empty list is still one (empty) draw, as the marker draws are
    // issued whatever the list holds.
    QOpenGLVertexArrayObject vertexArray;
    vertexArray.create();
    vertexArray.bind();
    QOpenGLBuffer positions(QOpenGLBuffer::VertexBuffer);
    setAttribute(positions, program, "vertex", toFloats(vertices));
    QOpenGLBuffer coords(QOpenGLBuffer::VertexBuffer);
    if (texcoords)
        setAttribute(coords, program, "texcoord", toFloats(*texcoords));
    glDrawArrays(mode, 0, GLsizei(vertices.size()));
    vertexArray.release();
    positions.destroy();
    if (texcoords)
        coords.destroy();
    vertexArray.destroy();
}
