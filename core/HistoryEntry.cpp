/*
 * Applies one undo step to the project by handing each saved layer state back to its layer and
 * choosing the old or new side of each changed list. Recording must fill the entry before undo()
 * or redo() is called; both share apply() and leave the entry unmodified, so one entry can go back
 * and forth repeatedly.
 */
#include "core/HistoryEntry.h"

#include "pluginapi/ILayer.h"

HistoryEntry::HistoryEntry(const QString& name, const QIcon& icon) : m_name(name), m_icon(icon) {}

void HistoryEntry::addLayer(const LayerPtr& layer)
{
    if (layer)
        m_layers.insert(layer, layer->takeState());
}

void HistoryEntry::setMetaData(const MetaData& newMetaData, const MetaData& oldMetaData)
{
    m_newMetaData = newMetaData;
    m_oldMetaData = oldMetaData;
    // A flag records the change, not a comparison of contents: a step that deletes all 3 markers
    // stores an empty new list, and redo must still write it.
    m_metaDataChanged = true;
}

void HistoryEntry::setMarkers(const MarkerList& newMarkers, const MarkerList& oldMarkers)
{
    m_newMarkers = newMarkers;
    m_oldMarkers = oldMarkers;
    m_markersChanged = true;
}

void HistoryEntry::setSpectralMarkers(const SpectralMarkerList& newSpectralMarkers,
                                      const SpectralMarkerList& oldSpectralMarkers)
{
    m_newSpectralMarkers = newSpectralMarkers;
    m_oldSpectralMarkers = oldSpectralMarkers;
    m_spectralMarkersChanged = true;
}

void HistoryEntry::undo(MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers) const
{
    apply(false, metaData, markers, spectralMarkers);
}

void HistoryEntry::redo(MetaData* metaData, MarkerList* markers, SpectralMarkerList* spectralMarkers) const
{
    apply(true, metaData, markers, spectralMarkers);
}

void HistoryEntry::apply(bool redo, MetaData* metaData, MarkerList* markers,
                         SpectralMarkerList* spectralMarkers) const
{
    // Each layer is restored from its own saved layers only, so the order
    // does not matter.
    for (auto it = m_layers.cbegin(); it != m_layers.cend(); ++it)
        it.key()->restoreState(it.value(), redo);
    // Without the flag test, a step that touched only layers would overwrite the caller's list
    // with default-built values.
    if (m_metaDataChanged && metaData)
        *metaData = redo ? m_newMetaData : m_oldMetaData;
    if (m_markersChanged && markers)
        *markers = redo ? m_newMarkers : m_oldMarkers;
    if (m_spectralMarkersChanged && spectralMarkers)
        *spectralMarkers = redo ? m_newSpectralMarkers : m_oldSpectralMarkers;
}
