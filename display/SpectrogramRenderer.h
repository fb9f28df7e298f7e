#pragma once

#include "display/GlViewResources.h"
#include "pluginapi/Area.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QVector2D>

#include <memory>
#include <vector>

class Convert;
class QOpenGLBuffer;
class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// Draws spectrogram tiles: each tile texture holds linear magnitudes
// (single-channel 32-bit float, frequency along its x), which the
// power-mapping shaders turn into colour per fragment: the level between
// the low and high dB bounds, raised to 1 / gamma, through a colour map,
// tinted, with the selection's pattern subtracted; with a 3-D displacement
// through the 64- or 128-tap shader. The renderer knows no widget: a view
// (or a benchmark) hands it what one frame shows.
//
// initialize() and destroy() run with the GL context current, as does every
// drawing call; the renderer must be destroyed before its context goes.
// GUI thread only.
class SpectrogramRenderer
{
public:
    // What the frame shows.
    struct View
    {
        Area visible;            // samples and Hz, not warped
        QSize size;              // widget pixels
        double pixelRatio = 1.0; // device pixels per widget pixel
        QVector2D displacement;  // widget pixels
        float lowdB = 0.0f;
        float highdB = 0.0f;
        float gamma = 1.0f;
        int colormap = 9;        // used with composite
        bool composite = false;
        const Convert* convert = nullptr; // the frequency scale's warp
    };
    // One layer's uploaded tile.
    struct Layer
    {
        QOpenGLTexture* texture = nullptr; // created, R32F, width = tile rows, height = tile columns
        Area area;                         // what the tile covers: samples and Hz
        float multiplier = 1.0f;
        QColor color;
        bool selection = false;
    };

    SpectrogramRenderer();
    ~SpectrogramRenderer();
    SpectrogramRenderer(const SpectrogramRenderer&) = delete;
    SpectrogramRenderer& operator=(const SpectrogramRenderer&) = delete;

    // The shared resources, the three power-mapping programs and the quad's
    // vertex arrays; GL errors are checked after each group, the check
    // named after the group and `where` ("shaders initialized (spectral,
    // channel 0)").
    void initialize(const QString& where);
    void destroy();
    bool isInitialized() const { return m_initialized; }

    // The spectrogram pass over the layers (blending is the caller's:
    // additive). Projection: x from the visible time over its length, y over
    // the visible warped frequencies. Reads the selection's colour and
    // pattern settings.
    void drawSpectrogram(const View& view, const std::vector<Layer>& layers);
    // The taps of the last pass: 0, 64 or 128.
    int lastTapCount() const { return m_lastTapCount; }

    const GlViewResources& resources() const { return m_resources; }

private:
    QOpenGLShaderProgram* programFor(int taps) const;

    GlViewResources m_resources;
    std::unique_ptr<QOpenGLShader> m_mapPowerShader;
    std::unique_ptr<QOpenGLShaderProgram> m_mapPowerProgram;
    std::unique_ptr<QOpenGLShader> m_mapPower64Shader;
    std::unique_ptr<QOpenGLShaderProgram> m_mapPower64Program;
    std::unique_ptr<QOpenGLShader> m_mapPower128Shader;
    std::unique_ptr<QOpenGLShaderProgram> m_mapPower128Program;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    std::unique_ptr<QOpenGLBuffer> m_positions;
    std::unique_ptr<QOpenGLBuffer> m_texcoords;
    bool m_initialized = false;
    int m_lastTapCount = 0;
};
