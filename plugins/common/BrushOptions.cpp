/*
 * Puts the shared brush options on a tool's bar and menu, keeps them stored, and hands their
 * current values out as a plain shape. A step from a key or the menu ends the field's edit, the
 * handler connected in restoreAndConnect() stores the value, and the tool is asked for another run
 * at the pointer. The unit box decides which pair of fields and which group of actions show.
 * build() must come first, since it sets the tool pointer and the bar entries that the handlers
 * use. shape() and strength() read the widgets directly, so there is no second copy to keep in
 * step.
 */
#include "plugins/common/BrushOptions.h"

#include "plugins/common/PluginIcon.h"
#include "plugins/common/ToolOptions.h"

#include "pluginapi/IToolPlugin.h"
#include "pluginapi/Rounding.h"

#include <QAction>
#include <QCoreApplication>
#include <QShortcut>

namespace {

// One numeric field of the bar. Curve stepping (steps > 0) moves along the
// range's curve of the exponent; otherwise plain steps.
struct FieldSetup
{
    const char* label; // translated
    const char* unit;  // not translated
    double minimum;
    double maximum;
    int decimals;
    bool clampBelow;
    bool clampAbove;
    double defaultValue;
    // Above 0 this picks curve stepping and leaves step and fineStep unread; at 0 those two count
    // and fineSteps and exponent are unread.
    int steps;
    int fineSteps;
    double exponent;
    double step;
    double fineStep;
};

// The defaults in these five setups equal the initial values of BrushGeometry::Shape (32, 1, 0.5,
// 500, 50), so a change to one belongs in both.
const FieldSetup SizeSetup{QT_TRANSLATE_NOOP("ToolPlugin", "size:"), "pixels", 2, 100, 0, true, false, 32, 30, 100,
                           2.0, 0, 0};
// The bounds are reciprocal, 1/5 and 5, so the brush can get as narrow as it can get wide.
const FieldSetup RatioSetup{QT_TRANSLATE_NOOP("ToolPlugin", "aspect ratio:"), "", 0.2, 5, 2, true, true, 1, 30, 100,
                            2.59, 0, 0};
const FieldSetup WidthSetup{QT_TRANSLATE_NOOP("ToolPlugin", "width:"), "s", 0, 5, 2, true, false, 0.5, 50, 400,
                            2.0, 0, 0};
const FieldSetup HeightSetup{QT_TRANSLATE_NOOP("ToolPlugin", "height:"), "Hz", 0, 5000, 1, true, false, 500, 50, 400,
                             3.0, 0, 0};
const FieldSetup HardnessSetup{QT_TRANSLATE_NOOP("ToolPlugin", "hardness:"), "%", 0, 100, 0, true, true, 50, 0, 0,
                               0, 5, 2};

// In pixels. Either unit pair takes two fields of this width, 240 together, so switching units
// leaves the space for fields unchanged.
constexpr int FieldWidth = 120;

// The context must match the one in the QT_TRANSLATE_NOOP marks; under another context the lookup
// would find nothing and return the English text.
QString translated(const char* text)
{
    return QCoreApplication::translate("ToolPlugin", text);
}

void setUpField(QLineEditExt& field, const FieldSetup& setup)
{
    field.setRange(setup.minimum, setup.maximum, setup.decimals, setup.clampBelow, setup.clampAbove);
    field.setDefaultValue(setup.defaultValue);
    if (setup.steps > 0)
        field.setStepCurve(setup.steps, setup.fineSteps, setup.exponent);
    else
        field.setStep(setup.step, setup.fineStep);
    field.setLabelAndUnit(translated(setup.label), QString::fromLatin1(setup.unit), true, 1, Qt::AlignCenter);
    field.setFixedWidth(FieldWidth);
}

// The three zeros stand for steps, fineSteps and exponent, which sends setUpField() to plain
// stepping. The stored key is not carried over; build() takes it from the strength field's
// description.
FieldSetup strengthSetup(const BrushOptions::StrengthField& strength)
{
    return FieldSetup{strength.label,   strength.unit,       strength.minimum,    strength.maximum,
                      strength.decimals, strength.clampBelow, strength.clampAbove, strength.defaultValue,
                      0,                 0,                   0,                   strength.step,
                      strength.fineStep};
}

// Wraps makePluginIcon(), which fills an icon by reference, so that an icon can be passed straight
// as an argument.
QIcon pluginIcon(const char* path)
{
    QIcon icon;
    makePluginIcon(icon, QString::fromLatin1(path), 0, 0, true, QIcon::Off);
    return icon;
}

// A stepping action's key: the action runs as if chosen from the menu.
void onBrushShortcut(QAction* action)
{
    action->trigger();
}

} // namespace

BrushOptions::BrushOptions() = default;

BrushOptions::~BrushOptions() = default;

void BrushOptions::build(IToolPlugin& tool, const StrengthField* strength)
{
    // Both members are set before createSteppingActions(), which takes the bar and menu from the
    // tool and the keys from the map. Restoring needs the tool's name as well.
    m_tool = &tool;
    m_shortcuts = ToolShortcuts::read();
    createSteppingActions();

    // The order of items is part of the stored format: the index is what gets stored, and shape()
    // reads 0 as round. Likewise index 1 of the unit box means spectral units.
    m_shapeBox.addItem(pluginIcon(":/toolicons/round.png"), QString());
    m_shapeBox.addItem(pluginIcon(":/toolicons/square.png"), QString());
    m_shapeBox.setToolTip(translated(QT_TRANSLATE_NOOP("ToolPlugin", "Brush Shape")));
    m_unitBox.addItem(translated(QT_TRANSLATE_NOOP("ToolPlugin", "Screen Units")));
    m_unitBox.addItem(translated(QT_TRANSLATE_NOOP("ToolPlugin", "Spectral Units")));

    setUpField(m_sizeEdit, SizeSetup);
    setUpField(m_ratioEdit, RatioSetup);
    setUpField(m_widthEdit, WidthSetup);
    setUpField(m_heightEdit, HeightSetup);
    // A field hidden before it goes on the bar gets an invisible entry, so
    // the bar starts in screen units.
    m_widthEdit.hide();
    m_heightEdit.hide();
    // The program's widget presets find the field by this name.
    m_heightEdit.setObjectName(QStringLiteral("brushfreqrange"));
    setUpField(m_hardnessEdit, HardnessSetup);
    // The field exists only when a strength is described; resetSettings() and strength() test the
    // optional for that.
    if (strength)
        setUpField(m_strengthEdit.emplace(), strengthSetup(*strength));

    QToolBar* bar = tool.toolBar();
    bar->addWidget(&m_shapeBox);
    bar->addWidget(&m_unitBox);
    // The returned entries are kept because a widget on a QToolBar is shown and hidden through its
    // action, not by its own setVisible().
    m_sizeEntry = bar->addWidget(&m_sizeEdit);
    m_ratioEntry = bar->addWidget(&m_ratioEdit);
    m_widthEntry = bar->addWidget(&m_widthEdit);
    m_heightEntry = bar->addWidget(&m_heightEdit);
    // Before restoring, so that stored spectral units show their fields.
    QObject::connect(&m_unitBox, &QComboBox::currentTextChanged, &m_unitBox, [this] { onBrushUnitChanged(); });
    bar->addWidget(&m_hardnessEdit);
    bar->addSeparator();

    restoreAndConnect(m_shapeBox, "shapeSelect");
    // A stored 1 changes the box's text, so onBrushUnitChanged() runs within this call and needs
    // the four entries from above. A stored 0 changes nothing and the starting state stays.
    restoreAndConnect(m_unitBox, "unitSelect");
    // The last argument asks for whole numbers; it is true for size and hardness, the two shared
    // fields set up with 0 decimals.
    restoreAndConnect(m_widthEdit, "timeSlider", false);
    restoreAndConnect(m_heightEdit, "freqSlider", false);
    restoreAndConnect(m_sizeEdit, "sizeSlider", true);
    restoreAndConnect(m_ratioEdit, "ratioSlider", false);
    restoreAndConnect(m_hardnessEdit, "hardnessSlider", true);
    if (strength) {
        // The store handler keeps this key as a bare pointer, so the string must outlive the
        // field's connection; the structure around it need not.
        restoreAndConnect(*m_strengthEdit, strength->key, false);
        bar->addWidget(&*m_strengthEdit);
    }

    m_penPressureButton.setIcon(pluginIcon(":/toolicons/opacity.png"));
    m_penPressureButton.setToolTip(translated(QT_TRANSLATE_NOOP("ToolPlugin", "pen pressure controls strength")));
    // Must precede setChecked(), which a button that is not checkable ignores. The button's state
    // is not stored, so it starts checked after every build.
    m_penPressureButton.setCheckable(true);
    m_penPressureButton.setChecked(true);
    bar->addWidget(&m_penPressureButton);
}

void BrushOptions::createSteppingActions()
{
    using ToolShortcuts::Step;
    // Size and width share the primary keys, aspect ratio and height the secondary ones; the field
    // that is shown decides which action a key reaches.
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Increase Size"), ToolShortcuts::IncreasePrimary, m_sizeEdit,
                      Step::Up, m_screenActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Decrease Size"), ToolShortcuts::DecreasePrimary, m_sizeEdit,
                      Step::Down, m_screenActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Increase Aspect Ratio"), ToolShortcuts::IncreaseSecondary,
                      m_ratioEdit, Step::Up, m_screenActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Decrease Aspect Ratio"), ToolShortcuts::DecreaseSecondary,
                      m_ratioEdit, Step::Down, m_screenActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Increase Width"), ToolShortcuts::IncreasePrimary, m_widthEdit,
                      Step::Up, m_spectralActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Decrease Width"), ToolShortcuts::DecreasePrimary, m_widthEdit,
                      Step::Down, m_spectralActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Increase Height"), ToolShortcuts::IncreaseSecondary,
                      m_heightEdit, Step::Up, m_spectralActions);
    addSteppingAction(QT_TRANSLATE_NOOP("ToolPlugin", "Decrease Height"), ToolShortcuts::DecreaseSecondary,
                      m_heightEdit, Step::Down, m_spectralActions);
    // Matches the bar's start in screen units, since onBrushUnitChanged() runs only once the box
    // changes.
    for (QAction* action : qAsConst(m_spectralActions))
        action->setVisible(false);
}

void BrushOptions::addSteppingAction(const char* text, const char* entry, QLineEditExt& field,
                                     ToolShortcuts::Step step, QList<QAction*>& group)
{
    auto* action = new QAction(translated(text), m_tool->toolBar());
    // An entry without keys gives an empty list: the action then gets no QShortcut and is reached
    // from the menu.
    const QList<QKeySequence> sequences = m_shortcuts.value(QLatin1String(entry));
    action->setShortcuts(sequences);
    // The field is the connection's context, so the connection ends with the field although the
    // action, a child of the bar, lives on.
    QObject::connect(action, &QAction::triggered, &field, [this, &field, step] { stepBrushField(field, step); });
    m_tool->menu()->addAction(action);
    // The keys act only while their field is shown, on the bar of the
    // active tool.
    for (const QKeySequence& sequence : sequences) {
        // The field owns the shortcut. The two null arguments are the slots, left out because
        // activated is connected below.
        auto* shortcut = new QShortcut(sequence, &field, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, action, [action] { onBrushShortcut(action); });
    }
    group << action;
}

void BrushOptions::stepBrushField(QLineEditExt& field, ToolShortcuts::Step step)
{
    // The step ends the field's edit, which stores the new value; the tool
    // then runs again at the pointer, so the outline follows at once.
    if (step == ToolShortcuts::Step::Up)
        field.stepUp();
    else
        field.stepDown();
    m_tool->requestMouseEvent();
}

void BrushOptions::onBrushUnitChanged()
{
    // Only visibility changes here; the hidden pair keeps its values for a later switch back.
    const bool spectral = m_unitBox.currentIndex() == 1;
    m_widthEntry->setVisible(spectral);
    m_heightEntry->setVisible(spectral);
    for (QAction* action : qAsConst(m_spectralActions))
        action->setVisible(spectral);
    m_sizeEntry->setVisible(!spectral);
    m_ratioEntry->setVisible(!spectral);
    for (QAction* action : qAsConst(m_screenActions))
        action->setVisible(!spectral);
}

void BrushOptions::storeBrushSetting(const char* key, const QVariant& value)
{
    const QString fullKey = ToolOptions::key(m_tool->name(), QLatin1String(key));
    // A failed store is only logged, and the widget keeps the new value.
    if (!ToolOptions::store(fullKey, value))
        qWarning("tool option %s could not be stored", qPrintable(fullKey));
}

void BrushOptions::restoreAndConnect(QComboBoxExt& box, const char* key)
{
    const QString fullKey = ToolOptions::key(m_tool->name(), QLatin1String(key));
    if (const std::optional<double> stored = ToolOptions::storedValue(fullKey, ToolOptions::Unreadable::AsZero)) {
        // An index the box does not hold would show an empty box while the
        // stroke went on with another choice: the box keeps its own.
        const qint64 index = roundHalfUp(*stored);
        // The range is tested in 64 bits, before narrowing to int. With two items, a stored 1.4
        // rounds to 1 and is taken, while 1.5 rounds to 2 and is passed over.
        if (index >= 0 && index < box.count())
            box.setCurrentIndex(int(index));
    }
    // Connected after the index is set, so restoring does not write the value back. The overload
    // is named because the signal also exists with a text argument.
    QObject::connect(&box, qOverload<int>(&QComboBox::currentIndexChanged), &box,
                     [this, key](int index) { storeBrushSetting(key, index); });
}

void BrushOptions::restoreAndConnect(QLineEditExt& field, const char* key, bool integer)
{
    const QString fullKey = ToolOptions::key(m_tool->name(), QLatin1String(key));
    if (const std::optional<double> stored = ToolOptions::storedValue(fullKey, ToolOptions::Unreadable::AsZero))
        field.setValue(integer ? double(roundHalfUp(*stored)) : *stored);
    // Listening to the end of an edit avoids storing half-typed numbers. Whole-number fields are
    // rounded on the way in, 32.5 to 33, and stored as integers.
    QObject::connect(&field, &QLineEdit::editingFinished, &field, [this, &field, key, integer] {
        storeBrushSetting(key, integer ? QVariant(field.intValue()) : QVariant(field.value()));
    });
}

void BrushOptions::resetSettings()
{
    m_shapeBox.setCurrentIndex(0);
    // If this changes the box, its handler brings the screen-units pair back; a box already at 0
    // emits nothing and stores nothing.
    m_unitBox.setCurrentIndex(0);
    m_sizeEdit.resetToDefault();
    m_ratioEdit.resetToDefault();
    m_widthEdit.resetToDefault();
    m_heightEdit.resetToDefault();
    m_hardnessEdit.resetToDefault();
    if (m_strengthEdit)
        m_strengthEdit->resetToDefault();
    m_penPressureButton.setChecked(true);
}

// Fills in both unit pairs whatever the unit box says; spectralUnits tells which of them applies.
BrushGeometry::Shape BrushOptions::shape() const
{
    BrushGeometry::Shape shape;
    shape.square = m_shapeBox.currentIndex() != 0;
    shape.spectralUnits = m_unitBox.currentIndex() == 1;
    shape.size = m_sizeEdit.value();
    shape.ratio = m_ratioEdit.value();
    shape.widthSeconds = m_widthEdit.value();
    shape.heightHz = m_heightEdit.value();
    shape.hardnessPercent = m_hardnessEdit.value();
    return shape;
}

double BrushOptions::strength() const
{
    // In the field's own unit and not scaled by pen pressure, which penPressure() reports
    // separately.
    return m_strengthEdit ? m_strengthEdit->value() : 0.0;
}
