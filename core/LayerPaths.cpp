#include "core/LayerPaths.h"

#include "pluginapi/ILayer.h"

#include <utility>
#include <vector>

LayerPaths::LayerPaths(const LayerPtr& top) : m_top(top.data())
{
    if (!top)
        return;
    // The lists being walked, each with its group and the next index: as
    // deep as the tree, so kept in memory rather than on the stack.
    struct Walking
    {
        LayerPtr group;
        QList<LayerPtr> children;
        int next;
    };
    std::vector<Walking> walking{{top, top->children(0), 0}};
    while (!walking.empty()) {
        Walking& level = walking.back();
        if (level.next == level.children.size()) {
            walking.pop_back();
            continue;
        }
        const LayerPtr node = level.children.at(level.next++);
        const LayerPtr parent = level.group;
        const int depth = int(walking.size());
        if (node.data() == m_top || m_places.contains(node.data()))
            continue;
        m_places.insert(node.data(), {parent, depth});
        if (node->isGroup()) {
            walking.push_back({node, node->children(0), 0});
        } else if (const LayerPtr preview = node->preview()) {
            if (preview.data() != m_top && !m_places.contains(preview.data()))
                m_places.insert(preview.data(), {node, depth + 1});
        }
    }
}

LayerPtr LayerPaths::parentOf(const LayerPtr& node) const
{
    return m_places.value(node.data()).parent;
}

int LayerPaths::depthOf(const LayerPtr& node) const
{
    if (node && node.data() == m_top)
        return 0;
    const auto place = m_places.constFind(node.data());
    return place == m_places.cend() ? -1 : place->depth;
}
