// The OpenGL side of WaveformChannel: its resources and the passes of a frame.
#include "display/WaveformChannel.h"

#include "core/AppProperties.h"
#include "core/Layer.h"
#include "display/DisplayProperties.h"
#include "display/GlDiagnostics.h"
#include "display/WaveformRenderer.h"
#include "pluginapi/ILayer.h"

#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Dots are drawn from this many pixels per sample on, and fade in over the
// next 30.
constexpr double DotPixelsPerSample = 4.0;
// Full opacity is therefore reached at 34 pixels per sample.
constexpr double DotFadePixels = 30.0;

// A colour setting, read at every frame.
QColor settingColor(const char* name, const char* fallback)
{
    QColor color;
    color.setNamedColor(appProperty(name, QString::fromLatin1(fallback)).toString());
    return color;
}

} // namespace

bool WaveformChannel::checkGlError(const QString& context)
{
    return GlDiagnostics::checkError(context);
}

QString WaveformChannel::where() const
{
    return QStringLiteral("(waveform, channel %1)").arg(m_channel);
}

void WaveformChannel::initializeGL()
{
    // Resolves the GL functions for the current context, so it has to come before any other GL
    // call of the widget.
    initializeOpenGLFunctions();
    checkGlError(QStringLiteral("functions initialized ") + where());
    GlDiagnostics::logContextOnce(format());

    // A context that goes away (the widget moves to another window) takes
    // the GL side with it; a new one builds it again here.
    disconnect(m_contextConnection);
    // The signal arrives while the old context still exists, so it can be made current and its
    // objects destroyed in it. Dropping the previous connection first leaves one handler after
    // each new start.
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGlResources();
        doneCurrent();
    });

    m_renderer = std::make_unique<WaveformRenderer>();
    m_renderer->initialize(where());
    GlDiagnostics::finishContextLog(QStringLiteral("Waveform"), context()->isValid());
}

// The caller must have made the context current. The map entries stay, with their textures no
// longer created, and the draw methods skip such textures and return while there is no renderer.
void WaveformChannel::releaseGlResources()
{
    for (auto& item : m_textures) {
        if (item.second.texture && item.second.texture->isCreated())
            item.second.texture->destroy();
    }
    if (m_renderer)
        m_renderer->destroy();
    m_renderer.reset();
}

void WaveformChannel::paintGL()
{
    const bool first = GlDiagnostics::isFirstFrame();
    checkGlError(QStringLiteral("render start ") + where());
    if (first)
        qDebug() << "init first waveform rendering...";
    // New columns are uploaded before anything is drawn, while Qt has the context current for this
    // frame.
    uploadTextures();

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Waveform and grid are added to what is already there, so overlapping layers brighten each
    // other and their order does not matter.
    glBlendFunc(GL_ONE, GL_ONE);
    if (first)
        qDebug() << "start first waveform rendering...";
    drawWaveform();
    if (isGridChecked())
        drawGrid();
    // Markers, transport and dots are blended over the picture by their alpha instead of added to
    // it, so this switch has to stand between the two groups.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_markersEnabled)
        drawMarkers();
    drawTransport();
    drawControls();

    if (first)
        GlDiagnostics::finishFirstFrame(QStringLiteral("Waveform"), size());
    checkGlError(QStringLiteral("render end ") + where());
}

// Gathers the members that the passes share. Each pass calls it anew, and nothing in paintGL
// changes these members, so the passes of a frame agree on the geometry.
WaveformRenderer::View WaveformChannel::frameView() const
{
    WaveformRenderer::View view;
    view.visible = m_visibleArea;
    view.size = size();
    view.pixelRatio = devicePixelRatioF();
    view.amplitude = m_amplitudeRange;
    view.realSamples = m_format.sampleType == SamplingFormat::Real;
    view.filtering = m_filtering;
    view.composite = m_composite;
    view.colormap = m_colormap;
    view.luminosity = DisplayProperties::waveformLuminosity();
    return view;
}

void WaveformChannel::drawWaveform()
{
    if (!m_renderer)
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    std::vector<WaveformRenderer::Layer> layers;
    for (const auto& item : m_textures) {
        const WaveformLayerTexture& entry = item.second;
        // An entry may have no texture yet, or have lost it with the context or its storage.
        if (!entry.texture || !entry.texture->isCreated())
            continue;
        WaveformRenderer::Layer layer;
        layer.texture = entry.texture.get();
        layer.range = entry.range;
        // Gain and polarity are applied here and not in the texture, which is why
        // requestSettingChange only repaints for a top-level layer. A multiplier of 0.5 with
        // polarity -1 gives -0.5.
        layer.multiplier = entry.layer->multiplier() * float(entry.layer->polarity());
        layer.color = entry.layer->color();
        layer.selection = entry.layer == selection;
        layers.push_back(layer);
    }
    m_renderer->drawWaveform(frameView(), layers);
}

void WaveformChannel::drawGrid()
{
    if (!m_renderer)
        return;
    // The tick positions depend on the units that the unit handlers passed to the converter.
    const QList<double> amplitudes =
        m_converter.powerTicks(qMakePair(m_amplitudeRange.low(), m_amplitudeRange.high()), height(), 20);
    const QList<double> times = m_converter.timeTicks(m_visibleArea, width(), 70);
    m_renderer->drawGrid(frameView(), amplitudes, times, settingColor("colorgrid", "#303030"));
}

void WaveformChannel::drawMarkers()
{
    if (!m_renderer)
        return;
    m_renderer->drawMarkers(frameView(), m_markers, settingColor("colormarkers", "#b29933"),
                            settingColor("colorregions", "#33b288"));
}

void WaveformChannel::drawTransport()
{
    if (!m_renderer)
        return;
    m_renderer->drawTransport(frameView(), m_transportPosition, settingColor("colortransport", "#d2d2d2"));
}

// Draws a dot for each visible sample of the active layer's top-level layer. The positions must
// match those in findHoveredSample, or the pointer would grab beside the dots.
void WaveformChannel::drawControls()
{
    const double w = width();
    const double h = height();
    const double t = m_visibleArea.time;
    const double l = m_visibleArea.timeLength;
    const double lo = m_amplitudeRange.low();
    const double hi = m_amplitudeRange.high();
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (!m_renderer || !(w / l >= DotPixelsPerSample) || !active || !m_layerRoot.isAudible(active))
        return;
    // A complex project shows no dots, though they can still be grabbed.
    const LayerPtr dotted = m_layerRoot.topLevelLayer(active, m_composite);
    if (!dotted || m_format.sampleType != SamplingFormat::Real)
        return;
    // At 4 pixels per sample the dots are still fully transparent; 19 pixels give (19 - 4) / 30 =
    // 0.5.
    const double opacity = std::clamp((w / l - DotPixelsPerSample) / DotFadePixels, 0.0, 1.0);
    // Only samples both in view and in the layer are read, which bounds the buffer by the zoom
    // level.
    const Range samples = Layer::intersect(visibleSpan(), dotted->range(false));
    if (samples.length <= 0)
        return;
    std::vector<float> values(size_t(samples.length));
    dotted->readSamples(values.data(), samples, m_channel, true, false, 1.0f);
    const LayerPtr hovered = m_hoveredLayer.toStrongRef();
    std::vector<WaveformRenderer::Dot> dots;
    dots.reserve(values.size());
    for (qint64 k = 0; k < samples.length; ++k) {
        const qint64 i = samples.start + k;
        // The index alone is not enough: the hovered sample may belong to another layer than the
        // one dotted now.
        const double size = hovered == dotted && i == m_hoveredSample ? 6.0 : 4.0;
        WaveformRenderer::Dot dot;
        // The radius grows with the opacity but never falls below 2. At opacity 0.5 a plain dot
        // has 2 and the hovered one 3; at full opacity they have 4 and 6.
        dot.radius = float(std::max(2.0, size * opacity));
        dot.centre = QPointF((double(i) - t) * w / l, h - (double(values[size_t(k)]) - lo) * h / (hi - lo));
        dots.push_back(dot);
    }
    QColor color = settingColor("colorcontrols", "#dcdcdc");
    // Replaces the alpha of the setting, so the fade alone decides how transparent the dots are.
    color.setAlphaF(opacity);
    m_renderer->drawControls(frameView(), dots, color);
}
