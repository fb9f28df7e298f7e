#include "engine/DataManager.h"

#include "engine/EngineSettings.h"
#include "engine/MarkerDialog.h"
#include "engine/MetaDataDialog.h"

void DataManager::editMarkers()
{
    MarkerDialog dialog(MarkerDialog::TimeMarkers, m_format, m_transform, m_timeUnit, parentWidgetOf(this));
    dialog.setMarkers(m_markers);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const MarkerList edited = dialog.markers();
    // Committing an unchanged list would still name a pending change after
    // this dialog.
    if (edited == m_markers)
        return;
    m_markers = edited;
    commit(tr("Edit Markers and Regions"), menuIcon());
}

void DataManager::editSpectralMarkers()
{
    MarkerDialog dialog(MarkerDialog::SpectralMarkers, m_format, m_transform, m_timeUnit, parentWidgetOf(this));
    dialog.setSpectralMarkers(m_spectralMarkers);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SpectralMarkerList edited = dialog.spectralMarkers();
    if (edited == m_spectralMarkers)
        return;
    m_spectralMarkers = edited;
    commit(tr("Edit Spectral Markers and Regions"), menuIcon());
}

void DataManager::editMetaData()
{
    const QString channelsType = EngineSettings::channelsType();
    MetaDataDialog dialog(m_metaData, channelsType, parentWidgetOf(this));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const MetaData edited = dialog.metaData();
    if (edited == m_metaData)
        return;
    m_metaData = edited;
    commit(tr("Edit Metadata"), menuIcon());
}
