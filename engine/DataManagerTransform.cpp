// The Move and Scale tools and the numeric transform: the manager's moves of
// the selection or the active layer in time and frequency.

#include "engine/DataManager.h"

#include "engine/EngineSettings.h"
#include "core/Layer.h"
#include "core/SpectralBuffer.h"
#include "dialogs/TransformDialog.h"
#include "engine/LayerTransform.h"
#include "engine/SpectralSubtraction.h"
#include "pluginapi/Rounding.h"

#include "pluginapi/ILayer.h"

#include <QProgressDialog>

#include <cmath>
#include <memory>

namespace {

const double Tiny = 1e-12;

bool isIdentityDisplay(const LayerPtr& layer)
{
    const QPointF offset = layer->offset();
    const QVector2D scale = layer->scale();
    return std::abs(offset.x()) <= Tiny && std::abs(offset.y()) <= Tiny && scale.x() == 1.0f && scale.y() == 1.0f;
}

// Every layer of the program is a Layer, whose display transform is public data.
void setDisplay(const LayerPtr& layer, const ToolTransform& display)
{
    if (auto* plain = dynamic_cast<Layer*>(layer.data()))
        plain->m_display = display;
}

QSharedPointer<SpectralBuffer> newBuffer(const LayerPtr& layer, const Transform* transform, int megabytes)
{
    auto created = QSharedPointer<SpectralBuffer>::create();
    created->setLayer(layer);
    created->setTransform(transform);
    created->setMaxSize(megabytes);
    return created;
}

} // namespace

// ---------------------------------------------------------------------------
// Beginning and ending a move

void DataManager::beginMoveScale()
{
    // The state being copied afresh is the one a later end goes back to.
    m_activeBeforeDrag.reset();
    m_unmovedCopies.clear();
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (selection->isEmpty()) {
        if (active) {
            for (const LayerPtr& leaf : m_layerRoot.leafLayers(active))
                m_unmovedCopies.insert(leaf, Layer::createCopy(leaf, false));
            m_moveOrigin = active->range(false).start;
        }
    } else {
        if (active && !active->isGroup()) {
            const LayerPtr background = Layer::createCopy(active, false);
            if (background) {
                subtractSelection(background, selection);
                m_unmovedCopies.insert(active, background);
            }
        }
        m_unmovedCopies.insert(selection, Layer::createCopy(selection, false));
        m_moveOrigin = selection->range(false).start;
    }
    // A copy that could not be made (no session storage) is no copy at all.
    for (auto it = m_unmovedCopies.begin(); it != m_unmovedCopies.end();)
        it = it.value() ? std::next(it) : m_unmovedCopies.erase(it);
    IEvent::send(this, ToolTransformChange, ToolTransform{}, this);
}

void DataManager::endMoveScale()
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const bool unreleased = m_dragUnreleased;
    m_dragUnreleased = false;
    // Where the views last drew the layers displaced.
    const Range shownActive = active ? active->range(false) : Range();
    const Range shownSelection = selection->range(false);
    if (active)
        setDisplay(active, ToolTransform{});
    setDisplay(selection, ToolTransform{});
    // A drag left the active layer holding only the background under the
    // displaced selection; without a release the layer is put back as it
    // was. (Background plus selection is no substitute: the subtraction
    // clips where the selection is louder than the layer, as at its edges.)
    if (unreleased && m_activeBeforeDrag && active) {
        active->copyAllFrom(m_activeBeforeDrag);
        layerSamplesChanged(active);
    }
    m_activeBeforeDrag.reset();
    m_unmovedCopies.clear();
    // After an unreleased drag the views redraw both where a layer was shown
    // and where it is.
    auto announce = [this, unreleased](const LayerPtr& layer, Range shown) {
        LayerRange changed = layer->takeModifiedRange();
        if (unreleased) {
            const Range united =
                Layer::unite(Layer::unite({changed.start, changed.length}, shown), layer->range(false));
            changed.start = united.start;
            changed.length = united.length;
        }
        IEvent::send(this, LayerContentChange, changed, this);
    };
    if (active)
        announce(active, shownActive);
    announce(selection, shownSelection);
}

// ---------------------------------------------------------------------------
// Drag and release

void DataManager::onToolTransformChange(int id, const ToolTransform& transform)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (id == ToolTransformDone) {
        // Typed values from the option bars arrive without a drag before
        // them: with a selection, the active layer must hold the background
        // (the active layer without the selection) before the moved selection
        // is added to it, or the selection would be doubled.
        if (active && !selection->isEmpty() && m_unmovedCopies.contains(active) && isIdentityDisplay(active)) {
            active->copyAllFrom(m_unmovedCopies.value(active));
            layerSamplesChanged(active);
        }
        applyTransformTool(transform.timeOffset, transform.freqOffset, transform.timeScale, transform.freqScale);
        return;
    }
    if (id != ToolTransformChange)
        return;
    m_dragUnreleased = true;

    for (auto it = m_unmovedCopies.cbegin(); it != m_unmovedCopies.cend(); ++it) {
        if (!isIdentityDisplay(it.key()))
            continue;
        // The background replaces the active layer's own content: keep that
        // for a move that ends without its release.
        if (it.key() == active && !selection->isEmpty() && !m_activeBeforeDrag) {
            m_activeBeforeDrag = Layer::createCopy(active, false);
            if (!m_activeBeforeDrag)
                continue;
        }
        it.key()->copyAllFrom(it.value());
        layerSamplesChanged(it.key());
    }
    const LayerPtr displaced = selection->isEmpty() ? active : selection;
    if (displaced) {
        setDisplay(displaced, transform);
        IEvent::send(this, LayerExternalSettingChange, displaced, this);
    }
}

void DataManager::applyTransformTool(double timeOffset, double freqOffset, float timeScale, float freqScale)
{
    m_dragUnreleased = false;
    m_activeBeforeDrag.reset();
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (active)
        setDisplay(active, ToolTransform{});
    setDisplay(selection, ToolTransform{});

    if (selection->isEmpty()) {
        // The copies are taken afresh by the commit below: iterate over a copy.
        const QHash<LayerPtr, LayerPtr> copies = m_unmovedCopies;
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            transformLayer(it.value(), it.key(), timeOffset, freqOffset, timeScale, freqScale, m_moveOrigin);
            layerSamplesChanged(it.key());
        }
    } else {
        if (const LayerPtr unmoved = m_unmovedCopies.value(selection))
            transformLayer(unmoved, selection, timeOffset, freqOffset, timeScale, freqScale, m_moveOrigin);
        if (active && !active->isGroup()) {
            active->mixFrom(selection, false, 1.0f);
            layerSamplesChanged(active);
        }
    }

    const bool unshifted = std::abs(timeOffset) <= Tiny && std::abs(freqOffset) <= Tiny;
    const bool unscaled = timeScale == 1.0f && freqScale == 1.0f;
    QString name;
    QString iconPath;
    if (unshifted && !unscaled) {
        name = tr("Scale");
        iconPath = QStringLiteral(":/icons/scale.png");
    } else if (!unshifted && unscaled) {
        name = tr("Move");
        iconPath = QStringLiteral(":/icons/move.png");
    } else {
        name = tr("Transform");
        iconPath = QStringLiteral(":/icons/scale.png");
    }
    commit(name, commandIcon(iconPath));
}

// ---------------------------------------------------------------------------
// Spectral work

void DataManager::subtractSelection(const LayerPtr& copy, const LayerPtr& selection)
{
    if (!copy || !selection)
        return;
    const int megabytes = EngineSettings::maxBufferSizeMb();
    QSharedPointer<SpectralBuffer> selectionBuffer = m_buffers.value(selection);
    if (!selectionBuffer)
        selectionBuffer = newBuffer(selection, &m_transform, megabytes);
    const QSharedPointer<SpectralBuffer> copyBuffer = newBuffer(copy, &m_transform, megabytes);
    copyBuffer->dropAll();
    SpectralSubtraction(m_transform)
        .run(*copyBuffer, *selectionBuffer, selection->range(false), copy->format().channels,
             m_channelsMode.writableChannels());
}

void DataManager::transformLayer(const LayerPtr& source, const LayerPtr& target, double timeOffset,
                                 double freqOffset, float timeScale, float freqScale, qint64 origin)
{
    if (!source || !target)
        return;
    QSharedPointer<SpectralBuffer> sourceBuffer = m_buffers.value(source);
    if (!sourceBuffer)
        sourceBuffer = newBuffer(source, &m_transform, 0);
    QSharedPointer<SpectralBuffer> targetBuffer = m_buffers.value(target);
    if (!targetBuffer)
        targetBuffer = newBuffer(target, &m_transform, EngineSettings::maxBufferSizeMb());

    std::unique_ptr<QProgressDialog> progress;
    auto report = [this, &progress](qint64 frame, qint64 firstFrame, qint64 lastFrame) {
        if (progress) {
            progress->setValue(int(frame));
            return;
        }
        progress = std::make_unique<QProgressDialog>(tr("Transform..."), QString(), int(firstFrame), int(lastFrame),
                                                     parentWidgetOf(this),
                                                     Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
        progress->setMinimumDuration(1000);
        progress->setWindowModality(Qt::WindowModal);
    };
    ToolTransform move;
    move.timeOffset = timeOffset;
    move.freqOffset = freqOffset;
    move.timeScale = timeScale;
    move.freqScale = freqScale;
    const bool written = LayerTransform(m_transform, m_format.sampleRate, m_format.channels)
                             .run(source, *sourceBuffer, target, *targetBuffer, move, origin, report);
    progress.reset();
    // The resampling and the move shifted the frames the buffer may hold.
    if (written)
        layerSamplesChanged(target);
}

// ---------------------------------------------------------------------------
// Numeric transform

void DataManager::transformNumeric()
{
    if (m_layerRoot.layer(LayerRoot::Project)->isEmpty() || !m_layerRoot.layer(LayerRoot::Active))
        return;
    TransformDialog dialog(parentWidgetOf(this));
    if (dialog.exec() != QDialog::Accepted)
        return;
    transformNumericBy(dialog.timeShiftSeconds(), dialog.freqShiftHz(), dialog.timeScalePercent(),
                       dialog.freqScalePercent());
}

bool DataManager::transformNumericBy(double timeShiftSeconds, double freqShiftHz, double timeScalePercent,
                                     double freqScalePercent)
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (m_layerRoot.layer(LayerRoot::Project)->isEmpty() || !active)
        return false;
    // The reach of a move (2^53 samples of time, the sample rate in
    // frequency) and the scales the dialog allows.
    const double timeOffset = timeShiftSeconds * m_format.sampleRate;
    const bool finite = std::isfinite(timeOffset) && std::isfinite(freqShiftHz) && std::isfinite(timeScalePercent)
        && std::isfinite(freqScalePercent);
    if (!finite || std::abs(timeOffset) > double(LayerTransform::MaxTimeOffset)
        || std::abs(freqShiftHz) > std::abs(m_format.sampleRate) || timeScalePercent < 10.0
        || timeScalePercent > 1000.0 || freqScalePercent < 10.0 || freqScalePercent > 1000.0)
        return false;

    beginMoveScale();
    if (const LayerPtr background = m_unmovedCopies.value(active)) {
        active->copyAllFrom(background);
        layerSamplesChanged(active);
    }
    applyTransformTool(double(roundHalfUp(timeOffset)), freqShiftHz, float(timeScalePercent / 100.0),
                       float(freqScalePercent / 100.0));
    endMoveScale();
    // With the Move or Scale tool still chosen, the next drag needs copies
    // of the state just committed.
    if (mode() == ToolMoveActivate || mode() == ToolScaleActivate)
        beginMoveScale();
    return true;
}
