#pragma once

#include "display/GlViewResources.h"
#include "pluginapi/Area.h"
#include "pluginapi/Marker.h"
#include "pluginapi/Range.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QVector2D>
#include <QString>

#include <memory>
#include <vector>

class QMatrix4x4;
class QOpenGLBuffer;
class QOpenGLShader;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QOpenGLVertexArrayObject;

// Draws the waveform view's passes: the min/max rows of the drawn layers as
// anti-aliased vertical bars (the waveform shader, additive), the unit grid,
// time markers and regions, the transport cursor and the sample dots. The
// renderer knows no widget: the view hands it what one frame shows.
//
// Coordinates: the waveform and the grid use samples relative to the
// visible time along x and the amplitude along y (low at the bottom); the
// markers, the transport and the dots use widget pixels, y downward.
//
// initialize() and destroy() run with the GL context current, as does every
// drawing call; the renderer must be destroyed before its context goes.
// GUI thread only.
class WaveformRenderer
{
public:
    // What the frame shows.
    struct View
    {
        Area visible;              // time and time length in samples
        QSize size;                // pixels
        double pixelRatio = 1.0;   // device pixels per widget pixel
        FRange amplitude;          // low() at the bottom edge, high() at the top
        bool realSamples = true;   // the project's sample type
        int filtering = 1;         // Convert::Filtering; Raw samples the rows with nearest filtering
        bool composite = false;
        int colormap = 9;          // used with composite
        float luminosity = 0.5f;   // "waveformluminosity"
    };
    // One layer's uploaded row.
    struct Layer
    {
        QOpenGLTexture* texture = nullptr; // created, RGBA32F, one texel high
        FRange range;                      // start and length in samples of the row
        float multiplier = 1.0f;           // gain times polarity
        QColor color;
        bool selection = false;
    };
    // One sample dot: its centre in widget pixels and its radius.
    struct Dot
    {
        QPointF centre;
        float radius = 2.0f;
    };

    WaveformRenderer();
    ~WaveformRenderer();
    WaveformRenderer(const WaveformRenderer&) = delete;
    WaveformRenderer& operator=(const WaveformRenderer&) = delete;

    // The shared resources and the waveform program, each group followed by
    // a GL error check named after it and `where` ("shaders initialized
    // (waveform, channel 0)").
    void initialize(const QString& where);
    void destroy();
    bool isInitialized() const { return m_initialized; }

    // Whether a row is sampled with nearest filtering: with Raw filtering,
    // or at about one texel or more per device pixel.
    static bool isNearest(const View& view, const Layer& layer);
    // The uniforms that map a fragment's window position to (position along
    // the row's quad, amplitude); the quad starts at t = row start - visible
    // time and is the row's length stretched by one part in the width.
    struct FragmentMap
    {
        float quadStart = 0.0f;
        float quadLength = 0.0f;
        float scale[4] = {0, 0, 1, 1};
        float translate[4] = {0, 0, 0, 0};
    };
    static FragmentMap fragmentMap(const View& view, const FRange& rowRange);

    void drawWaveform(const View& view, const std::vector<Layer>& layers);
    // Horizontal lines at the amplitudes, vertical ones at the sample
    // positions, in `color`.
    void drawGrid(const View& view, const QList<double>& amplitudes, const QList<double>& times,
                  const QColor& color);
    // Markers (length below 1) as one line each, regions as two lines.
    void drawMarkers(const View& view, const MarkerList& markers, const QColor& markerColor,
                     const QColor& regionColor);
    void drawTransport(const View& view, qint64 position, const QColor& color);
    // The dots with the control sprite in `color` (its alpha the opacity).
    void drawControls(const View& view, const std::vector<Dot>& dots, const QColor& color);

private:
    // Line segments (pairs of vertices mapped by `matrix`), one widget
    // pixel wide at the view's pixel ratio.
    void drawLines(const View& view, const QMatrix4x4& matrix, const std::vector<QVector2D>& vertices,
                   const QColor& color);

    GlViewResources m_resources;
    std::unique_ptr<QOpenGLShader> m_waveformShader;
    std::unique_ptr<QOpenGLShaderProgram> m_waveformProgram;
    std::unique_ptr<QOpenGLVertexArrayObject> m_vertexArray;
    std::unique_ptr<QOpenGLBuffer> m_positions;
    std::unique_ptr<QOpenGLBuffer> m_texcoords;
    bool m_initialized = false;
};
