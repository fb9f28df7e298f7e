#pragma once

#include "pluginapi/ILayerRoot.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Matrix.h"
#include "pluginapi/SamplingFormat.h"

#include <QList>
#include <QSharedPointer>

class QProgressDialog;

// Answers the three ILayerRoot operations of plug-ins through LayerRoot's own
// LayerPtr-based queries, whose names hide these in LayerRoot. Used only as
// LayerRoot's base.
class LayerRootInterface : public ILayerRoot
{
public:
    int depth(ILayer* layer) override;
    bool isAudible(ILayer* layer) override;
    // Index 0 to 5 as LayerRoot::layer; any other index gives null.
    ILayer* layer(int index) override;

protected:
    LayerRootInterface() = default;
};

// The layer tree of one project: the project's format, the five fixed layers
// ("Project", the group of the user's layers and groups; "Temporary";
// "SelectionPreview"; "Selection"; "ActivePreview") and the active layer.
//
// Copies share everything: the fixed layers, the layers below them and the
// active-layer cell, so making a layer active through any copy is seen by
// all; each copy keeps its own format value. duplicate() makes an independent
// tree. Invariants: "SelectionPreview" is the preview layer of "Selection";
// the active layer, when there is one, has "ActivePreview" as its preview.
//
// GUI thread only.
class LayerRoot : public LayerRootInterface
{
public:
    enum Index { Project = 0, Temporary = 1, SelectionPreview = 2, Selection = 3, ActivePreview = 4, Active = 5 };

    // The five fixed layers, empty, with `format`; no active layer.
    explicit LayerRoot(const SamplingFormat& format = SamplingFormat());
    LayerRoot(const LayerRoot& other) = default;
    LayerRoot& operator=(const LayerRoot& other) = default;
    virtual ~LayerRoot();

    // An independent deep copy (with backups where the source layers keep
    // them); the active layer is the one at the same position of allLayers().
    // When a layer cannot be copied (a full disk), *ok (when given) is set
    // false and the result is an empty tree of the source's format.
    static LayerRoot duplicate(const LayerRoot& source, bool* ok = nullptr);

    SamplingFormat format() const { return m_format; }

    // Index 0 to 4 the fixed layers (see Index), 5 the active layer or null.
    // Any other index is a caller error and gives null.
    LayerPtr layer(int index) const;
    // The fixed layers in index order, then every layer and group below
    // "Project", depth first. Its order drives the commit, the history and
    // the spectral buffers.
    QList<LayerPtr> allLayers() const;
    // A fixed layer, or anywhere below "Project".
    bool contains(const LayerPtr& layer) const;
    // 0 for a fixed layer, 1 for a direct child of "Project", 2 one group
    // deeper and so on; -1 when the layer is not in the tree.
    int depth(const LayerPtr& layer) const;
    // A fixed layer alone; otherwise "Project", the groups down to the layer
    // and the layer; empty when the layer is not in the tree.
    QList<LayerPtr> path(const LayerPtr& layer) const;
    // A fixed layer when enabled; any other along its path: below a group
    // with a soloed child only soloed members are heard, elsewhere only
    // enabled ones. A layer not in the tree counts as audible.
    bool isAudible(const LayerPtr& layer) const;
    // ["Project"] or the direct children of "Project", then "Selection".
    QList<LayerPtr> topLevelLayers(bool projectOnly) const;
    // The entry of topLevelLayers(projectOnly) that is or holds the layer
    // at any depth; null when none does.
    LayerPtr topLevelLayer(const LayerPtr& layer, bool projectOnly) const;
    // The plain layers at any depth below a group, or a plain layer alone.
    QList<LayerPtr> leafLayers(const LayerPtr& layer) const;

    // Moves the "ActivePreview" link from the old active layer to the new
    // one; null leaves no active layer.
    void setActiveLayer(const LayerPtr& layer);
    // Every fixed layer (groups pass it down) takes the format; no sample is
    // converted.
    void setFormat(const SamplingFormat& format);
    // Converts the samples of every layer to the format, remixing with
    // `remix` (a matrix without weights derives the remix from the masks);
    // `progress`, when given, advances by one per converted layer and group.
    // All or nothing: false, with every layer as it was, when the new
    // sample files cannot all be made.
    bool convertFormat(const SamplingFormat& format, const Matrix& remix, QProgressDialog* progress);

private:
    bool isFixed(const LayerPtr& layer) const;

    SamplingFormat m_format;
    QList<LayerPtr> m_fixedLayers;
    QSharedPointer<LayerPtr> m_active;
};
