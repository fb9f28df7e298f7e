/*
 * Scans the names of all layers and groups below the project on each call and reserves nothing, so
 * two calls give the same number until a layer with that name is added.
 */
#include "core/LayerNumber.h"

#include "pluginapi/ILayer.h"

#include <algorithm>
#include <limits>

qint64 nextLayerNumber(const LayerPtr& project, const QString& prefix, Qt::CaseSensitivity prefixCase)
{
    qint64 largest = 0;
    if (project) {
        for (const LayerPtr& layer : project->children(2)) {
            const QString name = layer->name();
            if (!name.startsWith(prefix, prefixCase))
                continue;
            bool ok = false;
            const qint64 number = name.mid(prefix.size()).trimmed().toLongLong(&ok, 10);
            if (ok)
                largest = std::max(largest, number);
        }
    }
    // Gaps are not refilled: "Layer 2" and "Layer 7" give 8.
    return largest < std::numeric_limits<qint64>::max() ? largest + 1 : largest;
}

qint64 nextLayerNumber(const LayerPtr& project, Qt::CaseSensitivity prefixCase)
{
    return nextLayerNumber(project, QStringLiteral("Layer "), prefixCase);
}
