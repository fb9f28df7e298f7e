// The overlays that SpectralChannel::paintGL draws over the spectrogram:
// grid, time markers, spectral markers with their labels, transport, the
// tool's path and its control points.

#include "display/SpectralChannel.h"

#include "display/OverlayRenderer.h"
#include "display/SpectralOverlays.h"
#include "display/SpectrogramRenderer.h"

#include <QAction>
#include <QCoreApplication>
#include <QOpenGLTexture>

namespace {

// A colour setting, read by name at every draw.
QColor settingColor(const char* name, const char* fallback)
{
    const QVariant value = QCoreApplication::instance()->property(name);
    QColor color;
    color.setNamedColor(value.isValid() ? value.toString() : QString::fromLatin1(fallback));
    return color;
}

} // namespace

void SpectralChannel::drawOverlays()
{
    if (!m_renderer)
        return;
    // The grid is added to the spectrogram (additive blending, set by the
    // spectrogram pass); everything after it is blended by its alpha.
    if (m_gridAction->isChecked())
        drawGrid();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (m_markersAction->isChecked())
        drawMarkers();
    if (m_spectralMarkersAction->isChecked())
        drawSpectralMarkers();
    drawTransport();
    const bool editable = m_channelsMode.isWritable(m_channel);
    if (editable && !m_toolPath.isEmpty())
        drawToolPath();
    if (editable && !m_controlPoints.isEmpty())
        drawControlPoints();
}

void SpectralChannel::drawGrid()
{
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    overlays.drawPlot(m_convert.warpArea(m_area), SpectralOverlays::gridLines(m_convert, m_area, size()), GL_LINES,
                      settingColor("colorgrid", "#303030"));
}

void SpectralChannel::drawMarkers()
{
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    const Area warped = m_convert.warpArea(m_area);
    overlays.drawPlot(warped, SpectralOverlays::markerLines(m_markers, false, warped), GL_LINES,
                      settingColor("colormarkers", "#b29933"));
    overlays.drawPlot(warped, SpectralOverlays::markerLines(m_markers, true, warped), GL_LINES,
                      settingColor("colorregions", "#33b288"));
}

void SpectralChannel::drawTransport()
{
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    const Area warped = m_convert.warpArea(m_area);
    overlays.drawPlot(warped, SpectralOverlays::transportLine(m_transportPosition, warped, width()), GL_LINES,
                      settingColor("colortransport", "#d2d2d2"));
}

void SpectralChannel::drawSpectralMarkers()
{
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    const SpectralOverlays::PixelMapping mapping{&m_convert, m_convert.warpArea(m_area), size()};
    const QColor regionColor = settingColor("colorspectralregions", "#69c6a7");
    const QColor markerColor = settingColor("colorspectralmarkers", "#d5be60");
    // Regions are line loops, one draw each; the crosses are independent
    // lines, so one draw of all of them looks the same and costs far less.
    std::vector<QPointF> crosses;
    for (const SpectralMarker& marker : m_spectralMarkers) {
        const SpectralOverlays::Shape shape = SpectralOverlays::spectralShape(marker, mapping);
        if (shape.region)
            overlays.drawPixels(size(), shape.vertices, GL_LINE_LOOP, regionColor);
        else
            crosses.insert(crosses.end(), shape.vertices.begin(), shape.vertices.end());
    }
    if (!crosses.empty())
        overlays.drawPixels(size(), crosses, GL_LINES, markerColor);
    for (const SpectralMarker& marker : m_spectralMarkers) {
        const SpectralOverlays::Label label = SpectralOverlays::label(
            marker.description, font(), SpectralOverlays::labelAnchor(marker, mapping), width(), devicePixelRatioF());
        if (label.image.isNull())
            continue;
        QOpenGLTexture texture(label.image, QOpenGLTexture::GenerateMipMaps);
        overlays.drawTexturedQuad(size(), label.quad, texture, Qt::white);
        texture.destroy();
    }
}

void SpectralChannel::drawToolPath()
{
    const SpectralOverlays::PixelMapping mapping{&m_convert, m_convert.warpArea(m_area), size()};
    std::vector<QPointF> points = SpectralOverlays::toolPathPoints(m_toolPath);
    // Mapped point by point, so the frequency scale bends the segments.
    for (QPointF& point : points)
        point = mapping.pixel(point);
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    overlays.drawPixels(size(), points, GL_LINES, settingColor("colordrawing", "#b4b4b4"));
}

void SpectralChannel::drawControlPoints()
{
    QOpenGLTexture* sprite = m_renderer->resources().controlTexture();
    if (!sprite)
        return;
    const SpectralOverlays::PixelMapping mapping{&m_convert, m_convert.warpArea(m_area), size()};
    const QColor color = settingColor("colorcontrols", "#dcdcdc");
    OverlayRenderer overlays(m_renderer->resources(), devicePixelRatioF());
    for (const QRectF& quad : SpectralOverlays::controlQuads(m_controlPoints, m_hoveredControlPoint, mapping))
        overlays.drawTexturedQuad(size(), quad, *sprite, color);
}
