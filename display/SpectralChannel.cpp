/*
 * Shows one channel's spectrogram, with a worker thread and an OpenGL texture for each layer that
 * updateTextures() takes from the layer root. Bus handlers mostly store a setting and ask for a
 * repaint; paintGL() then requests tiles for the layers in view, uploads the newest finished ones
 * and draws them. A finished tile reaches setTexture(), which just asks for another repaint. Tiles
 * are thus consumed on the widget's side under the worker's queue mutex, and all OpenGL work needs
 * the widget's context to be current.
 */
#include "display/SpectralChannel.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/LayerNumber.h"
#include "display/DisplayMetrics.h"
#include "display/GlDiagnostics.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "display/SpectrogramRenderer.h"
#include "pluginapi/IToolPlugin.h"
#include "widgets/IconBuilder.h"
#include "widgets/QColorTool.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QPixmap>
#include <QSet>

#include <cmath>
#include <vector>

namespace {

// Qt looks the strings up under this context name, so renaming it would lose their translations.
const char* const Context = "SpectralChannel";

QString translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

} // namespace

// The unit, scale and filtering copies start from the converter's own values; the handlers below
// then set both sides together.
SpectralChannel::SpectralChannel(int channel, QWidget* parent)
    : QOpenGLWidget(parent)
    , IEvent(QStringLiteral("SpectralChannel") + QString::number(channel))
    , m_channel(channel)
    , m_convert(&m_format, &m_transform)
    , m_timeUnit(m_convert.timeUnit())
    , m_freqUnit(m_convert.freqUnit())
    , m_freqScale(m_convert.freqScale())
    , m_filtering(m_convert.filtering())
    , m_root(SamplingFormat())
{
    // Delivers mouse moves while no button is pressed.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setFocusPolicy(Qt::ClickFocus);

    m_zoomOutAction = new QAction(translated("Zoom Out"), this);
    connect(m_zoomOutAction, &QAction::triggered, this, &SpectralChannel::sendZoomOut);
    m_reset3DAction = new QAction(translated("Reset 3D"), this);
    // m_displacement is not touched here; onDisplayDisplacementChange() sets it when the value
    // arrives on the bus.
    connect(m_reset3DAction, &QAction::triggered, this,
            [this] { IEvent::send(this, DisplayDisplacementChange, QVector2D(0.0f, 0.0f), nullptr); });

    // The entries are tied to triggered(), which setChecked() does not emit, so a state that
    // onDisplayEnable() receives is shown without being sent again. m_displayMenu serves as the
    // holder from which buildContextMenu() takes the actions.
    const auto addDisplayEntry = [this](const char* text, int id) {
        auto* action = new QAction(translated(text), this);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id](bool checked) { IEvent::send(this, id, checked, nullptr); });
        m_displayMenu.addAction(action);
        return action;
    };
    m_gridAction = addDisplayEntry("Unit Grid", DisplayGridEnable);
    m_markersAction = addDisplayEntry("Time Markers and Regions", DisplayMarkersEnable);
    m_spectralMarkersAction = addDisplayEntry("Spectral Markers and Regions", DisplaySpectralMarkersEnable);
    m_snapAction = addDisplayEntry("Snap to Grid and Markers", DisplaySnapEnable);

    m_newLayerAction = new QAction(translated("New Layer..."), this);
    connect(m_newLayerAction, &QAction::triggered, this, &SpectralChannel::newLayer);

    connect(&m_contextMenu, &QMenu::triggered, this, &SpectralChannel::onContextMenuTriggered);
}

SpectralChannel::~SpectralChannel()
{
    // The threads read the layers and the transform: they go first, before
    // anything they may still be using.
    for (auto& entry : m_layerTextures)
        entry.second.thread.reset();
    // Textures and renderer can free their OpenGL objects only with the context current.
    if (context() && context()->isValid()) {
        makeCurrent();
        releaseGl();
        doneCurrent();
    }
    // The base class destroys the context later; without this its signal would run the lambda on a
    // widget that is already partly destroyed.
    disconnect(m_contextConnection);
}

QList<LayerPtr> SpectralChannel::drawnLayers() const
{
    QList<LayerPtr> layers;
    for (const auto& entry : m_layerTextures)
        layers.append(entry.first);
    return layers;
}

// The entry keeps ownership: the pointer is good until the layer's entry is removed. A layer
// without an entry gives nullptr.
SpectralTexture* SpectralChannel::textureThread(const LayerPtr& layer) const
{
    const auto found = m_layerTextures.find(layer);
    return found == m_layerTextures.end() ? nullptr : found->second.thread.get();
}

// The area of the last uploaded tile, which can differ from the visible area while a newer tile is
// being computed.
Area SpectralChannel::textureArea(const LayerPtr& layer) const
{
    const auto found = m_layerTextures.find(layer);
    return found == m_layerTextures.end() ? Area() : found->second.textureArea;
}

bool SpectralChannel::hasTexture(const LayerPtr& layer) const
{
    const auto found = m_layerTextures.find(layer);
    // An entry has its texture object from the start, but the OpenGL side exists only once a tile
    // has been uploaded.
    return found != m_layerTextures.end() && found->second.texture && found->second.texture->isCreated();
}

QSize SpectralChannel::tileSize(const LayerPtr& layer) const
{
    if (!hasTexture(layer))
        return QSize();
    // The texture holds the tile transposed: frequency along its x.
    const QOpenGLTexture& texture = *m_layerTextures.find(layer)->second.texture;
    return QSize(texture.height(), texture.width());
}

int SpectralChannel::lastTapCount() const
{
    return m_renderer ? m_renderer->lastTapCount() : 0;
}

bool SpectralChannel::checkGlError(const QString& context)
{
    return GlDiagnostics::checkError(context);
}

QString SpectralChannel::where() const
{
    return QStringLiteral("(spectral, channel %1)").arg(m_channel);
}

bool SpectralChannel::hasFormat() const
{
    // False for a format without rate, channels or mask; uploadTextures() and sendZoomOut() then
    // do nothing.
    return m_format.sampleRate > 0.0 && m_format.channels > 0 && m_format.channelsMask != 0;
}

// ---- Event handlers ----

void SpectralChannel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

void SpectralChannel::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
    update();
}

void SpectralChannel::onTransformChange(int, const Transform& transform)
{
    // The workers were given the address of m_transform, so they are cleaned before it is
    // overwritten.
    cleanTextures();
    m_transform = transform;
    update();
}

void SpectralChannel::onTimeUnitChange(int, const int& unit)
{
    m_timeUnit = unit;
    // Units are not part of a tile request, so the tiles stay valid and a repaint is enough.
    m_convert.setTimeUnit(unit);
    update();
}

void SpectralChannel::onFreqUnitChange(int, const int& unit)
{
    m_freqUnit = unit;
    m_convert.setFreqUnit(unit);
    update();
}

void SpectralChannel::onFreqScaleChange(int, const int& scale)
{
    // The scale goes into each tile request, so what was computed for the old one is no longer
    // wanted.
    cleanTextures();
    m_freqScale = scale;
    m_convert.setFreqScale(scale);
    update();
}

void SpectralChannel::onFilteringChange(int, const int& filtering)
{
    cleanTextures();
    m_filtering = filtering;
    m_convert.setFiltering(filtering);
    update();
}

void SpectralChannel::onLayerRootChange(int, const LayerRoot& root)
{
    // Stored first because updateTextures() reads the wanted layers from m_root.
    m_root = root;
    updateTextures();
    update();
}

void SpectralChannel::onLayerChange(int id, const LayerPtr& layer)
{
    if (id == LayerActivate)
        return;
    // Sent with no layer when nothing is active (mute or solo of no layer):
    // there is no range to redraw.
    if (!layer || m_layerTextures.count(layer) > 0) {
        // A layer with its own texture needs no new tile: audibility, multiplier and colour are
        // read during the paint.
        update();
        return;
    }
    // The layer has no texture itself; the one that shows it belongs to the layer that
    // drawnLayerOf() finds above it, whose tile has to be computed again.
    const LayerPtr drawn = drawnLayerOf(layer);
    const auto found = drawn ? m_layerTextures.find(drawn) : m_layerTextures.end();
    if (found != m_layerTextures.end()) {
        // An internal setting affects the layer's own range; for other changes the whole range of
        // the drawn layer is requested.
        const LayerPtr& rangeOf = id == LayerInternalSettingChange ? layer : drawn;
        requestRange(found->second, rangeOf->range(true));
    }
    update();
}

void SpectralChannel::onLayerContentChange(int, const LayerRange& range)
{
    // A changed group may have gained or lost layers, so the entries are brought up to date before
    // the lookup below.
    if (range.layer && range.layer->isGroup())
        updateTextures();
    const LayerPtr drawn = drawnLayerOf(range.layer);
    const auto found = drawn ? m_layerTextures.find(drawn) : m_layerTextures.end();
    if (found == m_layerTextures.end()) {
        update();
        return;
    }
    LayerTexture& entry = found->second;
    // Out of view or muted, the texture would go stale, so it is dropped and a fresh tile is
    // requested when the layer shows again.
    if (isInView(drawn) && m_root.isAudible(range.layer)) {
        requestRange(entry, Range{range.start, range.length});
    } else {
        entry.thread->clean();
        destroyTexture(entry);
    }
    update();
}

void SpectralChannel::onMarkerListChange(int, const MarkerList& markers)
{
    // The sender may pass this very member by reference; copying it onto itself is skipped.
    if (&markers != &m_markers)
        m_markers = markers;
    update();
}

void SpectralChannel::onSpectralMarkerListChange(int, const SpectralMarkerList& markers)
{
    if (&markers != &m_spectralMarkers)
        m_spectralMarkers = markers;
    update();
}

void SpectralChannel::onDisplayEnable(int id, const bool& enabled)
{
    switch (id) {
    case DisplayGridEnable: m_gridAction->setChecked(enabled); break;
    case DisplayMarkersEnable: m_markersAction->setChecked(enabled); break;
    case DisplaySpectralMarkersEnable: m_spectralMarkersAction->setChecked(enabled); break;
    case DisplaySnapEnable: m_snapAction->setChecked(enabled); break;
    case DisplayLockBottomTo0Enable: m_lockBottomTo0 = enabled; break;
    case DisplayCompositeEnable:
        // Set before updateTextures(), which uses the flag to decide which layers get a texture of
        // their own.
        m_composite = enabled;
        updateTextures();
        break;
    default: break;
    }
    update();
}

void SpectralChannel::onDisplayValueChange(int id, const float& value)
{
    switch (id) {
    case DisplayLowdBChange: m_lowdB = value; break;
    case DisplayHighdBChange: m_highdB = value; break;
    case DisplayGammaChange: m_gamma = value; break;
    // Both sharpening factors travel with the tile request of the next paint, whereas the levels
    // and gamma above are applied at drawing time.
    case DisplayTimeSharpenChange: m_timeSharpen = value; break;
    case DisplayFreqSharpenChange: m_freqSharpen = value; break;
    default: break;
    }
    update();
}

void SpectralChannel::onDisplayColormapChange(int, const int& colormap)
{
    m_colormap = colormap;
    update();
}

void SpectralChannel::onDisplayAreaChange(int, const Area& area)
{
    // The repaint requests a tile for the new area; until it arrives the old texture is drawn at
    // the area it was made for.
    m_area = area;
    update();
}

void SpectralChannel::onDisplayDisplacementChange(int, const QVector2D& displacement)
{
    m_displacement = displacement;
    update();
}

void SpectralChannel::onMousePositionChange(int, const MouseEvent& event)
{
    m_mouse = event;
    // The cursor is worked out again when a modifier key went down or up, not on each move.
    if (event.lastModifiers != event.modifiers)
        updateCursor();
    update();
}

void SpectralChannel::onMouseCursorChange(int, const QCursor& cursor)
{
    m_toolCursor = cursor;
    updateCursor();
}

void SpectralChannel::onMouseDrawingChange(int, const QPainterPath& path)
{
    m_toolPath = path;
    update();
}

void SpectralChannel::onControlPointListChange(int, const ControlPointList& points)
{
    if (&points != &m_controlPoints)
        m_controlPoints = points;
    update();
}

void SpectralChannel::onControlPointHoverChange(int, const int& index)
{
    m_hoveredControlPoint = index;
    update();
}

void SpectralChannel::onTransportPositionChange(int id, const qint64& position)
{
    // The handler also receives other ids, whose positions must not move the transport position.
    if (id != TransportPositionChange)
        return;
    m_transportPosition = position;
    update();
}

void SpectralChannel::onToolPluginActivate(int, IToolPlugin* const& plugin)
{
    m_tool = ToolPluginActivate;
    m_toolOption = 0;
    // Kept until onToolActivate() clears it; the menu code tests both the tool id and this
    // pointer.
    m_toolPlugin = plugin;
}

void SpectralChannel::onToolActivate(int id, const int& option)
{
    m_tool = id;
    m_toolOption = option;
    m_toolPlugin = nullptr;
    updateCursor();
}

void SpectralChannel::onToolTransformChange(int, const ToolTransform& transform)
{
    m_toolTransform = transform;
}

// ---- Threads ----

void SpectralChannel::setTexture()
{
    // sender() identifies the worker, so this slot works only when called through a signal.
    auto* thread = qobject_cast<SpectralTexture*>(sender());
    if (!thread)
        return;
    // A worker is acted on only while an entry still owns it.
    bool known = false;
    for (const auto& entry : m_layerTextures)
        known = known || entry.second.thread.get() == thread;
    if (!known)
        return;
    // The worker appends under the queue mutex; the test takes it too.
    thread->lockTexQueue();
    // Looks without taking; uploadTextures() removes the tile. The queue can be empty by now if an
    // earlier paint has already taken it.
    const bool queued = !thread->getTexQueue()->isEmpty();
    thread->unlockTexQueue();
    if (queued)
        update();
}

// Makes the entries match the root's top-level layers. Layers that stay keep their worker and
// texture, so a change elsewhere in the tree does not recompute them.
void SpectralChannel::updateTextures()
{
    // Removing an entry destroys its texture, which needs the context.
    makeCurrent();
    const QList<LayerPtr> wanted = m_root.topLevelLayers(m_composite);
    // One set, not one search of the list per texture.
    const QSet<LayerPtr> kept(wanted.cbegin(), wanted.cend());
    // Collected first, because erasing inside the loop over the map would invalidate its iterator.
    std::vector<LayerPtr> gone;
    for (const auto& entry : m_layerTextures) {
        if (!kept.contains(entry.first))
            gone.push_back(entry.first);
    }
    for (const LayerPtr& layer : gone)
        removeEntry(layer);
    for (const LayerPtr& layer : wanted) {
        if (!layer || m_layerTextures.count(layer) > 0)
            continue;
        LayerTexture entry;
        // The worker gets the address of m_transform, so it must be gone before this widget's
        // members are.
        entry.thread = std::make_unique<SpectralTexture>(layer, m_channel, &m_transform);
        // Connected before the entry moves into the map; moving the unique_ptr leaves the worker
        // at the same address.
        connect(entry.thread.get(), &SpectralTexture::textureAvailable, this, &SpectralChannel::setTexture);
        // No OpenGL object is made yet; isCreated() stays false until the first tile is uploaded.
        entry.texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        m_layerTextures.emplace(layer, std::move(entry));
    }
    doneCurrent();
}

// The caller must have made the context current, since the texture is destroyed here.
void SpectralChannel::removeEntry(const LayerPtr& layer)
{
    const auto found = m_layerTextures.find(layer);
    if (found == m_layerTextures.end())
        return;
    LayerTexture& entry = found->second;
    // Cut off in full before the worker is deleted, so that nothing it emits while it ends reaches
    // the widget.
    entry.thread->disconnect();
    disconnect(entry.thread.get(), nullptr, this, nullptr);
    entry.thread.reset();
    entry.texture.reset();
    m_layerTextures.erase(found);
}

void SpectralChannel::cleanTextures()
{
    for (auto& entry : m_layerTextures)
        entry.second.thread->clean();
}

// Maps a layer to the one whose texture shows it, which depends on the composite mode. Null in
// gives null out.
LayerPtr SpectralChannel::drawnLayerOf(const LayerPtr& layer) const
{
    return layer ? m_root.topLevelLayer(layer, m_composite) : LayerPtr();
}

// Both ranges exclude their end, and the area is widened to whole samples: time 100.5 with length
// 50 gives 100 to 151. A layer ending at 100 or starting at 151 is out of view. `drawn` must not
// be null.
bool SpectralChannel::isInView(const LayerPtr& drawn) const
{
    const qint64 first = qint64(std::floor(m_area.time));
    const qint64 end = qint64(std::ceil(m_area.time + m_area.timeLength));
    const Range range = drawn->range(true);
    return range.length > 0 && end > first && range.start < end && range.start + range.length > first;
}

QSize SpectralChannel::textureSize() const
{
    // Physical pixels, so that tiles match the screen's resolution on scaled displays.
    return DisplayMetrics::devicePixels(size(), devicePixelRatioF());
}

// Bundles the current view settings with `range`, the samples whose content changed; the paint
// passes an empty one.
void SpectralChannel::requestRange(LayerTexture& entry, Range range)
{
    entry.thread->requestTex(m_area, textureSize(), m_timeSharpen, m_freqSharpen, Convert::FreqScale(m_freqScale),
                             Convert::Filtering(m_filtering), range);
}

// Meant for bus handlers, which run outside a paint. It ends with doneCurrent(), so
// uploadTextures() destroys textures directly instead of coming here.
void SpectralChannel::destroyTexture(LayerTexture& entry)
{
    if (!entry.texture || !entry.texture->isCreated())
        return;
    makeCurrent();
    entry.texture->destroy();
    doneCurrent();
}

// ---- Menus and actions ----

void SpectralChannel::sendZoomOut()
{
    if (!hasFormat())
        return;
    const Area area = m_root.layer(LayerRoot::Project)->area(false).clippedFrom(0.0);
    IEvent::send(this, DisplayAreaChange, area, nullptr);
}

void SpectralChannel::onContextMenuTriggered(QAction* action)
{
    // Continues only for a plugin tool that has a menu; when the chosen entry is one of the
    // plugin's, the last mouse event is sent again.
    if (m_tool != ToolPluginActivate || !m_toolPlugin || !m_toolPlugin->menu())
        return;
    if (m_toolPlugin->menu()->actions().contains(action))
        IEvent::send(this, MousePositionChange, m_mouse, this);
}

void SpectralChannel::contextMenuEvent(QContextMenuEvent* event)
{
    buildContextMenu(event->pos().x());
    // popup() returns at once, so the menu has to be a member that outlives this call.
    m_contextMenu.popup(event->globalPos());
}

void SpectralChannel::buildContextMenu(int x)
{
    // Deletes the layer entries of the last time, which the menu owns; the shared actions have
    // other parents and are just taken out.
    m_contextMenu.clear();
    if (m_tool == ToolPanActivate || m_tool == ToolZoomActivate)
        m_contextMenu.addAction(m_zoomOutAction);
    else if (m_tool == ToolDisplaceActivate)
        m_contextMenu.addAction(m_reset3DAction);
    else if (m_tool == ToolPluginActivate && m_toolPlugin && m_toolPlugin->menu())
        m_contextMenu.addActions(m_toolPlugin->menu()->actions());
    m_contextMenu.addSeparator();
    m_contextMenu.addActions(m_displayMenu.actions());
    m_contextMenu.addSeparator();

    // The sample under the pointer: an area from 1000 with length 4000 on 800 pixels puts x = 200
    // at sample 2000. A widget without width uses sample 0.
    const qint64 sample = width() > 0 ? qRound64(m_area.time + x * m_area.timeLength / width()) : 0;
    const LayerPtr project = m_root.layer(LayerRoot::Project);
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    for (const LayerPtr& layer : project->children(1)) {
        const Range range = layer->range(false);
        // Lists the layers that cover the clicked sample; a layer's end sample is outside it.
        if (sample < range.start || sample >= range.start + range.length)
            continue;
        QPixmap swatch(32, 32);
        swatch.fill(layer->color());
        // One space for each level below the first, and none when the depth is 0 or 1.
        const QString indent(qMax(0, m_root.depth(layer) - 1), QLatin1Char(' '));
        QAction* entry = m_contextMenu.addAction(QIcon(swatch), indent + layer->name());
        if (layer == active) {
            entry->setCheckable(true);
            entry->setChecked(true);
        }
        // The layer is captured by value because the lambda runs long after the loop's reference
        // has ended.
        connect(entry, &QAction::triggered, this, [this, layer] {
            m_root.setActiveLayer(layer);
            // The root is asked for its active layer again, so the message carries the state it
            // really took on.
            IEvent::send(this, LayerActivate, m_root.layer(LayerRoot::Active), nullptr);
        });
    }
    m_contextMenu.addAction(m_newLayerAction);
}

void SpectralChannel::newLayer()
{
    if (m_format.sampleRate == 0.0 || m_format.channels <= 0 || m_format.channelsMask == 0)
        return;
    const LayerPtr project = m_root.layer(LayerRoot::Project);
    const qint64 number = nextLayerNumber(project, Qt::CaseInsensitive);
    const LayerPtr layer = Layer::create(m_format, QStringLiteral("Layer %1").arg(number), true, false, 1, 1.0f,
                                         QColor(Qt::white), 0, QString(), false, true);
    if (!layer)
        return;
    // Replaces the white given to create() with the next colour of the palette tool.
    if (auto* plain = dynamic_cast<Layer*>(layer.data()))
        plain->m_color = QColorTool::nextColor();

    // The new layer takes the active layer's place; an active layer outside
    // Project (a working layer) has no place there, so the new one goes first.
    LayerPtr parent = project;
    // With no active layer, or one that Project does not hold, the new layer is inserted first in
    // Project.
    int index = 0;
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    if (active) {
        const LayerPtr holder = project->ancestorOf(active, 2);
        if (holder) {
            parent = holder;
            // Inserting at the active layer's index pushes that layer one place on. The bound
            // turns indexOf()'s -1 for a missing entry into 0.
            index = qMax(0, holder->children(0).indexOf(active));
        }
    }
    parent->insertChild(index, layer, true);
    // Announced before the activation below, so listeners have heard of the insertion when the
    // layer becomes active.
    IEvent::send(this, LayerContentChange, parent->takeModifiedRange(), nullptr);

    m_root.setActiveLayer(layer);
    IEvent::send(this, LayerActivate, m_root.layer(LayerRoot::Active), nullptr);

    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/newlayer.png"), 0, 0, true, QIcon::Off);
    // Recorded last, once the layer is both inserted and active.
    IEvent::send(this, HistoryRecord, HistoryEntry(translated("New Layer"), icon), this);
}

// ---- OpenGL ----

void SpectralChannel::initializeGL()
{
    // The gl calls in this class work only after this has resolved them for the current context.
    initializeOpenGLFunctions();
    checkGlError(QStringLiteral("functions initialized ") + where());
    GlDiagnostics::logContextOnce(format());

    // A context that goes away (the widget moves to another window) takes
    // the GL side with it; a new one builds it again here.
    disconnect(m_contextConnection);
    m_contextConnection = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        // The signal comes while the context still works, but it need not be the current one.
        makeCurrent();
        releaseGl();
        doneCurrent();
    });

    m_renderer = std::make_unique<SpectrogramRenderer>();
    m_renderer->initialize(where());
    GlDiagnostics::finishContextLog(QStringLiteral("Spectral"), context()->isValid());
}

// Frees the OpenGL side with the context current. The entries keep their workers and texture
// objects, so the next tile creates the textures again, while the renderer is rebuilt by
// initializeGL().
void SpectralChannel::releaseGl()
{
    for (auto& entry : m_layerTextures) {
        if (entry.second.texture)
            entry.second.texture->destroy();
    }
    if (m_renderer)
        m_renderer->destroy();
    m_renderer.reset();
}

void SpectralChannel::paintGL()
{
    const bool first = GlDiagnostics::isFirstFrame();
    checkGlError(QStringLiteral("render start ") + where());
    if (first)
        qDebug() << "init first spectral rendering...";
    // Comes before the drawing so that a tile that has just arrived is seen in this same frame.
    uploadTextures();

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Source and destination are added at full weight, so with this state overlapping layers sum
    // up and their order does not matter.
    glBlendFunc(GL_ONE, GL_ONE);
    if (first)
        qDebug() << "start first spectral rendering...";
    drawSpectrogram();
    drawOverlays();

    if (first)
        GlDiagnostics::finishFirstFrame(QStringLiteral("Spectral"), size());
    checkGlError(QStringLiteral("render end ") + where());
}

void SpectralChannel::uploadTextures()
{
    if (!hasFormat())
        return;
    for (auto& item : m_layerTextures) {
        const LayerPtr& layer = item.first;
        LayerTexture& entry = item.second;
        // Hidden or muted layers give up their texture, which also makes drawSpectrogram() skip
        // them.
        if (!isInView(layer) || !m_root.isAudible(layer)) {
            entry.thread->clean();
            if (entry.texture->isCreated())
                entry.texture->destroy();
            continue;
        }
        // Asked on each paint with the current area, size and sharpening; this is why most
        // handlers above need no more than update().
        requestRange(entry, Range());
        // Tested and taken under the queue mutex: the worker may be
        // appending right now. Older tiles are freed unseen.
        const std::unique_ptr<SpectralTextureData> tile = entry.thread->takeNewestTile();
        // Nothing new: the texture on hand stays and is drawn at its own area.
        if (!tile)
            continue;
        QOpenGLTexture& texture = *entry.texture;
        // Allocated storage cannot be resized, so a tile of another size needs a new texture.
        // Width and height are swapped: 800 time columns by 600 frequency rows make a texture 600
        // wide and 800 high.
        if (texture.isCreated() && (texture.width() != tile->size.height() || texture.height() != tile->size.width()))
            texture.destroy();
        // Without this the last picture would remain where there is now nothing to show.
        if (tile->isEmpty()) {
            if (texture.isCreated())
                texture.destroy();
            continue;
        }
        // Stored with the tile it belongs to, since the visible area may have moved on since the
        // request.
        entry.textureArea = tile->area;
        // Format and size must be set before the storage is allocated; each texel is one 32-bit
        // float.
        if (!texture.isStorageAllocated()) {
            texture.setFormat(QOpenGLTexture::R32F);
            texture.setSize(tile->size.height(), tile->size.width(), 1);
            texture.allocateStorage(QOpenGLTexture::Red, QOpenGLTexture::Float32);
        }
        // setData() reads as many floats as the texture has texels, so the sizes have to agree.
        if (texture.format() == QOpenGLTexture::R32F && texture.width() == tile->size.height()
            && texture.height() == tile->size.width() && texture.isStorageAllocated()) {
            texture.setData(QOpenGLTexture::Red, QOpenGLTexture::Float32, static_cast<const void*>(tile->data.data()));
            // OpenGL ES filters 32-bit float textures only with an extension;
            // without it a linear filter leaves the texture incomplete (black).
            const bool linearFloat = !context()->isOpenGLES()
                                     || context()->hasExtension(QByteArrayLiteral("GL_OES_texture_float_linear"));
            const QOpenGLTexture::Filter filter = tile->filtering == Convert::FilteringRaw || !linearFloat
                                                      ? QOpenGLTexture::Nearest
                                                      : QOpenGLTexture::Linear;
            texture.setMinMagFilters(filter, filter);
            // OpenGL ES 3.0 has no border clamp: the edge texel serves there.
            texture.setWrapMode(context()->isOpenGLES() ? QOpenGLTexture::ClampToEdge
                                                        : QOpenGLTexture::ClampToBorder);
        }
    }
}

void SpectralChannel::drawSpectrogram()
{
    if (!m_renderer)
        return;
    // The view carries what is common to all layers, above all the visible area; each layer adds
    // the area of its own texture.
    SpectrogramRenderer::View view;
    view.visible = m_area;
    view.size = size();
    view.pixelRatio = devicePixelRatioF();
    view.displacement = m_displacement;
    view.lowdB = m_lowdB;
    view.highdB = m_highdB;
    view.gamma = m_gamma;
    view.colormap = m_colormap;
    view.composite = m_composite;
    view.convert = &m_convert;

    const LayerPtr selection = m_root.layer(LayerRoot::Selection);
    std::vector<SpectrogramRenderer::Layer> layers;
    for (const auto& item : m_layerTextures) {
        // No tile has been uploaded for this layer, or its texture was dropped.
        if (!item.second.texture->isCreated())
            continue;
        SpectrogramRenderer::Layer layer;
        // Borrowed for the call below; the entry remains the owner.
        layer.texture = item.second.texture.get();
        layer.area = item.second.textureArea;
        // Read afresh for each frame, so a new multiplier or colour shows without another tile.
        layer.multiplier = item.first->multiplier();
        layer.color = item.first->color();
        layer.selection = item.first == selection;
        layers.push_back(layer);
    }
    m_renderer->drawSpectrogram(view, layers);
}
