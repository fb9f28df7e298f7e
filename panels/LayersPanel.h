#pragma once

#include "core/IEvent.h"
#include "core/LayerRoot.h"
#include "widgets/QDockWidgetExt.h"

#include "pluginapi/LayerPtr.h"
#include "pluginapi/SamplingFormat.h"

#include <QHash>
#include <QSize>
#include <QWeakPointer>

#include <memory>
#include <vector>

class QAction;
class QColorTool;
class QIcon;
class QListWidgetItem;
class QListWidgetExt;
class QMenu;
class QPoint;
class QToolButton;

// Where a row of the layers list keeps its layer and its controls
// (QListWidgetItem data roles).
enum class LayerRowRole : int {
    Layer = Qt::UserRole,   // the row's LayerPtr, as a "LayerPtr" variant
    ColorButton,            // top-level rows only
    MuteButton,
    SoloButton,
    NameField,
    OpenOrPhaseButton,      // a group's open button, a layer's phase button
    VolumeField,
    ColorSpacer,            // nested rows only
    IndentSpacer,           // the first of four indentation spacers
};

// The dock "Layers": the current project's layer tree as one row per layer
// or group below "Project", in display order (a group's children follow it
// while it is open), indented by depth (at most four levels show). A row's
// controls change its layer directly: colour (top-level rows), mute, solo,
// name (double-click), group open state or phase, and the volume in dB at 6
// dB per doubling of the gain. Selecting a row makes its layer the
// project's active layer; dragging a row moves the active layer in the
// tree; the slots below are the layer commands.
//
// The panel follows the project through the bus ("LayersPanel"): it keeps
// the format and a copy of the layer root, which shares the project's
// active-layer cell, and brings its rows up to date whenever a layer, the
// tree or the active layer changes elsewhere: rows of layers that stay where
// they were keep their item and their controls, which take the layer's
// settings again; only rows that came, went or moved are made or removed.
// Every row has its item, but only the rows in view and about a screen
// around them have their controls (a row widget), so that a tree of
// thousands of layers costs a list of items, not thousands of widgets; rows
// scrolled into view get theirs as the list settles, those far out of view
// lose them. A row without controls holds the layer only. Every change it makes is announced
// with itself left out: settings as LayerInternalSettingChange (solo as
// LayerExternalSettingChange); tree changes as LayerContentChange of the
// changed groups, then LayerActivate, then one HistoryRecord holding a name
// and an icon (deleteActive sends LayerActivate first). The only message
// box is deleteActive's "Last Layer" (through Prompt).
//
// Names are plain text: any text, the empty one included, is a name. A
// volume whose gain as a float is not finite and above 0 (about +768 dB
// and beyond, or below about -900 dB) is refused and the field shows the
// layer's value again. GUI thread only.
class LayersPanel : public QDockWidgetExt, public IEvent
{
    Q_OBJECT

public:
    explicit LayersPanel(QWidget* parent = nullptr);
    ~LayersPanel() override;

    QListWidgetExt* list() const { return m_list; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QColorTool* colorTool() const { return m_colorTool.get(); }
    QToolButton* newLayerButton() const { return m_newLayerButton; }
    QToolButton* newGroupButton() const { return m_newGroupButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    const LayerRoot& layerRoot() const { return m_root; }

    // The row showing `layer`, -1 when none does.
    int rowOf(const LayerPtr& layer) const;
    static LayerPtr layerOf(const QListWidgetItem* item);

    // The volume field's value for a gain: 6 x log2(multiplier).
    static double gainToDb(float multiplier);
    // The gain of a volume, 2^(dB / 6) as a float; 0 when that is not a
    // finite number above 0, which the field refuses.
    static float dbToGain(double db);

    // The rename command without its dialog: the layer of the first selected
    // row takes `name`; nothing without a selected row.
    void renameTo(const QString& name);

public slots:
    void customContextMenu(QPoint point);
    // The layer commands. Each acts on the panel's copy of the tree; those
    // about the active layer do nothing without one in the tree.
    // newLayer: "Layer n" (n one above the highest such number below
    // "Project", any case), empty, first in an open active group, else just
    // above the active layer, else first in "Project".
    void newLayer();
    // newGroup: "Group n", open and empty, just above the active layer (also
    // an open group), else first in "Project".
    void newGroup();
    // groupActive: a new group in the active layer's place holding it.
    void groupActive();
    // ungroupActive: the active group's children, in order, in its place;
    // the one now at its index becomes active (for an empty group: the
    // sibling that followed, else the one before, else the parent unless it
    // is "Project", else none).
    void ungroupActive();
    // duplicateActive: a deep copy named "<name> (copy)" above the original.
    void duplicateActive();
    // deleteActive: refused ("Last Layer") when nothing with samples would
    // remain at the top level; the next sibling (the previous one for the
    // last, the parent for an only child) becomes active.
    void deleteActive();
    // rename: asks for the first selected row's layer's new name.
    void rename();
    void stats();
    // zoom: shows the active layer's area when it holds samples.
    void zoom();
    // The merges replace layers by one new layer holding their mix:
    // mergeDownActive the active layer and the one below it (a group: as
    // mergeGroupActive), mergeGroupActive the active group (keeping its
    // settings), mergeVisible the audible top-level layers (nothing when
    // none is audible), mergeAll every top-level layer.
    void mergeDownActive();
    void mergeGroupActive();
    void mergeVisible();
    void mergeAll();

public:
    void onSamplingFormatChange(int id, const SamplingFormat& format) override;
    void onLayerRootChange(int id, const LayerRoot& root) override;
    void onLayerChange(int id, const LayerPtr& layer) override;
    void onLayerContentChange(int id, const LayerRange& range) override;

protected:
    // A new style sheet sizes the rows anew: their items follow once every
    // row has it.
    void changeEvent(QEvent* event) override;

private:
    // A row of the list: its layer, the layer's depth below "Project" less
    // one, its item, and its row widget while it has its controls.
    struct ShownRow
    {
        LayerPtr layer;
        int indentation = 0;
        QListWidgetItem* item = nullptr;
        QWidget* widget = nullptr;
    };
    using RowList = std::vector<ShownRow>;

    // Rows (LayersPanelRows.cpp).
    // The list, which tells the panel when its view moved; forgetList()
    // stops that, before the list goes.
    QListWidgetExt* createList(QWidget* parent);
    void forgetList();
    // Brings the rows up to the tree: the rows that changed, the controls
    // of the rows that have them, the selection and the rows in view.
    void updateList();
    // The rows the tree shows, in display order, without items.
    RowList rowsOfTree() const;
    // Changes the present rows into `wanted` by removing and inserting the
    // fewest rows, keeping the others; false (nothing changed) when that
    // takes so many single changes that one rebuild costs less.
    bool changeRowsInPlace(const RowList& wanted);
    void rebuildRows(const RowList& wanted);
    void insertRow(int position, const ShownRow& wanted);
    void removeRow(int position);
    void selectActiveRow();
    // Gives the rows in and around the view their controls and takes them
    // from rows far out of it; scheduled: once, after the list settled.
    void showRowsInView();
    void showRowsInViewLater();
    void giveControls(ShownRow& row);
    void takeControls(ShownRow& row);
    void dropAllControls();
    // A row's size as the style sheet makes it, measured once per kind of
    // row: what a row without controls takes in the list.
    QSize rowSize(const LayerPtr& layer, int indentation);
    void refitRowsLater();
    void connectRow(QListWidgetItem* item, const LayerPtr& layer);
    void activateSelection();
    void startNameEditing(QListWidgetItem* item);
    void showColorTool(const LayerPtr& layer, QWidget* row);
    void applyPickedColor(const QColor& color);
    void moveDroppedLayer(QListWidgetItem* target, QListWidgetItem* above, QListWidgetItem* below);

    // Commands' common parts.
    LayerPtr project() const;
    // The active layer when it lies below "Project", else null.
    LayerPtr activeInTree() const;
    LayerPtr parentOf(const LayerPtr& layer) const;
    QString nextName(const QString& word) const;
    // An empty open group named "Group n" with the next colour of the cycle.
    LayerPtr createGroup() const;
    // Makes `active` the active layer, rebuilds, then sends the changed
    // groups' ranges, LayerActivate and the history step.
    void finishTreeChange(const QList<LayerPtr>& changedGroups, const LayerPtr& active, const QString& historyName,
                          const QString& iconPath);
    void sendContentChange(const LayerPtr& group);
    void sendHistory(const QString& name, const QString& iconPath);

    QListWidgetExt* m_list = nullptr;
    std::unique_ptr<QColorTool> m_colorTool; // a window of its own
    QWeakPointer<ILayer> m_colorTarget;
    QMenu* m_contextMenu = nullptr;
    QAction* m_mergeAction = nullptr;
    QToolButton* m_newLayerButton = nullptr;
    QToolButton* m_newGroupButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    SamplingFormat m_format;
    LayerRoot m_root;
    // The list's rows in order: m_rows[i] is row i.
    RowList m_rows;
    QHash<int, QSize> m_rowSizes;
    bool m_rowsInViewScheduled = false;
};
