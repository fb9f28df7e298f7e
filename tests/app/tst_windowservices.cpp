/*
 * Drives a real MainWindow through its event bus, actions and widgets and checks what comes back
 * on the bus, in the settings store and in the widgets. Each test calls prepare() before it builds
 * its window, then publishes the state it needs with IEvent::send. A Listener is normally created
 * last, so its records hold just the reaction to the step under test. Slots with a "_data" twin
 * run once per row and fetch each column by name. The application's properties and the settings
 * store are shared by the whole process, so values there pass from one test to the next unless
 * they are reset.
 */
#include "app/MainWindow.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "engine/DataManager.h"
#include "tests/app/WindowTestSupport.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolBarExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVector2D>
#include <QtTest>

#include <functional>
#include <memory>

// QTest can use a type as a data column only once the meta-type system knows it; markers_data()
// needs this for its "before" column.
Q_DECLARE_METATYPE(MarkerList)

using namespace WindowTestSupport;

namespace {

// What the window sends, as "<id> <payload>".
struct Listener : IEvent
{
    // No test registers a Listener any further: constructing one is enough to receive what is sent
    // from then on, and nothing sent earlier shows up in it.
    Listener() : IEvent(QStringLiteral("Listener")) {}

    // Transport positions, areas, shifts, tool values and transforms share this one list, so a
    // comparison checks their order as well as their number.
    QStringList log;
    QList<MouseEvent> pointers;
    // Holds the latest list only, since each change replaces it; it stays empty until a list with
    // markers arrives.
    MarkerList markers;
    QStringList history;

    void onMousePositionChange(int, const MouseEvent& event) override { pointers << event; }
    void onTransportPositionChange(int id, const qint64& position) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(position);
    }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        // QString::arg prints a whole floating-point value without decimals, so a view of 4000.0
        // from 0.0 reads "33 area 0 4000".
        log << QStringLiteral("%1 area %2 %3").arg(id).arg(area.time).arg(area.timeLength);
    }
    void onDisplayDisplacementChange(int id, const QVector2D& shift) override
    {
        log << QStringLiteral("%1 shift %2 %3").arg(id).arg(shift.x()).arg(shift.y());
    }
    // The same "<id> <value>" form as a transport position; only the id tells the two apart in the
    // log.
    void onToolActivate(int id, const int& value) override { log << QStringLiteral("%1 %2").arg(id).arg(value); }
    void onToolTransformChange(int id, const ToolTransform& t) override
    {
        // Offsets come first, then scales: "59 transform 0 0 1.25 0.5" has no shift, 1.25 in time
        // and 0.5 in frequency.
        log << QStringLiteral("%1 transform %2 %3 %4 %5")
                   .arg(id)
                   .arg(t.timeOffset)
                   .arg(t.freqOffset)
                   .arg(t.timeScale)
                   .arg(t.freqScale);
    }
    void onMarkerListChange(int, const MarkerList& list) override { markers = list; }
    void onHistoryRecord(int, const HistoryEntry& entry) override { history << entry.name(); }
};

std::unique_ptr<QSettings> userSettings()
{
    // The caller owns the store. Used as a temporary it dies at the end of the statement, and
    // QSettings writes pending changes when destroyed, so a value set here is there for the next
    // reader.
    return SettingsStore::openStore(QCoreApplication::instance());
}

Transform usableTransform()
{
    return Transform(1, 6, 2048, 2, 1);
}

// A root whose Project group covers 0 .. projectLength and whose selection
// covers `selection`.
LayerRoot makeRoot(const SamplingFormat& format, qint64 projectLength, Range selection = Range())
{
    LayerRoot root(format);
    // The buffer holds one float per channel and sample position: 4000 positions in two channels
    // would take 8000 floats.
    const auto fill = [&format](const LayerPtr& layer, Range range) {
        const std::vector<float> samples(size_t(range.length * format.channels), 0.5f);
        return layer->writeSamples(samples.data(), range, -1, true);
    };
    if (projectLength > 0) {
        LayerPtr layer = Layer::create(format, QStringLiteral("A"), true, false, 1, 1.0f, QColor(Qt::white), 0,
                                       QString(), false, false);
        fill(layer, Range{0, projectLength});
        root.layer(LayerRoot::Project)->appendChild(layer, false);
    }
    // The selection is written into the group layer itself, while the project's samples go into a
    // child layer. A length of 0 writes nothing, which is how a test gets a root without a
    // selection.
    if (selection.length > 0)
        fill(root.layer(LayerRoot::Selection), selection);
    return root;
}

} // namespace

// The window's small services: the recent-file list, the pointer record
// sent again, the tool reset button and the reset slots, time markers and
// regions, the transport time field and the Tools bar's stored state.
class TestWindowServices : public QObject
{
    Q_OBJECT

private:
    // A member, so that the plug-in tree outlives the MainWindow each test keeps as a local; the
    // next prepare() replaces it.
    std::unique_ptr<PluginTree> m_tree;

    // Must run before the MainWindow is built, so that the settings and the plug-ins are in place
    // when the window starts.
    void prepare(const QStringList& tools = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        // An application property outlives the test that set it. An invalid QVariant removes it,
        // so the log starts empty.
        QCoreApplication::instance()->setProperty("probelog", QVariant());
        // One probe library is added under several names, and the name shapes the tool:
        // "amber_tool_gSelect_menu" turns up as "amber", with a two-action menu on its button.
        for (const QString& tool : tools)
            QVERIFY2(m_tree->add("Tools/" + tool, KORVANE_HOSTPROBE), qPrintable(tool));
    }

private slots:
    // Resources linked in from a static library do not register themselves; this does it once,
    // before the first window exists.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void recentFiles_data()
    {
        QTest::addColumn<QStringList>("stored"); // file names; "gone..." names no file
        QTest::addColumn<QString>("added");      // empty: only shown
        QTest::addColumn<QStringList>("after");  // the stored list then
        QTest::addColumn<QStringList>("shown");  // each action: "text" or "-" when hidden
        const QStringList eight{"a", "b", "c", "d", "e", "f", "g", "h"};
        // The list holds eight paths: "i" enters at the front and "h", the last, falls out.
        QTest::newRow("a ninth path drops the oldest")
            << eight << "i" << QStringList{"i", "a", "b", "c", "d", "e", "f", "g"}
            << QStringList{"&1 i", "&2 a", "&3 b", "&4 c", "&5 d", "&6 e", "&7 f", "&8 g"};
        QTest::newRow("a listed path moves to the front, once")
            << QStringList{"a", "b", "c"} << "b" << QStringList{"b", "a", "c"}
            << QStringList{"&1 b", "&2 a", "&3 c", "-", "-", "-", "-", "-"};
        // A number is the place in the stored list, not among the visible entries, so "c" stays
        // "&3". The missing path is hidden but remains stored.
        QTest::newRow("a missing file is hidden, the others keep their numbers")
            << QStringList{"a", "gone", "c"} << "" << QStringList{"a", "gone", "c"}
            << QStringList{"&1 a", "-", "&3 c", "-", "-", "-", "-", "-"};
        QTest::newRow("nothing stored") << QStringList{} << "" << QStringList{}
                                        << QStringList{"-", "-", "-", "-", "-", "-", "-", "-"};
    }

    void recentFiles()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        QFETCH(QStringList, shown);
        prepare();
        QTemporaryDir folder;
        const auto pathOf = [&folder](const QString& name) { return folder.filePath(name); };
        const auto paths = [&pathOf](const QStringList& names) {
            QStringList result;
            for (const QString& name : names)
                result << pathOf(name);
            return result;
        };
        // Creates an empty file for each name that should exist. A name both stored and added,
        // such as "b", is simply opened twice.
        for (const QString& name : stored + QStringList{added}) {
            if (name.isEmpty() || name.startsWith("gone"))
                continue;
            QFile file(pathOf(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        userSettings()->setValue("recentfilelist", paths(stored));

        MainWindow window;
        // An empty path refreshes the actions without adding anything to the list.
        window.updateRecentFileActions(added.isEmpty() ? QString() : pathOf(added));
        QCOMPARE(userSettings()->value("recentfilelist").toStringList(), paths(after));
        QStringList actual;
        for (QAction* action : window.recentFileActions()) {
            if (!action->isVisible()) {
                actual << "-";
                continue;
            }
            // Rebuilds the text from its number and the file name in the action's data: "&1" and a
            // path ending in "/i" give "&1 i". The comparison below then shows that the text holds
            // the bare name while the data keeps the path.
            actual << action->text().section(' ', 0, 0) + ' ' + QFileInfo(action->data().toString()).fileName();
            QCOMPARE(action->text(), actual.last());
        }
        QCOMPARE(actual, shown);
        // Leaves no list of paths into the temporary folder for later tests.
        userSettings()->remove("recentfilelist");
    }

    // A modifier change or a pen leaving sends the last record again: the
    // previous position, steps and pressure are the current ones.
    void pointerSentAgain()
    {
        prepare();
        MainWindow window;
        MouseEvent event;
        event.time = 100.0;
        event.freq = 200.0;
        event.x = 10.0;
        event.y = 20.0;
        event.timeStep = 3.0;
        event.freqStep = 4.0;
        event.pressure = 0.5f;
        event.modifiers = Qt::ShiftModifier;
        // These differ from the current values, so a record sent again with its old "last" fields
        // would fail the comparisons below.
        event.lastTime = 1.0;
        event.lastX = 2.0;
        event.lastPressure = -1.0f;
        // Sent before the Listener exists, so the counts below cover only what the window sends
        // itself.
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
        Listener listener;

        window.setModifier(Qt::ControlModifier);
        QCOMPARE(listener.pointers.size(), 1);
        const MouseEvent sent = listener.pointers.first();
        QCOMPARE(QList<double>({sent.time, sent.freq, sent.x, sent.y, sent.timeStep, sent.freqStep}),
                 QList<double>({100.0, 200.0, 10.0, 20.0, 3.0, 4.0}));
        QCOMPARE(QList<double>({sent.lastTime, sent.lastFreq, sent.lastX, sent.lastY, sent.lastTimeStep,
                                sent.lastFreqStep}),
                 QList<double>({100.0, 200.0, 10.0, 20.0, 3.0, 4.0}));
        QCOMPARE(sent.pressure, 0.5f);
        QCOMPARE(sent.lastPressure, 0.5f);
        QCOMPARE(sent.modifiers, int(Qt::ControlModifier));
        QCOMPARE(sent.lastModifiers, int(Qt::ShiftModifier));

        // Entering proximity sends nothing, so the count stays at 1; only leaving sends the record
        // again.
        window.setTabletProximity(QEvent::TabletEnterProximity);
        QCOMPARE(listener.pointers.size(), 1);
        window.setTabletProximity(QEvent::TabletLeaveProximity);
        QCOMPARE(listener.pointers.size(), 2);
        const MouseEvent left = listener.pointers.last();
        // Leaving sets the pressure to -1, and the 0.5 from before becomes the last pressure.
        QCOMPARE(left.pressure, -1.0f);
        QCOMPARE(left.lastPressure, 0.5f);
        QCOMPARE(left.modifiers, int(Qt::ControlModifier));
        // Both are Ctrl now: the first resend made Ctrl the current modifier, and this one copies
        // it to the last.
        QCOMPARE(left.lastModifiers, int(Qt::ControlModifier));
        QCOMPARE(left.lastX, 10.0);
    }

    void resetButton_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("Time Cursor") << "Time Cursor" << QStringList{"41 0"};
        QTest::newRow("3D") << "3D" << QStringList{"35 shift 0 0"};
        // 4000 is the length of the project that resetButton() publishes, so the reset shows all
        // of it.
        QTest::newRow("Hand") << "Hand" << QStringList{"33 area 0 4000"};
        QTest::newRow("Zoom") << "Zoom" << QStringList{"33 area 0 4000", "54 2"};
        // Only the time offset returns to 0; the scales still carry the fields' 125 and 50 percent
        // as 1.25 and 0.5.
        QTest::newRow("Move") << "Move" << QStringList{"59 transform 0 0 1.25 0.5"};
        // The reverse of Move: the scales return to 1, while the 0.25 s offset stays, as 0.25 *
        // 48000 = 12000 samples.
        QTest::newRow("Scale") << "Scale" << QStringList{"59 transform 12000 0 1 1"};
        QTest::newRow("Scale Proportionally") << "Scale Proportionally" << QStringList{"59 transform 12000 0 1 1"};
    }

    // The reset button follows the chosen tool: its icon, "Reset <tool>",
    // and a click that resets that tool alone. A field's reset ends its
    // editing, which the field's own handlers ignore: one transform each.
    void resetButton()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, sent);
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat(48000.0);
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, 4000), nullptr);
        const MainWindowActions& a = window.actions();
        QAction* chosen = nullptr;
        // Compares the whole text, so "Scale" does not pick "Scale Proportionally".
        for (QAction* action : window.bars().toolGroup->actions()) {
            if (action->text() == tool)
                chosen = action;
        }
        QVERIFY(chosen);
        // Another tool first: the button's connection is replaced, not added to.
        (chosen == a.move ? a.hand : a.move)->trigger();
        chosen->trigger();
        QCOMPARE(a.resetButton->toolTip(), "Reset " + tool);
        // Copies of one QIcon share a cache key, so this asks for the very same icon, not one that
        // looks alike.
        QCOMPARE(a.resetButton->icon().cacheKey(), chosen->icon().cacheKey());
        // Away from their defaults, so that a reset shows.
        a.moveTimeField->setText("0.25");
        a.scaleTimeField->setText("125");
        a.scaleFrequencyField->setText("50");
        a.zoomOutToggle->setChecked(true);
        a.scrubbyZoom->setChecked(false);
        a.playWhileScrubbing->setChecked(false);
        IEvent::send(nullptr, TransportPositionChange, qint64(500), nullptr);

        // The spy and the Listener start after the set-up, so choosing tools and filling fields
        // are not counted.
        QSignalSpy deselected(a.deselect, &QAction::triggered);
        Listener listener;
        a.resetButton->click();
        QCOMPARE(listener.log, sent);
        const bool timeCursor = tool == "Time Cursor";
        QCOMPARE(deselected.size(), timeCursor ? 1 : 0);
        QCOMPARE(a.playWhileScrubbing->isChecked(), timeCursor);
        const bool zoom = tool == "Zoom";
        QCOMPARE(a.zoomInToggle->isChecked(), zoom);
        QCOMPARE(a.scrubbyZoom->isChecked(), zoom);
        const bool move = tool == "Move";
        // A reset writes the field's own format, "0.000"; an untouched field keeps the text
        // exactly as the test set it.
        QCOMPARE(a.moveTimeField->text(), move ? "0.000" : "0.25");
        const bool scale = tool.startsWith("Scale");
        QCOMPARE(a.scaleTimeField->text(), scale ? "100.0" : "125");
        QCOMPARE(a.scaleFrequencyField->text(), scale ? "100.0" : "50");
    }

    // A plug-in tool whose button has a menu of two actions resets through
    // the plug-in, whichever of them was chosen; another plug-in does not.
    void pluginToolReset()
    {
        prepare({"amber_tool_gSelect_menu", "birch_tool_gSelect"});
        MainWindow window;
        publishProjectFormat();
        const QList<QAction*> amber = window.toolPlugins().at(0)->toolButton()->menu()->actions();
        QCOMPARE(amber.size(), 2);
        // Both menu actions must lead to the same plug-in's reset, hence "amber" twice. The log
        // keeps growing, so the last comparison lists those two again before "birch".
        for (QAction* action : amber) {
            action->trigger();
            QCOMPARE(window.actions().resetButton->toolTip(), "Reset " + action->text());
            window.actions().resetButton->click();
        }
        QCOMPARE(probeLog("reset "), QStringList({"amber", "amber"}));
        window.toolPlugins().at(1)->toolButton()->defaultAction()->trigger();
        window.actions().resetButton->click();
        QCOMPARE(probeLog("reset "), QStringList({"amber", "amber", "birch"}));
    }

    void markers_data()
    {
        QTest::addColumn<MarkerList>("before");
        QTest::addColumn<int>("id");
        QTest::newRow("none: 1") << MarkerList{} << 1;
        // The order of the list does not matter: the largest of 7 and 3 gives 8.
        QTest::newRow("one above the largest") << MarkerList{{7, {10, 0}, "a"}, {3, {20, 5}, "b"}} << 8;
        QTest::newRow("no id above 0: 1") << MarkerList{{-4, {10, 0}, "a"}, {0, {20, 0}, "b"}} << 1;
    }

    // A marker at the transport position, a region over the selection; each
    // with its history step, named as its command reads.
    void markers()
    {
        QFETCH(MarkerList, before);
        QFETCH(int, id);
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat(8000.0);
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, 4000, Range{100, 50}), nullptr);
        IEvent::send(nullptr, MarkerListChange, before, nullptr);
        IEvent::send(nullptr, TransportPositionChange, qint64(1234), nullptr);
        // The test emits the data manager's signal itself, since it put the selection straight
        // into the root.
        emit window.dataManager()->selectionEnabled(true);
        Listener listener;

        window.actions().addTimeMarker->trigger();
        MarkerList expected = before;
        expected.append(Marker(id, Range{1234, 0}, QString()));
        QCOMPARE(listener.markers, expected);
        window.actions().addTimeRegion->trigger();
        // The marker just added now has the largest id, so the region takes the next one: 8, then
        // 9 in the second row.
        expected.append(Marker(id + 1, Range{100, 50}, QString()));
        QCOMPARE(listener.markers, expected);
        // The names keep the "&" of the action's text.
        QCOMPARE(listener.history, QStringList({"Add Time &Marker", "Add Time Region"}));
    }

    // No region without a project or without a selection.
    void regionNeedsSelection()
    {
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat(8000.0);
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, 4000), nullptr);
        Listener listener;
        // First case: a project is open but nothing is selected.
        window.actions().addTimeRegion->trigger();
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, 4000, Range{100, 50}), nullptr);
        // Second case: the root now has a selection, but a default-constructed format stands for
        // no project.
        IEvent::send(nullptr, SamplingFormatChange, SamplingFormat(), nullptr);
        window.actions().addTimeRegion->trigger();
        QVERIFY(listener.markers.isEmpty());
        QVERIFY(listener.history.isEmpty());
    }

    void transportTimeField_data()
    {
        QTest::addColumn<QString>("typed");             // empty: a key instead
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("sent");
        // The view shows 96000 samples: a step is 1920, 384 with Ctrl.
        QTest::newRow("a step up: a fiftieth of the view") << "" << int(Qt::Key_Up) << 0 << QStringList{"41 49920"};
        // From position 48000, 96000 / 250 = 384 samples back gives 47616; the row above goes
        // 96000 / 50 = 1920 forward to 49920.
        QTest::newRow("a step down with Ctrl: a 250th")
            << "" << int(Qt::Key_Down) << int(Qt::ControlModifier) << QStringList{"41 47616"};
        QTest::newRow("typed") << "12345" << 0 << 0 << QStringList{"41 12345"};
        // The limit is the project's length of 480000 samples, not the end of the visible 96000.
        QTest::newRow("typed past the end stops there") << "999999" << 0 << 0 << QStringList{"41 480000"};
        QTest::newRow("typed before the start stops there") << "-5" << 0 << 0 << QStringList{"41 0"};
        QTest::newRow("unreadable reads as 0") << "abc" << 0 << 0 << QStringList{"41 0"};
        // Nothing is sent, and the field goes back to showing 48000.
        QTest::newRow("refused by the converter: stays") << "1e300" << 0 << 0 << QStringList{};
    }

    // The window hears the new position too and shows it.
    void transportTimeField()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, sent);
        prepare();
        MainWindow window;
        const SamplingFormat format = publishProjectFormat(48000.0);
        IEvent::send(nullptr, TransformChange, usableTransform(), nullptr);
        IEvent::send(nullptr, LayerRootChange, makeRoot(format, 480000), nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, 96000.0, 24000.0}, nullptr);
        IEvent::send(nullptr, TransportPositionChange, qint64(48000), nullptr);
        QLineEditExt* field = window.actions().transportTime;
        QCOMPARE(field->text(), QStringLiteral("48000"));

        Listener listener;
        if (typed.isEmpty()) {
            QTest::keyClick(field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            field->setText(typed);
            // setText() does not emit editingFinished(), so the test emits it as the end of typing
            // would.
            emit field->editingFinished();
        }
        QCOMPARE(listener.log, sent);
        // Cuts the id off the logged event: "41 49920" leaves "49920", which the field must show.
        QCOMPARE(field->text(), sent.isEmpty() ? QStringLiteral("48000") : sent.first().section(' ', 1));
    }

    void toolBarExpandedIsStored()
    {
        prepare();
        MainWindow window;
        QToolBarExt* tools = window.bars().toolsBar;
        // A missing value also reads as false, so it is the second pass that shows the state is
        // really written, both to the property and to the store.
        for (bool expanded : {false, true}) {
            tools->expand(expanded);
            QCOMPARE(QCoreApplication::instance()->property("toolbarexpanded").toBool(), expanded);
            QCOMPARE(userSettings()->value("toolbarexpanded").toBool(), expanded);
        }
    }
};

// Supplies main() with the application object that widgets need. The .moc include has to follow
// the class, because its Q_OBJECT stands in a source file rather than a header.
QTEST_MAIN(TestWindowServices)
#include "tst_windowservices.moc"
