// The rows of LayersPanel: keeping the list's rows in step with the tree by
// changing only the rows that changed, and giving controls to the rows in
// view only.

#include "panels/LayersPanel.h"

#include "core/Metatypes.h"
#include "panels/LayerRow.h"
#include "panels/PanelParts.h"
#include "widgets/QListWidgetExt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QMimeData>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// More single row changes than this cost more than one rebuild: while rows
// have controls, each insertion or removal lays the whole list out again.
constexpr int MostSingleChanges = 32;
// The rows on either side of the view that get controls, at least.
constexpr int LeastMarginRows = 16;

// The rows' controls are kept in the items, and a drag would stream every
// item's data: a pointer cannot be streamed, and the drop moves the active
// layer without reading the data anyway, so a drag carries the format only.
//
// It also tells the panel whenever what it shows may have moved: after a
// layout or a resize, and after a scroll.
class LayerList : public QListWidgetExt
{
public:
    using QListWidgetExt::QListWidgetExt;

    std::function<void()> viewChanged;

    // The layout a change scheduled, now; nothing when none is pending.
    void layOutNow() { executeDelayedItemsLayout(); }

protected:
    void updateGeometries() override
    {
        QListWidgetExt::updateGeometries();
        if (viewChanged)
            viewChanged();
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QListWidgetExt::scrollContentsBy(dx, dy);
        if (viewChanged)
            viewChanged();
    }

    QMimeData* mimeData(const QList<QListWidgetItem*>) const override
    {
        auto* data = new QMimeData();
        data->setData(mimeTypes().value(0), QByteArray());
        return data;
    }
};

bool sameRow(const LayerPtr& layer, int indentation, const LayerPtr& otherLayer, int otherIndentation)
{
    return layer == otherLayer && indentation == otherIndentation;
}

// The positions in `values` of a longest strictly increasing subsequence.
std::vector<int> longestIncreasingRun(const std::vector<int>& values)
{
    std::vector<int> tails;      // position of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < int(values.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[size_t(i)],
                                         [&values](int position, int value) { return values[size_t(position)] < value; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<int> run(tails.size());
    int position = tails.empty() ? -1 : tails.back();
    for (int k = int(run.size()) - 1; k >= 0; --k) {
        run[size_t(k)] = position;
        position = previous[size_t(position)];
    }
    return run;
}

} // namespace

QListWidgetExt* LayersPanel::createList(QWidget* parent)
{
    auto* list = new LayerList(parent);
    list->viewChanged = [this] { showRowsInViewLater(); };
    return list;
}

void LayersPanel::forgetList()
{
    static_cast<LayerList*>(m_list)->viewChanged = nullptr;
}

int LayersPanel::rowOf(const LayerPtr& layer) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].layer == layer)
            return int(row);
    }
    return -1;
}

void LayersPanel::updateList()
{
    m_list->blockSignals(true);
    const RowList wanted = rowsOfTree();
    if (!changeRowsInPlace(wanted))
        rebuildRows(wanted);
    for (ShownRow& row : m_rows) {
        if (row.widget)
            LayerRow::showSettings(row.item, row.widget, row.layer);
    }
    selectActiveRow();
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        m_list->scrollToItem(selected.first());
    // After the scroll, so that the active row has its controls at once.
    showRowsInView();
    m_list->blockSignals(false);
    m_deleteButton->defaultAction()->setEnabled(m_list->count() > 1);
}

LayersPanel::RowList LayersPanel::rowsOfTree() const
{
    RowList rows;
    const LayerPtr group = project();
    if (!group)
        return rows;
    // One walk down the open groups that knows each row's depth as it goes:
    // no search of the tree per row, no table of every node.
    struct Level
    {
        QList<LayerPtr> children;
        int next;
    };
    std::vector<Level> levels;
    levels.push_back(Level{group->children(0), 0});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            levels.pop_back();
            continue;
        }
        const LayerPtr layer = level.children.at(level.next++);
        rows.push_back(ShownRow{layer, int(levels.size()) - 1, nullptr, nullptr});
        if (layer->isGroup() && layer->isOpen())
            levels.push_back(Level{layer->children(0), 0});
    }
    return rows;
}

bool LayersPanel::changeRowsInPlace(const RowList& wanted)
{
    // The rows alike at both ends stay as they are.
    const int oldCount = int(m_rows.size());
    const int newCount = int(wanted.size());
    int head = 0;
    while (head < oldCount && head < newCount
           && sameRow(m_rows[size_t(head)].layer, m_rows[size_t(head)].indentation, wanted[size_t(head)].layer,
                      wanted[size_t(head)].indentation))
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head) {
        const ShownRow& present = m_rows[size_t(oldCount - 1 - tail)];
        const ShownRow& row = wanted[size_t(newCount - 1 - tail)];
        if (!sameRow(present.layer, present.indentation, row.layer, row.indentation))
            break;
        ++tail;
    }
    const int oldEnd = oldCount - tail;
    const int newEnd = newCount - tail;
    if (head == oldEnd && head == newEnd)
        return true;

    // Between them: the present rows that are still wanted, in the order
    // they are wanted in, stay; every other row goes, every missing one comes.
    QHash<ILayer*, int> wantedAt;
    wantedAt.reserve(newEnd - head);
    for (int i = head; i < newEnd; ++i)
        wantedAt.insert(wanted[size_t(i)].layer.data(), i);
    std::vector<int> presentRows;
    std::vector<int> theirWantedRows;
    for (int i = head; i < oldEnd; ++i) {
        const ShownRow& present = m_rows[size_t(i)];
        const int at = wantedAt.value(present.layer.data(), -1);
        if (at >= 0 && wanted[size_t(at)].indentation == present.indentation) {
            presentRows.push_back(i);
            theirWantedRows.push_back(at);
        }
    }
    const std::vector<int> run = longestIncreasingRun(theirWantedRows);
    const int kept = int(run.size());
    const int changes = (oldEnd - head - kept) + (newEnd - head - kept);
    if (changes > MostSingleChanges)
        return false;

    std::vector<char> keep(size_t(oldEnd - head), 0);
    for (const int k : run)
        keep[size_t(presentRows[size_t(k)] - head)] = 1;
    for (int i = oldEnd - 1; i >= head; --i) {
        if (!keep[size_t(i - head)])
            removeRow(i);
    }
    // The kept rows now lie in wanted order from `head` on; the missing ones
    // go between them.
    for (int i = head; i < newEnd; ++i) {
        const ShownRow& row = wanted[size_t(i)];
        if (size_t(i) >= m_rows.size()
            || !sameRow(m_rows[size_t(i)].layer, m_rows[size_t(i)].indentation, row.layer, row.indentation))
            insertRow(i, row);
    }
    return true;
}

void LayersPanel::rebuildRows(const RowList& wanted)
{
    // Without controls, no insertion lays the list out.
    dropAllControls();
    m_list->clear();
    m_rows.clear();
    m_rows.reserve(wanted.size());
    for (const ShownRow& row : wanted)
        insertRow(int(m_rows.size()), row);
}

void LayersPanel::insertRow(int position, const ShownRow& wanted)
{
    // Set up before the list takes it, so that its data announces nothing.
    auto* item = new QListWidgetItem();
    item->setData(int(LayerRowRole::Layer), QVariant::fromValue(wanted.layer));
    item->setSizeHint(rowSize(wanted.layer, wanted.indentation));
    m_list->insertItem(position, item);
    m_rows.insert(m_rows.begin() + position, ShownRow{wanted.layer, wanted.indentation, item, nullptr});
}

void LayersPanel::removeRow(int position)
{
    // The list deletes the row widget with the item.
    delete m_list->takeItem(position);
    m_rows.erase(m_rows.begin() + position);
}

void LayersPanel::selectActiveRow()
{
    const int row = rowOf(m_root.layer(LayerRoot::Active));
    if (row < 0) {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
        return;
    }
    QListWidgetItem* item = m_rows[size_t(row)].item;
    if (m_list->currentItem() != item || !item->isSelected())
        m_list->setCurrentItem(item);
}

void LayersPanel::showRowsInView()
{
    m_rowsInViewScheduled = false;
    const int count = int(m_rows.size());
    if (count == 0)
        return;
    static_cast<LayerList*>(m_list)->layOutNow();
    const QModelIndex top = m_list->indexAt(QPoint(1, 1));
    const QModelIndex bottom = m_list->indexAt(QPoint(1, qMax(1, m_list->viewport()->height() - 1)));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : count - 1;
    const int margin = qMax(LeastMarginRows, last - first + 1);
    // Rows keep their controls until they lie twice as far out, so that a
    // short scroll back and forth makes no widgets.
    const int keepFrom = first - 2 * margin;
    const int keepTo = last + 2 * margin;
    for (int row = 0; row < count; ++row) {
        ShownRow& shown = m_rows[size_t(row)];
        if (shown.widget && (row < keepFrom || row > keepTo))
            takeControls(shown);
    }
    const int from = qMax(0, first - margin);
    const int to = qMin(count - 1, last + margin);
    for (int row = from; row <= to; ++row)
        giveControls(m_rows[size_t(row)]);
}

void LayersPanel::showRowsInViewLater()
{
    if (m_rowsInViewScheduled)
        return;
    m_rowsInViewScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_rowsInViewScheduled) {
                const bool blocked = m_list->blockSignals(true);
                showRowsInView();
                m_list->blockSignals(blocked);
            }
        },
        Qt::QueuedConnection);
}

void LayersPanel::giveControls(ShownRow& row)
{
    if (row.widget)
        return;
    LayerRow controls(row.layer, row.indentation, m_list->viewport());
    controls.store(row.item);
    row.item->setSizeHint(styledRowSize(controls.widget));
    m_list->setItemWidget(row.item, controls.widget);
    row.widget = controls.widget;
    connectRow(row.item, row.layer);
}

void LayersPanel::takeControls(ShownRow& row)
{
    if (!row.widget)
        return;
    // The item forgets the controls before the list deletes them.
    LayerRow::forget(row.item);
    m_list->removeItemWidget(row.item);
    row.widget = nullptr;
}

void LayersPanel::dropAllControls()
{
    for (ShownRow& row : m_rows)
        takeControls(row);
}

QSize LayersPanel::rowSize(const LayerPtr& layer, int indentation)
{
    // What tells rows apart in size: the indentation shown (the colour
    // button of the top level among it), and the text of the open or phase
    // button.
    const bool group = layer->isGroup();
    const int key = qMin(indentation, int(LayerRow::IndentSpacers)) * 4 + (group ? 2 : 0)
                    + ((group ? layer->isOpen() : layer->polarity() != 1) ? 1 : 0);
    const auto found = m_rowSizes.constFind(key);
    if (found != m_rowSizes.constEnd())
        return *found;
    const LayerRow sample(layer, indentation, m_list->viewport());
    const QSize size = styledRowSize(sample.widget);
    delete sample.widget;
    m_rowSizes.insert(key, size);
    return size;
}

void LayersPanel::refitRowsLater()
{
    // After a new style sheet, once every row widget has it (they are
    // polished after the panel is told).
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rowSizes.clear();
            for (ShownRow& row : m_rows)
                row.item->setSizeHint(row.widget ? styledRowSize(row.widget) : rowSize(row.layer, row.indentation));
            m_list->doItemsLayout();
        },
        Qt::QueuedConnection);
}
