/*
 * Gathers the plain layers of all trees into one flat list and has each reserve its conversion,
 * and only after the last reservation succeeds does it convert tree by tree.
 */
#include "core/LayerTreeConversion.h"

#include "core/Layer.h"

#include "pluginapi/ILayer.h"

namespace {

void collectPlainLayers(const LayerPtr& layer, QList<Layer*>& plain)
{
    if (!layer)
        return;
    if (layer->isGroup()) {
        for (const LayerPtr& child : layer->children(0))
            collectPlainLayers(child, plain);
        return;
    }
    // A plain layer of another class is not collected: it reserves nothing, yet its tree's
    // convertFormat call still goes out below.
    if (auto* own = dynamic_cast<Layer*>(layer.data()))
        plain << own;
}

} // namespace

bool convertLayerTrees(const QList<LayerPtr>& trees, const SamplingFormat& format, const Matrix& remix,
                       QProgressDialog* progress)
{
    QList<Layer*> plain;
    for (const LayerPtr& tree : trees)
        collectPlainLayers(tree, plain);
    for (Layer* layer : qAsConst(plain)) {
        if (!layer->reserveConversion(format, remix)) {
            // Goes to the whole list, including the layer that failed and those not yet asked.
            for (Layer* reserved : qAsConst(plain))
                reserved->dropReservedConversion();
            return false;
        }
    }
    for (const LayerPtr& tree : trees)
        if (tree)
            tree->convertFormat(format, remix, progress);
    return true;
}
