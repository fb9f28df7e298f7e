#pragma once

#include "core/Convert.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/LayerTexture.h"
#include "pluginapi/MetaData.h"

#include <QCursor>
#include <QList>
#include <QMenu>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainterPath>
#include <QVector2D>

#include <atomic>
#include <memory>
#include <unordered_map>

class QAction;
class QContextMenuEvent;
class QMouseEvent;
class QTabletEvent;
class QTouchEvent;
class QWheelEvent;
class SpectrogramRenderer;

// The OpenGL spectrogram view of one channel of the open project.
//
// The view keeps its own copy of every piece of project state it draws,
// filled only from bus events; it registers on the bus as "SpectralChannel"
// followed by the channel index. It draws the layers of
// LayerRoot::topLevelLayers(composite): the Project mix alone with
// composite, else each direct child of Project (a group as its mix), and
// always the Selection layer after them. Each drawn layer has a texture
// thread (SpectralTexture) that computes its tiles and a GL texture that
// holds the newest one; tiles hold linear magnitudes, which the renderer
// maps to colour, so a change of dB bounds, gamma, colour map or colours
// only repaints.
//
// Threads are created and deleted by updateTextures (layer tree changes,
// the composite switch, a group's content change) and cleaned, that is
// stopped with their frame caches dropped, before a new transform,
// frequency scale or filtering is stored: the threads read the view's
// transform. The view also offers the spectrogram's context menu and the
// "New Layer..." action.
//
// GUI thread only. GL resources live with the widget's context and are
// destroyed with it current, after the threads are gone. Without a GL
// context (the offscreen platform) the handlers and menus work unpainted.
class SpectralChannel : public QOpenGLWidget, public IEvent, protected QOpenGLFunctions
{
    Q_OBJECT

public:
    SpectralChannel(int channel, QWidget* parent = nullptr);
    ~SpectralChannel() override;

    int channel() const { return m_channel; }

    // The layers that have an entry, in no particular order.
    QList<LayerPtr> drawnLayers() const;
    // The texture thread of a drawn layer; null for a layer without an entry.
    SpectralTexture* textureThread(const LayerPtr& layer) const;
    // The area of the last tile uploaded for a drawn layer (all zero when
    // none); whether its GL texture holds a tile now.
    Area textureArea(const LayerPtr& layer) const;
    bool hasTexture(const LayerPtr& layer) const;
    // The columns (time) and rows (frequency) of the tile that the layer's
    // GL texture holds; invalid when it holds none.
    QSize tileSize(const LayerPtr& layer) const;
    // The popup of the last context-menu request.
    const QMenu& contextMenu() const { return m_contextMenu; }
    // The taps of the last spectrogram pass: 0, 64 or 128.
    int lastTapCount() const;
    // The size of the tiles the view asks its threads for: the widget's size
    // in device pixels, one tile column and row per pixel of the screen.
    QSize textureSize() const;

    // Pointer input (SpectralChannelInput.cpp). The pixel `pixel`, moved onto
    // the nearest grid line, marker edge or spectral-marker corner within 10
    // pixels per axis while snapping is on; unchanged otherwise.
    QPointF snapPosition(QPointF pixel) const;
    // Rebuilds the pointer record for the cursor's current position (snapped)
    // and sends it as MousePositionChange, the view left out.
    void sendMousePosition();
    // Sets the widget cursor for the current tool, modifiers and buttons.
    void updateCursor();
    // The two-finger pan and pinch and the single-finger touch state
    // (SpectralWheelTouch.cpp).
    void handleTouch(QTouchEvent* event);
    // Wall clock minus event timestamp in milliseconds, fixed by the first
    // two-point gesture of the process; 0 until then. Shared by all views.
    static qint64 touchClockOffset();

    // Pops one error of the GL error queue and logs it ("gl error: ...");
    // false when there was none.
    bool checkGlError(const QString& context);

    // Event handlers of the bus.
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onChannelsModeChange(int id, const ChannelsMode& mode) override;
    void onTransformChange(int id, const Transform& transform) override;
    void onTimeUnitChange(int id, const int& unit) override;
    void onFreqUnitChange(int id, const int& unit) override;
    void onFreqScaleChange(int id, const int& scale) override;
    void onFilteringChange(int id, const int& filtering) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onSpectralMarkerListChange(int id, const SpectralMarkerList& markers) override;
    void onDisplayEnable(int id, const bool& enabled) override;
    void onDisplayValueChange(int id, const float& value) override;
    void onDisplayColormapChange(int id, const int& colormap) override;
    void onDisplayAreaChange(int id, const Area& area) override;
    void onDisplayDisplacementChange(int id, const QVector2D& displacement) override;
    void onMousePositionChange(int id, const MouseEvent& event) override;
    void onMouseCursorChange(int id, const QCursor& cursor) override;
    void onMouseDrawingChange(int id, const QPainterPath& path) override;
    void onControlPointListChange(int id, const ControlPointList& points) override;
    void onControlPointHoverChange(int id, const int& index) override;
    void onTransportPositionChange(int id, const qint64& position) override;
    void onToolPluginActivate(int id, IToolPlugin* const& plugin) override;
    void onToolActivate(int id, const int& option) override;
    void onToolTransformChange(int id, const ToolTransform& transform) override;

public slots:
    // A texture thread queued a tile: repaint, when the sender is the
    // thread of an entry and its queue (tested under the queue's mutex)
    // holds a tile.
    void setTexture();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void initializeGL() override;
    void paintGL() override;

private:
    // Brings the entries in line with the layers to draw: entries of
    // layers no longer drawn go (thread first, then texture), new drawn
    // layers get a thread and an empty texture.
    void updateTextures();
    // Cleans every thread; entries and textures stay.
    void cleanTextures();
    // A new layer "Layer n" in the active layer's place (or first under
    // Project), made active, recorded as "New Layer".
    void newLayer();
    // Fills the context menu for a request at widget x.
    void buildContextMenu(int x);
    // Requests the visible tile of every wanted layer and uploads the
    // newest queued tile of each; unwanted layers are cleaned and their
    // textures destroyed.
    void uploadTextures();
    void drawSpectrogram();
    // Frees the GL side (layer textures, renderer) with the context
    // current; the context is about to go or the view is destroyed.
    void releaseGl();

    bool hasFormat() const;
    // The drawn layer that is or holds `layer`; null when none.
    LayerPtr drawnLayerOf(const LayerPtr& layer) const;
    // A drawn layer's data meets the visible samples.
    bool isInView(const LayerPtr& drawn) const;
    void requestRange(LayerTexture& entry, Range range);
    void destroyTexture(LayerTexture& entry);
    void removeEntry(const LayerPtr& layer);
    void onContextMenuTriggered(QAction* action);
    void sendZoomOut();
    QString where() const;

    // Pointer input helpers (SpectralChannelInput.cpp).
    // The mouse's own events set the pressure: 1 with the left button down.
    void applyMousePressure(const QMouseEvent* event, bool release);
    // Time (samples) and frequency (Hz) under a widget pixel.
    QPointF pointAt(QPointF pixel) const;
    // Advances the record, at `pixel` or (null) where it is, and sends it.
    void updateRecord(const QPointF* pixel);
    // A new warped area: bounded by the project, unwarped, bottom locked,
    // repainted and sent; `pos` becomes lastPos when given.
    void finishArea(const Area& warped, const QPoint* pos);
    // The bottom of m_area at 0 (real) or at -length / 2 (complex) while
    // the bottom lock is on.
    void applyBottomLock();
    // Zooms the warped area `w` by the factors about widget pixel `anchor`
    // (factors and widget fractions in single precision).
    Area anchoredZoom(const Area& w, float timeFactor, float freqFactor, QPointF anchor) const;
    // With Shift, the axis along which `pos` is nearer to pressPos gets
    // `neutral` (equal distances keep both).
    void lockAxis(Qt::KeyboardModifiers modifiers, QPoint pos, float& timeValue, float& freqValue,
                  float neutral) const;
    void timeCursorPress(QMouseEvent* event);
    void timeCursorDrag(QPoint pos);
    bool zoomRelease(QMouseEvent* event);
    void hoverSearch();
    QCursor imageCursor(const QString& path) const;

    // Overlays (SpectralChannelOverlays.cpp), drawn by paintGL.
    void drawGrid();
    void drawMarkers();
    void drawSpectralMarkers();
    void drawTransport();
    void drawToolPath();
    void drawControlPoints();
    void drawOverlays();

    const int m_channel;
    Convert m_convert;
    std::unordered_map<LayerPtr, LayerTexture, LayerPtrHash> m_layerTextures;
    QMenu m_contextMenu;
    QAction* m_zoomOutAction = nullptr;
    QAction* m_reset3DAction = nullptr;
    QMenu m_displayMenu;
    QAction* m_gridAction = nullptr;
    QAction* m_markersAction = nullptr;
    QAction* m_spectralMarkersAction = nullptr;
    QAction* m_snapAction = nullptr;
    QAction* m_newLayerAction = nullptr;
    std::unique_ptr<SpectrogramRenderer> m_renderer;
    QMetaObject::Connection m_contextConnection;
    SamplingFormat m_format;
    ChannelsMode m_channelsMode;
    Transform m_transform;
    int m_timeUnit;
    int m_freqUnit;
    int m_freqScale;
    int m_filtering;
    LayerRoot m_root;
    MarkerList m_markers;
    SpectralMarkerList m_spectralMarkers;
    bool m_lockBottomTo0 = false;
    bool m_composite = false;
    float m_lowdB = 0.0f;
    float m_highdB = 0.0f;
    float m_gamma = 1.0f;
    float m_timeSharpen = 0.0f;
    float m_freqSharpen = 0.0f;
    // Any offered map will do until the project's first DisplayColormapChange,
    // which the project tabs send before the views first paint.
    int m_colormap = 9;
    Area m_area;
    QVector2D m_displacement;
    MouseEvent m_mouse;
    QCursor m_toolCursor;
    QPainterPath m_toolPath;
    ControlPointList m_controlPoints;
    int m_hoveredControlPoint = -1;
    qint64 m_transportPosition = 0;
    int m_tool = ToolNoneActivate;
    IToolPlugin* m_toolPlugin = nullptr;
    int m_toolOption = 0;
    ToolTransform m_toolTransform;
    // Pointer input state.
    double m_pressure = 0.0;
    bool m_touching = false;
    bool m_timeSelecting = false;
    QPoint m_lastPos;
    QPoint m_pressPos;
};
