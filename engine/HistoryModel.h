#pragma once

#include "core/HistoryEntry.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"

#include "pluginapi/LayerPtr.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SpectralMarker.h"

#include <QAbstractListModel>
#include <QHash>
#include <QWeakPointer>

class ILayer;

// The undo model of the current project: its steps as a list model (one row
// a step, shown by its name and icon) and the current row. The "History"
// dock (HistoryPanel) shows it; the main window and tests drive undo through
// it directly.
//
// Every HistoryRecord becomes one step holding only what changed since the
// previous step: the states of the layers (with a backup) that announced a
// content change, and the metadata and marker lists that differ from the
// ones recorded last. At most "maxhistory" steps are kept (read at every
// record), the oldest being dropped. Moving the current row (setCurrentRow,
// undo, redo) applies the steps in between one at a time, backwards or
// forwards, announcing each on the bus.
//
// The model keeps no per-project state: a project's list of steps and its
// row arrive as HistoryListChange and HistoryActivate and leave the same way
// whenever the model changes them. A row set on the bus's behalf never
// applies a step. It registers on the bus under the name the undo history
// has always had there, "HistoryPanel". GUI thread only.
class HistoryModel : public QAbstractListModel, public IEvent
{
    Q_OBJECT

public:
    explicit HistoryModel(QObject* parent = nullptr);
    ~HistoryModel() override;

    const HistoryList& history() const { return m_history; }
    // The current row; -1 when there is none.
    int currentRow() const { return m_currentRow; }
    // What undoEnabled and redoEnabled last announced: a row before, or
    // after, the current one.
    bool canUndo() const { return m_currentRow > 0; }
    bool canRedo() const { return m_currentRow < m_history.size() - 1; }

    // Qt::DisplayRole gives the step's name without mnemonic marks,
    // Qt::DecorationRole its icon.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void undoEnabled(bool enabled);
    void redoEnabled(bool enabled);
    // The current row moved (-1: none), by any of the ways below.
    void currentRowChanged(int row);

public slots:
    void undo();
    void redo();
    // Moves the project from the current row to `row` (-1 or a row past the
    // end leaves no row current and applies nothing), then announces the row.
    // The current row itself changes nothing.
    void setCurrentRow(int row);
    // Steps back once and discards the step that was current and every step
    // after it. With one row or none left, returns false and changes nothing.
    bool deleteStatesAfter();

public:
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerContentChange(int id, const LayerRange& range) override;
    void onMetaDataListChange(int id, const MetaData& metaData) override;
    void onMarkerListChange(int id, const MarkerList& markers) override;
    void onSpectralMarkerListChange(int id, const SpectralMarkerList& markers) override;
    void onHistoryRecord(int id, const HistoryEntry& entry) override;
    void onHistoryListChange(int id, const HistoryList& history) override;
    void onHistoryActivate(int id, const int& row) override;

private:
    // The row a list would make current for `row`: -1 outside the list.
    int rowOrNone(int row) const;
    void moveCurrentRow(int row);
    void removeSteps(int first, int last);
    void announce(const HistoryEntry& step);
    void emitEnabled();
    bool isChanged(const LayerPtr& layer) const;
    void setChanged(const LayerPtr& layer, bool changed);

    int m_currentRow = -1;
    // A layer that changed since the last step, keyed by address; the weak
    // reference tells a live layer from a later one at the same address.
    QHash<const ILayer*, QWeakPointer<ILayer>> m_changedLayers;
    MetaData m_recordedMetaData;
    MarkerList m_recordedMarkers;
    SpectralMarkerList m_recordedSpectralMarkers;
    LayerRoot m_layerRoot;
    MetaData m_currentMetaData;
    MarkerList m_currentMarkers;
    SpectralMarkerList m_currentSpectralMarkers;
    HistoryList m_history;
};
