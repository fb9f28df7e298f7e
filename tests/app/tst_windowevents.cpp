/*
 * Drives a MainWindow through the event bus and compares what it then shows. A test calls
 * prepare() for a fresh tree of settings and plug-ins, builds the window on it, often publishes a
 * project format so that the commands come on, then sends events with IEvent::send and reads the
 * window's actions, bars and status bar. The order counts: the tree has to stand before the window
 * is built, and converted texts need a format and a transform first. Tests with a _data function
 * run once per row, with a new window for each row.
 */
#include "app/MainWindow.h"

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/Metatypes.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

// QTest::addColumn and QFETCH carry a ToolTransform inside a QVariant, which needs the type
// declared to the meta-type system. The macro specialises a Qt template, so it has to stand at
// global scope, before the first use in toolTransformFields_data().
Q_DECLARE_METATYPE(ToolTransform)

using namespace WindowTestSupport;

namespace {

// A menu entry as text, " (off)" after a disabled one, " (hidden)" after a
// hidden one (which the toolkit reports disabled whatever it was set to), a
// submenu's entries in brackets; separators left out.
QString describe(QAction* action)
{
    // The raw text keeps the "&" of the keyboard mnemonic, so a mnemonic that moves to another
    // letter fails the comparison as much as a renamed entry does.
    QString text = action->text();
    if (QMenu* menu = action->menu()) {
        QStringList entries;
        for (QAction* entry : menu->actions()) {
            if (!entry->isSeparator() && !entry->text().isEmpty()) // recent files without one
                entries << describe(entry);
        }
        // The brackets are written for an empty submenu too: "&Process[]" is a menu whose entries
        // are missing or have no text. A state suffix that follows the closing bracket belongs to
        // the submenu's own action, not to its last entry.
        text += QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Hidden is asked first. In the other order a hidden entry would read " (off)", and the two
    // cases could not be told apart.
    if (!action->isVisible())
        text += QStringLiteral(" (hidden)");
    else if (!action->isEnabled())
        text += QStringLiteral(" (off)");
    return text;
}

// Every menu of the menu bar, then the tool bars and docks, as text.
QStringList describeWindow(MainWindow& window)
{
    // The order of the lines is part of what is compared: menus from left to right, then tool
    // bars, then docks, the last two in the order in which they became children of the window.
    QStringList lines;
    for (QAction* menu : window.menuBar()->actions())
        lines << describe(menu);
    // The option pages of the tools are tool bars as well, but they sit inside the settings stack.
    // Searching direct children alone keeps them out of the list.
    for (QToolBar* bar : window.findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        lines << bar->objectName() + (bar->isEnabled() ? QString() : QStringLiteral(" (off)"));
    for (QDockWidget* dock : window.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        lines << dock->objectName() + (dock->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return lines;
}

// Sets the five fields the tests vary and leaves the rest of the format at its defaults. Going by
// the rows of formatStatus_data(), sample type 2 adds "Complex" to the text, and channel types 0,
// 1 and 2 read Audio, ECG and Generic.
SamplingFormat makeFormat(double rate, int sampleType, int channelsType, int channels, qint64 mask)
{
    SamplingFormat format;
    format.sampleRate = rate;
    format.sampleType = sampleType;
    format.channelsType = channelsType;
    format.channels = channels;
    format.channelsMask = mask;
    return format;
}

// A transform the converter can work with.
Transform usableTransform()
{
    // transportField() checks that a position gives no text until this transform has arrived;
    // pointerTextThrottle() sends it before the first pointer event for the same reason.
    return Transform(1, 6, 2048, 2, 1);
}

// The time is a position in samples, as the expected "1000 smp" in pointerTextThrottle() shows,
// and the frequency is in Hz. Other fields keep the defaults of MouseEvent.
MouseEvent pointerAt(double time, double freq)
{
    MouseEvent event;
    event.time = time;
    event.freq = freq;
    return event;
}

// A root whose Project group covers start .. start + length, with a plain
// layer or a group active, or none.
enum class Active { None, Layer, Group };

// With a length of 0 the Project group gets no layer holding samples, which is how
// transportFraction() makes its empty project. Active::Layer needs a length above 0, because the
// layer to activate is made in that branch; Active::Group works with either.
LayerRoot makeRoot(const SamplingFormat& format, qint64 start, qint64 length, Active active = Active::None)
{
    LayerRoot root(format);
    if (length > 0) {
        LayerPtr layer = Layer::create(format, QStringLiteral("A"), true, false, 1, 1.0f, QColor(Qt::white), start,
                                       QString(), false, false);
        // One float for every channel at every position: 100 positions with 2 channels take 200
        // floats. The tests here look at the extent of the layer and not at its level, so 0.25
        // could be another value.
        const std::vector<float> samples(size_t(length * format.channels), 0.25f);
        // Layer::create is told the start but not the length. The range written here is what makes
        // the layer reach from start to start + length.
        layer->writeSamples(samples.data(), Range{start, length}, -1, true);
        root.layer(LayerRoot::Project)->appendChild(layer, false);
        if (active == Active::Layer)
            root.setActiveLayer(layer);
    }
    // The group goes in beside the sample layer, not around it, and stays empty. Being the active
    // layer is enough for the merge and ungroup entries to react.
    if (active == Active::Group) {
        LayerPtr group = LayerGroup::create(format, QStringLiteral("G"), true, false, 1, 1.0f, QColor(Qt::white),
                                            true, false);
        root.layer(LayerRoot::Project)->appendChild(group, false);
        root.setActiveLayer(group);
    }
    return root;
}

} // namespace

// What the window does with the events of the bus: the status text, the
// enabling of its commands, check marks, the transport time field, the move
// and scale fields and the tools it chooses.
class TestWindowEvents : public QObject
{
    Q_OBJECT

private:
    // A member and not a local of prepare(), so that the tree outlives the window, which is a
    // local of the test function. It stays until the next prepare() replaces it.
    std::unique_ptr<PluginTree> m_tree;

    // Gives the test a new tree and loads the settings from it, so that what one window changed
    // does not reach the next. Tools named here must be added before the window is built:
    // toolPluginActivation() expects to find them in the list of the new window.
    void prepare(const QStringList& tools = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        for (const QString& tool : tools)
            QVERIFY2(m_tree->add("Tools/" + tool, KORVANE_HOSTPROBE), qPrintable(tool));
    }

private slots:
    // QtTest calls this once before the first test. Q_INIT_RESOURCE registers the resources by
    // hand, which Qt requires when they are linked in from a static library, and it cannot be used
    // inside a namespace.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void formatStatus_data()
    {
        QTest::addColumn<SamplingFormat>("format");
        QTest::addColumn<QString>("status");
        QTest::newRow("audio") << makeFormat(44100.0, 1, 0, 2, 3) << "44100 Hz | 2 Audio channel(s)";
        QTest::newRow("complex ECG") << makeFormat(500.0, 2, 1, 12, 0xfff) << "500 Complex Hz | 12 ECG channel(s)";
        QTest::newRow("generic, six significant digits")
            << makeFormat(1234567.0, 1, 2, 1, 1) << "1.23457e+06 Hz | 1 Generic channel(s)";
        QTest::newRow("a fractional rate") << makeFormat(22050.5, 1, 0, 1, 1) << "22050.5 Hz | 1 Audio channel(s)";
        // Each of the next three rows sets one of mask, rate and channel count to zero and leaves
        // the other two usable. One zero among them is enough for the window to say that no
        // project is open.
        QTest::newRow("no mask") << makeFormat(48000.0, 1, 0, 2, 0) << "No project opened";
        QTest::newRow("no rate") << makeFormat(0.0, 1, 0, 2, 3) << "No project opened";
        QTest::newRow("no channels") << makeFormat(48000.0, 1, 0, 0, 3) << "No project opened";
    }

    void formatStatus()
    {
        QFETCH(SamplingFormat, format);
        QFETCH(QString, status);
        prepare();
        MainWindow window;
        // The window has this text from the start, before the first event.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("No project opened"));
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        QCOMPARE(window.statusBar()->currentMessage(), status);
        // A menu entry's status tip stands there while the pointer is on it;
        // the empty tip of the next entry, or of a closing menu, gives the
        // status text back.
        QAction described(QStringLiteral("Described"), nullptr);
        described.setStatusTip(QStringLiteral("What the entry does"));
        // Sends the window the status tip event that hovering over the entry would send. The
        // action has no parent, so the window has to be named as the receiver.
        described.showStatusText(&window);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("What the entry does"));
        // Relies on the Open entry having no status tip of its own. Were it given one, that tip
        // would stand here in place of the restored status text.
        window.actions().open->showStatusText(&window);
        QCOMPARE(window.statusBar()->currentMessage(), status);
    }

    // Every entry of the menus, the tool bars and the docks without a
    // project (as the window starts and as closing the last project leaves
    // it) and with one. Without a project only what serves then stays on;
    // opening one spares the entries that the selection, the clipboard, the
    // history and the project's host drive. Submenus follow their entry.
    void enablingGolden()
    {
        prepare();
        MainWindow window;
        // The expected state without a project, one string per menu, bar or dock in the form
        // describeWindow() gives. A new, renamed or moved entry has to be entered both here and in
        // the second list. The titles of Edit and View end in U+200C, an invisible character that
        // takes part in the comparison, so keep it when editing. Open Recent has empty brackets
        // because describe() leaves out entries without text.
        const QStringList closed{
            "&File[&New Project..., &Open..., Open &Recent[] (off), &Close Project (off), Close All (off), "
            "&Save Project (off), Save Project &As... (off), &Import Audio... (off), &Export Audio... (off), "
            "&Update Host File (off), Generate &Report... (hidden), E&xit]",
            QStringLiteral("&Edit\u200C[&Undo (off), &Redo (off), Cu&t (off), &Copy (off), "
                           "Copy from &All Layers (off), &Paste (off), Paste to &New Layer (off), &Delete (off), "
                           "&Heal[&Heal (off), Heal Horizontally (off), Heal Vertically (off)] (off), "
                           "Transform... (off), Select All (off), Deselect (off), Reselect (off), "
                           "Invert Selection (off), Modify Selection[Expand... (off), Contract... (off), "
                           "Smooth... (off), Sharpen... (off)] (off), &Preferences...]"),
            "Pro&ject[&Duplicate (off), Information... (off), Time Markers and Regions... (off), "
            "Spectral Markers and Regions... (off), Insert Time... (off), Delete Time... (off), "
            "Crop Time... (off), &Format... (off)]",
            "&Layer[&New Layer (off), New &Group (off), &Duplicate (off), Duplicate &To... (off), Delete (off), "
            "&Rename... (off), &Group (off), &Ungroup (off), Statistics... (hidden), &Merge Down (off), "
            "Merge &Visible (off), Merge &All (off)]",
            "&Process[]",
            "&Transport[Stop (off), Play (off), Record (off), Previous Time Marker (off), Next Time Marker (off), "
            "Previous Time Event (off), Next Time Event (off), Loop Selection (off), "
            "Return to Start on Stop (off), Scrolling[None (off), Page (off), Continuous (off)] (off), "
            "Add Time &Marker (off), Add Time Region (off)]",
            QStringLiteral("&View\u200C[Unit Grid (off), Time Markers and Regions (off), "
                           "Spectral Markers and Regions (off), Snap to Grid and Markers (off), "
                           "&Time Unit[Samples (off), Decimal (off), Seconds (off), Pixels (off), Custom (off)] (off), "
                           "Power &Unit[Decibel (off), Percents (off), Normalized (off), Lock Waveform to 0 (off)] "
                           "(off), &Frequency Unit[Hertz (off), Pixels (off), Octaves (off), Notes (off), "
                           "Normalized (off), Lock Spectrogram to 0Hz (off)] (off), Frequency &Scale[Linear (off), "
                           "Mel (off), Bark (off), ERB (off), MIDI-logarithmic (off)] (off), "
                           "Renderin&g Method[Raw (off), Linear (off), Cubic (off)] (off), "
                           "Toolbars[Command, Transport, Tool Settings, Tools], Panels[Display, History, Channels, Layers], "
                           "Interface Layout[&Load..., &Save..., &Desktop, &Tablet], &Fullscreen]"),
            "&Help[Online &Help, &User Manual, &Tutorials (hidden), Keyboard &Shortcuts, "
            "Support &Info[&Libraries, Log &Output], &About]",
            "Command", "Transport (off)", "Tool Settings (off)", "tools (off)", "DisplayPanel (off)", "HistoryPanel (off)",
            "ChannelsPanel (off)", "LayersPanel (off)"};
        // Compared before the first event, so the window must come up in this state by itself.
        QCOMPARE(describeWindow(window), closed);

        publishProjectFormat();
        // The same entries with a project open. Those still marked "(off)" need more than a
        // format: Undo and Redo, Cut, Copy, Paste and Delete, Heal, Transform, Deselect, Modify
        // Selection, Update Host File, Format and Add Time Region. Open Recent is on here although
        // its brackets are empty.
        const QStringList open{
            "&File[&New Project..., &Open..., Open &Recent[], &Close Project, Close All, &Save Project, "
            "Save Project &As..., &Import Audio..., &Export Audio..., &Update Host File (off), "
            "Generate &Report... (hidden), E&xit]",
            QStringLiteral("&Edit\u200C[&Undo (off), &Redo (off), Cu&t (off), &Copy (off), "
                           "Copy from &All Layers (off), &Paste (off), Paste to &New Layer (off), &Delete (off), "
                           "&Heal[&Heal (off), Heal Horizontally (off), Heal Vertically (off)] (off), "
                           "Transform... (off), Select All, Deselect (off), Reselect (off), Invert Selection (off), "
                           "Modify Selection[Expand... (off), Contract... (off), Smooth... (off), Sharpen... (off)] "
                           "(off), &Preferences...]"),
            "Pro&ject[&Duplicate, Information..., Time Markers and Regions..., Spectral Markers and Regions..., "
            "Insert Time..., Delete Time..., Crop Time..., &Format... (off)]",
            "&Layer[&New Layer, New &Group, &Duplicate, Duplicate &To..., Delete, &Rename..., &Group, &Ungroup, "
            "Statistics... (hidden), &Merge Down, Merge &Visible, Merge &All]",
            "&Process[]",
            "&Transport[Stop, Play, Record, Previous Time Marker, Next Time Marker, Previous Time Event, "
            "Next Time Event, Loop Selection, Return to Start on Stop, Scrolling[None, Page, Continuous], "
            "Add Time &Marker, Add Time Region (off)]",
            QStringLiteral("&View\u200C[Unit Grid, Time Markers and Regions, Spectral Markers and Regions, "
                           "Snap to Grid and Markers, &Time Unit[Samples, Decimal, Seconds, Pixels, Custom], "
                           "Power &Unit[Decibel, Percents, Normalized, Lock Waveform to 0], "
                           "&Frequency Unit[Hertz, Pixels, Octaves, Notes, Normalized, Lock Spectrogram to 0Hz], "
                           "Frequency &Scale[Linear, Mel, Bark, ERB, MIDI-logarithmic], "
                           "Renderin&g Method[Raw, Linear, Cubic], Toolbars[Command, Transport, Tool Settings, "
                           "Tools], Panels[Display, History, Channels, Layers], Interface Layout[&Load..., &Save..., &Desktop, &Tablet], "
                           "&Fullscreen]"),
            "&Help[Online &Help, &User Manual, &Tutorials (hidden), Keyboard &Shortcuts, "
            "Support &Info[&Libraries, Log &Output], &About]",
            "Command", "Transport", "Tool Settings", "tools", "DisplayPanel", "HistoryPanel", "ChannelsPanel",
            "LayersPanel"};
        QCOMPARE(describeWindow(window), open);

        // A default-made format is how the bus says that the last project has closed. The
        // comparison with the first list then shows that closing undoes what opening switched on,
        // and leaves nothing behind.
        IEvent::send(nullptr, SamplingFormatChange, SamplingFormat(), nullptr);
        QCOMPARE(describeWindow(window), closed);
    }

    // Switching between two open projects changes no enabled state, neither
    // way; only the first project enables, and only losing every project
    // disables.
    void twoValidFormatsChangeNothing()
    {
        prepare();
        MainWindow window;
        publishProjectFormat(48000.0);
        const MainWindowActions& a = window.actions();
        // The two entries are set against what a repeated reaction would do. A window that ran its
        // opening step again would switch New Layer back on, and one that passed through its
        // closing step would switch Cut off.
        a.newLayer->setEnabled(false); // as if something else had switched it off
        a.cut->setEnabled(true);       // as if a selection had switched it on
        // Differs from the first format in its rate, so this is a real change of project and not
        // the same event twice.
        publishProjectFormat(44100.0, 2, 3);
        QVERIFY(!a.newLayer->isEnabled());
        QVERIFY(a.cut->isEnabled());
        // Shows that the second format did arrive. Without this check the test would also pass if
        // the window had missed the event.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("44100 Hz | 2 Audio channel(s)"));
    }

    // With a recent file shown, closing the last project leaves "Open
    // &Recent" usable, its entries too.
    void recentFilesStayUsableWithoutProject()
    {
        prepare();
        // Removes the folder and the file in it when the test ends.
        QTemporaryDir folder;
        const QString song = folder.filePath("song.wav");
        QFile file(song);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        MainWindow window;
        publishProjectFormat();
        // Adds the file while the project is open, so that closing finds an entry in the recent
        // menu. In enablingGolden() there is none, and there closing switches the menu off.
        window.updateRecentFileActions(song);
        IEvent::send(nullptr, SamplingFormatChange, SamplingFormat(), nullptr);
        QAction* recent = window.actions().recentMenu->menuAction();
        QVERIFY(recent->isEnabled());
        QVERIFY(window.recentFileActions().first()->isEnabled());
        // The start menu lists the same action object, not a copy, so one enabled state serves
        // both places.
        QVERIFY(window.startMenu()->actions().contains(window.recentFileActions().first()));
    }

    // The value sent is the index of the entry in its group. The last two rows go past either end:
    // the time units have five entries, 0 to 4, so 5 names none, and neither does -1. There the
    // check mark has to stay where it was.
    void unitChecks_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("checked"); // index in the group; -1: as before
        QTest::newRow("time Custom") << int(TimeUnitChange) << 4 << 4;
        QTest::newRow("power Percents") << int(PowerUnitChange) << 1 << 1;
        QTest::newRow("frequency Octaves") << int(FreqUnitChange) << 2 << 2;
        QTest::newRow("scale ERB") << int(FreqScaleChange) << 3 << 3;
        QTest::newRow("rendering Raw") << int(FilteringChange) << 0 << 0;
        QTest::newRow("time unit past its group") << int(TimeUnitChange) << 5 << -1;
        QTest::newRow("rendering below its group") << int(FilteringChange) << -1 << -1;
    }

    void unitChecks()
    {
        QFETCH(int, id);
        QFETCH(int, value);
        QFETCH(int, checked);
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        // Picks the group the event belongs to. The rendering methods are the last resort, so an
        // id added to the table without a branch here would be tested against the wrong group.
        QActionGroup* group = id == TimeUnitChange    ? a.timeUnits
                            : id == PowerUnitChange   ? a.powerUnits
                            : id == FreqUnitChange    ? a.freqUnits
                            : id == FreqScaleChange   ? a.freqScales
                                                      : a.renderingMethods;
        // Puts the check mark at a known place, index 1, which is what a row expecting -1 must
        // find untouched afterwards.
        group->actions().at(1)->setChecked(true);
        IEvent::send(nullptr, id, value, nullptr);
        QCOMPARE(group->checkedAction(), group->actions().at(checked >= 0 ? checked : 1));
    }

    // The switches of the display and the transport follow what others
    // publish, both ways.
    void checkMarks_data()
    {
        // The target is the visible text of the switch. It has to match the action's text to the
        // letter, or the test would wait for a name that states() cannot return.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("target");
        QTest::newRow("grid") << int(DisplayGridEnable) << "Unit Grid";
        QTest::newRow("markers") << int(DisplayMarkersEnable) << "Time Markers and Regions";
        QTest::newRow("spectral markers") << int(DisplaySpectralMarkersEnable) << "Spectral Markers and Regions";
        QTest::newRow("spectrogram lock") << int(DisplayLockBottomTo0Enable) << "Lock Spectrogram to 0Hz";
        QTest::newRow("waveform lock") << int(DisplayLockCenterTo0Enable) << "Lock Waveform to 0";
        QTest::newRow("snap") << int(DisplaySnapEnable) << "Snap to Grid and Markers";
        QTest::newRow("loop") << int(TransportLoopEnable) << "Loop Selection";
        QTest::newRow("return on stop") << int(TransportReturnOnStop) << "Return to Start on Stop";
        QTest::newRow("scrubbing") << int(TransportScrubbingEnable) << "Play while scrubbing";
    }

    void checkMarks()
    {
        QFETCH(int, id);
        QFETCH(QString, target);
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        const QList<QAction*> switches{a.unitGrid,   a.showTimeMarkers, a.showSpectralMarkers, a.lockSpectrogram,
                                       a.lockWaveform, a.snap,          a.loopSelection,       a.returnToStart};
        // Lists the texts of the switches that are on, read anew at each call. Play while
        // scrubbing is added apart because it is a check box and not an action.
        const auto states = [&] {
            QStringList on;
            for (QAction* action : switches) {
                if (action->isChecked())
                    on << action->text();
            }
            if (a.playWhileScrubbing->isChecked())
                on << a.playWhileScrubbing->text();
            return on;
        };
        // Some switches are on in a new window and others off. Sending true and then false makes
        // the switch change at least once whatever state it starts in.
        for (bool value : {true, false}) {
            // Taken before the event and altered for the target alone. A second switch that moved
            // along with it would show up as a difference.
            QStringList expected = states();
            expected.removeAll(target);
            if (value)
                expected << target;
            IEvent::send(nullptr, id, value, nullptr);
            QStringList actual = states();
            // The target was appended at the end, while states() keeps the order of the switches,
            // so both lists are sorted before they are compared.
            expected.sort();
            actual.sort();
            QCOMPARE(actual, expected);
        }
        // The composite view has no entry here.
        const QStringList before = states();
        IEvent::send(nullptr, DisplayCompositeEnable, true, nullptr);
        QCOMPARE(states(), before);
    }

    // The three modes are told apart by the id of the event, and the payload is 0 for each. The
    // order lets each event move the check mark to an entry that the step before left unchecked.
    void scrolling()
    {
        prepare();
        MainWindow window;
        const MainWindowActions& a = window.actions();
        IEvent::send(nullptr, TransportContinuousScrollActivate, 0, nullptr);
        QVERIFY(a.scrollContinuous->isChecked());
        IEvent::send(nullptr, TransportNoScrollActivate, 0, nullptr);
        QVERIFY(a.scrollNone->isChecked());
        IEvent::send(nullptr, TransportPageScrollActivate, 0, nullptr);
        QVERIFY(a.scrollPage->isChecked());
    }

    // The active choice travels as an int, since the enum is not declared as a meta-type. Ungroup
    // is expected off for a plain layer and on for a group.
    void mergeEntryFollowsActiveLayer_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mergeEnabled");
        QTest::addColumn<bool>("ungroupEnabled");
        QTest::newRow("group") << int(Active::Group) << "&Merge Group" << true << true;
        QTest::newRow("layer") << int(Active::Layer) << "&Merge Down" << true << false;
        // Nothing but the merge entry changes without an active layer.
        QTest::newRow("none") << int(Active::None) << "&Merge Group" << false << true;
    }

    void mergeEntryFollowsActiveLayer()
    {
        QFETCH(int, active);
        QFETCH(QString, text);
        QFETCH(bool, mergeEnabled);
        QFETCH(bool, ungroupEnabled);
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat();
        const MainWindowActions& a = window.actions();
        // These two lines set up what the row without an active layer must find unchanged. They
        // also give the layer row something to undo: the text has to turn back to Merge Down and
        // Ungroup has to go off.
        a.mergeDown->setText(QStringLiteral("&Merge Group"));
        a.ungroup->setEnabled(true);
        const LayerRoot root = makeRoot(format, 0, 100, Active(active));
        // The tree goes out before the activation, and the active layer is taken from the same
        // tree, so the window knows the layers when it is told which one is active.
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        IEvent::send(nullptr, LayerActivate, root.layer(LayerRoot::Active), nullptr);
        QCOMPARE(a.mergeDown->text(), text);
        QCOMPARE(a.mergeDown->isEnabled(), mergeEnabled);
        QCOMPARE(a.ungroup->isEnabled(), ungroupEnabled);
    }

    // The status bar shows the pointer when more than 100 ms of the day
    // have passed since it last did, across midnight too.
    void pointerTextThrottle_data()
    {
        QTest::addColumn<QList<int>>("times"); // time of day of each event, ms
        QTest::addColumn<QList<int>>("shown"); // the events that update the text
        const int ten = 10 * 3600 * 1000;
        // Counted from the update at 0 ms, the events at 50 and 100 wait, because 100 is not more
        // than 100, and the one at 150 shows. From there 200 and 250 are 50 and 100 later and
        // wait, and 300 is 150 later and shows. That makes the indexes 0, 3 and 6.
        QTest::newRow("50 ms apart: the first and every third")
            << QList<int>{ten, ten + 50, ten + 100, ten + 150, ten + 200, ten + 250, ten + 300}
            << QList<int>{0, 3, 6};
        // A day has 86400000 ms, so the first event comes 50 ms before midnight. The second is 50
        // + 150 = 200 ms later and shows; in the next row it is 50 + 40 = 90 ms later and waits.
        QTest::newRow("past midnight") << QList<int>{86399950, 150} << QList<int>{0, 1};
        QTest::newRow("past midnight, too soon") << QList<int>{86399950, 40} << QList<int>{0};
        // With nothing shown yet, the time is counted from midnight: 50 ms is too soon and 101 ms
        // is enough.
        QTest::newRow("the first update at 00:00:00.050 waits") << QList<int>{50, 101} << QList<int>{1};
    }

    void pointerTextThrottle()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<int>, shown);
        prepare();
        MainWindow window;
        publishProjectFormat(48000.0, 2, 3);
        IEvent::send(nullptr, TransformChange, usableTransform(), nullptr);
        int now = 0;
        // The lambda holds a reference to now, so setting the variable moves the window's clock.
        // The test needs no waiting and can step over midnight.
        window.setTimeOfDayClock([&now] { return now; });
        QList<int> updates;
        for (int i = 0; i < times.size(); ++i) {
            now = times.at(i);
            const QString before = window.statusBar()->currentMessage();
            // Each event has its own time, 1000 + i, and so its own text. A message that stays the
            // same therefore means that the event was held back.
            IEvent::send(nullptr, MousePositionChange, pointerAt(1000.0 + i, 440.0), nullptr);
            if (window.statusBar()->currentMessage() != before) {
                updates << i;
                // The status bar keeps the time of its last update in this property, in ms of the
                // day.
                QCOMPARE(window.statusBar()->property("lastupdate").toInt(), now);
            }
        }
        QCOMPARE(updates, shown);
        // The text must be that of the last event shown, not of the last one sent. For the times
        // 86399950 and 40 it stays at 1000 smp although the pointer has gone on to 1001.
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("48000 Hz | 2 Audio channel(s) | %1 smp, 440 Hz").arg(1000 + shown.last()));
    }

    // The transport time field shows the position in the time unit, two
    // blanks and the unit after it; a transform or time-unit change shows it
    // again at once, a power-unit change leaves it alone.
    void transportField()
    {
        prepare();
        MainWindow window;
        QLineEditExt* field = window.actions().transportTime;
        const SamplingFormat format = publishProjectFormat(48000.0);
        // 72000 samples at 48000 Hz are 1.5 seconds, which is what the later texts show.
        IEvent::send(nullptr, TransportPositionChange, qint64(72000), nullptr);
        QCOMPARE(field->text(), QString()); // no usable transform yet: no text
        // No second position is sent. The window has to remember the one it was given and show it
        // once the transform makes that possible.
        IEvent::send(nullptr, TransformChange, usableTransform(), nullptr);
        QCOMPARE(field->text(), QStringLiteral("72000"));
        const QFontMetrics metrics(field->font());
        // The unit is not part of the field's text. It takes up the right margin, which must be
        // just as wide as the two blanks and the unit in the field's own font.
        QCOMPARE(field->textMargins().right(), metrics.horizontalAdvance(QStringLiteral("  smp")));

        IEvent::send(nullptr, TimeUnitChange, int(Convert::TimeSeconds), nullptr);
        QCOMPARE(field->text(), QStringLiteral("1.500"));
        QCOMPARE(field->textMargins().right(), metrics.horizontalAdvance(QStringLiteral("  s")));
        IEvent::send(nullptr, TimeUnitChange, int(Convert::TimeDecimal), nullptr);
        QCOMPARE(field->text(), QStringLiteral("00:00:01.500"));
        // The decimal form has no unit, so the margin is the width of the two blanks alone.
        QCOMPARE(field->textMargins().right(), metrics.horizontalAdvance(QStringLiteral("  ")));

        // A text the window would not write itself, so that a rewrite of the field cannot go
        // unnoticed.
        field->setText(QStringLiteral("untouched"));
        IEvent::send(nullptr, PowerUnitChange, int(Convert::PowerDecibel), nullptr);
        QCOMPARE(field->text(), QStringLiteral("untouched"));
        Q_UNUSED(format)
    }

    // The position's fraction of the project, which starts at 0 at the
    // earliest; an empty project gives 0.
    void transportFraction_data()
    {
        // The fraction is (position - from) / (end - from), where from is the start or 0,
        // whichever is later. A project from -100 to 1000 puts position 250 at 250 / 1000 = 0.25,
        // and one from 200 to 1000 puts 400 at 200 / 800 = 0.25. Positions past the end are not
        // cut off at 1. A project that ends before 0 has nothing left to measure and gives 0.
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<double>("fraction");
        QTest::newRow("half way") << qint64(0) << qint64(1000) << qint64(500) << 0.5;
        QTest::newRow("a project starting at -100 counts from 0") << qint64(-100) << qint64(1100) << qint64(250)
                                                                   << 0.25;
        QTest::newRow("starting later") << qint64(200) << qint64(800) << qint64(400) << 0.25;
        QTest::newRow("past the end") << qint64(0) << qint64(1000) << qint64(1500) << 1.5;
        QTest::newRow("empty project") << qint64(0) << qint64(0) << qint64(300) << 0.0;
        QTest::newRow("ending before 0") << qint64(-300) << qint64(200) << qint64(-50) << 0.0;
    }

    void transportFraction()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        QFETCH(qint64, position);
        QFETCH(double, fraction);
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat(8000.0);
        // The extent has to be known before the position arrives, because the fraction is worked
        // out from both.
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, start, length), nullptr);
        IEvent::send(nullptr, TransportPositionChange, position, nullptr);
        // QCOMPARE allows doubles a relative difference, which is nothing at 0, so the rows that
        // expect 0 need it exactly.
        QCOMPARE(window.actions().transportTime->property("barfraction").toDouble(), fraction);
    }

    void toolTransformFields_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<ToolTransform>("transform");
        QTest::addColumn<QStringList>("fields"); // move s, scale time %, scale frequency %
        // The offset is cut to whole samples before it is divided by the rate: 4800.9 becomes
        // 4800, and 4800 / 48000 is 0.100 s. In the next row -1500.7 becomes -1500 and so -1.500
        // s, where rounding down would give -1.501. The frequency offset of 250 has no field of
        // its own.
        QTest::newRow("whole samples in 3 decimals")
            << 48000.0 << ToolTransform{4800.9, 250.0, 1.0f, 1.0f} << QStringList{"0.100", "100.0", "100.0"};
        QTest::newRow("backwards, truncated towards 0")
            << 1000.0 << ToolTransform{-1500.7, 0.0, 1.0f, 1.0f} << QStringList{"-1.500", "100.0", "100.0"};
        QTest::newRow("scales as percentages")
            << 48000.0 << ToolTransform{0.0, 0.0, 1.5f, 0.25f} << QStringList{"0.000", "150.0", "25.0"};
    }

    // ToolTransformChange and ToolTransformDone alike.
    void toolTransformFields()
    {
        QFETCH(double, rate);
        QFETCH(ToolTransform, transform);
        QFETCH(QStringList, fields);
        prepare();
        MainWindow window;
        publishProjectFormat(rate);
        const MainWindowActions& a = window.actions();
        for (int id : {int(ToolTransformChange), int(ToolTransformDone)}) {
            // Empties the fields so that the second event cannot pass on the texts the first one
            // left.
            for (QLineEditExt* field : {a.moveTimeField, a.scaleTimeField, a.scaleFrequencyField})
                field->clear();
            IEvent::send(nullptr, id, transform, nullptr);
            QCOMPARE(QStringList({a.moveTimeField->text(), a.scaleTimeField->text(), a.scaleFrequencyField->text()}),
                     fields);
        }
    }

    void toolActivation_data()
    {
        // The tool is named by the text of its action, which is also the key into the table of
        // pages in toolActivation().
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("tool");
        QTest::newRow("time cursor") << int(ToolTimeCursorActivate) << "Time Cursor";
        QTest::newRow("pan") << int(ToolPanActivate) << "Hand";
        QTest::newRow("zoom") << int(ToolZoomActivate) << "Zoom";
        QTest::newRow("3D") << int(ToolDisplaceActivate) << "3D";
        QTest::newRow("move") << int(ToolMoveActivate) << "Move";
        // The scale button runs the variant it shows.
        QTest::newRow("scale") << int(ToolScaleActivate) << "Scale Time";
    }

    // A tool chosen elsewhere checks its action and shows its page; the
    // action's own event leaves the window out, so nothing comes back.
    void toolActivation()
    {
        QFETCH(int, id);
        QFETCH(QString, tool);
        prepare();
        MainWindow window;
        publishProjectFormat();
        const MainWindowActions& a = window.actions();
        const MainWindowBars& b = window.bars();
        // Sets the variant on the button, so that the row for scaling can expect Scale Time
        // whatever the button showed at the start.
        a.scaleButton->setDefaultAction(a.scaleTime);
        const QHash<QString, QToolBar*> pages{{"Time Cursor", b.timeCursorPage}, {"Hand", b.handPage},
                                              {"Zoom", b.zoomPage},              {"3D", b.displacePage},
                                              {"Move", b.movePage},              {"Scale Time", b.scalePage}};
        // The group's triggered signal comes when an action runs, not when it is merely checked.
        // Exactly one signal shows that the window ran the action and that its event did not come
        // back to run it again.
        QSignalSpy chosen(b.toolGroup, &QActionGroup::triggered);
        IEvent::send(nullptr, id, 0, nullptr);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(b.toolGroup->checkedAction()->text(), tool);
        QCOMPARE(b.toolSettingsStack->currentWidget(), pages.value(tool));
    }

    // No tool: the chosen one is unchecked, though a click could not, and
    // the empty page shows.
    void noToolUnchecks()
    {
        prepare();
        MainWindow window;
        publishProjectFormat();
        window.actions().hand->trigger();
        QVERIFY(window.actions().hand->isChecked());
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
        // Nothing checked at all is a state the user cannot reach by clicking, since a click on
        // the chosen tool leaves it chosen.
        QCOMPARE(window.bars().toolGroup->checkedAction(), nullptr);
        QStackedWidget* stack = window.bars().toolSettingsStack;
        // Page 0 of the stack is the empty one.
        QCOMPARE(stack->currentWidget(), stack->widget(0));
    }

    void toolPluginActivation()
    {
        // Two tools are added so that the one activated is not the first; a window that took the
        // first tool whatever the event said would fail.
        prepare({"amber_tool_gSelect", "birch_tool_gSelect"});
        MainWindow window;
        publishProjectFormat();
        IToolPlugin* birch = window.toolPlugins().at(1);
        IEvent::send(nullptr, ToolPluginActivate, birch, nullptr);
        QVERIFY(birch->toolButton()->defaultAction()->isChecked());
        QCOMPARE(window.bars().toolSettingsStack->currentWidget(), birch->toolBar());
        // A typed null pointer, so that the payload is still an IToolPlugin*. The window must take
        // the event without a tool and leave the earlier choice in place.
        IToolPlugin* none = nullptr;
        IEvent::send(nullptr, ToolPluginActivate, none, nullptr);
        QVERIFY(birch->toolButton()->defaultAction()->isChecked());
    }
};

QTEST_MAIN(TestWindowEvents)
#include "tst_windowevents.moc"
