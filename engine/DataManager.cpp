/*
 * Keeps working copies of the project state announced on the event bus, pairs the layers of the
 * tree with spectral buffers, and runs tools and processes on both. Handlers store what arrives
 * and, where plug-ins depend on it, refresh the active tool's data. A plug-in edits the state in
 * place; commit then flushes the buffers, compares the lists with their published copies,
 * announces the differences and records a history step if the edit has a name. If storage refuses
 * a write, commit undoes the edit and keeps the reason until it can be told.
 */
#include "engine/DataManager.h"

#include "core/DataLock.h"
#include "core/HistoryEntry.h"
#include "widgets/IconBuilder.h"
#include "core/Layer.h"
#include "core/LayerPaths.h"
#include "core/SpectralBuffer.h"
#include "engine/EngineSettings.h"

#include "pluginapi/IData.h"
#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QBitmap>
#include <QBoxLayout>
#include <QDialog>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QWidget>
#include <QWriteLocker>

#include <cmath>
#include <optional>

namespace {

bool isMoveOrScale(int mode)
{
    return mode == ToolMoveActivate || mode == ToolScaleActivate;
}

// Standard shapes carry no bitmap; two bitmap cursors are the same only when
// they use the same bitmap objects.
bool sameCursor(const QCursor& a, const QCursor& b)
{
    if (a.shape() != b.shape())
        return false;
    if (a.shape() != Qt::BitmapCursor)
        return true;
    return a.pixmap().cacheKey() == b.pixmap().cacheKey()
        && a.bitmap(Qt::ReturnByValue).cacheKey() == b.bitmap(Qt::ReturnByValue).cacheKey()
        && a.mask(Qt::ReturnByValue).cacheKey() == b.mask(Qt::ReturnByValue).cacheKey();
}

// Compares in order with an absolute tolerance, so a point that moves by 1e-13 counts as unmoved
// and causes no announcement.
bool samePoints(const ControlPointList& a, const ControlPointList& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (std::abs(a[i].x() - b[i].x()) > 1e-12 || std::abs(a[i].y() - b[i].y()) > 1e-12)
            return false;
    }
    return true;
}

// Lists that still share their data are equal without a look at the elements; the full comparison
// runs only once one of them has detached.
bool sameMarkers(const MarkerList& a, const MarkerList& b)
{
    return a.isSharedWith(b) || a == b;
}

bool sameSpectralMarkers(const SpectralMarkerList& a, const SpectralMarkerList& b)
{
    return a.isSharedWith(b) || a == b;
}

} // namespace

// The converter is handed the addresses of the format and the transform, while the units and the
// scale are passed as values. That is why the handlers of the latter call its setters.
DataManager::DataManager(QObject* parent)
    : QObject(parent),
      IEvent(QStringLiteral("DataManager")),
      m_converter(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                  Convert::ScaleLinear, Convert::FilteringLinear),
      m_layerRoot(m_format)
{
}

DataManager::~DataManager()
{
    // The buffers write their dirty frames back as they go; do it while the
    // layers they name are still shared with the project.
    m_buffers.clear();
}

// Null for a layer without a buffer. The raw pointer is good only as long as m_buffers holds the
// entry: completeBuffers may erase it, so callers there refresh the tool's data afterwards.
SpectralBuffer* DataManager::buffer(const LayerPtr& layer) const
{
    return m_buffers.value(layer).data();
}

QIcon DataManager::commandIcon(const QString& path) const
{
    QIcon icon;
    makeIcon(icon, path, 0, 0);
    return icon;
}

QIcon DataManager::menuIcon() const
{
    return commandIcon(QStringLiteral(":/icons/menu.png"));
}

// ---------------------------------------------------------------------------
// Tool and process runs

void DataManager::executeTool()
{
    // m_busy is set while a process runs and commits, so mouse events arriving meanwhile do not
    // start a tool.
    if (m_mode != ToolPluginActivate || m_busy || !m_tool)
        return;
    // A stroke with a refused write was undone at once: the rest of it goes
    // to no tool, and its end tells why.
    if (m_strokeRefused) {
        if (!m_mouse.isPressed()) {
            m_strokeRefused = false;
            tellRefusal();
        }
        return;
    }

    {
        // The lock covers the tool's run, the commit and the announcements. A refusal is told
        // after this block, once the lock is released, which is why m_telling is moved away from
        // Now until commit has returned.
        QWriteLocker locker(&dataLock);

        const QCursor keptCursor = m_cursor;
        const QPainterPath keptDrawing = m_drawing;
        const ControlPointList keptPoints = m_controlPoints;
        // The tool gets its own copy of the event, so whatever it changes there leaves m_mouse as
        // announced for the checks below.
        MouseEvent event = m_mouse;

        const bool done = m_tool->execute(&event, &m_cursor, &m_drawing, &m_controlPoints, m_hovered);

        const QAction* action = m_tool->toolButton()->defaultAction();
        // The name stays empty until the tool reports that it is done. The commits of a stroke's
        // earlier steps thus announce their changes without adding history steps.
        const QString name = done && action ? action->text() : QString();
        const bool hovering = !done && !m_mouse.isPressed() && m_mouse.strokePhase() != MouseEvent::StrokeEnds;
        m_telling = hovering ? Telling::Never : Telling::Later;
        // With the button still down, the remaining events of the stroke are swallowed by the
        // check at the top and the refusal is told on release. In mid-stroke commit was given an
        // empty name, so the action's text stands in for it.
        if (!commit(name, action ? action->icon() : QIcon()) && !m_refusal.isEmpty()) {
            m_strokeRefused = m_mouse.isPressed();
            if (action && m_refusedName.isEmpty())
                m_refusedName = action->text();
        }
        m_telling = Telling::Now;

        if (!sameCursor(m_cursor, keptCursor))
            IEvent::send(this, MouseCursorChange, m_cursor, this);
        if (m_drawing != keptDrawing)
            IEvent::send(this, MouseDrawingChange, m_drawing, this);
        if (!m_controlPoints.isSharedWith(keptPoints) && !samePoints(m_controlPoints, keptPoints))
            IEvent::send(this, ControlPointListChange, m_controlPoints, this);
    }
    if (!m_strokeRefused)
        tellRefusal();
}

void DataManager::executeProcess(IProcessPlugin* plugin, QString action)
{
    if (!plugin)
        return;
    // Set before the stop request and cleared after the commit, so that events raised by either do
    // not reach executeTool's tool call.
    m_busy = true;
    emit stopRequested();
    updatePluginData(plugin);
    const bool ok = plugin->execute(action);
    // A failed run is committed too, without a name: what it did change is still flushed and
    // announced, but no history step is recorded.
    commit(ok ? action : QString(), menuIcon());
    m_busy = false;
}

void DataManager::previewProcess()
{
    // Without a name the changes are announced but not recorded. m_changed stays set for a later
    // commit that has one.
    commit(QString(), menuIcon());
}

void DataManager::asyncToolFinished()
{
}

// ---------------------------------------------------------------------------
// Commit

bool DataManager::commit(const QString& name, const QIcon& icon)
{
    QList<LayerPtr> layers = m_layerRoot.allLayers();

    // A layer that already holds changes before the flush was written other
    // than through its buffer (a time edit, a direct write by a plug-in), so
    // its cached frames describe samples it no longer has.
    QSet<LayerPtr> writtenDirectly;
    for (const LayerPtr& layer : layers) {
        if (layer->hasModifiedRange())
            writtenDirectly.insert(layer);
    }

    // Must follow the loop above: flushing writes into the layers as well, and afterwards a direct
    // write could no longer be told from one made through a buffer.
    for (const auto& buffer : qAsConst(m_buffers))
        buffer->flush();

    // A write that storage refused anywhere in the edit fails all of it.
    const QString refusal = takeRefusals();
    QString notPutBack;
    if (!refusal.isEmpty()) {
        notPutBack = undoRefusedEdit();
        // The undo may leave other layers in the tree than those listed at the start, so the list
        // is taken again.
        layers = m_layerRoot.allLayers();
    }

    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    // Has to run before the loop below, which takes the modified ranges away. An emptied selection
    // is not copied, so the backup keeps the last selection that held something.
    if (refusal.isEmpty() && !selection->isEmpty() && selection->hasModifiedRange()) {
        m_selectionBackup = Layer::createCopy(selection, false);
        emit selectionBackupEnabled(true);
    }
    emit selectionEnabled(!selection->isEmpty());

    // The groups above the changed layers, found in one walk of the tree
    // at the first change; each group's buffer is dropped once, and so are
    // the groups above it then.
    std::optional<LayerPaths> paths;
    QSet<LayerPtr> dropped;
    for (const LayerPtr& layer : layers) {
        if (!layer->hasModifiedRange())
            continue;
        const LayerRange range = layer->takeModifiedRange();
        IEvent::send(this, LayerContentChange, range, this);
        // Changes to layers without a backup are announced but do not by themselves lead to a
        // history step.
        if (layer->hasBackup())
            m_changed = true;
        if (!paths)
            paths.emplace(m_layerRoot.layer(LayerRoot::Project));
        // Buffers analyse without previews, so a preview's change leaves
        // the layers above it as they were: a brush's live preview must not
        // cost the active layer its cached frames at every record.
        const LayerPtr parent = paths->parentOf(layer);
        if (!parent || parent->preview() != layer) {
            for (LayerPtr above = parent; above && !dropped.contains(above); above = paths->parentOf(above)) {
                dropped.insert(above);
                dropBuffer(above);
            }
        }
        // A layer changed only through its buffer keeps its cached frames, because the samples
        // came from them. The drop comes after the flush, so dirty frames have been written by
        // then.
        if (writtenDirectly.contains(layer))
            dropBuffer(layer);
    }

    if (m_metaData != m_publishedMetaData) {
        IEvent::send(this, MetaDataListChange, m_metaData, this);
        m_changed = true;
    }
    if (!sameMarkers(m_markers, m_publishedMarkers)) {
        IEvent::send(this, MarkerListChange, m_markers, this);
        m_changed = true;
    }
    if (!sameSpectralMarkers(m_spectralMarkers, m_publishedSpectralMarkers)) {
        IEvent::send(this, SpectralMarkerListChange, m_spectralMarkers, this);
        m_changed = true;
    }
    // After this the lists share their data with the published copies again, which keeps the next
    // comparison cheap.
    m_publishedMetaData = m_metaData;
    m_publishedMarkers = m_markers;
    m_publishedSpectralMarkers = m_spectralMarkers;

    if (!refusal.isEmpty()) {
        // The layers are back at the last step: nothing is left to record.
        m_changed = false;
        // While the mouse merely hovers, m_telling is Never and the refusal is left out, so it is
        // not reported at each movement.
        if (m_telling != Telling::Never) {
            m_refusedName = name;
            m_refusal = notPutBack.isEmpty()
                            ? refusal
                            : tr("%1\n\nNot every layer could be put back: %2").arg(refusal, notPutBack);
        }
    } else if (m_changed && !name.isEmpty()) {
        // Cleared only when a step is recorded. An unnamed commit leaves it set, so the changes of
        // a long stroke end up in the step of its final, named commit.
        m_changed = false;
        IEvent::send(this, HistoryRecord, HistoryEntry(name, icon), this);
    }

    // The layers may have changed, so a drag that starts from here needs fresh copies to restore
    // from.
    if (isMoveOrScale(m_mode))
        beginMoveScale();
    if (m_telling == Telling::Now)
        tellRefusal();
    return refusal.isEmpty();
}

// Drops the cached frames along the layer's path in the tree, because a group's frames describe
// the samples of the layers inside it.
void DataManager::layerSamplesChanged(const LayerPtr& layer)
{
    for (const LayerPtr& entry : m_layerRoot.path(layer))
        dropBuffer(entry);
}

void DataManager::dropBuffer(const LayerPtr& layer)
{
    if (SpectralBuffer* found = buffer(layer))
        found->dropAll();
}

// Goes through the buffer where there is one: clearing the layer alone would leave cached frames
// behind that no longer match it.
void DataManager::clearThroughBuffer(const LayerPtr& layer)
{
    if (SpectralBuffer* found = buffer(layer))
        found->clear();
    else
        layer->clear();
}

// ---------------------------------------------------------------------------
// Plug-in data

void DataManager::updatePluginData(IData* data)
{
    // Must not run between a plug-in's in-place edit and its commit. It brings the published
    // copies level with the current lists, so the edit would no longer show as a difference and
    // would go unannounced.
    Q_ASSERT(data);
    data->format = m_format;
    data->channelsMode = m_channelsMode;
    data->transformSettings.type = m_transform.type;
    data->transformSettings.window = m_transform.window;
    data->transformSettings.size = m_transform.size;
    data->transformSettings.overlap = m_transform.overlap;
    data->transformSettings.zeroPadding = m_transform.zeroPadding;
    // These two point into m_transform, whereas the settings above are copies. A change of
    // transform therefore has to be followed by a refresh.
    data->cumulativeWindow = &m_transform.cumulativeWindow();
    data->windowSpectrum = &m_transform.windowSpectrum();
    data->displayArea = m_area;
    data->activeLayer = m_layerRoot.layer(LayerRoot::Active).data();
    data->layerRoot.m_forward = &m_layerRoot;

    // Rebuilt from nothing, so that layers which have left the tree do not stay behind with
    // dangling pointers.
    data->spectralBuffers.clear();
    for (const LayerPtr& layer : m_layerRoot.allLayers())
        data->spectralBuffers.insert(layer.data(), buffer(layer));

    data->projectLayer = m_layerRoot.layer(LayerRoot::Project).data();
    data->temporaryLayer = m_layerRoot.layer(LayerRoot::Temporary).data();
    data->selectionPreviewLayer = m_layerRoot.layer(LayerRoot::SelectionPreview).data();
    data->selectionLayer = m_layerRoot.layer(LayerRoot::Selection).data();
    data->activePreviewLayer = m_layerRoot.layer(LayerRoot::ActivePreview).data();
    data->projectBuffer = buffer(m_layerRoot.layer(LayerRoot::Project));
    data->temporaryBuffer = buffer(m_layerRoot.layer(LayerRoot::Temporary));
    data->selectionPreviewBuffer = buffer(m_layerRoot.layer(LayerRoot::SelectionPreview));
    data->selectionBuffer = buffer(m_layerRoot.layer(LayerRoot::Selection));
    data->activePreviewBuffer = buffer(m_layerRoot.layer(LayerRoot::ActivePreview));
    data->activeBuffer = buffer(m_layerRoot.layer(LayerRoot::Active));

    // From here on an in-place change through the list pointers differs from
    // the published copies, so the next commit announces it.
    m_publishedMetaData = m_metaData;
    m_publishedMarkers = m_markers;
    m_publishedSpectralMarkers = m_spectralMarkers;
    data->metaData = &m_metaData;
    data->markers = &m_markers;
    data->spectralMarkers = &m_spectralMarkers;
    // A copy of the moment: onTransportPositionChange stores new positions without a refresh, so a
    // tool sees them after the next one.
    data->transportPosition = m_transportPosition;
}

void DataManager::refreshToolData()
{
    // Only a plug-in tool holds on to its data between calls; a process gets its own just before
    // it runs.
    if (m_mode == ToolPluginActivate && m_tool)
        updatePluginData(m_tool);
}

// ---------------------------------------------------------------------------
// Buffers

void DataManager::completeBuffers()
{
    // Erases the buffers of layers that have left the tree and creates those that are missing.
    // Existing buffers are left alone and keep their cached frames.
    const QList<LayerPtr> layers = m_layerRoot.allLayers();
    if (!m_buffers.isEmpty()) {
        // One set of the tree's layers, not one search of the tree per buffer.
        const QSet<LayerPtr> kept(layers.cbegin(), layers.cend());
        for (auto it = m_buffers.begin(); it != m_buffers.end();) {
            if (kept.contains(it.key()))
                ++it;
            else
                it = m_buffers.erase(it);
        }
    }
    for (const LayerPtr& layer : layers) {
        if (m_buffers.contains(layer))
            continue;
        auto created = QSharedPointer<SpectralBuffer>::create();
        created->setLayer(layer);
        created->setTransform(transformFor(layer));
        m_buffers.insert(layer, created);
    }
}

const Transform* DataManager::transformFor(const LayerPtr& layer) const
{
    // Null when the transform does not suit the layer's format; the buffer then has no transform
    // until a later pairing finds a suitable one.
    return SpectralBuffer::suits(m_transform, layer->format()) ? &m_transform : nullptr;
}

void DataManager::pairBuffers()
{
    // Compares addresses, so it notices a layer that starts or stops suiting the transform but not
    // new settings inside m_transform. onTransformChange therefore sets the transform on the
    // buffers itself.
    for (auto it = m_buffers.cbegin(); it != m_buffers.cend(); ++it) {
        const Transform* suiting = transformFor(it.key());
        if (it.value()->transform() != suiting)
            it.value()->setTransform(suiting);
    }
}

void DataManager::setBufferLimit(const LayerPtr& layer, int megabytes)
{
    if (SpectralBuffer* found = buffer(layer))
        found->setMaxSize(megabytes);
}

// ---------------------------------------------------------------------------
// Bus handlers

void DataManager::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
    // The layers were converted to it: frames of the other sample type
    // would no longer hold their samples.
    pairBuffers();
    refreshToolData();
    // Without a rate or channels there is no project format that the clipboard's contents could be
    // pasted into.
    if (format.sampleRate == 0.0 || format.channels == 0 || format.channelsMask == 0) {
        m_clipboard.reset();
        emit clipboardEnabled(false);
    }
    // The backup was copied from a selection in the previous format, so it goes with any format
    // change.
    m_selectionBackup.reset();
    emit selectionBackupEnabled(false);
}

void DataManager::onChannelsModeChange(int, const ChannelsMode& mode)
{
    m_channelsMode = mode;
    refreshToolData();
}

void DataManager::onTransformChange(int, const Transform& transform)
{
    // The buffers point at m_transform itself, so their frames are dropped while it still has the
    // settings they were made with.
    for (const auto& buffer : qAsConst(m_buffers))
        buffer->dropAll();
    m_transform = transform;
    for (auto it = m_buffers.cbegin(); it != m_buffers.cend(); ++it)
        it.value()->setTransform(transformFor(it.key()));
    refreshToolData();
}

void DataManager::onTimeUnitChange(int, const int& unit)
{
    m_timeUnit = unit;
    m_converter.setTimeUnit(unit);
}

void DataManager::onFreqUnitChange(int, const int& unit)
{
    m_freqUnit = unit;
    m_converter.setFreqUnit(unit);
}

void DataManager::onFreqScaleChange(int, const int& scale)
{
    m_freqScale = scale;
    m_converter.setFreqScale(scale);
}

void DataManager::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
    // The order matters: setBufferLimit ignores layers that have no buffer yet, and
    // refreshToolData hands out the raw buffer pointers, so both must follow the completion.
    completeBuffers();
    pairBuffers();
    const int limit = EngineSettings::maxBufferSizeMb();
    for (int index = LayerRoot::Project; index <= LayerRoot::ActivePreview; ++index)
        setBufferLimit(m_layerRoot.layer(index), limit);
    setBufferLimit(m_layerRoot.layer(LayerRoot::Active), limit);
    refreshToolData();
}

void DataManager::onLayerContentChange(int, const LayerRange& range)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const bool isSelection = range.layer == selection;
    if (isSelection)
        emit selectionEnabled(!selection->isEmpty());

    // A group's change may mean that layers were added or removed below it, so the set of buffers
    // is brought in line before limits and pointers are handed out.
    if (range.layer && range.layer->isGroup()) {
        completeBuffers();
        const int limit = EngineSettings::maxBufferSizeMb();
        setBufferLimit(m_layerRoot.layer(LayerRoot::Active), limit);
        for (int index :
             {LayerRoot::ActivePreview, LayerRoot::SelectionPreview, LayerRoot::Selection, LayerRoot::Project})
            setBufferLimit(m_layerRoot.layer(index), limit);
        refreshToolData();
    }

    layerSamplesChanged(range.layer);

    // An announcement that empties the selection leaves the earlier backup in place, ready to be
    // restored.
    if (isSelection && !selection->isEmpty() && range.length > 0) {
        m_selectionBackup = Layer::createCopy(selection, false);
        emit selectionBackupEnabled(true);
    }

    // A drag in progress keeps the copies it restores from, and an
    // announcement of nothing (the transport sends one every device update
    // while recording) gives no reason to copy the layers afresh.
    if (isMoveOrScale(m_mode) && range.length > 0 && !m_dragUnreleased)
        beginMoveScale();
}

void DataManager::onLayerChange(int id, const LayerPtr& layer)
{
    if (id == LayerActivate) {
        const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
        const int limit = EngineSettings::maxBufferSizeMb();
        // The active layer gets the full limit and the others in this list get 0, so the cache
        // memory follows the activation.
        for (const LayerPtr& child : m_layerRoot.layer(LayerRoot::Project)->children(2))
            setBufferLimit(child, child == active ? limit : 0);
        if (isMoveOrScale(m_mode))
            beginMoveScale();
    } else {
        layerSamplesChanged(layer);
    }
    refreshToolData();
}

void DataManager::onMetaDataListChange(int, const MetaData& metaData)
{
    m_metaData = metaData;
    refreshToolData();
}

void DataManager::onMarkerListChange(int, const MarkerList& markers)
{
    m_markers = markers;
    refreshToolData();
}

void DataManager::onSpectralMarkerListChange(int, const SpectralMarkerList& markers)
{
    m_spectralMarkers = markers;
    refreshToolData();
}

void DataManager::onDisplayAreaChange(int, const Area& area)
{
    m_area = area;
    // Only the area is replaced. A full refresh would rebuild the buffer table with every scroll
    // or zoom.
    if (m_mode == ToolPluginActivate && m_tool)
        m_tool->displayArea = area;
}

void DataManager::onMousePositionChange(int, const MouseEvent& event)
{
    m_mouse = event;
    executeTool();
}

void DataManager::onMouseCursorChange(int, const QCursor& cursor)
{
    m_cursor = cursor;
}

void DataManager::onMouseDrawingChange(int, const QPainterPath& drawing)
{
    m_drawing = drawing;
}

void DataManager::onControlPointListChange(int, const ControlPointList& points)
{
    if (!points.isSharedWith(m_controlPoints))
        m_controlPoints = points;
}

void DataManager::onControlPointHoverChange(int, const int& index)
{
    // The tool runs again with the last mouse event, since only the hovered index has changed.
    m_hovered = index;
    executeTool();
}

void DataManager::onTransportPositionChange(int id, const qint64& position)
{
    // Other events arrive here too, and their positions are ignored.
    if (id == TransportPositionChange)
        m_transportPosition = position;
}

// ---------------------------------------------------------------------------
// Tool activation

void DataManager::sendToolReset()
{
    IEvent::send(this, MouseDrawingChange, QPainterPath(), nullptr);
    IEvent::send(this, ControlPointListChange, ControlPointList(), nullptr);
    IEvent::send(this, ControlPointHoverChange, -1, nullptr);
}

void DataManager::onToolActivate(int id, const int&)
{
    // Both checks need the previous mode, so they come before the assignment. Going from move to
    // scale neither begins nor ends anything: the copies already taken serve both.
    if (isMoveOrScale(id) && !isMoveOrScale(m_mode))
        beginMoveScale();
    if (!isMoveOrScale(id) && isMoveOrScale(m_mode))
        endMoveScale();
    m_mode = id;
    // These modes have no plug-in, and executeTool returns early without one.
    m_tool = nullptr;
    sendToolReset();
}

void DataManager::onToolPluginActivate(int, IToolPlugin* const& tool)
{
    endMoveScale();
    m_mode = ToolPluginActivate;
    m_tool = tool;
    // The new tool starts from the default cursor. Its data is filled in before the reset is sent,
    // so it is complete should an event reach the tool.
    m_cursor = QCursor();
    if (m_tool)
        updatePluginData(m_tool);
    sendToolReset();
}

void DataManager::addOkAndCancel(QDialog* dialog, QBoxLayout* layout)
{
    // The dialog is the parent of both buttons and deletes them with itself. OK is the default
    // button, so Enter accepts the dialog.
    auto* ok = new QPushButton(tr("OK"), dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), dialog);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QWidget* parentWidgetOf(QObject* object)
{
    // Null for a null object, for one without a parent and for one whose parent is not a widget.
    return object ? qobject_cast<QWidget*>(object->parent()) : nullptr;
}
