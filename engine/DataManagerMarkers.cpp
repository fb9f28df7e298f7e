/*
 * Runs the edits of time markers, spectral markers and metadata along one path: a modal dialog
 * opens on the current value, and only an accepted one hands its result to the matching replace
 * method. That method compares it with the member, stores it and commits a named step, while an
 * unchanged value ends there without one.
 */
#include "engine/DataManager.h"

#include "dialogs/MarkerDialog.h"
#include "dialogs/MetaDataDialog.h"
#include "engine/EngineSettings.h"

void DataManager::editMarkers()
{
    MarkerDialog dialog(MarkerDialog::TimeMarkers, m_format, m_transform, m_timeUnit, parentWidgetOf(this));
    dialog.setMarkers(m_markers);
    if (dialog.exec() == QDialog::Accepted)
        replaceMarkers(dialog.markers());
}

void DataManager::replaceMarkers(const MarkerList& markers)
{
    // Committing an unchanged list would still name a pending change after
    // this edit.
    if (markers == m_markers)
        return;
    // Stored before the commit, which is handed only a name and an icon and so has to find the new
    // list in the member.
    m_markers = markers;
    commit(tr("Edit Markers and Regions"), menuIcon());
}

void DataManager::editSpectralMarkers()
{
    MarkerDialog dialog(MarkerDialog::SpectralMarkers, m_format, m_transform, m_timeUnit, parentWidgetOf(this));
    dialog.setSpectralMarkers(m_spectralMarkers);
    if (dialog.exec() == QDialog::Accepted)
        replaceSpectralMarkers(dialog.spectralMarkers());
}

void DataManager::replaceSpectralMarkers(const SpectralMarkerList& markers)
{
    if (markers == m_spectralMarkers)
        return;
    m_spectralMarkers = markers;
    commit(tr("Edit Spectral Markers and Regions"), menuIcon());
}

void DataManager::editMetaData()
{
    MetaDataDialog dialog(m_metaData, EngineSettings::channelsType(), parentWidgetOf(this));
    if (dialog.exec() == QDialog::Accepted)
        replaceMetaData(dialog.metaData());
}

void DataManager::replaceMetaData(const MetaData& metaData)
{
    if (metaData == m_metaData)
        return;
    m_metaData = metaData;
    commit(tr("Edit Metadata"), menuIcon());
}
