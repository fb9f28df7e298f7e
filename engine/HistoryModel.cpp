/*
 * Keeps the undo steps as rows of a list model and moves the project between them. Bus handlers
 * copy the latest metadata, marker lists and layer root into members; recording a step compares
 * them with the copies recorded last and stores the differences. setCurrentRow() applies each step
 * in between to the current copies, and announce() then sends what the step touched and brings the
 * recorded copies level. moveCurrentRow() only changes the row number and emits its signal, for
 * paths where the project already is in the right state.
 */
#include "engine/HistoryModel.h"

#include "engine/EngineSettings.h"

#include "pluginapi/ILayer.h"

namespace {

// Steps are named after the commands that made them, mnemonics and all
// ("Add Time &Marker"); a list shows them as the menus do: without the
// marks, "&&" as one ampersand.
QString withoutMnemonics(const QString& name)
{
    QString shown;
    shown.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        // The character after an ampersand is copied unexamined, so "A && B" becomes "A & B". An
        // ampersand at the very end has nothing to mark and is kept.
        if (name.at(i) == QLatin1Char('&') && i + 1 < name.size())
            ++i;
        shown += name.at(i);
    }
    return shown;
}

} // namespace

HistoryModel::HistoryModel(QObject* parent)
    : QAbstractListModel(parent),
      IEvent(QStringLiteral("HistoryPanel")),
      m_layerRoot(SamplingFormat())
{
}

HistoryModel::~HistoryModel() = default;

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : m_history.size();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_history.size())
        return QVariant();
    const HistoryEntry& step = m_history.at(index.row());
    if (role == Qt::DisplayRole)
        return withoutMnemonics(step.name());
    if (role == Qt::DecorationRole)
        return step.icon();
    return QVariant();
}

void HistoryModel::undo()
{
    if (canUndo())
        setCurrentRow(m_currentRow - 1);
}

void HistoryModel::redo()
{
    if (canRedo())
        setCurrentRow(m_currentRow + 1);
}

void HistoryModel::setCurrentRow(int row)
{
    const int from = m_currentRow;
    const int to = rowOrNone(row);
    if (to == from)
        return;
    // The row moves before the steps run, so currentRow(), canUndo() and canRedo() already answer
    // for the target while the steps are announced.
    moveCurrentRow(to);
    if (to >= 0) {
        // At most one of the two loops runs. From row 3 to row 1, steps 3 and 2 are undone in that
        // order, which leaves the state after step 1; from 1 to 3, steps 2 and 3 are redone. From
        // -1 the redo starts at step 0.
        for (int j = from; j > to; --j) {
            const HistoryEntry& step = m_history.at(j);
            step.undo(&m_currentMetaData, &m_currentMarkers, &m_currentSpectralMarkers);
            announce(step);
        }
        for (int k = from + 1; k <= to; ++k) {
            const HistoryEntry& step = m_history.at(k);
            step.redo(&m_currentMetaData, &m_currentMarkers, &m_currentSpectralMarkers);
            announce(step);
        }
    }
    emitEnabled();
    IEvent::send(this, HistoryActivate, to, this);
}

bool HistoryModel::deleteStatesAfter()
{
    if (m_history.size() <= 1)
        return false;
    // The current step has to be undone while it is still in m_history. With five rows and row 3
    // current, step 3 is undone, row 2 becomes current and rows 3 and 4 are removed. At row 0
    // nothing is undone and row 0 stays.
    if (m_currentRow > 0)
        setCurrentRow(m_currentRow - 1);
    removeSteps(m_currentRow + 1, m_history.size() - 1);
    IEvent::send(this, HistoryListChange, m_history, this);
    emitEnabled();
    return true;
}

void HistoryModel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    if (format.sampleRate != 0.0 && format.channels != 0 && format.channelsMask != 0)
        return;
    // A format with no rate, channels or channel mask empties the history. The row is dropped
    // inside the reset, so a view that reads again at its end finds an empty list and no current
    // row.
    beginResetModel();
    m_history.clear();
    m_currentRow = -1;
    endResetModel();
    emit currentRowChanged(-1);
    emit undoEnabled(false);
    emit redoEnabled(false);
}

void HistoryModel::onLayerRootChange(int, const LayerRoot& root)
{
    m_layerRoot = root;
}

void HistoryModel::onLayerContentChange(int, const LayerRange& range)
{
    // This only marks the layer; its state is taken into a step at the next record.
    if (range.layer && range.layer->hasBackup())
        setChanged(range.layer, true);
}

void HistoryModel::onMetaDataListChange(int, const MetaData& metaData)
{
    m_currentMetaData = metaData;
}

void HistoryModel::onMarkerListChange(int, const MarkerList& markers)
{
    m_currentMarkers = markers;
}

void HistoryModel::onSpectralMarkerListChange(int, const SpectralMarkerList& markers)
{
    m_currentSpectralMarkers = markers;
}

void HistoryModel::onHistoryRecord(int, const HistoryEntry& entry)
{
    HistoryEntry step(entry);
    // The redo branch goes, then the oldest steps while the list is full;
    // none of this applies a step.
    removeSteps(m_currentRow + 1, m_history.size() - 1);
    const int maxHistory = EngineSettings::maxHistory();
    // Makes room for one more step. With a limit of 50 and 50 steps, row 0 goes; if the limit has
    // dropped to 20, rows 0 to 30 go and 19 remain.
    if (m_history.size() >= maxHistory)
        removeSteps(0, m_history.size() - maxHistory);

    for (const LayerPtr& layer : m_layerRoot.allLayers()) {
        if (layer->hasBackup() && isChanged(layer)) {
            step.addLayer(layer);
            setChanged(layer, false);
        }
    }
    // The step gets the new value and the one recorded before it, and the recorded copy then
    // becomes the base for the next comparison.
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

    beginInsertRows(QModelIndex(), m_history.size(), m_history.size());
    m_history.append(step);
    endInsertRows();
    // The project is already in the state this step describes, so the row moves without a redo.
    moveCurrentRow(m_history.size() - 1);
    // The list goes out before the row: a receiver like onHistoryListChange() drops its row, and
    // onHistoryActivate() ignores a row beyond its list.
    IEvent::send(this, HistoryListChange, m_history, this);
    IEvent::send(this, HistoryActivate, m_currentRow, this);
    emitEnabled();
}

void HistoryModel::onHistoryListChange(int, const HistoryList& history)
{
    // Taking over a list leaves no row current until the project's row arrives.
    beginResetModel();
    m_history = history;
    m_currentRow = -1;
    endResetModel();
    emit currentRowChanged(-1);
    // The current values become the base, so that differences from before the takeover do not end
    // up in the next recorded step.
    m_recordedMetaData = m_currentMetaData;
    m_recordedMarkers = m_currentMarkers;
    m_recordedSpectralMarkers = m_currentSpectralMarkers;
    for (auto it = m_changedLayers.begin(); it != m_changedLayers.end();) {
        if (it.value().isNull())
            it = m_changedLayers.erase(it);
        else
            ++it;
    }
}

void HistoryModel::onHistoryActivate(int, const int& row)
{
    // A row past the end leaves the current row alone, while a negative one clears it.
    if (row < m_history.size())
        moveCurrentRow(rowOrNone(row));
    emitEnabled();
}

int HistoryModel::rowOrNone(int row) const
{
    return row >= 0 && row < m_history.size() ? row : -1;
}

void HistoryModel::moveCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}

void HistoryModel::removeSteps(int first, int last)
{
    // Both bounds are inclusive, and callers may pass an empty range: with the last of five rows
    // current, the redo branch is 5 to 4.
    if (first > last)
        return;
    beginRemoveRows(QModelIndex(), first, last);
    m_history.erase(m_history.begin() + first, m_history.begin() + last + 1);
    // Rows before the current one shift it; removing it leaves none current
    // until the caller sets one.
    if (m_currentRow > last)
        m_currentRow -= last - first + 1;
    else if (m_currentRow >= first)
        m_currentRow = -1;
    endRemoveRows();
}

void HistoryModel::announce(const HistoryEntry& step)
{
    const QHash<LayerPtr, LayerState> layers = step.layers();
    for (auto it = layers.cbegin(); it != layers.cend(); ++it) {
        const LayerPtr& layer = it.key();
        IEvent::send(this, LayerContentChange, layer->takeModifiedRange(), this);
        // Cleared after the message, so a mark set while it was being handled goes too; the change
        // belongs to a step already in the list.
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
        // Without this, the next record would take the values just restored for a new change.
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

void HistoryModel::emitEnabled()
{
    emit undoEnabled(canUndo());
    emit redoEnabled(canRedo());
}

bool HistoryModel::isChanged(const LayerPtr& layer) const
{
    const auto it = m_changedLayers.constFind(layer.data());
    // The weak reference of a deleted layer yields null, which never equals the live layer asked
    // about.
    return it != m_changedLayers.cend() && it.value().toStrongRef() == layer;
}

void HistoryModel::setChanged(const LayerPtr& layer, bool changed)
{
    if (changed)
        m_changedLayers.insert(layer.data(), layer.toWeakRef());
    else
        m_changedLayers.remove(layer.data());
}
