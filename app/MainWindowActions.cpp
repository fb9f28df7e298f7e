/*
 * Builds the main window's commands, menus and tool widgets, stores them in m_actions, and
 * connects them to window methods or to events sent with IEvent::send. The work runs in two
 * stages: the create methods fill m_actions, then the bind methods read it to attach handlers. The
 * small helpers at the top keep icons, checkable actions, choice groups and numeric fields
 * uniform. Most handlers turn a user's click into an event id with a payload, and the last
 * argument of the send decides whether the window itself is left out. Where a group of choices is
 * involved, an action's position in its group is the value that travels in the event.
 */
#include "app/MainWindow.h"

#include "core/AppProperties.h"
#include "core/SettingWords.h"
#include "core/SettingsBounds.h"
#include "dialogs/CustomUnitQuestion.h"
#include "widgets/IconBuilder.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVector2D>

namespace {

// Command icons are requested at 32 by 32; Native passes 0 for both sides, so no fixed size is
// asked for.
enum class IconSize { Command, Native };

QIcon commandIcon(const char* image, IconSize size)
{
    QIcon icon;
    const unsigned side = size == IconSize::Native ? 0 : 32;
    makeIcon(icon, QString::fromLatin1(image), side, side);
    return icon;
}

// A help place is offered only when it can be opened: a web address, or a
// local file that the installation really has.
bool isHelpAvailable(const char* property)
{
    // The value must pass three tests in turn: the property is set, its text parses as a URL, and
    // a local URL points at a regular file. A local folder therefore counts as not available,
    // while a web address is accepted on its form alone, without any network access.
    const QVariant value = appProperty(property);
    if (!value.isValid())
        return false;
    // fromUserInput also takes text without a scheme, so a setting may hold a plain absolute file
    // path as well as a full URL.
    const QUrl url = QUrl::fromUserInput(value.toString());
    if (!url.isValid())
        return false;
    return !url.isLocalFile() || QFileInfo(url.toLocalFile()).isFile();
}

QAction* makeAction(QObject* owner, const QString& text, const char* image = nullptr,
                    IconSize size = IconSize::Command)
{
    // The action is a child of its owner and is deleted with it, so callers keep plain pointers.
    // When the owner is a QActionGroup, Qt also inserts the action into that group.
    auto* action = new QAction(text, owner);
    if (image)
        action->setIcon(commandIcon(image, size));
    return action;
}

// Only makes the action checkable; it starts unchecked, and exclusivity comes from a group if the
// caller uses one.
QAction* makeCheckable(QObject* owner, const QString& text, const char* image = nullptr,
                       IconSize size = IconSize::Command)
{
    QAction* action = makeAction(owner, text, image, size);
    action->setCheckable(true);
    return action;
}

// The unit converter's names, untranslated, in index order.
QActionGroup* makeChoiceGroup(QObject* owner, int count, QString (*name)(int))
{
    // A QActionGroup is exclusive by default, so checking one choice unchecks the previous one.
    // The actions are added for i = 0 to count - 1, and that order must be kept, because
    // bindChoices sends the position in the group as the chosen value.
    auto* group = new QActionGroup(owner);
    for (int i = 0; i < count; ++i)
        group->addAction(name(i))->setCheckable(true);
    return group;
}

// The word for the project's kind of channels in "&Import %1..." and
// "&Export %1...".
QString channelsWord()
{
    // Any type other than Audio or Ecg falls to the default and reads "Generic". With Audio, for
    // example, the import command becomes "&Import Audio..." before translation.
    switch (channelsTypeFromString(appProperty("channelstype").toString())) {
    case SamplingFormat::Audio:
        return QCoreApplication::translate("Primitive", "Audio");
    case SamplingFormat::Ecg:
        return QCoreApplication::translate("Primitive", "ECG");
    default:
        return QCoreApplication::translate("Primitive", "Generic");
    }
}

// A tool's numeric option: dragged, wheeled or stepped by the arrow keys
// (the fine step with Ctrl), reset to its default by a double-click.
struct FieldSetup
{
    // The setups below are filled by position, so a member that is added or moved here must be
    // added or moved in each of them too. The neighbouring bools and doubles would swap without a
    // compile error.
    double minimum;
    double maximum;
    bool clampBelow;
    bool clampAbove;
    int decimals;
    double step;
    double fineStep;
    double defaultValue;
    int width;
};

// Applies one setup to a field, so that range, steps, default and width come from the table and
// only the label and unit are given by the caller.
void setUpField(QLineEditExt* field, const FieldSetup& setup, const QString& label, const QString& unit)
{
    field->setRange(setup.minimum, setup.maximum, setup.decimals, setup.clampBelow, setup.clampAbove);
    field->setStep(setup.step, setup.fineStep);
    field->setDefaultValue(setup.defaultValue);
    field->setLabelAndUnit(label, unit, false, 0, Qt::AlignCenter);
    field->setFixedWidth(setup.width);
}

// Runs from -10 to 10 seconds with both clamp flags off, three decimals, steps of 0.1 or 0.01, and
// a default of 0.
const FieldSetup MoveTimeSetup{-10.0, 10.0, false, false, 3, 0.1, 0.01, 0.0, 100};
// Runs from 0 to 200 percent with only the lower clamp flag on, so 0 is the bound that is
// enforced. It steps by 2 or 0.5 from a default of 100.
const FieldSetup ScaleTimeSetup{0.0, 200.0, true, false, 1, 2.0, 0.5, 100.0, 100};
// Has the same numbers as ScaleTimeSetup except for the width, 120 instead of 100.
const FieldSetup ScaleFrequencySetup{0.0, 200.0, true, false, 1, 2.0, 0.5, 100.0, 120};

// A button that repeats the variant last chosen from its menu.
QToolButtonExt* makeVariantButton(QWidget* owner, QAction* first)
{
    auto* button = new QToolButtonExt(owner);
    button->setDefaultAction(first);
    // QToolButton::triggered passes on the action chosen from the button's menu, and making it the
    // default gives the button that action's icon and behaviour. After "Heal Vertically" is picked
    // from the menu, a plain click on the heal button heals vertically again.
    QObject::connect(button, &QToolButton::triggered, button, &QToolButton::setDefaultAction);
    return button;
}

} // namespace

// The order matters. bindToolHandlers and bindViewHandlers use the pointers in m_actions as signal
// senders, so they must follow the create methods that set them; a null sender would leave the
// command unconnected. Call this once: a second run would replace the pointers while the first
// objects live on as children of the window, and would append the recent file actions again.
void MainWindow::createActions()
{
    createFileAndEditActions();
    createProjectAndLayerActions();
    createTransportActions();
    createViewActions();
    createHelpActions();
    createToolActions();
    createToolWidgets();
    bindToolHandlers();
    bindViewHandlers();
    createRecentFileActions();
}

void MainWindow::createFileAndEditActions()
{
    MainWindowActions& a = m_actions;
    a.newProject = makeAction(this, tr("&New Project..."), ":/icons/new.png");
    a.open = makeAction(this, tr("&Open..."), ":/icons/open.png");
    a.recentMenu = new QMenu(tr("Open &Recent"), this);
    a.closeProject = makeAction(this, tr("&Close Project"));
    a.closeAll = makeAction(this, tr("Close All"));
    a.saveProject = makeAction(this, tr("&Save Project"), ":/icons/save.png");
    a.saveProjectAs = makeAction(this, tr("Save Project &As..."));
    // The word is read once, here, and goes into both texts. A later change of the "channelstype"
    // property does not alter these texts by itself.
    const QString word = channelsWord();
    a.importLayer = makeAction(this, tr("&Import %1...").arg(word), ":/icons/import.png");
    a.exportProject = makeAction(this, tr("&Export %1...").arg(word), ":/icons/export.png");
    a.updateHostFile = makeAction(this, tr("&Update Host File"));
    a.generateReport = makeAction(this, tr("Generate &Report..."), ":/icons/report.png", IconSize::Native);
    a.generateReport->setObjectName(QStringLiteral("GenerateReport"));
    a.exit = makeAction(this, tr("E&xit"));
    // The menu roles let Qt move Exit, Preferences and About to the application menu on macOS,
    // whatever their translated texts are.
    a.exit->setMenuRole(QAction::QuitRole);
    // Goes through QWidget::close, so the window gets its close event and can still refuse to
    // close.
    connect(a.exit, &QAction::triggered, this, &QWidget::close);

    a.undo = makeAction(this, tr("&Undo"), ":/icons/undo.png");
    a.redo = makeAction(this, tr("&Redo"), ":/icons/redo.png");
    a.cut = makeAction(this, tr("Cu&t"), ":/icons/cut.png");
    a.copy = makeAction(this, tr("&Copy"), ":/icons/copy.png");
    a.copyFromAll = makeAction(this, tr("Copy from &All Layers"));
    a.paste = makeAction(this, tr("&Paste"), ":/icons/paste.png");
    a.pasteToNew = makeAction(this, tr("Paste to &New Layer"));
    a.del = makeAction(this, tr("&Delete"), ":/icons/delete.png");
    a.healMenu = new QMenu(tr("&Heal"), this);
    a.heal = makeAction(this, tr("&Heal"), ":/icons/heal.png");
    a.healHorizontal = makeAction(this, tr("Heal Horizontally"), ":/icons/healhorizontal.png");
    a.healVertical = makeAction(this, tr("Heal Vertically"), ":/icons/healvertical.png");
    a.healMenu->addActions({a.heal, a.healHorizontal, a.healVertical});
    // The button and the Heal submenu share one QMenu and the same three actions.
    // QToolButton::setMenu takes no ownership, so the menu stays a child of the window.
    a.healButton = makeVariantButton(this, a.heal);
    a.healButton->setMenu(a.healMenu);
    a.transform = makeAction(this, tr("Transform..."));
    a.selectAll = makeAction(this, tr("Select All"));
    a.deselect = makeAction(this, tr("Deselect"), ":/icons/deselect.png");
    a.reselect = makeAction(this, tr("Reselect"));
    a.invertSelection = makeAction(this, tr("Invert Selection"));
    a.modifySelectionMenu = new QMenu(tr("Modify Selection"), this);
    a.expandSelection = makeAction(this, tr("Expand..."));
    a.contractSelection = makeAction(this, tr("Contract..."));
    a.smoothSelection = makeAction(this, tr("Smooth..."));
    a.sharpenSelection = makeAction(this, tr("Sharpen..."));
    a.modifySelectionMenu->addActions(
        {a.expandSelection, a.contractSelection, a.smoothSelection, a.sharpenSelection});
    a.preferences = makeAction(this, tr("&Preferences..."));
    a.preferences->setMenuRole(QAction::PreferencesRole);
}

void MainWindow::createProjectAndLayerActions()
{
    MainWindowActions& a = m_actions;
    a.duplicateProject = makeAction(this, tr("&Duplicate"));
    a.information = makeAction(this, tr("Information..."));
    a.editTimeMarkers = makeAction(this, tr("Time Markers and Regions..."));
    a.editSpectralMarkers = makeAction(this, tr("Spectral Markers and Regions..."));
    a.insertTime = makeAction(this, tr("Insert Time..."));
    a.deleteTime = makeAction(this, tr("Delete Time..."));
    a.cropTime = makeAction(this, tr("Crop Time..."));
    a.format = makeAction(this, tr("&Format..."));

    a.newLayer = makeAction(this, tr("&New Layer"), ":/icons/newlayer.png");
    a.newGroup = makeAction(this, tr("New &Group"), ":/icons/newgroup.png");
    a.duplicateLayer = makeAction(this, tr("&Duplicate"));
    a.duplicateTo = makeAction(this, tr("Duplicate &To..."));
    a.deleteLayer = makeAction(this, tr("Delete"), ":/icons/trash.png");
    a.rename = makeAction(this, tr("&Rename..."));
    a.group = makeAction(this, tr("&Group"));
    a.ungroup = makeAction(this, tr("&Ungroup"));
    a.statistics = makeAction(this, tr("Statistics..."));
    // Hidden from the start; the action exists, so code that uses the member need not test for
    // null.
    a.statistics->setVisible(false);
    a.mergeDown = makeAction(this, tr("&Merge Down"));
    a.mergeVisible = makeAction(this, tr("Merge &Visible"));
    a.mergeAll = makeAction(this, tr("Merge &All"));
}

void MainWindow::createTransportActions()
{
    MainWindowActions& a = m_actions;
    a.stop = makeAction(this, tr("Stop"), ":/icons/stop.png", IconSize::Native);
    a.play = makeAction(this, tr("Play"), ":/icons/play.png", IconSize::Native);
    a.record = makeAction(this, tr("Record"), ":/icons/record.png", IconSize::Native);
    a.previousTimeMarker = makeAction(this, tr("Previous Time Marker"));
    a.nextTimeMarker = makeAction(this, tr("Next Time Marker"));
    a.previousTimeEvent = makeAction(this, tr("Previous Time Event"), ":/icons/previous.png", IconSize::Native);
    a.nextTimeEvent = makeAction(this, tr("Next Time Event"), ":/icons/next.png", IconSize::Native);
    a.loopSelection = makeCheckable(this, tr("Loop Selection"), ":/icons/loop.png", IconSize::Native);
    a.returnToStart = makeCheckable(this, tr("Return to Start on Stop"));
    a.scrollingMenu = new QMenu(tr("Scrolling"), this);
    a.scrolling = new QActionGroup(this);
    // The group is passed as owner, which already inserts the action. The addAction calls below do
    // not list it a second time, so the group's order stays None, Page, Continuous, and the menu
    // takes that order from actions().
    a.scrollNone = makeCheckable(a.scrolling, tr("None"));
    a.scrollPage = makeCheckable(a.scrolling, tr("Page"));
    a.scrollContinuous = makeCheckable(a.scrolling, tr("Continuous"));
    for (QAction* action : {a.scrollNone, a.scrollPage, a.scrollContinuous})
        a.scrolling->addAction(action);
    a.scrollingMenu->addActions(a.scrolling->actions());
    a.addTimeMarker = makeAction(this, tr("Add Time &Marker"));
    a.addTimeRegion = makeAction(this, tr("Add Time Region"));
    connect(a.addTimeMarker, &QAction::triggered, this, &MainWindow::addTimeMarker);
    connect(a.addTimeRegion, &QAction::triggered, this, &MainWindow::addTimeRegion);

    a.transportTime = new QLineEditExt(this);
    a.transportTime->setToolTip(tr("Time Cursor Position"));
    a.transportTime->setObjectName(QStringLiteral("transporttime"));
    a.transportTime->setFixedWidth(85);
    a.transportTime->setLabelAndUnit(QString(), QString(), false, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    a.transportTime->setDragMode(true);
    // editingFinished comes on Return and also when the field loses focus, so leaving the field
    // applies the time too. The tool fields bound in bindToolHandlers are connected to
    // returnPressed instead.
    connect(a.transportTime, &QLineEdit::editingFinished, this, &MainWindow::applyTransportTimeField);
}

void MainWindow::createViewActions()
{
    MainWindowActions& a = m_actions;
    a.unitGrid = makeCheckable(this, tr("Unit Grid"));
    a.showTimeMarkers = makeCheckable(this, tr("Time Markers and Regions"));
    a.showSpectralMarkers = makeCheckable(this, tr("Spectral Markers and Regions"));
    a.snap = makeCheckable(this, tr("Snap to Grid and Markers"), ":/icons/snap.png");
    // The count and the name function belong together: the index must be valid for the Convert
    // function and mean the same to whoever receives the change event. The fourth time unit, for
    // example, has i = 3 and is sent as TimeUnitChange with 3.
    a.timeUnits = makeChoiceGroup(this, 5, &Convert::timeUnitName);
    a.powerUnits = makeChoiceGroup(this, 3, &Convert::powerUnitName);
    a.lockWaveform = makeCheckable(this, tr("Lock Waveform to 0"));
    a.freqUnits = makeChoiceGroup(this, 5, &Convert::freqUnitName);
    a.lockSpectrogram = makeCheckable(this, tr("Lock Spectrogram to 0Hz"));
    a.freqScales = makeChoiceGroup(this, 5, &Convert::freqScaleName);
    a.renderingMethods = makeChoiceGroup(this, 3, &Convert::filteringName);

    a.loadLayout = makeAction(this, tr("&Load..."));
    a.saveLayout = makeAction(this, tr("&Save..."));
    // qOverload<>() selects the loadLayout that takes no arguments; the checked flag of triggered
    // is dropped. Without it the overloaded name would be ambiguous.
    connect(a.loadLayout, &QAction::triggered, this, qOverload<>(&MainWindow::loadLayout));
    connect(a.saveLayout, &QAction::triggered, this, &MainWindow::saveLayout);
    a.layoutModes = new QActionGroup(this);
    a.desktop = makeCheckable(a.layoutModes, tr("&Desktop"));
    a.tablet = makeCheckable(a.layoutModes, tr("&Tablet"));
    a.layoutModes->addAction(a.desktop);
    a.layoutModes->addAction(a.tablet);
    a.fullscreen = makeCheckable(this, tr("&Fullscreen"));
    // Uses toggled, not triggered, so a setChecked from code that changes the state switches
    // fullscreen as well.
    connect(a.fullscreen, &QAction::toggled, this, &MainWindow::toggleFullscreen);
}

void MainWindow::createHelpActions()
{
    MainWindowActions& a = m_actions;
    // Shown when the settings name a place that exists, decided once.
    a.onlineHelp = makeAction(this, tr("Online &Help"), ":/icons/help.png");
    a.onlineHelp->setVisible(isHelpAvailable("helppath"));
    a.userManual = makeAction(this, tr("&User Manual"));
    a.userManual->setVisible(isHelpAvailable("manualpath"));
    a.tutorials = makeAction(this, tr("&Tutorials"));
    a.tutorials->setVisible(isHelpAvailable("tutorialspath"));
    // The handler passes the property's name, the same key that decided the visibility above, so
    // the two strings must be kept equal.
    connect(a.onlineHelp, &QAction::triggered, this, [this] { openHelp("helppath"); });
    connect(a.userManual, &QAction::triggered, this, [this] { openHelp("manualpath"); });
    connect(a.tutorials, &QAction::triggered, this, [this] { openHelp("tutorialspath"); });

    a.keyboardShortcuts = makeAction(this, tr("Keyboard &Shortcuts"));
    connect(a.keyboardShortcuts, &QAction::triggered, this, &MainWindow::showShortcuts);
    a.supportInfoMenu = new QMenu(tr("Support &Info"), this);
    a.libraries = makeAction(this, tr("&Libraries"));
    a.logOutput = makeAction(this, tr("Log &Output"));
    a.supportInfoMenu->addActions({a.libraries, a.logOutput});
    connect(a.libraries, &QAction::triggered, this, &MainWindow::showPlugins);
    connect(a.logOutput, &QAction::triggered, this, &MainWindow::showLogs);
    a.about = makeAction(this, tr("&About"), ":/icons/about.png");
    a.about->setMenuRole(QAction::AboutRole);
    connect(a.about, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::createToolActions()
{
    MainWindowActions& a = m_actions;
    a.timeCursor = makeCheckable(this, tr("Time Cursor"), ":/icons/cursor.png", IconSize::Native);
    a.displace = makeCheckable(this, tr("3D"), ":/icons/displace.png");
    a.hand = makeCheckable(this, tr("Hand"), ":/icons/hand.png");
    a.zoom = makeCheckable(this, tr("Zoom"), ":/icons/zoom.png");
    a.move = makeCheckable(this, tr("Move"), ":/icons/movetime.png");
    a.scale = makeCheckable(this, tr("Scale"), ":/icons/scale.png");
    a.scaleTime = makeCheckable(this, tr("Scale Time"), ":/icons/scaletime.png");
    a.scaleFrequency = makeCheckable(this, tr("Scale Frequency"), ":/icons/scalefreq.png");
    a.scaleProportionally = makeCheckable(this, tr("Scale Proportionally"), ":/icons/scalepitch.png");
    // Set for each action, this overrides an application-wide setting that hides icons in menus.
    for (QAction* action : {a.scale, a.scaleTime, a.scaleFrequency, a.scaleProportionally})
        action->setIconVisibleInMenu(true);
    a.scaleButton = makeVariantButton(this, a.scale);
    // This menu is a child of the button, unlike healMenu, and goes away with it.
    auto* scaleMenu = new QMenu(a.scaleButton);
    scaleMenu->addActions({a.scale, a.scaleTime, a.scaleFrequency, a.scaleProportionally});
    a.scaleButton->setMenu(scaleMenu);

    a.resetButton = new QToolButton(this);
    a.resetButton->setObjectName(QStringLiteral("displaylabel"));
    // With this policy a right click emits customContextMenuRequested, which is what opens the
    // reset menu below. The menu is not attached with setMenu, so a left click does not open it.
    a.resetButton->setContextMenuPolicy(Qt::CustomContextMenu);
    a.resetMenu = new QMenu(this);
    a.resetAllTools = a.resetMenu->addAction(tr("Reset All Tools"));
    // One action is connected to six window methods. Qt calls slots in the order they were
    // connected, so the built-in tools are reset in this order, before the plugins connected
    // below.
    for (void (MainWindow::*reset)() : {&MainWindow::resetTimeCursor, &MainWindow::reset3D, &MainWindow::resetPan,
                                        &MainWindow::resetZoom, &MainWindow::resetMove, &MainWindow::resetScale})
        connect(a.resetAllTools, &QAction::triggered, this, reset);
    // Covers just the tools that are in m_toolPlugins at this moment, so the list must be filled
    // before createActions runs. The slot is looked up by its text at run time: renaming
    // resetSettings would still compile, but the connection would fail with only a warning.
    for (IToolPlugin* tool : qAsConst(m_toolPlugins))
        connect(a.resetAllTools, SIGNAL(triggered(bool)), tool, SLOT(resetSettings()));
    QToolButton* resetButton = a.resetButton;
    connect(resetButton, &QWidget::customContextMenuRequested, this,
            [this, resetButton](const QPoint& position) {
                // The signal gives the position in the button's own coordinates, while popup wants
                // screen coordinates. popup returns at once and does not wait for a choice.
                m_actions.resetMenu->popup(resetButton->mapToGlobal(position));
            });
}

void MainWindow::createToolWidgets()
{
    MainWindowActions& a = m_actions;
    a.playWhileScrubbing = new QCheckBox(tr("Play while scrubbing"), this);
    a.reset3D = new QPushButton(tr("Reset 3D"), this);
    a.handZoomOut = new QPushButton(tr("Zoom out"), this);
    a.zoomZoomOut = new QPushButton(tr("Zoom out"), this);

    // Zoom in or out, one of the two.
    a.zoomInToggle = new QToolButton(this);
    a.zoomInToggle->setIcon(commandIcon(":/icons/zoomin.png", IconSize::Native));
    a.zoomInToggle->setToolTip(tr("Zoom in"));
    a.zoomOutToggle = new QToolButton(this);
    a.zoomOutToggle->setIcon(commandIcon(":/icons/zoomout.png", IconSize::Native));
    a.zoomOutToggle->setToolTip(tr("Zoom out"));
    for (QToolButton* toggle : {a.zoomInToggle, a.zoomOutToggle}) {
        toggle->setCheckable(true);
        // Auto-exclusive buttons exclude each other only while they share a parent, so the two
        // toggles must be kept together if they are moved to another widget.
        toggle->setAutoExclusive(true);
    }
    a.zoomInToggle->setChecked(true);
    a.scrubbyZoom = new QCheckBox(tr("Scrubby zoom"), this);
    // Checked here, before bindToolHandlers connects toggled to sendZoomMode, so setting the
    // initial state sends no zoom event.
    a.scrubbyZoom->setChecked(true);

    a.moveTimeField = new QLineEditExt(this);
    setUpField(a.moveTimeField, MoveTimeSetup, tr("time:"), QStringLiteral("s"));
    a.scaleTimeField = new QLineEditExt(this);
    setUpField(a.scaleTimeField, ScaleTimeSetup, tr("time:"), QStringLiteral("%"));
    a.scaleFrequencyField = new QLineEditExt(this);
    setUpField(a.scaleFrequencyField, ScaleFrequencySetup, tr("frequency:"), QStringLiteral("%"));
}

void MainWindow::bindToolHandlers()
{
    const MainWindowActions& a = m_actions;
    // Each tool event leaves the window out; the tool's page follows.
    const auto bindTool = [this](QAction* action, int id, int payload, QToolBar* MainWindowBars::*page) {
        connect(action, &QAction::triggered, this, [this, id, payload, page] {
            IEvent::send(this, id, payload, this);
            showToolPage(m_bars.*page);
        });
    };
    bindTool(a.timeCursor, ToolTimeCursorActivate, 0, &MainWindowBars::timeCursorPage);
    bindTool(a.displace, ToolDisplaceActivate, 0, &MainWindowBars::displacePage);
    bindTool(a.hand, ToolPanActivate, 0, &MainWindowBars::handPage);
    bindTool(a.move, ToolMoveActivate, 1, &MainWindowBars::movePage);
    // The four scale variants share one event id and one page; the payload tells them apart. Scale
    // Frequency, for example, sends ToolScaleActivate with 2.
    bindTool(a.scale, ToolScaleActivate, 0, &MainWindowBars::scalePage);
    bindTool(a.scaleTime, ToolScaleActivate, 1, &MainWindowBars::scalePage);
    bindTool(a.scaleFrequency, ToolScaleActivate, 2, &MainWindowBars::scalePage);
    bindTool(a.scaleProportionally, ToolScaleActivate, 3, &MainWindowBars::scalePage);
    // Zoom is bound apart from the other tools because its event comes from sendZoomMode, which
    // the two toggles and the scrubby box below call as well, so a changed option is sent by the
    // same path as the tool's activation.
    connect(a.zoom, &QAction::triggered, this, [this] {
        sendZoomMode();
        showToolPage(m_bars.zoomPage);
    });
    connect(a.zoomInToggle, &QToolButton::clicked, this, &MainWindow::sendZoomMode);
    connect(a.zoomOutToggle, &QToolButton::clicked, this, &MainWindow::sendZoomMode);
    connect(a.scrubbyZoom, &QCheckBox::toggled, this, &MainWindow::sendZoomMode);

    // clicked comes from the user and not from setChecked, so code can update the box without
    // sending the event again. The null last argument leaves no one out.
    connect(a.playWhileScrubbing, &QCheckBox::clicked, this, [this] {
        IEvent::send(this, TransportScrubbingEnable, m_actions.playWhileScrubbing->isChecked(), nullptr);
    });
    // Sends a zero displacement on both axes and leaves the window itself out.
    connect(a.reset3D, &QPushButton::clicked, this,
            [this] { IEvent::send(this, DisplayDisplacementChange, QVector2D(0.0f, 0.0f), this); });
    connect(a.handZoomOut, &QPushButton::clicked, this, &MainWindow::showWholeProject);
    connect(a.zoomZoomOut, &QPushButton::clicked, this, &MainWindow::showWholeProject);
    // All three fields share one slot, and this connection passes it no field, so
    // sendToolTransform must work out the values by itself.
    for (QLineEditExt* field : {a.moveTimeField, a.scaleTimeField, a.scaleFrequencyField})
        connect(field, &QLineEdit::returnPressed, this, &MainWindow::sendToolTransform);
}

void MainWindow::bindViewHandlers()
{
    const MainWindowActions& a = m_actions;
    // Here the event id itself names the scrolling mode and the payload is just 0, unlike
    // bindChoices, where one id serves the whole group.
    const auto bindScroll = [this](QAction* action, int id) {
        connect(action, &QAction::triggered, this, [this, id] { IEvent::send(this, id, 0, this); });
    };
    bindScroll(a.scrollNone, TransportNoScrollActivate);
    bindScroll(a.scrollPage, TransportPageScrollActivate);
    bindScroll(a.scrollContinuous, TransportContinuousScrollActivate);
    connect(a.loopSelection, &QAction::triggered, this,
            [this](bool checked) { IEvent::send(this, TransportLoopEnable, checked, this); });

    // The window hears these too and checks its own actions.
    const auto bindSwitch = [this](QAction* action, int id) {
        // triggered is not emitted by setChecked. The window can therefore check the action when
        // it hears the event without sending it once more, which would otherwise loop. The state
        // is read when the handler runs, after Qt has flipped it.
        connect(action, &QAction::triggered, this,
                [this, action, id] { IEvent::send(this, id, action->isChecked(), nullptr); });
    };
    bindSwitch(a.returnToStart, TransportReturnOnStop);
    bindSwitch(a.unitGrid, DisplayGridEnable);
    bindSwitch(a.showTimeMarkers, DisplayMarkersEnable);
    bindSwitch(a.showSpectralMarkers, DisplaySpectralMarkersEnable);
    bindSwitch(a.snap, DisplaySnapEnable);

    const auto bindChoices = [this](QActionGroup* group, int id) {
        // actions() returns the choices in the order makeChoiceGroup added them, so i is the same
        // index that was given to the name function.
        const QList<QAction*> choices = group->actions();
        for (int i = 0; i < choices.size(); ++i) {
            connect(choices.at(i), &QAction::triggered, this, [this, id, i] {
                // The unit is Custom whether or not the question was answered.
                if (id == TimeUnitChange && i == Convert::TimeCustom)
                    CustomUnitQuestion::ask(this);
                IEvent::send(this, id, i, nullptr);
            });
        }
    };
    bindChoices(a.timeUnits, TimeUnitChange);
    bindChoices(a.powerUnits, PowerUnitChange);
    bindChoices(a.freqUnits, FreqUnitChange);
    bindChoices(a.freqScales, FreqScaleChange);
    bindChoices(a.renderingMethods, FilteringChange);
    connect(a.lockWaveform, &QAction::triggered, this, &MainWindow::lockWaveformToZero);
    connect(a.lockSpectrogram, &QAction::triggered, this, &MainWindow::lockSpectrogramToZero);
    // Both layout actions end in applyStyleSheet, with true for tablet and false for desktop.
    connect(a.desktop, &QAction::triggered, this, [this] { applyStyleSheet(false); });
    connect(a.tablet, &QAction::triggered, this, [this] { applyStyleSheet(true); });
}

void MainWindow::createRecentFileActions()
{
    // The number of slots is fixed here for the life of the window; a later change of the setting
    // adds no actions.
    const int count = SettingsBounds::count("maxrecentprojects");
    for (int i = 0; i < count; ++i) {
        auto* action = new QAction(this);
        // Slots start hidden, so one that has no file to show does not appear as an empty menu
        // entry.
        action->setVisible(false);
        // The handler holds the slot number and not a path, so the same action can stand for
        // another file later without being connected again. The number equals the action's place
        // in m_recentFileActions as long as the list was empty before the loop.
        connect(action, &QAction::triggered, this, [this, i] { openRecentFile(i); });
        m_recentFileActions.append(action);
    }
    // Runs after the loop because the slots must exist before they can be updated.
    updateRecentFileActions(QString());
}
