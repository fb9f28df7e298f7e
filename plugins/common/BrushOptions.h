#pragma once

#include "plugins/common/BrushGeometry.h"
#include "plugins/common/ToolShortcuts.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>

#include <optional>

class IToolPlugin;
class QAction;

// The options the brush tools share: shape, units, size and aspect ratio
// (screen units) or width and height (spectral units), hardness, an
// optional strength of the tool's own, and whether pen pressure scales it;
// with the eight stepping actions that change the extent from the keyboard.
//
// build() appends them to the tool's option bar and menu and restores what
// an earlier run stored; every later change is stored at once under
// "tool." + the tool's name + "." + key (see ToolOptions). Restoring never
// stores. The bar shows either the screen-units pair or the spectral-units
// pair, following the unit box; the stepping keys hang on the fields they
// step, so a hidden field's keys do nothing.
//
// The widgets are members: they are destroyed before the tool's bar, which
// they leave then. GUI thread only.
class BrushOptions
{
public:
    // The strength field of a tool: label (translated in the context
    // "ToolPlugin"), unit, range, plain stepping and stored key.
    struct StrengthField
    {
        const char* label;
        const char* unit;
        double minimum;
        double maximum;
        int decimals;
        bool clampBelow;
        bool clampAbove;
        double defaultValue;
        double step;
        double fineStep;
        const char* key;
    };

    BrushOptions();
    ~BrushOptions();
    BrushOptions(const BrushOptions&) = delete;
    BrushOptions& operator=(const BrushOptions&) = delete;

    // Builds once, after the tool's own entries of the bar: the stepping
    // actions (in the tool's menu), shape and unit boxes, size, aspect
    // ratio, width, height and hardness, a separator, the strength field
    // when `strength` is given, and the pen-pressure button.
    void build(IToolPlugin& tool, const StrengthField* strength);

    // Every option back to its default; each field and each box that
    // changes stores its default. The pen-pressure button is checked.
    void resetSettings();

    // The values that shape the brush now.
    BrushGeometry::Shape shape() const;
    // The strength field's value (0 without one).
    double strength() const;
    bool penPressure() const { return m_penPressureButton.isChecked(); }

private:
    void createSteppingActions();
    void addSteppingAction(const char* text, const char* entry, QLineEditExt& field, ToolShortcuts::Step step,
                           QList<QAction*>& group);
    void stepBrushField(QLineEditExt& field, ToolShortcuts::Step step);
    void onBrushUnitChanged();
    void storeBrushSetting(const char* key, const QVariant& value);
    void restoreAndConnect(QComboBoxExt& box, const char* key);
    void restoreAndConnect(QLineEditExt& field, const char* key, bool integer);

    IToolPlugin* m_tool = nullptr;
    ToolShortcuts::Map m_shortcuts;
    QList<QAction*> m_screenActions;   // size and aspect ratio
    QList<QAction*> m_spectralActions; // width and height
    QAction* m_sizeEntry = nullptr;
    QAction* m_ratioEntry = nullptr;
    QAction* m_widthEntry = nullptr;
    QAction* m_heightEntry = nullptr;

    // Declared in the order of the tools' members; they die in reverse.
    QComboBoxExt m_shapeBox;
    QComboBoxExt m_unitBox;
    QLineEditExt m_widthEdit;
    QLineEditExt m_heightEdit;
    QLineEditExt m_sizeEdit;
    QLineEditExt m_ratioEdit;
    QLineEditExt m_hardnessEdit;
    std::optional<QLineEditExt> m_strengthEdit;
    QPushButton m_penPressureButton;
};
