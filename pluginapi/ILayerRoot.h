#pragma once

class ILayer;

// The view of a project's layer tree that plug-ins get.
//
// A plug-in's IData holds an ILayerRoot by value as a proxy: the program sets
// its forwarding pointer to its own layer root at each refresh, and the three
// operations forward to it. The program's root overrides them.
//
// The order of the virtual operations is part of the binary contract with the
// separately built plug-ins: never reorder, insert or remove one. There is no
// virtual destructor: the proxy lives inside the plug-in's IData and the
// program's root is never deleted through this interface.
//
// Layer pointers are layers of the program (not null). A proxy whose
// forwarding pointer is not set yet answers -1, false and null.
class ILayerRoot
{
public:
    ILayerRoot* m_forward = nullptr; // the root the operations forward to; the program's root leaves it null

    // Depth of a layer: 0 for the fixed layers, 1 for a direct child of
    // "Project", 2 below a top-level group and so on; -1 when not in the tree.
    virtual int depth(ILayer* layer) { return m_forward ? m_forward->depth(layer) : -1; }
    // Whether the layer is heard, following the enabled and solo flags down the tree.
    virtual bool isAudible(ILayer* layer) { return m_forward ? m_forward->isAudible(layer) : false; }
    // Index 0 "Project", 1 "Temporary", 2 "SelectionPreview", 3 "Selection",
    // 4 "ActivePreview", 5 the active layer (null when none). The pointer stays
    // valid while the root holds the layer.
    virtual ILayer* layer(int index) { return m_forward ? m_forward->layer(index) : nullptr; }
};
