/*
 * Shows the undo steps in a dock and applies them as the list widget's current row moves.
 * m_history and the widget hold the same steps at the same row numbers, and the widget's current
 * row is the current step. Its currentItemChanged signal leads to setActiveHistory(), which undoes
 * or redoes the steps in between, so a click, undo(), redo() and deleteStatesAfter() share one
 * path. Code that changes rows without applying steps blocks the widget's signals first. Bus
 * handlers keep the latest metadata, markers and layer root, which the next record compares with
 * the values recorded last.
 */
#include "engine/HistoryPanel.h"

#include "engine/EngineSettings.h"
#include "widgets/IconBuilder.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

HistoryPanel::HistoryPanel(QWidget* parent)
    : QDockWidgetExt(parent),
      IEvent(QStringLiteral("HistoryPanel")),
      m_layerRoot(SamplingFormat())
{
    // QMainWindow's saveState() and restoreState() identify a dock by its object name, so a new
    // name would not match a saved layout.
    setObjectName(QStringLiteral("HistoryPanel"));
    setWindowTitle(tr("History"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                | QDockWidget::DockWidgetFloatable);

    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    m_historyList = new QListWidget(content);
    m_historyList->setObjectName(QStringLiteral("history"));
    m_historyList->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* controls = new QWidget(content);
    controls->setObjectName(QStringLiteral("compactcontrols"));
    // The vertical Maximum policy keeps the button row from growing beyond its size hint, which
    // leaves the spare height to the list.
    controls->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(10, 0, 10, 0);
    controlsLayout->setSpacing(10);

    // The buttons are created as children of the dock and move under the controls widget when its
    // layout takes them.
    m_undoButton = makeButton(QStringLiteral(":/icons/undo.png"), tr("Undo"));
    m_redoButton = makeButton(QStringLiteral(":/icons/redo.png"), tr("Redo"));
    m_duplicateButton = makeButton(QStringLiteral(":/icons/copy.png"), tr("Duplicate Project From Current State"));
    m_deleteButton = makeButton(QStringLiteral(":/icons/trash.png"), tr("Delete Current State And After"));
    controlsLayout->addWidget(m_undoButton, 0, Qt::AlignLeft);
    controlsLayout->addWidget(m_redoButton, 0, Qt::AlignLeft);
    controlsLayout->addStretch();
    controlsLayout->addWidget(m_duplicateButton, 0, Qt::AlignRight);
    controlsLayout->addWidget(m_deleteButton, 0, Qt::AlignRight);

    contentLayout->addWidget(m_historyList);
    contentLayout->addWidget(controls);
    setWidget(content);

    connect(m_undoButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::undo);
    connect(m_redoButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::redo);
    // One signal is passed on to another: the panel only asks for the duplicate and does nothing
    // else about it.
    connect(m_duplicateButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::duplicateProjectRequested);
    connect(m_deleteButton->defaultAction(), &QAction::triggered, this, &HistoryPanel::deleteStatesAfter);
    connect(this, &HistoryPanel::undoEnabled, m_undoButton->defaultAction(), &QAction::setEnabled);
    connect(this, &HistoryPanel::redoEnabled, m_redoButton->defaultAction(), &QAction::setEnabled);
    // Delete follows the same signal as Undo, so it is off at row 0, the state that cannot be
    // deleted.
    connect(this, &HistoryPanel::undoEnabled, m_deleteButton->defaultAction(), &QAction::setEnabled);
    // Nothing has been announced yet, so the actions start disabled by hand.
    m_undoButton->defaultAction()->setEnabled(false);
    m_redoButton->defaultAction()->setEnabled(false);
    m_deleteButton->defaultAction()->setEnabled(false);

    // Blocking the list's signals cuts this connection, which is how the methods below move or
    // remove rows without applying a step.
    connect(m_historyList, &QListWidget::currentItemChanged, this, &HistoryPanel::setActiveHistory);
    connect(m_historyList, &QListWidget::itemSelectionChanged, this, [this] {
        // A click or key that only deselects leaves the current row selected.
        QListWidgetItem* current = m_historyList->currentItem();
        // Selecting the item emits itemSelectionChanged again, but the nested call finds it
        // selected and stops there.
        if (m_historyList->count() > 0 && current && !current->isSelected())
            current->setSelected(true);
    });
}

HistoryPanel::~HistoryPanel() = default;

int HistoryPanel::currentRow() const
{
    return m_historyList->currentRow();
}

void HistoryPanel::undo()
{
    const int row = currentRow();
    // Moving the widget's row is enough: its signal runs setActiveHistory(), which undoes the step
    // being left. Row 0 and "no row" (-1) stay as they are.
    if (row > 0)
        m_historyList->setCurrentRow(row - 1);
}

void HistoryPanel::redo()
{
    const int row = currentRow();
    // With no current row in a filled list this moves to row 0; in an empty list -1 is not below
    // -1, so nothing happens.
    if (row < m_historyList->count() - 1)
        m_historyList->setCurrentRow(row + 1);
}

void HistoryPanel::setActiveHistory(QListWidgetItem* current, QListWidgetItem* previous)
{
    // Row numbers of the widget index m_history directly, so both must match whenever this runs. A
    // missing item counts as -1.
    const int from = previous ? m_historyList->row(previous) : -1;
    const int to = current ? m_historyList->row(current) : -1;
    if (to >= 0) {
        // Going from row 4 to row 2 undoes steps 4 and 3, newest first, and leaves the state after
        // step 2. Each step is announced before the next is applied.
        for (int j = from; j > to; --j) {
            const HistoryEntry& step = m_history.at(j);
            step.undo(&m_currentMetaData, &m_currentMarkers, &m_currentSpectralMarkers);
            announce(step);
        }
        // Step "from" is already in effect, so the redo starts one after it: from row 2 to row 4,
        // steps 3 and 4 are redone.
        for (int k = from + 1; k <= to; ++k) {
            const HistoryEntry& step = m_history.at(k);
            step.redo(&m_currentMetaData, &m_currentMarkers, &m_currentSpectralMarkers);
            announce(step);
        }
    }
    emitEnabled();
    IEvent::send(this, HistoryActivate, to, this);
}

void HistoryPanel::deleteStatesAfter()
{
    if (m_historyList->count() <= 1) {
        Prompt::warning(this, tr("Cannot Delete First State"), tr("Cannot delete the first state."));
        return;
    }
    // The signals are still on here, so this move undoes the current step while it is in
    // m_history. With five rows and row 3 current, row 2 becomes current and rows 4 and 3 are then
    // removed.
    if (currentRow() > 0)
        m_historyList->setCurrentRow(currentRow() - 1);
    {
        const QSignalBlocker blocker(m_historyList);
        // Counting down from the end keeps the numbers of the rows still to be removed valid.
        for (int row = m_historyList->count() - 1; row > currentRow(); --row)
            removeRow(row);
    }
    IEvent::send(this, HistoryListChange, m_history, this);
    emitEnabled();
}

void HistoryPanel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    if (format.sampleRate != 0.0 && format.channels != 0 && format.channelsMask != 0)
        return;
    {
        // Clearing the widget must not reach setActiveHistory(). The blocker covers the list's
        // signals only; the panel's own signals below still go out.
        const QSignalBlocker blocker(m_historyList);
        m_historyList->clear();
    }
    m_history.clear();
    emit undoEnabled(false);
    emit redoEnabled(false);
}

void HistoryPanel::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
}

void HistoryPanel::onLayerContentChange(int, const LayerRange& range)
{
    // A layer without a backup is not marked, and for the others the state is taken only at the
    // next record.
    if (range.layer && range.layer->hasBackup())
        setChanged(range.layer, true);
}

void HistoryPanel::onMetaDataListChange(int, const MetaData& metaData)
{
    m_currentMetaData = metaData;
}

void HistoryPanel::onMarkerListChange(int, const MarkerList& markers)
{
    m_currentMarkers = markers;
}

void HistoryPanel::onSpectralMarkerListChange(int, const SpectralMarkerList& markers)
{
    m_currentSpectralMarkers = markers;
}

void HistoryPanel::onHistoryRecord(int, const HistoryEntry& entry)
{
    HistoryEntry step(entry);
    {
        // Structural changes on the bus's behalf never apply a step.
        const QSignalBlocker blocker(m_historyList);
        // Drops the redo branch from its end until the current row is the last one.
        while (currentRow() + 1 < m_history.size())
            removeRow(m_history.size() - 1);
        // The loop stops one below the limit to leave room for the new step: with a limit of 50
        // and 50 steps, one goes and 49 remain.
        if (m_history.size() >= EngineSettings::maxHistory()) {
            do
                removeRow(0);
            while (m_history.size() >= EngineSettings::maxHistory());
        }
    }

    for (const LayerPtr& layer : m_layerRoot.allLayers()) {
        // The mark is cleared as the layer is taken, so the next step holds it only if it changes
        // again.
        if (layer->hasBackup() && isChanged(layer)) {
            step.addLayer(layer);
            setChanged(layer, false);
        }
    }
    // The step gets the new value and the previously recorded one; the recorded copy then moves
    // up, so the next step holds only later changes.
    if (m_currentMetaData != m_recordedMetaData) {
        step.setMetaData(m_currentMetaData, m_recordedMetaData);
        m_recordedMetaData = m_currentMetaData;
    }
    if (m_currentMarkers != m_recordedMarkers) {
        step.setMarkers(m_currentMarkers, m_recordedMarkers);
        m_recordedMarkers = m_currentMarkers;
    }
    if (m_currentSpectralMarkers != m_recordedSpectralMarkers) {
        step.setSpectralMarkers(m_currentSpectralMarkers, m_recordedSpectralMarkers);
        m_recordedSpectralMarkers = m_currentSpectralMarkers;
    }
    m_history.append(step);

    {
        // The project is already in the new step's state, and a signal from setCurrentRow() would
        // redo it.
        const QSignalBlocker blocker(m_historyList);
        addRow(step);
        m_historyList->clearSelection();
        m_historyList->setCurrentRow(m_historyList->count() - 1);
        // A row has just been added and made current, so there is a current item.
        m_historyList->currentItem()->setSelected(true);
    }
    // The list is sent before the row because a receiver like onHistoryActivate() ignores a row
    // its list does not have yet.
    IEvent::send(this, HistoryListChange, m_history, this);
    IEvent::send(this, HistoryActivate, currentRow(), this);
    emitEnabled();
}

void HistoryPanel::onHistoryListChange(int, const HistoryList& history)
{
    m_history = history;
    {
        const QSignalBlocker blocker(m_historyList);
        // The rows are rebuilt without choosing one; onHistoryActivate() sets the row.
        m_historyList->clear();
        for (const HistoryEntry& step : m_history)
            addRow(step);
    }
    // The values known now become the base, so that earlier differences do not enter the next
    // step.
    m_recordedMetaData = m_currentMetaData;
    m_recordedMarkers = m_currentMarkers;
    m_recordedSpectralMarkers = m_currentSpectralMarkers;
    // Forgets marks whose layer has been deleted. erase() returns the following entry, so the
    // iterator advances only in the other branch.
    for (auto it = m_changedLayers.begin(); it != m_changedLayers.end();) {
        if (it.value().isNull())
            it = m_changedLayers.erase(it);
        else
            ++it;
    }
}

void HistoryPanel::onHistoryActivate(int, const int& row)
{
    {
        const QSignalBlocker blocker(m_historyList);
        // A row past the end is ignored; -1 leaves no row current.
        if (row < m_historyList->count())
            m_historyList->setCurrentRow(row);
    }
    // With the list's signals blocked setActiveHistory() did not run, so the buttons are updated
    // from here.
    emitEnabled();
}

QToolButton* HistoryPanel::makeButton(const QString& image, const QString& text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("compacticon"));
    button->setIconSize(QSize(128, 128));
    // The action belongs to the button and is deleted with it. The button takes its icon, text and
    // enabled state from its default action, which is why the constructor enables actions rather
    // than buttons.
    auto* action = new QAction(button);
    QIcon icon;
    makeIcon(icon, image);
    action->setIcon(icon);
    action->setText(text);
    button->setDefaultAction(action);
    return button;
}

void HistoryPanel::addRow(const HistoryEntry& step)
{
    // Fills the widget only; the caller sees to the matching entry in m_history. The list widget
    // owns the item.
    m_historyList->addItem(new QListWidgetItem(step.icon(), step.name()));
}

void HistoryPanel::removeRow(int row)
{
    // takeItem() hands the item's ownership back, so it is deleted here. Callers block the list's
    // signals first, since taking the current item moves the current row.
    delete m_historyList->takeItem(row);
    m_history.removeAt(row);
}

void HistoryPanel::announce(const HistoryEntry& step)
{
    const QHash<LayerPtr, LayerState> layers = step.layers();
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        const LayerPtr& layer = it.key();
        IEvent::send(this, LayerContentChange, layer->takeModifiedRange(), this);
        // Cleared after the message, so a mark set during its handling goes as well; otherwise the
        // next record would store the undone or redone layer again.
        setChanged(layer, false);
    }

    const LayerPtr project = m_layerRoot.layer(0);
    if (!m_layerRoot.contains(m_layerRoot.layer(5)) && !project->isEmpty()) {
        const QList<LayerPtr> children = project->children(0);
        if (!children.isEmpty()) {
            m_layerRoot.setActiveLayer(children.first());
            IEvent::send(this, LayerActivate, children.first(), nullptr);
        }
    }

    if (step.metaDataChanged()) {
        IEvent::send(this, MetaDataListChange, m_currentMetaData, this);
        // The recorded copy follows the applied step. After undoing a metadata change, the next
        // record therefore finds no difference to store.
        m_recordedMetaData = m_currentMetaData;
    }
    if (step.markersChanged()) {
        IEvent::send(this, MarkerListChange, m_currentMarkers, this);
        m_recordedMarkers = m_currentMarkers;
    }
    if (step.spectralMarkersChanged()) {
        IEvent::send(this, SpectralMarkerListChange, m_currentSpectralMarkers, this);
        m_recordedSpectralMarkers = m_currentSpectralMarkers;
    }
}

void HistoryPanel::emitEnabled()
{
    const int row = currentRow();
    emit undoEnabled(row > 0);
    // With no current row, redo is on as soon as the list has a row and off when it is empty.
    emit redoEnabled(row < m_historyList->count() - 1);
}

bool HistoryPanel::isChanged(const LayerPtr& layer) const
{
    const auto it = m_changedLayers.constFind(layer.data());
    // An address can be reused, so the entry counts only if its weak reference still leads to this
    // very layer.
    return it != m_changedLayers.cend() && it.value().toStrongRef() == layer;
}

void HistoryPanel::setChanged(const LayerPtr& layer, bool changed)
{
    if (changed)
        m_changedLayers.insert(layer.data(), layer.toWeakRef());
    else
        m_changedLayers.remove(layer.data());
}
