/*
 * One walk in the constructor fills a table from node address to first parent and depth; the two
 * lookups only read that table, so they cost no further search.
 */
#include "core/LayerPaths.h"

#include "core/LayerWalk.h"

LayerPaths::LayerPaths(const LayerPtr& top) : m_top(top.data())
{
    if (!top)
        return;
    // A node met again keeps its first place and is not walked again.
    walkBelow(top, top->children(0), [&](const LayerPtr& node, const LayerPtr& parent, int depth) {
        if (node.data() == m_top || m_places.contains(node.data()))
            return false;
        m_places.insert(node.data(), {parent, depth});
        const LayerPtr preview = node->isGroup() ? LayerPtr() : node->preview();
        if (preview && preview.data() != m_top && !m_places.contains(preview.data()))
            m_places.insert(preview.data(), {node, depth + 1});
        return true;
    });
}

LayerPtr LayerPaths::parentOf(const LayerPtr& node) const
{
    // A missing key yields a default Place, hence the null parent.
    return m_places.value(node.data()).parent;
}

int LayerPaths::depthOf(const LayerPtr& node) const
{
    // Without the null test, a null node would equal the null m_top left by a null top.
    if (node && node.data() == m_top)
        return 0;
    const auto place = m_places.constFind(node.data());
    return place == m_places.cend() ? -1 : place->depth;
}
