/*
 * Builds the controls of a selection tool and turns pointer records into writes to the selection
 * or its preview. Set-up fills the option bar and menus once; after that the widgets themselves
 * hold the settings, and execute reads them anew for each record it tracks. A record passes
 * through the checks of canSelect, the modifier keys, a pending deselect and the start of a stroke
 * before a BandTracker made for it alone does the writing. What lasts from one record to the next
 * is m_track, the partial locked at the press, and m_selecting, which tells whether the stroke
 * began selecting.
 */
#include "plugins/brisle/ToolPlugin.h"

#include "plugins/brisle/BandTracker.h"
#include "plugins/common/PluginIcon.h"
#include "plugins/common/ToolOptions.h"
#include "plugins/common/ToolShortcuts.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QIcon>

#include <cmath>

namespace {

// One numeric option field of the bar, in the order its set-up is applied.
struct FieldSetup
{
    double minimum;
    double maximum;
    int decimals;
    // Passed to setRange together with clampAbove. Maximum width, master rank and count leave
    // clampAbove false, so their maximum is given without the upper clamp.
    bool clampBelow;
    bool clampAbove;
    double defaultValue;
    double step;
    double fineStep;    // 0: the same as step
    int mousePixels;    // per step; 0 keeps the field's own
    int touchPixels;
    const char* label;  // translated
    const char* unit;   // not translated
    int width;
};

const FieldSetup ToleranceSetup{0, 32, 1, true, true, 6, 1, 0.1, 0, 0, QT_TRANSLATE_NOOP("ToolPlugin", "tolerance:"),
                                "dB", 120};
const FieldSetup TimeLimitSetup{0, 1, 2, true, false, 0.3, 0.1, 0.01, 0, 0,
                                QT_TRANSLATE_NOOP("ToolPlugin", "maximum width:"), "s", 150};
const FieldSetup SpreadSetup{1, 5, 0, true, true, 3, 1, 0, 16, 24, QT_TRANSLATE_NOOP("ToolPlugin", "thickness:"),
                             "pixels", 120};
const FieldSetup MasterRankSetup{1, 10, 0, true, false, 1, 1, 0, 16, 24,
                                 QT_TRANSLATE_NOOP("ToolPlugin", "master rank:"), "", 120};
const FieldSetup CountSetup{1, 30, 0, true, false, 20, 1, 0, 16, 24, QT_TRANSLATE_NOOP("ToolPlugin", "count:"), "",
                            120};

void setUpField(QLineEditExt& field, const FieldSetup& setup)
{
    field.setRange(setup.minimum, setup.maximum, setup.decimals, setup.clampBelow, setup.clampAbove);
    field.setDefaultValue(setup.defaultValue);
    field.setStep(setup.step, setup.fineStep);
    if (setup.mousePixels > 0)
        field.setPixelsPerStep(setup.mousePixels, setup.touchPixels);
    // The setups hold only marked source text, and the look-up waits until here. Its context must
    // stay the one named in QT_TRANSLATE_NOOP, or the label is not found and appears untranslated.
    field.setLabelAndUnit(QCoreApplication::translate("ToolPlugin", setup.label), QString::fromLatin1(setup.unit),
                          true, 1, Qt::AlignCenter);
    field.setFixedWidth(setup.width);
}

QIcon pluginIcon(const QString& path)
{
    QIcon icon;
    makePluginIcon(icon, path, 0, 0, true, QIcon::Off);
    return icon;
}

} // namespace

ToolPlugin::ToolPlugin() = default;

ToolPlugin::~ToolPlugin() = default;

// Left untranslated because it is also part of the keys under which createOptionFields binds the
// stored options: a name that changed with the language would change those keys too.
QString ToolPlugin::name() const
{
    return QStringLiteral("Frequency Selection");
}

QString ToolPlugin::group() const
{
    return tr("Select");
}

// ---------------------------------------------------------------------------
// Set-up

bool ToolPlugin::initialize(QString, QWidget*)
{
    // The mode actions come first because createOptionFields connects to their toggled signals.
    // The rank field can be bound in createMenuActions before it is set up, since it is a member
    // and already exists.
    createModeActions();
    createMenuActions();
    m_selectionMode = 0;
    createModeButtons();
    createOptionFields();
    return true;
}

void ToolPlugin::createModeActions()
{
    m_frequencyAction = new QAction(pluginIcon(QStringLiteral(":/resources/brisle.png")), tr("Frequency Selection"), this);
    m_harmonicsAction =
        new QAction(pluginIcon(QStringLiteral(":/resources/selecthar.png")), tr("Harmonics Selection"), this);
    for (QAction* action : {m_frequencyAction, m_harmonicsAction}) {
        action->setCheckable(true);
        action->setIconVisibleInMenu(true);
    }

    // The mode chosen from the button's menu becomes the button's action,
    // whose text and icon also name the history steps.
    QToolButton* button = toolButton();
    auto* modes = new QMenu(button);
    modes->addAction(m_frequencyAction);
    modes->addAction(m_harmonicsAction);
    button->setMenu(modes);
    button->setDefaultAction(m_frequencyAction);
    connect(button, &QToolButton::triggered, button, &QToolButton::setDefaultAction);
    // With this policy Qt answers a right click by emitting customContextMenuRequested, which the
    // next connection uses to open the mode menu.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QToolButton::customContextMenuRequested, button, &QToolButton::showMenu);
    // Comes after setDefaultAction, which copies the action's text to the button and would
    // otherwise replace this one.
    button->setText(name());
}

// Both rank actions hand bindStepping a callback that emits requestMouseEvent, to ask for a record
// that uses the stepped rank without waiting for the pointer to move.
void ToolPlugin::createMenuActions()
{
    const ToolShortcuts::Map shortcuts = ToolShortcuts::read();

    // The rank's keys hang on the rank field, so they act only in harmonics
    // mode, where the field is shown.
    m_incrementRankAction = new QAction(tr("Increment Rank"), toolBar());
    ToolShortcuts::bindStepping(m_incrementRankAction, shortcuts, QLatin1String(ToolShortcuts::IncreasePrimary),
                                m_masterRankEdit, ToolShortcuts::Step::Up, [this] { emit requestMouseEvent(); });
    menu()->addAction(m_incrementRankAction);

    m_decrementRankAction = new QAction(tr("Decrement Rank"), toolBar());
    ToolShortcuts::bindStepping(m_decrementRankAction, shortcuts, QLatin1String(ToolShortcuts::DecreasePrimary),
                                m_masterRankEdit, ToolShortcuts::Step::Down, [this] { emit requestMouseEvent(); });
    menu()->addAction(m_decrementRankAction);

    // Checked from the menu; the next pointer record carries it out.
    m_deselectAction = new QAction(tr("Deselect"), this);
    m_deselectAction->setCheckable(true);
    menu()->addAction(m_deselectAction);
}

void ToolPlugin::createModeButtons()
{
    struct ModeButton
    {
        QPushButton* button;
        const char* image;
        const char* toolTip;
        const char* keys;
        int mode;
    };
    const ModeButton buttons[] = {
        {&m_replaceButton, ":/toolicons/replace.png", QT_TR_NOOP("Replace Selection %1"), "(Ctrl+Alt)", 0},
        {&m_addButton, ":/toolicons/add.png", QT_TR_NOOP("Add To Selection %1"), "(Shift)", 1},
        {&m_subtractButton, ":/toolicons/sub.png", QT_TR_NOOP("Subtract From Selection %1"), "(Alt)", 2},
    };
    for (const ModeButton& entry : buttons) {
        entry.button->setCheckable(true);
        // Auto-exclusive buttons exclude each other only under a common parent, which these get
        // when createOptionFields adds them to the bar. From then on, checking one in
        // followModifiers or resetSettings unchecks the other two.
        entry.button->setAutoExclusive(true);
        entry.button->setIcon(pluginIcon(QString::fromLatin1(entry.image)));
        entry.button->setToolTip(tr(entry.toolTip).arg(QLatin1String(entry.keys)));
        // Only a click chooses the mode; the keys of a pointer record check a
        // button for that record alone.
        const int mode = entry.mode;
        // Listens to clicked because setChecked does not emit it, so a button checked by
        // followModifiers leaves m_selectionMode alone. The lambda copies the number, as the table
        // it comes from is gone once this method returns.
        connect(entry.button, &QPushButton::clicked, this, [this, mode] { m_selectionMode = mode; });
    }
    m_replaceButton.setChecked(true);
}

void ToolPlugin::createOptionFields()
{
    QToolBar* bar = toolBar();
    bar->addWidget(&m_replaceButton);
    bar->addWidget(&m_addButton);
    bar->addWidget(&m_subtractButton);
    bar->addSeparator();

    setUpField(m_toleranceEdit, ToleranceSetup);
    // Bound after setUpField, so the field already has its range and default when it is tied to
    // the stored option.
    ToolOptions::bind(m_toleranceEdit, ToolOptions::key(name(), QStringLiteral("tolerance")), ToolOptions::Kind::Real);
    bar->addWidget(&m_toleranceEdit);

    setUpField(m_timeLimitEdit, TimeLimitSetup);
    ToolOptions::bind(m_timeLimitEdit, ToolOptions::key(name(), QStringLiteral("timeLimit")),
                      ToolOptions::Kind::Real);
    bar->addWidget(&m_timeLimitEdit);

    setUpField(m_spreadEdit, SpreadSetup);
    ToolOptions::bind(m_spreadEdit, ToolOptions::key(name(), QStringLiteral("spread")), ToolOptions::Kind::Integer);
    bar->addWidget(&m_spreadEdit);

    m_autoRankCheck.setText(tr("auto"));
    m_autoRankCheck.setChecked(false);
    // While auto is on the user cannot edit the rank. The field still carries it: execute writes
    // the rank found while hovering into it, and a pressed record reads it back from there.
    connect(&m_autoRankCheck, &QCheckBox::toggled, &m_masterRankEdit, &QWidget::setDisabled);
    m_autoRankCheck.hide();
    m_autoRankEntry = bar->addWidget(&m_autoRankCheck);

    setUpField(m_masterRankEdit, MasterRankSetup);
    m_masterRankEdit.hide();
    m_masterRankEntry = bar->addWidget(&m_masterRankEdit);

    setUpField(m_countEdit, CountSetup);
    m_countEdit.hide();
    m_countEntry = bar->addWidget(&m_countEdit);

    m_rejectHarmonicsCheck.setText(tr("auto reject false harmonics"));
    m_rejectHarmonicsCheck.setChecked(false);
    m_rejectHarmonicsCheck.hide();
    m_rejectHarmonicsEntry = bar->addWidget(&m_rejectHarmonicsCheck);

    m_lockFrequencyCheck.setText(tr("Lock to clicked frequency"));
    m_lockFrequencyCheck.setChecked(true);
    // The program's widget presets ("show@lockfreq", "default@lockfreq") find it by this name.
    m_lockFrequencyCheck.setObjectName(QStringLiteral("lockfreq"));
    bar->addWidget(&m_lockFrequencyCheck);

    // The bar shows and hides its entries through their actions; the false
    // harmonics box is never shown.
    showHarmonicsEntries(false);
    m_rejectHarmonicsEntry->setVisible(false);
    connect(m_frequencyAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            showHarmonicsEntries(false);
    });
    connect(m_harmonicsAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            showHarmonicsEntries(true);
    });
}

// Needs the three entries that createOptionFields stores from addWidget, so it may run only after
// those have been added.
void ToolPlugin::showHarmonicsEntries(bool shown)
{
    for (QAction* entry : {m_autoRankEntry, m_masterRankEntry, m_countEntry})
        entry->setVisible(shown);
}

void ToolPlugin::resetSettings()
{
    m_replaceButton.setChecked(true);
    // Set by hand because setChecked above emits no clicked signal, the only other thing that
    // changes this number after set-up.
    m_selectionMode = 0;
    m_toleranceEdit.resetToDefault();
    m_timeLimitEdit.resetToDefault();
    m_spreadEdit.resetToDefault();
    m_autoRankCheck.setChecked(false);
    m_masterRankEdit.resetToDefault();
    m_countEdit.resetToDefault();
    m_rejectHarmonicsCheck.setChecked(false);
    m_lockFrequencyCheck.setChecked(true);
}

// ---------------------------------------------------------------------------
// One pointer record

bool ToolPlugin::canSelect(const ISpectralBuffer* target)
{
    // Frames are counted in hops and the thickness is scaled by the zero padding, so without a
    // positive value for both there is no grid on which to place a record.
    const bool usableTransform = hop() > 0 && transformSettings.zeroPadding > 0;
    // An infinite rate would pass the comparison with 0, hence the separate test for a finite one.
    const bool usableRate = std::isfinite(format.sampleRate) && format.sampleRate > 0.0;
    const bool buffers = activeBuffer && selectionBuffer && target;
    return activeLayer && layerRoot.isAudible(activeLayer) && channelsMode.audibleChannels().count(true) > 0
           && format.channels > 0 && usableTransform && usableRate && buffers;
}

// Compares the whole modifier value, so Ctrl+Alt is not taken for Alt, and a combination not
// listed, such as Shift+Alt, leaves the buttons as they are. With add clicked, a record with Alt
// checks subtract, and the next record without keys checks add again from m_selectionMode.
void ToolPlugin::followModifiers(int modifiers)
{
    QPushButton* chosen[] = {&m_replaceButton, &m_addButton, &m_subtractButton};
    if (modifiers == 0 && m_selectionMode >= 0 && m_selectionMode <= 2)
        chosen[m_selectionMode]->setChecked(true);
    if (modifiers == int(Qt::ControlModifier | Qt::AltModifier))
        m_replaceButton.setChecked(true);
    else if (modifiers == int(Qt::ShiftModifier))
        m_addButton.setChecked(true);
    else if (modifiers == int(Qt::AltModifier))
        m_subtractButton.setChecked(true);
}

void ToolPlugin::beginStroke(const MouseEvent& event)
{
    m_selecting = true;
    if (m_replaceButton.isChecked())
        selectionBuffer->clear();
    // Cleared even when the lock is off, so that the new stroke cannot go on following the partial
    // of the one before.
    m_track.clear();
    if (m_lockFrequencyCheck.isChecked()) {
        // Gives each channel one bin for the single frame in the range, which keeps the list
        // lengths equal to frames.length. A press at frame 40 with two channels gives two lists of
        // one bin and a range that contains 40 but not 41.
        m_track.bins.assign(size_t(format.channels), std::vector<int>{frequencyToBin(event.freq)});
        m_track.frames = Range{BandTracker::pointerFrame(*this, event), 1};
    }
}

// Handles one pointer record: positive pressure writes to the selection, zero pressure to the
// preview, and negative pressure tracks nothing. Returns true when a selecting stroke ends or a
// deselect has been carried out.
bool ToolPlugin::execute(MouseEvent* event, QCursor* cursor, QPainterPath*, ControlPointList*, int)
{
    const bool frequencyMode = toolButton()->defaultAction() == m_frequencyAction;
    BandTracker::Options options;
    options.rank = frequencyMode ? 1 : m_masterRankEdit.intValue();
    options.count = frequencyMode ? 1 : m_countEdit.intValue();
    const bool autoRank = !frequencyMode && m_autoRankCheck.isChecked();

    // The previews are emptied before any early return, so the band of the last hover does not
    // stay on screen when this record is refused, pressed or spent on a deselect.
    if (activePreviewBuffer)
        activePreviewBuffer->clear();
    if (selectionPreviewBuffer)
        selectionPreviewBuffer->clear();

    const bool pressed = event->pressure > 0.0f;
    // Hovering and pressing need different layers, so one may be refused while the other works. A
    // missing layer or buffer leaves the target null, which canSelect turns down.
    ILayer* targetLayer = pressed ? selectionLayer : selectionPreviewLayer;
    ISpectralBuffer* target = targetLayer ? spectralBuffers.value(targetLayer) : nullptr;
    const int phase = event->strokePhase();
    if (!canSelect(target)) {
        *cursor = QCursor(Qt::ForbiddenCursor);
        // A stroke that selected before it lost its layer still ends its
        // step, so that what it selected is undone with it.
        const bool endsSelecting = phase == MouseEvent::StrokeEnds && m_selecting;
        // Reset only after endsSelecting has read it, since the record that ends a stroke may
        // itself come without pressure.
        if (!pressed)
            m_selecting = false;
        return endsSelecting;
    }
    *cursor = QCursor(Qt::CrossCursor);

    followModifiers(event->modifiers);

    if (m_deselectAction->isChecked()) {
        // Unchecked at once so that one choice from the menu clears the selection once. The first
        // record that passes canSelect does it, hovering or pressed.
        m_deselectAction->setChecked(false);
        selectionBuffer->clear();
        return true;
    }

    // Must follow followModifiers, because beginStroke looks at the replace button to decide
    // whether to empty the selection.
    if (phase == MouseEvent::StrokeBegins)
        beginStroke(*event);

    if (event->pressure >= 0.0f) {
        // The thickness counts bins of the transform without padding, while the tracker counts
        // padded ones: thickness 3 at zero padding 4 gives 12 bins on each side.
        options.spreadBins = transformSettings.zeroPadding * m_spreadEdit.intValue();
        options.toleranceDb = m_toleranceEdit.value();
        options.maximumWidthSeconds = m_timeLimitEdit.value();
        options.subtract = m_subtractButton.isChecked();
        options.rejectFalseHarmonics = m_rejectHarmonicsCheck.isChecked();
        // The tracker lives for this record only, but it takes m_track by reference, so the
        // partial it extends is there for the next record of the stroke.
        BandTracker tracker(*this, target, !pressed, options, m_track);
        // The rank is searched only while hovering. A stroke keeps the rank last shown in the
        // field, so it does not jump between series during a drag.
        if (autoRank && !pressed) {
            const int rank = tracker.findRank(BandTracker::pointerFrame(*this, *event), frequencyToBin(event->freq));
            // The field cannot show 0 and comes up to its minimum; this
            // record still writes nothing.
            m_masterRankEdit.setValue(rank);
            tracker.setRank(rank);
        }
        tracker.run(*event);
    }
    if (!pressed)
        m_selecting = false;
    return phase == MouseEvent::StrokeEnds;
}
