#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/WaveformRenderer.h"
#include "pluginapi/Area.h"
#include "pluginapi/Marker.h"
#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QMenu>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QWeakPointer>

#include <memory>
#include <unordered_map>

class QAction;
class QOpenGLTexture;
class QTouchEvent;
class WaveformTexture;

// A drawn layer of a waveform view: its texture thread, its GL texture
// (2D, RGBA 32-bit float, one texel high) and the span in samples of the
// row last uploaded ({0, 0} until then).
struct WaveformLayerTexture
{
    LayerPtr layer;
    std::unique_ptr<WaveformTexture> thread;
    std::unique_ptr<QOpenGLTexture> texture;
    FRange range;
};

// The OpenGL view of one channel as a waveform: for each drawn layer a band
// of min/max bars over time (amplitude upward), the unit grid, time markers
// and regions, the transport cursor and, from 4 pixels per sample on, one dot
// per sample that the user can drag (above 15 pixels per sample) or set in
// "Edit Sample...".
//
// The drawn layers are LayerRoot::topLevelLayers(composite): "Project" alone
// in composite view, else each direct child of "Project", then "Selection".
// Each has a WaveformTexture thread that computes the rows of the visible
// span; the view uploads the newest row of each layer at every frame.
//
// The view follows the project through the event bus, keeping its own copy
// of what it draws, and changes only the visible area and the amplitude range
// itself (pan, zoom, pinch), which it then publishes with itself left out.
// Sample edits write the layer directly (ILayer::writeSamples under the
// layer's own lock) and announce LayerContentChange to all and a "Sample
// Edit" HistoryRecord to all but the view.
//
// Registered on the bus as "WaveformChannel" + the channel number. GUI
// thread only; the texture threads share only their queues and requests.
class WaveformChannel : public QOpenGLWidget, public IEvent, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    explicit WaveformChannel(int channel, QWidget* parent = nullptr);
    ~WaveformChannel() override;

    int channel() const { return m_channel; }
    // The width of the rows the view asks its threads for: the widget's
    // width in device pixels, one texel per column of the screen.
    int textureWidth() const;

    // Brings the texture entries in line with the layers to draw.
    void updateTextures();
    // Requests rows for the visible span and uploads the newest finished row
    // of each layer (the first step of a frame; needs the context current).
    void uploadTextures();
    // Stops every texture thread and drops its cache.
    void cleanTextures();

    // The state the view draws and edits, for its panes and tests.
    const Area& visibleArea() const { return m_visibleArea; }
    const FRange& amplitudeRange() const { return m_amplitudeRange; }
    const SamplingFormat& samplingFormat() const { return m_format; }
    const LayerRoot& layerRoot() const { return m_layerRoot; }
    bool isComposite() const { return m_composite; }
    bool isGridChecked() const;
    // The layers with a texture entry, and an entry's thread (null for none).
    QList<LayerPtr> drawnLayers() const;
    WaveformTexture* textureThread(const LayerPtr& layer) const;
    // The span of the row last uploaded for the layer ({0, 0} when none).
    FRange uploadedRange(const LayerPtr& layer) const;
    // The texels of the row that the layer's GL texture holds; 0 when none.
    int uploadedWidth(const LayerPtr& layer) const;
    // The sample dot under the pointer: the layer (null when none), the
    // sample and the part (1 the sample or its real part, 2 its imaginary part).
    LayerPtr hoveredLayer() const { return m_hoveredLayer.toStrongRef(); }
    qint64 hoveredSample() const { return m_hoveredSample; }
    int hoveredPart() const { return m_hoveredPart; }
    bool isEditing() const { return m_editing; }
    bool isTouchActive() const { return m_touchActive; }
    // The context menu as last shown (rebuilt at each right click).
    QMenu* contextMenu() { return &m_contextMenu; }

    // Pops one error of the GL error queue and logs it with `context`
    // ("gl error: 0x502 GL_INVALID_OPERATION (render end (waveform, channel
    // 0))"); false when there was none. The context must be current.
    bool checkGlError(const QString& context);

public slots:
    // A texture thread has queued a row: repaints when the view shows.
    void setTexture();
    // "Edit Sample...": sets the hovered sample in a dialog.
    void editSample();

protected:
    // IEvent
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onPowerUnitChange(int id, const int& unit) override;
    void onFilteringChange(int id, const int& filtering) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayColormapChange(int id, const int& colormap) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayPowerChange(int id, const FRange& power) override;
    void onTransportPositionChange(int id, const qint64& position) override;

    // QWidget
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // QOpenGLWidget
    void initializeGL() override;
    void paintGL() override;

private:
    bool isFormatValid() const;
    bool isShowing() const;
    void repaintWhenShowing();
    // [floor(time), ceil(time + length)) of the visible area.
    Range visibleSpan() const;
    FRange visibleRange() const;
    WaveformLayerTexture* entryOf(const LayerPtr& layer);
    void dropStorage(WaveformLayerTexture& entry);
    void requestSettingChange(int id, const LayerPtr& layer);
    // Frees the drawing resources; the context is current.
    void releaseGlResources();
    // "(waveform, channel N)": the end of the GL checks' names.
    QString where() const;

    // The passes of a frame (WaveformChannelRender.cpp).
    WaveformRenderer::View frameView() const;
    void drawWaveform();
    void drawGrid();
    void drawMarkers();
    void drawTransport();
    void drawControls();

    // Input (WaveformChannelInput.cpp).
    void handleTouch(QTouchEvent* event);
    void findHoveredSample(QPoint position);
    void panBy(QPoint position);
    void writeEditedSample(double y);
    void recordSampleEdit();
    void publishView(bool withPower);
    void centreOnZero();

    const int m_channel;
    SamplingFormat m_format;
    Transform m_transform;
    Convert m_converter;
    std::unordered_map<ILayer*, WaveformLayerTexture> m_textures;
    bool m_touchActive = false;
    QMenu m_contextMenu;
    QAction* m_editSampleAction = nullptr;
    QMenu m_gridMenu;
    QAction* m_unitGridAction = nullptr;
    std::unique_ptr<WaveformRenderer> m_renderer;
    QMetaObject::Connection m_contextConnection;
    QPoint m_lastPosition;
    QWeakPointer<ILayer> m_hoveredLayer;
    qint64 m_hoveredSample = 0;
    int m_hoveredPart = 1;
    bool m_editing = false;
    int m_timeUnit = Convert::TimeSamples;
    int m_powerUnit = Convert::PowerNormalized;
    int m_filtering = Convert::FilteringLinear;
    LayerRoot m_layerRoot;
    MarkerList m_markers;
    bool m_markersEnabled = false;
    bool m_lockCentreTo0 = false;
    bool m_composite = false;
    int m_colormap = 0;
    Area m_visibleArea;
    FRange m_amplitudeRange;
    qint64 m_transportPosition = 0;
};
