// How the edit manager answers a write that storage refused (a full disk, an
// I/O error): the whole edit is undone, no step is recorded, and one box
// tells why.

#include "engine/DataManager.h"

#include "core/Layer.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <utility>

QString DataManager::takeRefusals() const
{
    QString first;
    for (const LayerPtr& layer : m_layerRoot.allLayers()) {
        if (auto* plain = dynamic_cast<Layer*>(layer.data())) {
            const QString refusal = plain->takeRefusal();
            if (first.isEmpty())
                first = refusal;
        }
    }
    return first;
}

QString DataManager::undoRefusedEdit()
{
    // The tree stays as it is: a group's backup may hold changes made
    // without a step, and the one edit that adds a layer takes it out
    // itself (pasteToNew).
    const LayerPtr activePreview = m_layerRoot.layer(LayerRoot::ActivePreview);
    const LayerPtr selectionPreview = m_layerRoot.layer(LayerRoot::SelectionPreview);
    for (const LayerPtr& layer : m_layerRoot.allLayers()) {
        if (layer == activePreview || layer == selectionPreview)
            clearThroughBuffer(layer);
        else if (!layer->isGroup() && layer->hasBackup())
            layer->revert();
        // Their frames were analysed from, or flushed into, what the edit wrote.
        dropBuffer(layer);
    }
    m_metaData = m_publishedMetaData;
    m_markers = m_publishedMarkers;
    m_spectralMarkers = m_publishedSpectralMarkers;
    return takeRefusals();
}

void DataManager::tellRefusal()
{
    if (m_refusal.isEmpty())
        return;
    const QString name = std::exchange(m_refusedName, QString());
    const QString refusal = std::exchange(m_refusal, QString());
    const QString title = name.isEmpty() ? tr("Edit Not Done") : tr("%1 Not Done").arg(name);
    Prompt::warning(parentWidgetOf(this), title,
                    tr("The edit could not be stored, so it was undone: the layers are as they were before it.\n\n%1")
                        .arg(refusal));
}

void DataManager::onHistoryRecord(int, const HistoryEntry&)
{
    takeRefusals();
}

void DataManager::onHistoryActivate(int, const int&)
{
    takeRefusals();
}
