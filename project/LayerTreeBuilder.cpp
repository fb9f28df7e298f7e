/*
 * Rebuilds a tree in one pass with a stack of unfilled groups, whose last entry takes the next
 * node.
 */
#include "project/LayerTreeBuilder.h"

#include "core/LayerRoot.h"

#include "pluginapi/ILayer.h"

#include <utility>

LayerTreeBuilder::LayerTreeBuilder(LayerPtr project) : m_project(std::move(project)) {}

LayerPtr LayerTreeBuilder::parent() const
{
    return m_waiting.isEmpty() ? m_project : m_waiting.last().group;
}

bool LayerTreeBuilder::accepts(const SamplingFormat& format) const
{
    return parent()->format() == format;
}

bool LayerTreeBuilder::add(const LayerPtr& node, qint64 children)
{
    if (!node || children < 0 || !parent()->appendChild(node, false))
        return false;
    ++m_nodeCount;
    // The depth is read before a filled parent leaves the stack, or it would come out too small.
    // Group A (2 children) gets B (1 child) at depth 2, C below B at 3, then D at 2 again.
    const int depth = nextDepth();
    if (!m_waiting.isEmpty() && --m_waiting.last().children == 0)
        m_waiting.removeLast();
    if (node->isGroup() && children > 0)
        m_waiting.append({node, children, depth});
    return true;
}

void LayerTreeBuilder::finish(LayerRoot& root)
{
    const LayerPtr project = root.layer(LayerRoot::Project);
    const QList<LayerPtr> children = project->children(0);
    if (!children.isEmpty())
        root.setActiveLayer(children.first());
    project->resetChanges(2);
}
