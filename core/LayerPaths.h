#pragma once

#include "pluginapi/LayerPtr.h"

#include <QHash>

class ILayer;

// The first path from a top group down to every node below it, as
// ILayer::pathTo finds it (depth first, a plain layer's preview right after
// the layer), for callers that ask for many nodes: one walk of the tree
// instead of one search per node. Each node's first place is kept; a node
// met again is not walked again. Previews are plain layers (the root's
// preview layers) and are not walked into. Made and used on the GUI thread, while the
// tree does not change.
class LayerPaths
{
public:
    explicit LayerPaths(const LayerPtr& top);

    // The node just above `node` on its first path: its group, or the plain
    // layer it is the preview of. Null for the top and for a node not below
    // it.
    LayerPtr parentOf(const LayerPtr& node) const;
    // 1 for a child of the top, 2 one group deeper and so on; 0 for the top,
    // -1 for a node not below it.
    int depthOf(const LayerPtr& node) const;

private:
    struct Place
    {
        LayerPtr parent;
        int depth = 0;
    };
    const ILayer* m_top;
    QHash<const ILayer*, Place> m_places;
};
