/*
 * Shows the layer tree as a list of rows and turns what the user does there into changes of the
 * tree. Incoming root, layer and group content events lead to updateList(). In the other
 * direction, row controls, the context menu, the colour tool and drops change the layer or m_root
 * first and then send an event, so that receivers find the new state. m_root holds the project and
 * the active layer, and the menu commands and drops act on that active layer, which therefore has
 * to be set before they run.
 */
#include "panels/LayersPanel.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/Metatypes.h"
#include "panels/LayerRow.h"
#include "panels/PanelParts.h"
#include "widgets/IconBuilder.h"
#include "widgets/QColorTool.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QListWidgetExt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

LayersPanel::LayersPanel(QWidget* parent)
    : QDockWidgetExt(parent),
      IEvent(QStringLiteral("LayersPanel")),
      m_colorTool(std::make_unique<QColorTool>())
{
    setUpPanelDock(this, QStringLiteral("LayersPanel"), tr("Layers"));

    auto* content = new QWidget(this);
    m_list = createList(content);
    m_list->setObjectName(QStringLiteral("layer"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragEnabled(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    // InternalMove lets rows be dragged within this list only. The order of the layers is decided
    // in moveDroppedLayer(), which changes the tree and then updates the list from it.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &LayersPanel::customContextMenu);
    connect(m_list, &QListWidget::itemSelectionChanged, this, &LayersPanel::activateSelection);
    connect(m_list, &QListWidgetExt::itemDropped, this, &LayersPanel::moveDroppedLayer);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &LayersPanel::startNameEditing);
    connect(m_colorTool.get(), &QColorTool::colorPicked, this, &LayersPanel::applyPickedColor);

    QHBoxLayout* barLayout = nullptr;
    QWidget* bar = makeCompactBar(content, &barLayout);
    m_newGroupButton = makeCompactButton(bar, QStringLiteral(":/icons/newgroup.png"), tr("New Group"));
    m_newLayerButton = makeCompactButton(bar, QStringLiteral(":/icons/newlayer.png"), tr("New Layer"));
    m_deleteButton = makeCompactButton(bar, QStringLiteral(":/icons/trash.png"), tr("Delete Layer"));
    barLayout->addStretch();
    for (QToolButton* button : {m_newGroupButton, m_newLayerButton, m_deleteButton})
        barLayout->addWidget(button, 0, Qt::AlignRight);
    connect(m_newGroupButton, &QToolButton::clicked, this, &LayersPanel::newGroup);
    connect(m_newLayerButton, &QToolButton::clicked, this, &LayersPanel::newLayer);
    connect(m_deleteButton, &QToolButton::clicked, this, &LayersPanel::deleteActive);
    // Disabled through the action, because a QToolButton takes its enabled state from its default
    // action.
    m_deleteButton->defaultAction()->setEnabled(false);

    setPanelContent(this, content, m_list, bar);

    m_contextMenu = new QMenu(this);
    m_contextMenu->addAction(tr("Duplicate"), this, &LayersPanel::duplicateActive);
    m_contextMenu->addAction(tr("Delete"), this, &LayersPanel::deleteActive);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(tr("Rename"), this, &LayersPanel::rename);
    m_contextMenu->addAction(tr("Zoom To Fit"), this, &LayersPanel::zoom);
    m_contextMenu->addSeparator();
    // Kept in a member because customContextMenu() changes its text to suit the active layer.
    m_mergeAction = m_contextMenu->addAction(tr("Merge Down"), this, &LayersPanel::mergeDownActive);
}

LayersPanel::~LayersPanel()
{
    // The list and its rows go first, while the panel is whole: its base
    // would take them down after the members they reach are gone.
    m_list->blockSignals(true);
    // Signals are blocked by now, so a selection that changes while the rows go cannot reach
    // activateSelection() and send an event from a panel being destroyed.
    forgetList();
    // Deleting the list also takes it off its parent's list of children, so the base class does
    // not delete it again.
    delete m_list;
}

// A null item gives a null layer, which moveDroppedLayer() relies on for drops at the edge of the
// list.
LayerPtr LayersPanel::layerOf(const QListWidgetItem* item)
{
    return item ? item->data(int(LayerRowRole::Layer)).value<LayerPtr>() : LayerPtr();
}

// Counts 6 dB for each doubling: 1.0 gives 0, 2.0 gives 6 and 0.5 gives -6. A multiplier of 0
// gives minus infinity.
double LayersPanel::gainToDb(float multiplier)
{
    return 6.0 * std::log2(double(multiplier));
}

// The inverse of gainToDb(): -12 dB gives 0.25. A result that does not fit a positive finite float
// comes back as 0, which callers read as "no usable gain"; 768 dB, for instance, would be 2 to the
// power 128, just beyond float, and NaN ends up the same way.
float LayersPanel::dbToGain(double db)
{
    const float gain = float(std::pow(2.0, db / 6.0));
    return std::isfinite(gain) && gain > 0.0f ? gain : 0.0f;
}

void LayersPanel::onSamplingFormatChange(int, const SamplingFormat& format)
{
    m_format = format;
}

void LayersPanel::onLayerRootChange(int, const LayerRoot& root)
{
    m_root = root;
    updateList();
}

void LayersPanel::onLayerChange(int, const LayerPtr&)
{
    updateList();
}

void LayersPanel::onLayerContentChange(int, const LayerRange& range)
{
    // Only a group's content can alter which rows there are; a change inside a plain layer does
    // not touch the list.
    if (range.layer && range.layer->isGroup())
        updateList();
}

void LayersPanel::changeEvent(QEvent* event)
{
    // A new style can change the room the rows need. The event still goes on to the base class.
    if (event->type() == QEvent::StyleChange)
        refitRowsLater();
    QDockWidgetExt::changeEvent(event);
}

// The row's controls must already be stored in the item and its widget set on the list: all but
// the colour button are used without a null check, and the row widget is looked up here.
void LayersPanel::connectRow(QListWidgetItem* item, const LayerPtr& layer)
{
    // The controls live as long as their row; they hold the layer weakly so
    // that a row waiting for deletion keeps no layer alive.
    const QWeakPointer<ILayer> weak = layer;
    // Gives null once the layer is gone, or when it is not a Layer, the class whose fields the
    // handlers write. Each handler checks for that first.
    auto settings = [weak]() -> Layer* { return dynamic_cast<Layer*>(weak.toStrongRef().data()); };

    auto* mute = LayerRow::control<QPushButton>(item, LayerRowRole::MuteButton);
    connect(mute, &QPushButton::toggled, this, [this, weak, settings](bool checked) {
        if (Layer* target = settings()) {
            target->m_enabled = !checked;
            IEvent::send(this, LayerInternalSettingChange, weak.toStrongRef(), this);
        }
    });
    auto* solo = LayerRow::control<QPushButton>(item, LayerRowRole::SoloButton);
    // Solo goes out as LayerExternalSettingChange, whereas mute, volume, name and phase use
    // LayerInternalSettingChange.
    connect(solo, &QPushButton::toggled, this, [this, weak, settings](bool checked) {
        if (Layer* target = settings()) {
            target->m_solo = checked;
            IEvent::send(this, LayerExternalSettingChange, weak.toStrongRef(), this);
        }
    });
    auto* volume = LayerRow::control<QLineEditExt>(item, LayerRowRole::VolumeField);
    connect(volume, &QLineEdit::editingFinished, this, [this, weak, settings, volume] {
        Layer* target = settings();
        if (!target)
            return;
        // Typing 6 stores a multiplier of 2.0. The field's "gain" property keeps the old value, so
        // the next showSettings() sees the difference and writes the field again from the layer.
        const float gain = dbToGain(volume->value());
        // An entry without a usable gain is refused: the field returns to the layer's current
        // value and no event is sent.
        if (gain == 0.0f) {
            volume->setValue(gainToDb(target->multiplier()));
            return;
        }
        target->m_multiplier = gain;
        IEvent::send(this, LayerInternalSettingChange, weak.toStrongRef(), this);
    });
    auto* name = LayerRow::control<QLineEditExt>(item, LayerRowRole::NameField);
    connect(name, &QLineEdit::editingFinished, this, [this, weak, settings, name] {
        // Disabling the field takes its focus away, which finishes the edit
        // a second time; only the first counts.
        Layer* target = settings();
        if (!target || !name->isEnabled())
            return;
        // The name is taken before the field is disabled, because disabling it brings this handler
        // up again.
        target->m_name = name->text();
        name->setEnabled(false);
        name->setCursorPosition(0);
        // A name is part of what the project saves: announced like rename().
        IEvent::send(this, LayerInternalSettingChange, weak.toStrongRef(), this);
    });

    auto* openOrPhase = LayerRow::control<QPushButton>(item, LayerRowRole::OpenOrPhaseButton);
    if (layer->isGroup()) {
        connect(openOrPhase, &QPushButton::toggled, this, [this, weak](bool checked) {
            // The strong reference keeps the group alive through the list update and both events.
            const LayerPtr group = weak.toStrongRef();
            if (!group)
                return;
            group->setOpen(checked);
            // Closing a group hides the rows inside it. If the active layer is one of them, the
            // group takes its place, and it does so before updateList() so that the list is
            // updated with the new active layer.
            if (!checked && group->contains(m_root.layer(LayerRoot::Active), 0)) {
                m_root.setActiveLayer(group);
                IEvent::send(this, LayerActivate, group, this);
            }
            updateList();
            IEvent::send(this, LayerInternalSettingChange, group, this);
        });
    } else {
        connect(openOrPhase, &QPushButton::toggled, this, [this, weak, settings, openOrPhase](bool checked) {
            // Checked stands for polarity -1. The sign is changed here because the click itself
            // only toggles the button.
            openOrPhase->setText(LayerRow::phaseText(checked ? -1 : 1));
            if (Layer* target = settings()) {
                target->m_polarity = checked ? -1 : 1;
                IEvent::send(this, LayerInternalSettingChange, weak.toStrongRef(), this);
            }
        });
    }
    if (auto* color = LayerRow::control<QPushButton>(item, LayerRowRole::ColorButton)) {
        // The plain pointer can be captured because the button is a child of this widget and
        // cannot be clicked after it is gone.
        QWidget* rowWidget = m_list->itemWidget(item);
        connect(color, &QPushButton::clicked, this,
                [this, weak, rowWidget] { showColorTool(weak.toStrongRef(), rowWidget); });
    }
}

void LayersPanel::activateSelection()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    // An empty selection is passed on as well: it makes the null layer active and announces that.
    const LayerPtr layer = selected.isEmpty() ? LayerPtr() : layerOf(selected.first());
    m_root.setActiveLayer(layer);
    IEvent::send(this, LayerActivate, layer, this);
}

void LayersPanel::startNameEditing(QListWidgetItem* item)
{
    auto* name = LayerRow::control<QLineEditExt>(item, LayerRowRole::NameField);
    if (!name)
        return;
    // Has to come before setFocus(), since a disabled widget cannot take the focus. It also marks
    // the name as being edited, which ends in the editingFinished handler of connectRow().
    name->setEnabled(true);
    name->selectAll();
    name->setFocus(Qt::OtherFocusReason);
}

void LayersPanel::customContextMenu(QPoint point)
{
    QListWidgetItem* item = m_list->itemAt(point);
    if (!item)
        return;
    const LayerPtr layer = layerOf(item);
    // The menu's commands take no layer and work on the active one, so the row under the pointer
    // becomes active before the menu opens. A click below the last row opens no menu.
    if (layer != m_root.layer(LayerRoot::Active)) {
        m_root.setActiveLayer(layer);
        updateList();
        IEvent::send(this, LayerActivate, layer, this);
    }
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    m_mergeAction->setText(active && active->isGroup() ? tr("&Merge Group") : tr("&Merge Down"));
    // The list reports the point in its viewport's coordinates.
    m_contextMenu->popup(m_list->viewport()->mapToGlobal(point));
}

void LayersPanel::showColorTool(const LayerPtr& layer, QWidget* row)
{
    // Remembered weakly for applyPickedColor(): the tool may stay open while the layer is removed,
    // and then the picked colour is dropped.
    m_colorTarget = layer;
    // Row widgets are children of the viewport, so their position is in its coordinates. The area
    // passed on starts 200 pixels left of this corner; for a row 40 pixels high it measures 201 by
    // 41, as QRect counts both corners.
    const QPoint topLeft = m_list->viewport()->mapToGlobal(row->pos());
    // Left of the row, both corners included.
    m_colorTool->showAt(QRect(topLeft - QPoint(200, 0), topLeft + QPoint(0, row->height())));
}

void LayersPanel::applyPickedColor(const QColor& color)
{
    // A layer that currently has no row still takes the colour; only the repainting is skipped.
    const LayerPtr layer = m_colorTarget.toStrongRef();
    auto* target = dynamic_cast<Layer*>(layer.data());
    if (!target || !color.isValid())
        return;
    // A rebuild since the click replaced the row: find it by its layer.
    if (QListWidgetItem* item = m_list->item(rowOf(layer)))
        LayerRow::showColor(item, color);
    target->m_color = color;
    IEvent::send(this, LayerInternalSettingChange, layer, this);
}

void LayersPanel::moveDroppedLayer(QListWidgetItem* targetItem, QListWidgetItem* aboveItem,
                                   QListWidgetItem* belowItem)
{
    const LayerPtr group = project();
    // The dragged layer is not passed in. Pressing the mouse on a row selects it, and
    // activateSelection() makes it the active layer, so that is the one to move. A non-null result
    // also guarantees that the project exists.
    const LayerPtr moved = activeInTree();
    if (!moved) {
        updateList();
        return;
    }
    // A missing item, such as the one above the first row, stands for the project itself.
    auto layerOrProject = [&group](QListWidgetItem* item) {
        const LayerPtr layer = layerOf(item);
        return layer ? layer : group;
    };
    const LayerPtr target = layerOrProject(targetItem);
    const LayerPtr above = layerOrProject(aboveItem);
    const LayerPtr below = layerOrProject(belowItem);
    const LayerPtr from = parentOf(moved);

    // With the target directly above the gap, the layer goes into it if it is a group and
    // otherwise beside it, into the same parent. In the other case the row below decides: a plain
    // layer gives its parent, a group or the end of the list gives the project.
    LayerPtr to;
    if (above == target)
        to = target->isGroup() ? target : parentOf(target);
    else
        to = below->isGroup() ? group : parentOf(below);
    // A group cannot go into itself or into one of its own descendants: removing it would take the
    // destination out of the tree too. The tree stays as it is and the list is updated from it.
    if (!from || !to || (moved->isGroup() && (to == moved || moved->contains(to, 2)))) {
        updateList();
        return;
    }

    // Index 0 covers a drop right under the destination's own row: the layer becomes its first
    // child.
    int index = 0;
    if (to != above) {
        // Directly after the branch that holds the row above.
        const QList<LayerPtr> path = to->pathTo(above);
        // Entry 1 of the path is the destination's child on the way to the row above. If that row
        // is X inside group A and the destination is the project, the path is project, A, X, and
        // the layer lands right after A.
        index = path.size() > 1 ? to->children(0).indexOf(path.at(1)) + 1 : 0;
    }
    // Read before removeChild(), after which the old place can no longer be found.
    const int oldIndex = from->children(0).indexOf(moved);
    from->removeChild(moved, 0);
    // Removing the layer moves its later siblings up by one. With A, B, C and A dropped under C,
    // the index is 3 at first and becomes 2, which gives B, C, A. Moving C under A needs no
    // correction, as its old index 2 is not below 1.
    if (to == from && oldIndex < index)
        --index;
    to->insertChild(index, moved, true);
    // An open group keeps the moved layer visible in the list.
    to->setOpen(true);

    updateList();
    // Both groups are announced, since one lost a child and the other gained it. The history entry
    // follows last, when the move is complete.
    sendContentChange(from);
    sendContentChange(to);
    sendHistory(moved->isGroup() ? tr("Move Group") : tr("Move Layer"), QStringLiteral(":/icons/menu.png"));
}

LayerPtr LayersPanel::project() const
{
    return m_root.layer(LayerRoot::Project);
}

LayerPtr LayersPanel::activeInTree() const
{
    const LayerPtr active = m_root.layer(LayerRoot::Active);
    const LayerPtr group = project();
    // An active layer that is not part of the project counts as none, so a drop cannot move it.
    return active && group && group->contains(active, 2) ? active : LayerPtr();
}

LayerPtr LayersPanel::parentOf(const LayerPtr& layer) const
{
    // Without a project there is no parent; moveDroppedLayer() abandons the move on a null result.
    const LayerPtr group = project();
    return group ? group->ancestorOf(layer, 2) : LayerPtr();
}

void LayersPanel::sendContentChange(const LayerPtr& group)
{
    // The range is taken from the group itself, so this must follow the change to its children.
    // The group must not be null.
    IEvent::send(this, LayerContentChange, group->takeModifiedRange(), this);
}

void LayersPanel::sendHistory(const QString& name, const QString& iconPath)
{
    QIcon icon;
    makeIcon(icon, iconPath);
    IEvent::send(this, HistoryRecord, HistoryEntry(name, icon), this);
}
