// Heal: the edit manager's side of it (guards, the heal transform on the
// bus, progress dialogs and the step); engine/Healer does the passes.

#include "engine/DataManager.h"

#include "engine/EngineSettings.h"
#include "core/SpectralBuffer.h"
#include "engine/Healer.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QRandomGenerator>

#include <memory>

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

// One cancellable dialog for the whole heal, made at the first report and
// shown once the heal has run for ShowAfterMs; each stage (and each range a
// stage reports over) sets its label and range. Once it is shown, every
// report serves the event loop, so the window repaints and Cancel answers
// between the healer's rounds, which report every 10 to 20 ms.
class HealProgress
{
public:
    static const int ShowAfterMs = 50;

    explicit HealProgress(QWidget* parent) : m_parent(parent) { m_clock.start(); }

    // True unless the user cancelled.
    bool report(Healer::Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame)
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>(labelOf(stage), DataManager::tr("Cancel"), int(firstFrame),
                                                         int(lastFrame), m_parent);
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setMinimumDuration(ShowAfterMs);
            // It stays up from stage to stage, until the heal ends.
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
        } else if (stage != m_stage || firstFrame != m_firstFrame || lastFrame != m_lastFrame) {
            // A new stage starts its bar afresh (and says so to whoever
            // watches the bar's value).
            m_dialog->reset();
            m_dialog->setLabelText(labelOf(stage));
            m_dialog->setRange(int(firstFrame), int(lastFrame));
        }
        m_stage = stage;
        m_firstFrame = firstFrame;
        m_lastFrame = lastFrame;
        m_dialog->setValue(int(frame));
        if (!m_dialog->wasCanceled() && !m_dialog->isVisible() && m_clock.elapsed() >= ShowAfterMs)
            m_dialog->show();
        if (m_dialog->isVisible())
            QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    QWidget* m_parent;
    QElapsedTimer m_clock;
    Healer::Stage m_stage = Healer::Stage::Analysis;
    qint64 m_firstFrame = 0;
    qint64 m_lastFrame = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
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

void DataManager::heal(QFlags<Qt::Orientation> orientation)
{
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
    healer.setSeed(QRandomGenerator::global()->generate());
    // The passes' own memory is held to what one spectral buffer may take.
    healer.setMaxWorkingBytes(qint64(EngineSettings::maxBufferSizeMb()) << 20);
    Healer::Outcome outcome;
    {
        HealProgress progress(parent);
        healer.setProgress([&progress](Healer::Stage stage, qint64 frame, qint64 firstFrame, qint64 lastFrame) {
            return progress.report(stage, frame, firstFrame, lastFrame);
        });
        outcome = healer.run(selection->range(false));
    }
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
