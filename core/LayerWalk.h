#pragma once

#include "pluginapi/ILayer.h"
#include "pluginapi/LayerPtr.h"

#include <QList>

#include <vector>

// Walks the nodes below `top` depth first, in the order of ILayer::children
// with mode 2: each node, then the nodes below it when it is a group and
// visit(node, parent, level) returns true. `level` is 1 for the top's own
// children, `parent` the group that holds the node, and `children` the top's
// children (given, so that a group walks the copy it took of its own list).
// The lists being walked are kept in memory, not on the stack, so that a
// tree of any depth is walked in time linear in the nodes visited.
template <typename Visit>
void walkBelow(const LayerPtr& top, const QList<LayerPtr>& children, Visit visit)
{
    struct Walking
    {
        LayerPtr group;
        QList<LayerPtr> children;
        int next;
    };
    std::vector<Walking> walking{{top, children, 0}};
    while (!walking.empty()) {
        Walking& level = walking.back();
        if (level.next == level.children.size()) {
            walking.pop_back();
            continue;
        }
        const LayerPtr node = level.children.at(level.next++);
        if (visit(node, level.group, int(walking.size())) && node->isGroup())
            walking.push_back({node, node->children(0), 0});
    }
}
