// Heal: the edit manager's side of it (guards, the heal transform on the
// bus, progress dialogs and the step); engine/Healer does the passes.

#include "engine/DataManager.h"

#include "dialogs/ModalProgress.h"
#include "engine/EngineSettings.h"
#include "core/SpectralBuffer.h"
#include "engine/Healer.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QScopedValueRollback>

#include <optional>

namespace {

QString labelOf(Healer::Stage stage)
{
    switch (stage) {
    case Healer::Stage::Analysis:
        return DataManager::tr("Analyzing...");
    case Healer::Stage::Synthesis:
        return DataManager::tr("Synthesizing...");
    case Healer::Stage::Reconstruction:
        break;
    }
    return DataManager::tr("Reconstructing...");
}

// One cancellable dialog for the whole heal, up from before the first pass
// (see ModalProgress: the window takes no other command meanwhile); each
// stage (and each range a stage reports over) sets its label and range.
// Every report serves the event loop, so the window repaints and Cancel and
// Escape answer between the healer's rounds.
class HealProgress
{
public:
    explicit HealProgress(QWidget* parent)
        : m_progress(parent, labelOf(Healer::Stage::Analysis), DataManager::tr("Cancel"))
    {
    }

    // True unless the user cancelled.
    bool report(Healer::Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame)
    {
        if (!m_reported || stage != m_stage || firstFrame != m_firstFrame || lastFrame != m_lastFrame) {
            // A new stage starts its bar afresh.
            m_progress.setLabelText(labelOf(stage));
            m_progress.setRange(int(firstFrame), int(lastFrame));
            m_reported = true;
            m_stage = stage;
            m_firstFrame = firstFrame;
            m_lastFrame = lastFrame;
        }
        m_progress.setValue(int(frame));
        return !m_progress.wasCanceled();
    }

private:
    ModalProgress m_progress;
    bool m_reported = false;
    Healer::Stage m_stage = Healer::Stage::Analysis;
    qint64 m_firstFrame = 0;
    qint64 m_lastFrame = 0;
};

} // namespace

void DataManager::heal()
{
    heal(Qt::Horizontal | Qt::Vertical);
}

void DataManager::healHorizontal()
{
    heal(Qt::Horizontal);
}

void DataManager::healVertical()
{
    heal(Qt::Vertical);
}

void DataManager::seedHeals(quint32 seed)
{
    m_healSeeds.seed(seed);
}

void DataManager::heal(QFlags<Qt::Orientation> orientation)
{
    // Another heal or a process is running (its dialog serves events).
    if (m_busy)
        return;
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    // A group's buffer takes no spectra: healing it would only drop the
    // selection under a step that changed nothing.
    if (m_layerRoot.layer(LayerRoot::Project)->isEmpty() || !m_layerRoot.contains(active) || active->isGroup())
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    QWidget* parent = parentWidgetOf(this);
    if (selection->isEmpty()) {
        Prompt::warning(parent, tr("No Selection"), tr("Select something first."));
        return;
    }

    // Up at once, before the heal transform's announcement, and the window
    // takes no other command until the passes end; no tool runs meanwhile.
    std::optional<HealProgress> progress(std::in_place, parent);
    const QScopedValueRollback<bool> busy(m_busy, true);

    const Transform saved = m_transform;
    const Range activeRange = active->range(false);
    // The manager takes a transform over at once, also when heal runs inside
    // a delivery (where the bus would queue the event): the buffers must
    // analyse with the heal transform from here on.
    auto announce = [this](const Transform& transform) {
        onTransformChange(TransformChange, transform);
        IEvent::send(this, TransformChange, transform, this);
    };
    announce(Healer::healTransform(m_transform));

    // Shared, so that a layer-root change while a dialog serves events
    // cannot free them under the passes.
    const QSharedPointer<SpectralBuffer> selectionBuffer = m_buffers.value(selection);
    const QSharedPointer<SpectralBuffer> activeBuffer = m_buffers.value(active);
    if (!selectionBuffer || !activeBuffer || m_transform.hop() < 1 || !m_transform.hasPlan()) {
        announce(saved);
        return;
    }

    Healer healer(*activeBuffer, *selectionBuffer, m_transform, m_format.channels);
    healer.setOrientation(orientation);
    healer.setSeed(m_healSeeds.generate());
    // The passes' own memory is held to what one spectral buffer may take.
    healer.setMaxWorkingBytes(qint64(EngineSettings::maxBufferSizeMb()) << 20);
    healer.setProgress([&progress](Healer::Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame) {
        return progress->report(stage, frame, firstFrame, lastFrame);
    });
    const Healer::Outcome outcome = healer.run(selection->range(false));
    progress.reset();
    if (outcome == Healer::Outcome::Cancelled || outcome == Healer::Outcome::TooLarge) {
        announce(saved);
        if (outcome == Healer::Outcome::TooLarge)
            Prompt::warning(parent, tr("Heal"), tr("The selection is too large to heal."));
        return;
    }

    // A cancel during reconstruction keeps the frames done so far.
    selectionBuffer->clear();
    // The frames at the selection's ends write half a frame beyond it,
    // where a selection that reaches past the layer's ends would grow the
    // layer: heal keeps its length.
    activeBuffer->flush();
    if (active->range(false) != activeRange)
        active->setRange(activeRange);
    QString name;
    QString iconPath;
    if (int(orientation) == Qt::Horizontal) {
        name = tr("Heal Horizontally");
        iconPath = QStringLiteral(":/icons/healhorizontal.png");
    } else if (int(orientation) == Qt::Vertical) {
        name = tr("Heal Vertically");
        iconPath = QStringLiteral(":/icons/healvertical.png");
    } else {
        name = tr("Heal");
        iconPath = QStringLiteral(":/icons/heal.png");
    }
    commit(name, commandIcon(iconPath));
    announce(saved);
}
