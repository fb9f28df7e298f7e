/*
 * Keeps one entry per drawn layer and carries finished rows from the worker threads into OpenGL
 * textures. updateTextures() matches the entries to the layer tree; in each frame uploadTextures()
 * then requests the visible span and uploads the newest finished row, which may answer an earlier
 * frame's request. When a thread reports a new row, setTexture() schedules another frame. Texture
 * work needs a current context: updateTextures() and the destructor make it current themselves,
 * whereas uploadTextures() and dropStorage() rely on their caller.
 */
#include "display/WaveformChannel.h"

#include "display/DisplayMetrics.h"
#include "display/WaveformRenderer.h"
#include "display/WaveformTexture.h"
#include "display/WaveformTextureData.h"
#include "pluginapi/ILayer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QSet>

#include <cmath>

// Members are initialised in the order the class declares them: m_format and m_transform must stay
// ahead of m_converter, which takes their addresses, and m_format ahead of m_layerRoot, which is
// built from it.
WaveformChannel::WaveformChannel(int channel, QWidget* parent)
    : QOpenGLWidget(parent),
      IEvent(QStringLiteral("WaveformChannel") + QString::number(channel)),
      m_channel(channel),
      m_converter(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                  Convert::ScaleLinear, Convert::FilteringLinear),
      m_layerRoot(m_format)
{
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TouchPadAcceptSingleTouchEvents);
    setCursor(Qt::OpenHandCursor);

    m_editSampleAction = new QAction(tr("Edit Sample..."), this);
    connect(m_editSampleAction, &QAction::triggered, this, &WaveformChannel::editSample);
    m_unitGridAction = new QAction(tr("Unit Grid"), this);
    m_unitGridAction->setCheckable(true);
    m_gridMenu.addAction(m_unitGridAction);
    // Only a user's choice emits triggered, so setting the check mark from code does not send
    // DisplayGridEnable.
    connect(m_unitGridAction, &QAction::triggered, this,
            [this](bool checked) { IEvent::send(this, DisplayGridEnable, checked, nullptr); });
}

WaveformChannel::~WaveformChannel()
{
    // Threads first: a running pass must not outlive the textures' owner.
    for (auto& item : m_textures)
        item.second.thread.reset();
    // Deleting a texture releases its GL object, which needs the context current. The drawing
    // resources go in the same block, before doneCurrent().
    if (context() && context()->isValid()) {
        makeCurrent();
        for (auto& item : m_textures)
            item.second.texture.reset();
        releaseGlResources();
        doneCurrent();
    }
    disconnect(m_contextConnection);
    m_textures.clear();
}

bool WaveformChannel::isGridChecked() const
{
    return m_unitGridAction->isChecked();
}

QList<LayerPtr> WaveformChannel::drawnLayers() const
{
    QList<LayerPtr> layers;
    for (const auto& item : m_textures)
        layers.append(item.second.layer);
    return layers;
}

WaveformTexture* WaveformChannel::textureThread(const LayerPtr& layer) const
{
    const auto found = m_textures.find(layer.data());
    return found == m_textures.end() ? nullptr : found->second.thread.get();
}

FRange WaveformChannel::uploadedRange(const LayerPtr& layer) const
{
    const auto found = m_textures.find(layer.data());
    return found == m_textures.end() ? FRange() : found->second.range;
}

int WaveformChannel::uploadedWidth(const LayerPtr& layer) const
{
    const auto found = m_textures.find(layer.data());
    // Zero covers a layer without an entry as well as one whose storage was dropped or not yet
    // created.
    if (found == m_textures.end() || !found->second.texture || !found->second.texture->isCreated())
        return 0;
    return found->second.texture->width();
}

bool WaveformChannel::isFormatValid() const
{
    return m_format.sampleRate > 0.0 && m_format.channels > 0 && m_format.channelsMask != 0;
}

bool WaveformChannel::isShowing() const
{
    return isVisible() && !size().isEmpty();
}

void WaveformChannel::repaintWhenShowing()
{
    if (isShowing())
        update();
}

Range WaveformChannel::visibleSpan() const
{
    const qint64 start = qint64(std::floor(m_visibleArea.time));
    // Rounds outward so that partly visible samples count: time 10.3 with length 5.2 ends at 15.5
    // and gives {10, 6}.
    const qint64 end = qint64(std::ceil(m_visibleArea.time + m_visibleArea.timeLength));
    return {start, end - start};
}

int WaveformChannel::textureWidth() const
{
    return DisplayMetrics::devicePixels(size(), devicePixelRatioF()).width();
}

FRange WaveformChannel::visibleRange() const
{
    return {m_visibleArea.time, m_visibleArea.timeLength};
}

WaveformLayerTexture* WaveformChannel::entryOf(const LayerPtr& layer)
{
    if (!layer)
        return nullptr;
    const auto found = m_textures.find(layer.data());
    return found == m_textures.end() ? nullptr : &found->second;
}

void WaveformChannel::dropStorage(WaveformLayerTexture& entry)
{
    // Frees only the GL object. The QOpenGLTexture stays in the entry, and uploadTextures() can
    // allocate storage for it again.
    if (entry.texture && entry.texture->isCreated())
        entry.texture->destroy();
}

void WaveformChannel::setTexture()
{
    // sender() is null when the slot is called directly rather than through a signal, and then
    // nothing happens.
    auto* thread = qobject_cast<WaveformTexture*>(sender());
    // Looked at under the queue mutex: the worker appends under it.
    if (isShowing() && thread && thread->hasRows())
        update();
}

void WaveformChannel::updateTextures()
{
    // Needed by the loop below, which may delete textures that own GL objects.
    makeCurrent();
    const QList<LayerPtr> layers = m_layerRoot.topLevelLayers(m_composite);
    // One set, not one search of the list per texture.
    const QSet<LayerPtr> kept(layers.cbegin(), layers.cend());
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (kept.contains(it->second.layer)) {
            ++it;
            continue;
        }
        // Cut off first, so that the thread cannot call setTexture() for an entry being taken
        // apart. The thread goes before the texture, as in the destructor.
        it->second.thread->disconnect();
        it->second.thread.reset();
        it->second.texture.reset();
        it = m_textures.erase(it);
    }
    for (const LayerPtr& layer : layers) {
        // Layers that already have an entry keep it, with its thread and its uploaded row; a layer
        // listed twice gets a single entry.
        if (!layer || m_textures.count(layer.data()))
            continue;
        WaveformLayerTexture entry;
        entry.layer = layer;
        entry.thread = std::make_unique<WaveformTexture>(layer, m_channel);
        connect(entry.thread.get(), &WaveformTexture::textureAvailable, this, &WaveformChannel::setTexture);
        // Creates no GL object yet; that happens when uploadTextures() allocates storage for the
        // first row.
        entry.texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        // Moving the entry moves only the pointers, so the thread connected above keeps its
        // address inside the map.
        m_textures.emplace(layer.data(), std::move(entry));
    }
    doneCurrent();
}

void WaveformChannel::cleanTextures()
{
    for (auto& item : m_textures)
        item.second.thread->clean();
}

void WaveformChannel::uploadTextures()
{
    if (!isFormatValid())
        return;
    const Range span = visibleSpan();
    for (auto& item : m_textures) {
        WaveformLayerTexture& entry = item.second;
        const Range layerRange = entry.layer->range(true);
        // Both ranges exclude their end: a visible span [10, 16) and a layer starting at 16 do not
        // overlap. The length tests keep an empty range inside the other from counting as an
        // overlap.
        const bool wanted = span.start < layerRange.end() && span.end() > layerRange.start && layerRange.length > 0
                         && span.length > 0 && m_layerRoot.isAudible(entry.layer);
        if (!wanted) {
            // A layer that is out of view or not audible gives up its thread's work and its GL
            // storage until it is wanted again.
            entry.thread->clean();
            dropStorage(entry);
            continue;
        }
        // Requested anew in each frame, with the unrounded visible range, so that panning, zooming
        // and resizing reach the thread without a separate notice.
        entry.thread->requestTex(visibleRange(), textureWidth(), Convert::Filtering(m_filtering));
        const std::unique_ptr<WaveformTextureData> row = entry.thread->takeNewestRow();
        // Without a new row the texture and entry.range stay as they are, so the previous row
        // remains in use.
        if (!row)
            continue;
        QOpenGLTexture* texture = entry.texture.get();
        // Allocated storage cannot change its size, so a row of another width needs the texture
        // destroyed and allocated again below.
        if (texture->isCreated() && texture->width() != row->width)
            texture->destroy();
        if (row->isEmpty()) {
            // Nothing to show: the layer is not drawn until a row with texels comes.
            dropStorage(entry);
            continue;
        }
        // Updated together with the texels, because the range tells which samples they stand for;
        // it can differ from the range just requested.
        entry.range = {row->start, row->length};
        if (!texture->isStorageAllocated()) {
            texture->setFormat(QOpenGLTexture::RGBA32F);
            texture->setSize(row->width, 1, 1);
            texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::Float32);
        }
        // Allocation can fail, so the storage is checked before any texels are written to it.
        if (texture->format() == QOpenGLTexture::RGBA32F && texture->width() == row->width
            && texture->isStorageAllocated()) {
            // Reads width texels of four 32-bit floats, so row->texels must hold at least that
            // much: 12800 bytes for a width of 800.
            texture->setData(QOpenGLTexture::RGBA, QOpenGLTexture::Float32, static_cast<const void*>(row->texels.data()));
            // OpenGL ES 3.0 has no border clamp: the edge texel serves there.
            texture->setWrapMode(context()->isOpenGLES() ? QOpenGLTexture::ClampToEdge
                                                         : QOpenGLTexture::ClampToBorder);
        }
    }
}

void WaveformChannel::contextMenuEvent(QContextMenuEvent* event)
{
    // QMenu::clear() deletes only actions the menu itself owns, here the separator. The edit and
    // grid actions are children of the view and survive to be added again.
    m_contextMenu.clear();
    // The strong reference keeps the layer alive during the test and is null if the layer is
    // already gone. Groups offer no sample editing.
    const LayerPtr hovered = m_hoveredLayer.toStrongRef();
    if (hovered && !hovered->isGroup())
        m_contextMenu.addAction(m_editSampleAction);
    // When no edit action precedes it, QMenu by default hides this leading separator.
    m_contextMenu.addSeparator();
    m_contextMenu.addActions(m_gridMenu.actions());
    m_contextMenu.popup(event->globalPos());
}

