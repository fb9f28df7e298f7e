// The layer commands of LayersPanel: changes of the layer tree, each
// recorded as one history step, and rename and zoom.

#include "panels/LayersPanel.h"

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerNumber.h"
#include "core/LayerWalk.h"
#include "project/ProjectFileRules.h"
#include "widgets/Prompt.h"
#include "widgets/QColorTool.h"
#include "widgets/QListWidgetExt.h"

#include "pluginapi/ILayer.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

// The settings the commands write; every layer of a tree is a Layer.
Layer* settingsOf(const LayerPtr& layer)
{
    // A null layer gives null here, which renameTo relies on: its one test of the result covers
    // both a missing row and a row without a layer.
    return dynamic_cast<Layer*>(layer.data());
}

// The level of the deepest node of `node`'s subtree below `project` (1 for
// a plain direct child), or 0 when `node` is not below it.
int deepestLevelOf(const LayerPtr& project, const LayerPtr& node)
{
    // 0 doubles as "not found yet", which works because direct children count as level 1.
    int level = 0;
    walkBelow(project, project->children(0), [&](const LayerPtr& visited, const LayerPtr&, int visitedLevel) {
        if (visited == node)
            level = visitedLevel;
        return level == 0;
    });
    // A plain layer at level 3 gives 3; a group at level 2 with two levels inside it gives 4.
    return level == 0 ? 0 : level + (node->isGroup() ? ProjectFileRules::deepestLevel(node) : 0);
}

// Gives a merged layer the identity of one of its sources. Gain, mute and the other settings are
// left as the merge created them, since the mix already contains their effect.
void takeNameAndColor(const LayerPtr& layer, const LayerPtr& from)
{
    if (Layer* target = settingsOf(layer)) {
        target->m_name = from->name();
        target->m_color = from->color();
    }
}

} // namespace

QString LayersPanel::nextName(const QString& word) const
{
    // The number is worked out from the tree as it stands, so the name has to be made before the
    // new layer is inserted. With "Layer 2" and "layer 7" present, the next one is "Layer 8".
    return word + QLatin1Char(' ') + QString::number(nextLayerNumber(project(), word, Qt::CaseInsensitive));
}

void LayersPanel::finishTreeChange(const QList<LayerPtr>& changedGroups, const LayerPtr& active,
                                   const QString& historyName, const QString& iconPath)
{
    // The active layer is set before the rows are updated because updateList() selects the row of
    // whatever m_root holds as active. The messages follow last, so receivers find the tree, the
    // rows and the selection already agreeing. A null `active` is allowed and clears the
    // selection.
    m_root.setActiveLayer(active);
    updateList();
    for (const LayerPtr& group : changedGroups)
        sendContentChange(group);
    IEvent::send(this, LayerActivate, active, this);
    sendHistory(historyName, iconPath);
}

void LayersPanel::newLayer()
{
    const LayerPtr group = project();
    if (!group)
        return;
    const LayerPtr layer = Layer::create(m_format, nextName(QStringLiteral("Layer")), true, false, 1, 1.0f,
                                         QColor(Qt::white), 0, QString(), false, true);
    if (!layer)
        return;
    // The colour is drawn from the cycle after the null test, so a failed creation doesn't use one
    // up.
    settingsOf(layer)->m_color = QColorTool::nextColor();

    const LayerPtr active = activeInTree();
    LayerPtr changed;
    bool inserted = false;
    // An open group takes the new layer inside; a closed group is treated like a plain layer and
    // gets it as a sibling. `changed` records which group received it, for the content message.
    if (active && active->isGroup() && active->isOpen()) {
        changed = active;
        inserted = active->prependChild(layer, true);
    } else if (active) {
        changed = parentOf(active);
        // Inserting at the active layer's own index pushes that layer down: with the active layer
        // at 2, the new one becomes 2 and the active one 3.
        inserted = changed->insertChild(changed->children(0).indexOf(active), layer, true);
    } else {
        changed = group;
        inserted = group->prependChild(layer, true);
    }
    // A refused insertion ends here without a message or a history step, as the tree is unchanged.
    if (inserted)
        finishTreeChange({changed}, layer, tr("New Layer"), QStringLiteral(":/icons/newlayer.png"));
}

LayerPtr LayersPanel::createGroup() const
{
    const LayerPtr created = LayerGroup::create(m_format, nextName(QStringLiteral("Group")), true, false, 1, 1.0f,
                                                QColor(Qt::white), true, true);
    settingsOf(created)->m_color = QColorTool::nextColor();
    return created;
}

void LayersPanel::newGroup()
{
    const LayerPtr group = project();
    if (!group)
        return;
    const LayerPtr created = createGroup();

    const LayerPtr active = activeInTree();
    // Unlike newLayer(), an open active group is not entered: the new group becomes its sibling.
    const LayerPtr changed = active ? parentOf(active) : group;
    const int index = active ? changed->children(0).indexOf(active) : 0;
    if (changed->insertChild(index, created, true))
        finishTreeChange({changed}, created, tr("New Group"), QStringLiteral(":/icons/newgroup.png"));
}

void LayersPanel::groupActive()
{
    const LayerPtr active = activeInTree();
    if (!active)
        return;
    // A tree the project files and the session backup cannot hold could no
    // longer be saved.
    if (deepestLevelOf(project(), active) + 1 > ProjectFileRules::MaxLayerDepth) {
        // Wrapping pushes the whole subtree down one level, hence the + 1 in the test: a layer
        // already at the deepest permitted level is refused, one a level higher is still accepted.
        Prompt::warning(this, tr("Group"),
                        tr("Layers can't be nested more than %1 levels deep.").arg(ProjectFileRules::MaxLayerDepth));
        return;
    }
    const LayerPtr created = createGroup();
    // The group's own history starts from the state it enters the tree in:
    // a later step that changes it must undo to the layer inside it.
    created->appendChild(active, false);
    created->resetBackup();
    const LayerPtr parent = parentOf(active);
    // The new group goes in before the active layer comes out, so a refused insertion leaves the
    // layer where it was. For [A, B, C] with B active: [A, G, B, C], then [A, G, C].
    if (!parent->insertChild(parent->children(0).indexOf(active), created, true))
        return;
    parent->removeChild(active, 0);
    finishTreeChange({parent}, created, tr("Group"), QStringLiteral(":/icons/newgroup.png"));
}

void LayersPanel::ungroupActive()
{
    const LayerPtr active = activeInTree();
    if (!active || !active->isGroup())
        return;
    const LayerPtr parent = parentOf(active);
    const int index = parent->children(0).indexOf(active);
    const QList<LayerPtr> children = active->children(0);
    // Inserting from the last child to the first at one fixed index keeps their order. For [A, G,
    // B] with G holding X and Y: Y goes to 1, then X to 1, giving [A, X, Y, G, B].
    for (int i = children.size() - 1; i >= 0; --i)
        parent->insertChild(index, children.at(i), true);
    // The group is removed by pointer, because the insertions have moved it away from `index`.
    parent->removeChild(active, 0);

    // An empty group that was the last child leaves nothing at its index:
    // the sibling before it, else its parent unless that is "Project".
    const QList<LayerPtr> siblings = parent->children(0);
    // Stays null when an empty group was all "Project" held; finishTreeChange() then leaves no row
    // selected. For [A, G] with G empty, index 1 is past the end and A is chosen.
    LayerPtr next;
    if (index < siblings.size())
        next = siblings.at(index);
    else if (index > 0)
        next = siblings.at(index - 1);
    else if (parent != project())
        next = parent;
    finishTreeChange({parent}, next, tr("Ungroup"), QStringLiteral(":/icons/menu.png"));
}

void LayersPanel::duplicateActive()
{
    const LayerPtr active = activeInTree();
    if (!active)
        return;
    // Groups need duplicateLayer() to keep their children: Layer::createCopy() of a group yields a
    // single layer with the mix, which is what the merges use it for.
    const LayerPtr copy = active->isGroup() ? duplicateLayer(active, true) : Layer::createCopy(active, true);
    if (!copy)
        return;
    Layer* settings = settingsOf(copy);
    settings->m_name = active->name() + QStringLiteral(" (copy)");
    settings->m_color = QColorTool::nextColor();
    const LayerPtr parent = parentOf(active);
    if (parent->insertChild(parent->children(0).indexOf(active), copy, true))
        finishTreeChange({parent}, copy, tr("Duplicate Layer"), QStringLiteral(":/icons/copy.png"));
}

void LayersPanel::deleteActive()
{
    const LayerPtr active = activeInTree();
    if (!active)
        return;
    // Something with samples must stay at the top level.
    const LayerPtr remaining = LayerGroup::createCopy(project(), false);
    // The removal is tried on a copy of the project group, so a refusal leaves the real tree
    // untouched.
    remaining->removeChild(active, 0);
    if (remaining->range(false).length == 0) {
        Prompt::warning(this, tr("Last Layer"), tr("You can't delete the last non-empty layer."));
        return;
    }

    const LayerPtr parent = parentOf(active);
    const QList<LayerPtr> siblings = parent->children(0);
    const int index = siblings.indexOf(active);
    // The successor is picked from the list as it was before the removal. In [A, B, C], deleting B
    // activates C, and deleting C activates B.
    LayerPtr next;
    if (siblings.size() == 1)
        next = parent;
    else
        next = index == siblings.size() - 1 ? siblings.at(index - 1) : siblings.at(index + 1);
    parent->removeChild(active, 2);

    // The steps of finishTreeChange() are written out here because the activation has to go out
    // before the content change. As there, the active layer is set before updateList() reads it.
    m_root.setActiveLayer(next);
    updateList();
    IEvent::send(this, LayerActivate, next, this);
    sendContentChange(parent);
    // `active` still holds the removed layer, so its kind can be asked for after it has left the
    // tree.
    sendHistory(active->isGroup() ? tr("Delete Group") : tr("Delete Layer"), QStringLiteral(":/icons/trash.png"));
}

void LayersPanel::rename()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const LayerPtr layer = layerOf(selected.first());
    bool ok = false;
    const QString name = QInputDialog::getText(parentWidget(), tr("Rename Layer"), tr("New name:"),
                                               QLineEdit::Normal, layer ? layer->name() : QString(), &ok);
    // `ok` tells a cancelled dialog from an accepted empty name, since both return an empty
    // string. renameTo() reads the selection again after the dialog closes.
    if (ok)
        renameTo(name);
}

void LayersPanel::renameTo(const QString& name)
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    const LayerPtr layer = selected.isEmpty() ? LayerPtr() : layerOf(selected.first());
    Layer* settings = settingsOf(layer);
    if (!settings)
        return;
    settings->m_name = name;
    // Shows the new name in the layer's row if that row has its controls; other rows read it when
    // they get theirs.
    updateList();
    IEvent::send(this, LayerInternalSettingChange, layer, this);
}

void LayersPanel::stats()
{
}

void LayersPanel::zoom()
{
    const LayerPtr active = activeInTree();
    // An empty layer or group has no area to show, so the display stays as it is.
    if (active && active->range(false).length >= 1)
        IEvent::send(this, DisplayAreaChange, active->area(false), this);
}

void LayersPanel::mergeAll()
{
    const LayerPtr group = project();
    if (!group || group->children(0).isEmpty())
        return;
    // The mix is made while the children are still in the group, and only a successful one lets
    // them be removed. The emptiness test above also guards the last() below.
    const LayerPtr merged = Layer::createCopy(group, true);
    if (!merged)
        return;
    // The bottom layer lends its name and colour, so it must be read before the children are
    // cleared.
    takeNameAndColor(merged, group->children(0).last());
    group->removeAllChildren();
    group->appendChild(merged, true);
    finishTreeChange({group}, merged, tr("Merge All"), QStringLiteral(":/icons/menu.png"));
}

void LayersPanel::mergeVisible()
{
    const LayerPtr group = project();
    if (!group)
        return;
    QList<LayerPtr> audible;
    for (const LayerPtr& child : group->children(0)) {
        // Collected in display order first, so that the removals below don't disturb this loop and
        // last() is the lowest audible layer.
        if (m_root.isAudible(child))
            audible.append(child);
    }
    // Nothing audible: nothing to merge, and no layer to name the result.
    if (audible.isEmpty())
        return;
    const LayerPtr merged = Layer::createCopy(group, true);
    if (!merged)
        return;
    takeNameAndColor(merged, audible.last());
    for (const LayerPtr& child : audible)
        group->removeChild(child, 0);
    // The result goes to the top, above the layers that were not audible, which keep their order.
    // For [A, B, C] with B muted: [merged, B], named after C.
    group->prependChild(merged, true);
    finishTreeChange({group}, merged, tr("Merge Visible"), QStringLiteral(":/icons/menu.png"));
}

void LayersPanel::mergeDownActive()
{
    const LayerPtr active = activeInTree();
    if (!active)
        return;
    // The two merge commands hand over to each other on opposite tests of isGroup(), so a call is
    // passed on at most once.
    if (active->isGroup()) {
        mergeGroupActive();
        return;
    }
    const LayerPtr parent = parentOf(active);
    const QList<LayerPtr> siblings = parent->children(0);
    const int index = siblings.indexOf(active);
    // "Below" means the next sibling: the last child of a group has none, even when the list shows
    // further rows beneath it.
    if (index == siblings.size() - 1)
        return;
    const LayerPtr below = siblings.at(index + 1);
    // The two mixed with their own gains and the enabled/solo rule of a
    // group, into a layer of neutral settings.
    const LayerPtr pair =
        LayerGroup::create(parent->format(), QString(), true, false, 1, 1.0f, QColor(Qt::white), true, true);
    pair->appendChild(active, false);
    pair->appendChild(below, false);
    const LayerPtr merged = Layer::createCopy(pair, true);
    if (!merged)
        return;
    // Here the upper layer, the active one, gives the name and colour, whereas mergeAll() and
    // mergeVisible() take the lowest.
    takeNameAndColor(merged, active);
    parent->removeChild(active, 0);
    parent->removeChild(below, 0);
    // `index` still fits after both removals, as they took out that position and the one after it.
    // For [A, B, C, D] with B active: [A, D], then [A, merged, D].
    parent->insertChild(index, merged, true);
    finishTreeChange({parent}, merged, tr("Merge Down"), QStringLiteral(":/icons/menu.png"));
}

void LayersPanel::mergeGroupActive()
{
    const LayerPtr active = activeInTree();
    if (!active)
        return;
    if (!active->isGroup()) {
        mergeDownActive();
        return;
    }
    const LayerPtr merged = Layer::createCopy(active, true);
    if (!merged)
        return;
    const LayerPtr parent = parentOf(active);
    // The index has to be read before the group is removed, as it can't be found afterwards. For
    // [A, G, B], the merged layer goes back in at 1.
    const int index = parent->children(0).indexOf(active);
    parent->removeChild(active, 0);
    parent->insertChild(index, merged, true);
    finishTreeChange({parent}, merged, tr("Merge Group"), QStringLiteral(":/icons/menu.png"));
}
