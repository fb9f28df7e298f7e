/*
 * Draws a frame's layers as textured quads through one of three shader programs. initialize()
 * builds the programs, the shared resources and one set of vertex buffers, which drawSpectrogram()
 * then refills for each layer it draws. The displacement picks the program once per pass, while
 * SpectrogramQuad::make() supplies the matching geometry and taps per layer. Until initialize()
 * has run, and again after destroy(), a pass draws nothing.
 */
#include "display/SpectrogramRenderer.h"

#include "core/Convert.h"
#include "display/GlDiagnostics.h"
#include "display/GlShaders.h"
#include "display/SpectrogramQuad.h"

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>

#include <cmath>

namespace {

// These numbers serve twice: as the values of the sampler uniforms and as the units the textures
// are bound to, so the two must stay in step.
enum TextureUnit : unsigned { TileUnit = 0, GradientUnit = 1, PatternUnit = 2 };

bool isDrawable(const Area& area)
{
    // A zero length would leave the projection without width or height, and an infinite or NaN
    // value would spread into the matrix. Negative lengths pass.
    return std::isfinite(area.time) && std::isfinite(area.timeLength) && std::isfinite(area.frequency)
        && std::isfinite(area.frequencyLength) && area.timeLength != 0.0 && area.frequencyLength != 0.0;
}

void writeVertices(QOpenGLBuffer& buffer, QOpenGLShaderProgram& program, const char* attribute,
                   const std::array<QVector2D, 4>& vertices)
{
    // The buffer must be bound first, because setAttributeBuffer() records whichever buffer is
    // bound at that moment. The vertex array must be bound by the caller, as it stores that
    // record. Stride 0 means tightly packed pairs of floats.
    buffer.bind();
    buffer.allocate(vertices.data(), int(sizeof(vertices)));
    program.enableAttributeArray(attribute);
    program.setAttributeBuffer(attribute, GL_FLOAT, 0, 2);
}

} // namespace

// Constructor and destructor are defined here, where the Qt classes that the header only declares
// are complete, as the unique_ptr members need.
SpectrogramRenderer::SpectrogramRenderer() = default;

SpectrogramRenderer::~SpectrogramRenderer() = default;

void SpectrogramRenderer::initialize(const QString& where)
{
    m_resources.createShaders();
    // One vertex shader serves all three programs. It belongs to m_resources, so createShaders()
    // has to come before the links below.
    QOpenGLShader* vertex = m_resources.vertexTextureShader();
    m_mapPowerShader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/mappower.frag"));
    m_mapPowerProgram = GlShaders::link(vertex, m_mapPowerShader.get());
    m_mapPower64Shader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/mappower64.frag"));
    m_mapPower64Program = GlShaders::link(vertex, m_mapPower64Shader.get());
    m_mapPower128Shader = GlShaders::load(QOpenGLShader::Fragment, QStringLiteral(":/shaders/mappower128.frag"));
    m_mapPower128Program = GlShaders::link(vertex, m_mapPower128Shader.get());
    GlDiagnostics::checkError(QStringLiteral("shaders initialized ") + where);

    m_resources.createTextures(where);

    // Kept across frames: each draw rewrites the four vertices.
    m_vertexArray = std::make_unique<QOpenGLVertexArrayObject>();
    m_vertexArray->create();
    m_positions = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_positions->create();
    m_positions->setUsagePattern(QOpenGLBuffer::StreamDraw);
    m_texcoords = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    m_texcoords->create();
    m_texcoords->setUsagePattern(QOpenGLBuffer::StreamDraw);
    m_initialized = true;
}

void SpectrogramRenderer::destroy()
{
    // Needs the context current, since these objects free GL names. The programs go before the
    // fragment shaders linked into them, and m_resources, which lends the vertex shader, goes
    // last.
    m_positions.reset();
    m_texcoords.reset();
    m_vertexArray.reset();
    m_mapPowerProgram.reset();
    m_mapPower64Program.reset();
    m_mapPower128Program.reset();
    m_mapPowerShader.reset();
    m_mapPower64Shader.reset();
    m_mapPower128Shader.reset();
    m_resources.destroy();
    m_initialized = false;
}

QOpenGLShaderProgram* SpectrogramRenderer::programFor(int taps) const
{
    // A count other than 64 or 128 falls through to the plain program.
    if (taps == 128)
        return m_mapPower128Program.get();
    return taps == 64 ? m_mapPower64Program.get() : m_mapPowerProgram.get();
}

void SpectrogramRenderer::drawSpectrogram(const View& view, const std::vector<Layer>& layers)
{
    // Stored before the early return, so lastTapCount() follows the requested displacement even
    // when nothing is drawn.
    m_lastTapCount = SpectrogramQuad::tapCount(view.displacement);
    const Area visible = view.convert ? view.convert->warpArea(view.visible) : view.visible;
    if (!m_initialized || !isDrawable(visible))
        return;

    // The tap count depends on the displacement alone, so one program fits every layer of the
    // pass.
    QOpenGLShaderProgram* program = programFor(m_lastTapCount);
    QOpenGLFunctions* functions = QOpenGLContext::currentContext()->functions();
    QMatrix4x4 matrix;
    // x starts at 0 because the quads are already relative to the visible time, which keeps the
    // floats small far into a long file; y stays absolute.
    matrix.ortho(0.0f, float(visible.timeLength), float(visible.frequency),
                 float(visible.frequency + visible.frequencyLength), -1.0f, 1.0f);
    program->bind();
    program->setUniformValue("matrix", matrix);

    // Read once per pass, so the layers of one frame agree on colour and pattern.
    const QString patternSetting = GlViewResources::selectionPatternSetting();
    const QColor selectionColor = GlViewResources::selectionColor();
    for (const Layer& layer : layers) {
        if (!layer.texture || !layer.texture->isCreated())
            continue;
        const Area tile = view.convert ? view.convert->warpArea(layer.area) : layer.area;
        const SpectrogramQuad quad = SpectrogramQuad::make(visible, tile, view.size, view.displacement, view.lowdB,
                                                           view.highdB, view.gamma);
        // The array's length fits the bound program, because make() and programFor() both start
        // from tapCount() of the same displacement.
        if (!quad.taps.empty())
            program->setUniformValueArray("displace", quad.taps.data(), int(quad.taps.size()));

        // Bound before the vertices are written, so that the attribute setup lands in this vertex
        // array.
        m_vertexArray->bind();
        writeVertices(*m_positions, *program, "vertex", quad.positions);
        writeVertices(*m_texcoords, *program, "texcoord", quad.texcoords);

        program->setUniformValue("tex", GLint(TileUnit));
        program->setUniformValue("gradient", GLint(GradientUnit));
        program->setUniformValue("pattern", GLint(PatternUnit));
        program->setUniformValue("multiplier", layer.multiplier);
        program->setUniformValue("lowdb", view.lowdB);
        program->setUniformValue("highdb", view.highdB);
        program->setUniformValue("gamma", view.gamma);

        const GlViewResources::Tint tint =
            GlViewResources::chooseTint(view.composite, layer.selection, view.colormap, layer.color, selectionColor);
        program->setUniformValue("color", tint.color);
        const GlViewResources::PatternChoice pattern =
            GlViewResources::choosePattern(layer.selection, patternSetting);
        program->setUniformValue("patternscale", GlViewResources::patternScale(pattern, view.pixelRatio));

        QOpenGLTexture* patternTexture = m_resources.patternTexture(pattern.pattern);
        QOpenGLTexture* gradient = m_resources.colormapTexture(tint.colormap);
        patternTexture->bind(PatternUnit);
        gradient->bind(GradientUnit);
        layer.texture->bind(TileUnit);
        // The fan draws triangles 0-1-2 and 0-2-3, which relies on the corners running round the
        // quad in order.
        functions->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        patternTexture->release(PatternUnit);
        gradient->release(GradientUnit);
        layer.texture->release(TileUnit);
        m_vertexArray->release();
    }
    program->release();
}
