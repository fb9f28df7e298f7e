#pragma once

#include "plugins/common/BrushOptions.h"

#include "pluginapi/IToolPlugin.h"

#include <QPushButton>

class QAction;

// The selection brush: a stroke copies the active layer's bins under a soft
// brush into the Selection layer (replace, add) or takes them out of it
// (subtract). Per cell the selection keeps the strongest weighted copy any
// footprint gave it (replace, add), or the weakest (subtract). Hovering
// writes into the SelectionPreview layer what a footprint at the pointer
// would change; the brush outline replaces the cursor. "Deselect" in the
// tool's menu empties the selection at the next pointer record.
//
// Options: the brush options of every brush tool, stored; the mode buttons
// choose replace, add or subtract (not stored); Ctrl+Alt, Shift and Alt
// choose them for one pointer record.
//
// Every member function runs on the GUI thread; execute runs with the
// program's data lock held for writing.
class ToolPlugin : public IToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.Application.IToolPlugin")
    Q_INTERFACES(IToolPlugin)

public:
    ToolPlugin();
    ~ToolPlugin() override;

    bool initialize(QString pluginPath, QWidget* mainWindow) override;
    QString name() const override;
    QString group() const override;
    bool execute(MouseEvent* event, QCursor* cursor, QPainterPath* drawing, ControlPointList* controlPoints,
                 int hoveredControlPoint) override;

signals:
    void requestMouseEvent() override;

public slots:
    void resetSettings() override;

private:
    void createToolAction();
    void createModeButtons();
    // Whether a record can paint: an audible active layer, some channel
    // heard, a transform and rate that place cells, and every buffer used.
    bool canPaint();
    // Checks the button of the clicked mode, or of the mode the keys choose.
    void followModifiers(int modifiers);
    // Every cell of the footprint at `centre`, from the active layer's bins
    // at strength s0 (the pen pressure or 1): into the Selection, or the
    // change it would make into the SelectionPreview.
    void paintFootprint(const BrushGeometry::Footprint& footprint, IData::Cell centre, float s0, bool preview);

    // Declared in the order they are built; as members they die before the
    // option bar that holds them, and so leave it first.
    int m_selectionMode = 0; // 0 replace, 1 add, 2 subtract: the mode button last clicked
    QPushButton m_replaceButton;
    QPushButton m_addButton;
    QPushButton m_subtractButton;
    BrushOptions m_options;
    QAction* m_deselectAction = nullptr;
    // The stroke under way began painting the selection.
    bool m_painting = false;
};
