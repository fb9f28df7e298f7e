#pragma once

#include "pluginapi/LayerPtr.h"
#include "pluginapi/LayerState.h"
#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"
#include "pluginapi/SpectralMarker.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

// One undo step: its name and icon in the history list, the saved state of
// every layer the step changed, and the metadata and marker lists before and
// after the step where they changed.
//
// Built by an undoable operation with its name and icon only; the history
// model completes it (addLayer and the setters) when it records it, and later
// applies it with undo and redo. Copies share the saved layers (implicitly
// shared containers), so a saved layer and its sample file live until the
// last copy is gone. GUI thread only.
class HistoryEntry
{
public:
    explicit HistoryEntry(const QString& name = QString(), const QIcon& icon = QIcon());

    // Takes the layer's state (which starts a new backup period in the
    // layer) and keeps it, replacing a state already kept for that layer.
    // A null layer is ignored.
    void addLayer(const LayerPtr& layer);
    // Each stores the new and the old value (new first) and marks the list changed.
    void setMetaData(const MetaData& newMetaData, const MetaData& oldMetaData);
    void setMarkers(const MarkerList& newMarkers, const MarkerList& oldMarkers);
    void setSpectralMarkers(const SpectralMarkerList& newSpectralMarkers,
                            const SpectralMarkerList& oldSpectralMarkers);

    // Put every saved layer back as it was before the step (undo) or after it
    // (redo), and write the old or new value of each changed list into its
    // out-pointer; a null pointer is skipped. Nothing is announced.
    void undo(MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers) const;
    void redo(MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers) const;

    QString name() const { return m_name; }
    QIcon icon() const { return m_icon; }
    QHash<LayerPtr, LayerState> layers() const { return m_layers; }
    bool metaDataChanged() const { return m_metaDataChanged; }
    MetaData oldMetaData() const { return m_oldMetaData; }
    MetaData newMetaData() const { return m_newMetaData; }
    bool markersChanged() const { return m_markersChanged; }
    MarkerList oldMarkers() const { return m_oldMarkers; }
    MarkerList newMarkers() const { return m_newMarkers; }
    bool spectralMarkersChanged() const { return m_spectralMarkersChanged; }
    SpectralMarkerList oldSpectralMarkers() const { return m_oldSpectralMarkers; }
    SpectralMarkerList newSpectralMarkers() const { return m_newSpectralMarkers; }

private:
    void apply(bool redo, MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers) const;

    QString m_name;
    QIcon m_icon;
    QHash<LayerPtr, LayerState> m_layers;
    bool m_metaDataChanged = false;
    MetaData m_oldMetaData;
    MetaData m_newMetaData;
    bool m_markersChanged = false;
    MarkerList m_oldMarkers;
    MarkerList m_newMarkers;
    bool m_spectralMarkersChanged = false;
    SpectralMarkerList m_oldSpectralMarkers;
    SpectralMarkerList m_newSpectralMarkers;
};

// The whole history of a project, oldest step first.
using HistoryList = QList<HistoryEntry>;
