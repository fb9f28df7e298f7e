#pragma once

#include "core/HistoryEntry.h"
#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "widgets/QDockWidgetExt.h"

#include "pluginapi/LayerPtr.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SpectralMarker.h"

#include <QHash>
#include <QWeakPointer>

class ILayer;
class QListWidget;
class QListWidgetItem;
class QToolButton;

// The dock window "History" and the undo model of the current project.
//
// Every HistoryRecord becomes one step holding only what changed since the
// previous step: the states of the layers (with a backup) that announced a
// content change, and the metadata and marker lists that differ from the
// ones recorded last. At most "maxhistory" steps are kept (read at every
// record; values below 2 count as 2), the oldest being dropped. Selecting
// another row applies the steps in between one at a time, backwards or
// forwards, announcing each on the bus.
//
// The panel keeps no per-project state: a project's list of steps and its
// row arrive as HistoryListChange and HistoryActivate and leave the same way
// whenever the panel changes them. Row changes made on the bus's behalf
// never apply a step. GUI thread only.
class HistoryPanel : public QDockWidgetExt, public IEvent
{
    Q_OBJECT

public:
    explicit HistoryPanel(QWidget* parent = nullptr);
    ~HistoryPanel() override;

    const HistoryList& history() const { return m_history; }
    QListWidget* historyList() const { return m_historyList; }
    int currentRow() const;

signals:
    void undoEnabled(bool enabled);
    void redoEnabled(bool enabled);
    void duplicateProjectRequested();

public slots:
    void undo();
    void redo();
    // Moves the project from the previous row to the current one.
    void setActiveHistory(QListWidgetItem* current, QListWidgetItem* previous);
    // Steps back once and discards the step that was current and every
    // step after it; with one row left, warns and changes nothing.
    void deleteStatesAfter();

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
    QToolButton* makeButton(const QString& image, const QString& text);
    void addRow(const HistoryEntry& step);
    void removeRow(int row);
    void announce(const HistoryEntry& step);
    void emitEnabled();
    bool isChanged(const LayerPtr& layer) const;
    void setChanged(const LayerPtr& layer, bool changed);

    QListWidget* m_historyList = nullptr;
    QToolButton* m_undoButton = nullptr;
    QToolButton* m_redoButton = nullptr;
    QToolButton* m_duplicateButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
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
