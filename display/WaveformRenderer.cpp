/*
 * Turns the description of one frame into OpenGL draw calls: textured quads for the waveform rows,
 * line segments for the grid, markers and transport, and sprites for the sample dots. The passes
 * share one vertex array and two stream buffers, so a pass uploads its own vertices just before it
 * draws and relies on nothing left by the pass before. The line passes build pairs of vertices and
 * end in drawLines(), which picks plain lines or triangles by the line width in device pixels.
 * Before initialize() and after destroy() the public drawing calls return without touching GL.
 */
#include "display/WaveformRenderer.h"

#include "display/DisplayMetrics.h"
#include "display/GlDiagnostics.h"
#include "display/GlShaders.h"
#include "display/WideLines.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace {

// Each value serves twice, as the unit a texture is bound to and as the integer given to its
// sampler uniform; the two must agree or the shader reads the wrong texture.
enum TextureUnit : unsigned { RowUnit = 0, GradientUnit = 1, PatternUnit = 2 };

// The caller binds the vertex array first, since that is where the attribute setup is recorded.
// The buffer must be bound before setAttributeBuffer(), which refers to the buffer bound at that
// moment. allocate() replaces the old contents, so one buffer serves shapes of any size.
void writeVertices(QOpenGLBuffer& buffer, QOpenGLShaderProgram& program, const char* attribute,
                   const std::vector<QVector2D>& vertices)
{
    buffer.bind();
    buffer.allocate(vertices.data(), int(vertices.size() * sizeof(QVector2D)));
    program.enableAttributeArray(attribute);
    program.setAttributeBuffer(attribute, GL_FLOAT, 0, 2);
}

// Guards the divisions by the time length and the projections below, which have no usable result
// for a value that is not finite, an empty span, equal amplitudes or an empty size. An amplitude
// range with high() below low() passes and flips the picture.
bool isDrawable(const WaveformRenderer::View& view)
{
    const double lo = view.amplitude.low();
    const double hi = view.amplitude.high();
    return std::isfinite(view.visible.time) && std::isfinite(view.visible.timeLength) && view.visible.timeLength > 0.0
        && std::isfinite(lo) && std::isfinite(hi) && hi != lo && !view.size.isEmpty();
}

// Widget pixels, y downward.
QMatrix4x4 pixelMatrix(const WaveformRenderer::View& view)
{
    QMatrix4x4 matrix;
    // Given a QRect, ortho() puts the rectangle's top at the upper edge of the viewport, which
    // makes y run downward.
    matrix.ortho(QRect(QPoint(0, 0), view.size));
    return matrix;
}

// Samples relative to the visible time along x, amplitude along y.
QMatrix4x4 amplitudeMatrix(const WaveformRenderer::View& view)
{
    QMatrix4x4 matrix;
    // The x axis starts at 0, not at the visible time, so that floats hold small offsets: sample
    // 100000001 has no exact float, but its distance of 1 from a visible time of 100000000 has.
    matrix.ortho(0.0f, float(view.visible.timeLength), float(view.amplitude.low()), float(view.amplitude.high()),
                 -1.0f, 1.0f);
    return matrix;
}

float pixelX(const WaveformRenderer::View& view, double samples)
{
    // The subtraction runs in double and only the result is narrowed. With a visible time of 1000,
    // a length of 500 and a width of 250, sample 1100 lands at 100 * 250 / 500 = 50 pixels.
    return float((samples - view.visible.time) * view.size.width() / view.visible.timeLength);
}

} // namespace

WaveformRenderer::WaveformRenderer() = default;

// Defined here, where the Qt OpenGL types are complete: the header only declares them, and
// unique_ptr needs the full type to delete its object.
WaveformRenderer::~WaveformRenderer() = default;

void WaveformRenderer::initialize(const QString& where)
{
    // Must run before the link below, which takes the vertex shader from m_resources.
    m_resources.createShaders();
    m_waveformShader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/waveform.frag"));
    m_waveformProgram = GlShaders::link(m_resources.vertexTextureShader(), m_waveformShader.get());
    GlDiagnostics::checkError(QStringLiteral("shaders initialized ") + where);

    m_resources.createTextures(where);

    // Kept across draws: each draw rewrites its vertices.
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create();
    m_positions = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_positions->create();
    m_positions->setUsagePattern(QOpenGLBuffer::StreamDraw);
    m_texcoords = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_texcoords->create();
    m_texcoords->setUsagePattern(QOpenGLBuffer::StreamDraw);
    // Set last, because the drawing calls test this flag before they use the objects made above.
    m_initialized = true;
}

// The waveform program goes before its fragment shader and before the shared resources that own
// its vertex shader. Clearing the flag makes later drawing calls return early instead of following
// the null pointers left here.
void WaveformRenderer::destroy()
{
    m_positions.reset();
    m_texcoords.reset();
    m_vertexArray.reset();
    m_waveformProgram.reset();
    m_waveformShader.reset();
    m_resources.destroy();
    m_initialized = false;
}

bool WaveformRenderer::isNearest(const View& view, const Layer& layer)
{
    // The null test also protects the width() call below.
    if (view.filtering == 0 || !layer.texture)
        return true;
    // Per device pixel: the rows are computed at the framebuffer's width.
    const double devicePixels = view.size.width() * (view.pixelRatio > 0.0 ? view.pixelRatio : 1.0);
    // Samples per device pixel times texels per sample. For 1000 samples over 500 device pixels
    // and a row of 520 texels for 1040 samples this is 2 * 0.5 = 1, hence nearest; with 260 texels
    // it is 0.5, hence linear.
    const double texelsPerPixel =
        view.visible.timeLength / devicePixels * (double(layer.texture->width()) / layer.range.length);
    // The limit lies just under 1 so that a row of one texel per pixel still counts as nearest
    // when rounding leaves the ratio slightly low.
    return texelsPerPixel > 0.99;
}

WaveformRenderer::FragmentMap WaveformRenderer::fragmentMap(const View& view, const FRange& rowRange)
{
    const double l = view.visible.timeLength;
    const double w = view.size.width();
    const double t = rowRange.start - view.visible.time;
    // At a width of 100 pixels, a row of 1000 samples is stretched to 1010.
    const double b = rowRange.length * (w + 1.0) / w;
    FragmentMap map;
    map.quadStart = float(t);
    map.quadLength = float(b);
    // Turns a window x in device pixels into a fraction of the quad. With l = 505, w = 100, a
    // pixel ratio of 1, b = 1010 and t = -101, the scale is 0.5 / 100 = 0.005 and the translation
    // 0.1, so x = 100 gives 0.6, which is (505 + 101) / 1010.
    map.scale[0] = float((l / b) / (w * view.pixelRatio));
    // Window y counts from the bottom, so the amplitude is low() plus y times this step: for -1 to
    // 1 over 200 device pixels, y = 150 gives -1 + 150 * 0.01 = 0.5.
    map.scale[1] = float((view.amplitude.high() - view.amplitude.low()) / (view.size.height() * view.pixelRatio));
    map.translate[0] = float(-(t / l) * (l / b));
    map.translate[1] = float(view.amplitude.low());
    return map;
}

void WaveformRenderer::drawWaveform(const View& view, const std::vector<Layer>& layers)
{
    if (!m_initialized || !isDrawable(view))
        return;
    QOpenGLFunctions* functions = QOpenGLContext::currentContext()->functions();
    QOpenGLShaderProgram* program = m_waveformProgram.get();
    program->bind();
    program->setUniformValue("matrix", amplitudeMatrix(view));
    const float lo = float(view.amplitude.low());
    const float hi = float(view.amplitude.high());
    const QString patternSetting = GlViewResources::selectionPatternSetting();
    const QColor selectionColor = GlViewResources::selectionColor();
    // The second pair of a real texel is all zero and gets no weight. Complex samples split the
    // luminosity between the real and imaginary pairs, so 0.5 becomes 0.25 for each.
    const QVector2D luminosity = view.realSamples ? QVector2D(view.luminosity, 0.0f)
                                                  : QVector2D(view.luminosity / 2.0f, view.luminosity / 2.0f);
    for (const Layer& layer : layers) {
        // The row length is a divisor in isNearest() and fragmentMap(); written as a negated
        // comparison, the test also rejects NaN.
        if (!layer.texture || !layer.texture->isCreated() || !(layer.range.length > 0.0))
            continue;
        const QOpenGLTexture::Filter filter = isNearest(view, layer) ? QOpenGLTexture::Nearest : QOpenGLTexture::Linear;
        // The filter is state of the texture, and the right one changes with the zoom, so it is
        // set again on each draw.
        layer.texture->setMinMagFilters(filter, filter);

        const FragmentMap map = fragmentMap(view, layer.range);
        const float t = map.quadStart;
        const float b = map.quadLength;
        m_vertexArray->bind();
        writeVertices(*m_positions, *program, "vertex", {{t, lo}, {t + b, lo}, {t + b, hi}, {t, hi}});
        // The y coordinate carries the amplitude itself rather than 0 to 1; only x runs as a
        // fraction along the row.
        writeVertices(*m_texcoords, *program, "texcoord", {{0.0f, lo}, {1.0f, lo}, {1.0f, hi}, {0.0f, hi}});

        program->setUniformValue("fragScale", QVector4D(map.scale[0], map.scale[1], map.scale[2], map.scale[3]));
        program->setUniformValue("fragTranslate",
                                 QVector4D(map.translate[0], map.translate[1], map.translate[2], map.translate[3]));
        program->setUniformValue("tex", GLint(RowUnit));
        program->setUniformValue("gradient", GLint(GradientUnit));
        program->setUniformValue("pattern", GLint(PatternUnit));
        program->setUniformValue("multiplier", layer.multiplier);
        program->setUniformValue("luminosity", luminosity);
        const GlViewResources::Tint tint =
            GlViewResources::chooseTint(view.composite, layer.selection, view.colormap, layer.color, selectionColor);
        program->setUniformValue("color", tint.color);
        const GlViewResources::PatternChoice pattern = GlViewResources::choosePattern(layer.selection, patternSetting);
        program->setUniformValue("patternscale", GlViewResources::patternScale(pattern, view.pixelRatio));

        QOpenGLTexture* patternTexture = m_resources.patternTexture(pattern.pattern);
        QOpenGLTexture* gradient = m_resources.colormapTexture(tint.colormap);
        layer.texture->bind(RowUnit);
        gradient->bind(GradientUnit);
        patternTexture->bind(PatternUnit);
        functions->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        patternTexture->release(PatternUnit);
        gradient->release(GradientUnit);
        layer.texture->release(RowUnit);
        m_vertexArray->release();
    }
    program->release();
}

void WaveformRenderer::drawLines(const View& view, const QMatrix4x4& matrix, const std::vector<QVector2D>& vertices,
                                 const QColor& color)
{
    if (vertices.empty())
        return;
    const int width = WideLines::deviceWidth(view.pixelRatio);
    QOpenGLShaderProgram* program = m_resources.colorProgram();
    program->bind();
    program->setUniformValue("color", color);
    m_vertexArray->bind();
    QOpenGLFunctions* functions = QOpenGLContext::currentContext()->functions();
    if (width > 1) {
        const QSize viewport = DisplayMetrics::devicePixels(view.size, view.pixelRatio);
        const std::vector<QVector2D> triangles = WideLines::triangles(vertices, matrix, viewport, float(width));
        // The triangles were built with `matrix` already given to WideLines, so the shader gets
        // the identity; passing `matrix` here would apply it a second time.
        program->setUniformValue("matrix", QMatrix4x4());
        writeVertices(*m_positions, *program, "vertex", triangles);
        functions->glDrawArrays(GL_TRIANGLES, 0, GLsizei(triangles.size()));
    } else {
        program->setUniformValue("matrix", matrix);
        writeVertices(*m_positions, *program, "vertex", vertices);
        functions->glDrawArrays(GL_LINES, 0, GLsizei(vertices.size()));
    }
    m_vertexArray->release();
    program->release();
}

void WaveformRenderer::drawGrid(const View& view, const QList<double>& amplitudes, const QList<double>& times,
                                const QColor& color)
{
    if (!m_initialized || !isDrawable(view))
        return;
    const float l = float(view.visible.timeLength);
    const float lo = float(view.amplitude.low());
    const float hi = float(view.amplitude.high());
    std::vector<QVector2D> vertices;
    for (const double v : amplitudes) {
        vertices.emplace_back(0.0f, float(v));
        vertices.emplace_back(l, float(v));
    }
    for (const double u : times) {
        // Subtracted in double before narrowing, to match the x axis of amplitudeMatrix(), which
        // starts at the visible time.
        const float x = float(u - view.visible.time);
        vertices.emplace_back(x, lo);
        vertices.emplace_back(x, hi);
    }
    drawLines(view, amplitudeMatrix(view), vertices, color);
}

void WaveformRenderer::drawMarkers(const View& view, const MarkerList& markers, const QColor& markerColor,
                                   const QColor& regionColor)
{
    if (!m_initialized || !isDrawable(view))
        return;
    const float h = float(view.size.height());
    std::vector<QVector2D> points;
    std::vector<QVector2D> regions;
    for (const Marker& marker : markers) {
        if (marker.length < 1) {
            const float x = pixelX(view, double(marker.position));
            points.emplace_back(x, 0.0f);
            points.emplace_back(x, h);
        }
        if (marker.length > 0) {
            // Both edges are converted to double before they are added, so the sum cannot overflow
            // an integer. With 1000 visible samples from 0 on 500 pixels, a region at 200 of
            // length 100 gets lines at x = 100 and x = 150.
            for (const double edge : {double(marker.position), double(marker.position) + double(marker.length)}) {
                const float x = pixelX(view, edge);
                regions.emplace_back(x, 0.0f);
                regions.emplace_back(x, h);
            }
        }
    }
    const QMatrix4x4 matrix = pixelMatrix(view);
    // Either list may be empty; drawLines() then returns before it binds anything.
    drawLines(view, matrix, points, markerColor);
    drawLines(view, matrix, regions, regionColor);
}

void WaveformRenderer::drawTransport(const View& view, qint64 position, const QColor& color)
{
    if (!m_initialized || !isDrawable(view))
        return;
    const float x = float(WideLines::columnCentre(pixelX(view, double(position))));
    drawLines(view, pixelMatrix(view), {{x, 0.0f}, {x, float(view.size.height())}}, color);
}

void WaveformRenderer::drawControls(const View& view, const std::vector<Dot>& dots, const QColor& color)
{
    // The dots arrive in widget pixels, so neither the time span nor the amplitudes matter here
    // and isDrawable() is not asked.
    if (!m_initialized || dots.empty() || view.size.isEmpty())
        return;
    QOpenGLFunctions* functions = QOpenGLContext::currentContext()->functions();
    QOpenGLShaderProgram* program = m_resources.textureProgram();
    program->bind();
    program->setUniformValue("matrix", pixelMatrix(view));
    program->setUniformValue("color", color);
    program->setUniformValue("tex", GLint(0));
    QOpenGLTexture* sprite = m_resources.controlTexture();
    sprite->bind(0);
    m_vertexArray->bind();
    // The corners of the sprite are the same for each dot, so they are uploaded once, while the
    // positions are rewritten per dot.
    writeVertices(*m_texcoords, *program, "texcoord", {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}});
    for (const Dot& dot : dots) {
        const float x = float(dot.centre.x());
        const float y = float(dot.centre.y());
        const float r = dot.radius;
        // A dot centred at (10, 20) with radius 2 covers x from 8 to 12 and y from 18 to 22.
        writeVertices(*m_positions, *program, "vertex", {{x - r, y - r}, {x + r, y - r}, {x + r, y + r}, {x - r, y + r}});
        functions->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    m_vertexArray->release();
    sprite->release(0);
    program->release();
}
