/*
 * Keeps five fixed layers and the tree below one of them, the Project group, and answers where a
 * layer sits in it and whether it is heard. Queries check the fixed layers first and then ask
 * Project, which does the searching. Two of the fixed layers serve as previews: one stays linked
 * to Selection, the other follows whichever layer is active. Format changes go to all fixed
 * layers, and the stored format is set after them.
 */
#include "core/LayerRoot.h"

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerTreeConversion.h"

#include <QColor>

#include <algorithm>

namespace {

// Does nothing for a null layer. LayerGroup derives from Layer, so the cast succeeds for groups
// too.
void setPreview(const LayerPtr& layer, const LayerPtr& preview)
{
    if (auto* plain = dynamic_cast<Layer*>(layer.data()))
        plain->setPreview(preview);
}

LayerPtr fixedLayer(const SamplingFormat& format, const char* name, bool withBackup)
{
    return Layer::create(format, QString::fromLatin1(name), true, false, 1, 1.0f, QColor(Qt::white), 0, QString(),
                         false, withBackup);
}

} // namespace

int LayerRootInterface::depth(ILayer* layer)
{
    // The cast is unchecked: it holds only while this interface is the base of a LayerRoot.
    return static_cast<const LayerRoot*>(this)->depth(Layer::sharedFrom(layer));
}

bool LayerRootInterface::isAudible(ILayer* layer)
{
    return static_cast<const LayerRoot*>(this)->isAudible(Layer::sharedFrom(layer));
}

ILayer* LayerRootInterface::layer(int index)
{
    // A plug-in's index is outside input: a bad one gives null, not an assert.
    if (index < LayerRoot::Project || index > LayerRoot::Active)
        return nullptr;
    // The bare pointer keeps no reference, so the layer lives only as long as something else holds
    // it.
    return static_cast<const LayerRoot*>(this)->layer(index).data();
}

LayerRoot::LayerRoot(const SamplingFormat& format)
    : m_format(format)
    , m_active(QSharedPointer<LayerPtr>::create())
{
    // The order must match the index constants, which pick layers from this list. Only Project and
    // Selection keep a backup for the history.
    m_fixedLayers = {
        LayerGroup::create(format, QStringLiteral("Project"), true, false, 1, 1.0f, QColor(Qt::white), true, true),
        fixedLayer(format, "Temporary", false),
        fixedLayer(format, "SelectionPreview", false),
        fixedLayer(format, "Selection", true),
        fixedLayer(format, "ActivePreview", false),
    };
    setPreview(m_fixedLayers[Selection], m_fixedLayers[SelectionPreview]);
}

LayerRoot::~LayerRoot() = default;

LayerRoot LayerRoot::duplicate(const LayerRoot& source, bool* ok)
{
    // Built anew rather than copied from the source, so that it gets its own m_active cell and a
    // later change of the active layer does not reach the source.
    LayerRoot copy(source.m_format);
    copy.m_fixedLayers = {
        duplicateLayer(source.m_fixedLayers[Project], true),
        Layer::createCopy(source.m_fixedLayers[Temporary], false),
        Layer::createCopy(source.m_fixedLayers[SelectionPreview], false),
        Layer::createCopy(source.m_fixedLayers[Selection], true),
        Layer::createCopy(source.m_fixedLayers[ActivePreview], false),
    };
    const bool complete = std::all_of(copy.m_fixedLayers.cbegin(), copy.m_fixedLayers.cend(),
                                      [](const LayerPtr& layer) { return !layer.isNull(); });
    if (ok)
        *ok = complete;
    // A failed copy yields a fresh root with an empty project, which only `ok` tells apart from a
    // real duplicate.
    if (!complete)
        return LayerRoot(source.m_format);
    // Links the copied selection to the copied preview, not to the source's.
    setPreview(copy.m_fixedLayers[Selection], copy.m_fixedLayers[SelectionPreview]);
    const LayerPtr active = *source.m_active;
    if (active) {
        // Same tree, same order: the position picks the corresponding layer.
        const int index = source.allLayers().indexOf(active);
        // With five fixed layers in front, the third entry below Project has index 7 in both
        // lists. An active layer outside the source's tree gives -1, and the copy then has none.
        const QList<LayerPtr> layers = copy.allLayers();
        if (index >= 0 && index < layers.size())
            copy.setActiveLayer(layers[index]);
    }
    return copy;
}

bool LayerRoot::isFixed(const LayerPtr& layer) const
{
    return layer && m_fixedLayers.contains(layer);
}

LayerPtr LayerRoot::layer(int index) const
{
    Q_ASSERT(index >= Project && index <= Active);
    if (index == Active)
        return *m_active;
    // Q_ASSERT does nothing in release builds, so a bad index still has to end here with null.
    if (index < 0 || index >= m_fixedLayers.size())
        return {};
    return m_fixedLayers[index];
}

QList<LayerPtr> LayerRoot::allLayers() const
{
    QList<LayerPtr> layers = m_fixedLayers;
    if (const LayerPtr& project = m_fixedLayers[Project])
        layers.append(project->children(2));
    return layers;
}

bool LayerRoot::contains(const LayerPtr& layer) const
{
    if (!layer)
        return false;
    const LayerPtr& project = m_fixedLayers[Project];
    return isFixed(layer) || (project && project->contains(layer, 2));
}

int LayerRoot::depth(const LayerPtr& layer) const
{
    if (isFixed(layer))
        return 0;
    const LayerPtr& project = m_fixedLayers[Project];
    const QList<LayerPtr> path = project && layer ? project->pathTo(layer) : QList<LayerPtr>();
    // The path starts with Project itself: [Project, group, layer] has three entries and gives
    // depth 2.
    return path.isEmpty() ? -1 : path.size() - 1;
}

QList<LayerPtr> LayerRoot::path(const LayerPtr& layer) const
{
    if (isFixed(layer))
        return {layer};
    const LayerPtr& project = m_fixedLayers[Project];
    return project && layer ? project->pathTo(layer) : QList<LayerPtr>();
}

bool LayerRoot::isAudible(const LayerPtr& layer) const
{
    if (isFixed(layer))
        return layer->isEnabled();
    // The enabled flag of "Project" itself is not part of the walk.
    const QList<LayerPtr> steps = path(layer);
    for (int i = 0; i + 1 < steps.size(); ++i) {
        const LayerPtr& next = steps[i + 1];
        // Solo outranks enabled: beside a soloed sibling an enabled child is silent, while a
        // soloed child passes even when disabled. One failing step anywhere on the path silences
        // the layer.
        if (steps[i]->hasSoloChild() ? !next->isSolo() : !next->isEnabled())
            return false;
    }
    return true;
}

QList<LayerPtr> LayerRoot::topLevelLayers(bool projectOnly) const
{
    const LayerPtr& project = m_fixedLayers[Project];
    QList<LayerPtr> layers;
    if (projectOnly)
        layers.append(project);
    else if (project)
        layers = project->children(0);
    layers.append(m_fixedLayers[Selection]);
    return layers;
}

LayerPtr LayerRoot::topLevelLayer(const LayerPtr& layer, bool projectOnly) const
{
    if (!layer)
        return {};
    const QList<LayerPtr> layers = topLevelLayers(projectOnly);
    if (layers.contains(layer))
        return layer;
    // With projectOnly, a layer at any depth in the tree leads to Project; otherwise it leads to
    // the first direct child of Project that holds it.
    for (const LayerPtr& topLevel : layers)
        if (topLevel && topLevel->contains(layer, 2))
            return topLevel;
    return {};
}

QList<LayerPtr> LayerRoot::leafLayers(const LayerPtr& layer) const
{
    if (!layer)
        return {};
    if (!layer->isGroup())
        return {layer};
    // Groups are dropped but their descendants are kept, since children(2) already lists every
    // level.
    QList<LayerPtr> leaves;
    for (const LayerPtr& below : layer->children(2))
        if (!below->isGroup())
            leaves.append(below);
    return leaves;
}

void LayerRoot::setActiveLayer(const LayerPtr& layer)
{
    // The old link is cut before the new one is made. In the other order, setting the same layer
    // again would leave it without its preview.
    if (const LayerPtr current = *m_active)
        setPreview(current, LayerPtr());
    *m_active = layer;
    if (layer)
        setPreview(layer, m_fixedLayers[ActivePreview]);
}

void LayerRoot::setFormat(const SamplingFormat& format)
{
    for (const LayerPtr& layer : m_fixedLayers)
        if (layer)
            layer->setFormat(format);
    m_format = format;
}

bool LayerRoot::convertFormat(const SamplingFormat& format, const Matrix& remix, QProgressDialog* progress)
{
    // m_format changes only after the conversion has succeeded, so on false the root still reports
    // the old format.
    if (!convertLayerTrees(m_fixedLayers, format, remix, progress))
        return false;
    m_format = format;
    return true;
}
