#pragma once

#include "pluginapi/LayerPtr.h"
#include "pluginapi/SamplingFormat.h"

#include <QVector>

class LayerRoot;

// Rebuilds the tree below a project group from nodes given in depth-first
// pre-order, each group with the count of its direct children, as project
// files store it: a node goes into the innermost group still waiting for
// children, else into the project group. A count costs no memory, however
// large. GUI thread only.
class LayerTreeBuilder
{
public:
    explicit LayerTreeBuilder(LayerPtr project);

    // The group the next node goes into.
    LayerPtr parent() const;
    // How deep below the project group the next node lies: 1 in the project
    // group itself, 2 in one of its groups and so on.
    int nextDepth() const { return m_waiting.isEmpty() ? 1 : m_waiting.last().depth + 1; }
    // Whether parent() takes a node of this format; it takes no other.
    bool accepts(const SamplingFormat& format) const;
    // Appends the node to parent(); a group then waits for `children` (0 or
    // more) nodes. False, changing nothing, when the parent refuses it.
    bool add(const LayerPtr& node, qint64 children = 0);
    // Every group got the children its count announced.
    bool isComplete() const { return m_waiting.isEmpty(); }
    // Nodes added so far.
    int nodeCount() const { return m_nodeCount; }

    // The loaded tree as a project starts: the project group's first child
    // active, and no pending change or history step in any layer.
    static void finish(LayerRoot& root);

private:
    struct Waiting
    {
        LayerPtr group;
        qint64 children = 0;
        int depth = 0;
    };

    LayerPtr m_project;
    QVector<Waiting> m_waiting;
    int m_nodeCount = 0;
};
