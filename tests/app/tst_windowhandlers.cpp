/*
 * Runs the window's commands and checks what they publish on the event bus. Listener logs the
 * events as text, while ObservedWindow notes which of them come back to the window's own handlers.
 * A test prepares the tree, builds the window, brings it to its starting state and makes the
 * Listener last, so that the log holds the events of the command alone. The simple commands share
 * one table, handlerCases(); those that depend on typed text, a view, a layer tree, a dialog or a
 * file have tests of their own.
 */
#include "app/MainWindow.h"

#include "core/Layer.h"
#include "project/ProjectTabs.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QInputDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QVector2D>
#include <QtTest>

#include <functional>
#include <memory>

using namespace WindowTestSupport;

namespace {

// Sets a dynamic property on the application object, which the help tests use for their addresses.
// The application lives through the whole run, so a value stays set for later tests until it is
// set again.
void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

// QString::arg writes a whole double without decimals, so a view at 100.0 reads "100" in the
// expected strings.
QString text(const Area& area)
{
    return QStringLiteral("area %1 %2 %3 %4").arg(area.time).arg(area.frequency).arg(area.timeLength).arg(
        area.frequencyLength);
}

// Every published choice as "<id> <payload>", in order. A drag's transform
// in progress is left out: the edit manager, not the window, sends it.
struct Listener : IEvent
{
    // Making the object is all the tests do to have it receive events, so the place of its
    // declaration decides where the log begins.
    Listener() : IEvent(QStringLiteral("Listener")) {}

    QStringList log;

    void onTimeUnitChange(int id, const int& value) override { add(id, QString::number(value)); }
    void onPowerUnitChange(int id, const int& value) override { add(id, QString::number(value)); }
    void onFreqUnitChange(int id, const int& value) override { add(id, QString::number(value)); }
    void onFreqScaleChange(int id, const int& value) override { add(id, QString::number(value)); }
    void onFilteringChange(int id, const int& value) override { add(id, QString::number(value)); }
    void onDisplayEnable(int id, const bool& on) override { add(id, on ? "true" : "false"); }
    void onDisplayAreaChange(int id, const Area& area) override { add(id, text(area)); }
    void onDisplayPowerChange(int id, const FRange& power) override
    {
        add(id, QStringLiteral("power %1 %2").arg(power.start).arg(power.length));
    }
    void onDisplayDisplacementChange(int id, const QVector2D& shift) override
    {
        add(id, QStringLiteral("shift %1 %2").arg(shift.x()).arg(shift.y()));
    }
    void onTransportEnable(int id, const bool& on) override { add(id, on ? "true" : "false"); }
    void onTransportScrollActivate(int id, const int& value) override { add(id, QString::number(value)); }
    void onToolActivate(int id, const int& value) override { add(id, QString::number(value)); }
    // Asks the tool for its name and so needs a real tool; a null one cannot be logged.
    void onToolPluginActivate(int id, IToolPlugin* const& tool) override { add(id, tool->name()); }
    void onToolTransformChange(int id, const ToolTransform& t) override
    {
        if (id == ToolTransformChange)
            return;
        add(id, QStringLiteral("transform %1 %2 %3 %4").arg(t.timeOffset).arg(t.freqOffset).arg(t.timeScale).arg(
                    t.freqScale));
    }

    // The id is written as a number, and the expected strings hold such numbers ("52 0").
    // Renumbering the events therefore means changing the tables of this test.
    void add(int id, const QString& payload) { log << QString::number(id) + QLatin1Char(' ') + payload; }
};

// The window, recording which published choices its own handlers heard.
class ObservedWindow : public MainWindow
{
public:
    // The ids in the order heard. Building the window and publishing a format can add some, so the
    // tests clear the list just before the command they look at.
    QList<int> heard;

    // The pattern of all the overrides below: note the id, then hand the event on. Without the
    // call to MainWindow the window would stop reacting, and the checks of its state would fail.
    // The overrides match those of Listener one for one, so a kind of event added to one belongs
    // in the other too.
    void onTimeUnitChange(int id, const int& value) override
    {
        heard << id;
        MainWindow::onTimeUnitChange(id, value);
    }
    void onPowerUnitChange(int id, const int& value) override
    {
        heard << id;
        MainWindow::onPowerUnitChange(id, value);
    }
    void onFreqUnitChange(int id, const int& value) override
    {
        heard << id;
        MainWindow::onFreqUnitChange(id, value);
    }
    void onFreqScaleChange(int id, const int& value) override
    {
        heard << id;
        MainWindow::onFreqScaleChange(id, value);
    }
    void onFilteringChange(int id, const int& value) override
    {
        heard << id;
        MainWindow::onFilteringChange(id, value);
    }
    void onDisplayEnable(int id, const bool& on) override
    {
        heard << id;
        MainWindow::onDisplayEnable(id, on);
    }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        heard << id;
        MainWindow::onDisplayAreaChange(id, area);
    }
    void onDisplayPowerChange(int id, const FRange& power) override
    {
        heard << id;
        MainWindow::onDisplayPowerChange(id, power);
    }
    void onDisplayDisplacementChange(int id, const QVector2D& shift) override
    {
        heard << id;
        MainWindow::onDisplayDisplacementChange(id, shift);
    }
    void onTransportEnable(int id, const bool& on) override
    {
        heard << id;
        MainWindow::onTransportEnable(id, on);
    }
    void onTransportScrollActivate(int id, const int& value) override
    {
        heard << id;
        MainWindow::onTransportScrollActivate(id, value);
    }
    void onToolActivate(int id, const int& value) override
    {
        heard << id;
        MainWindow::onToolActivate(id, value);
    }
    void onToolPluginActivate(int id, IToolPlugin* const& tool) override
    {
        heard << id;
        MainWindow::onToolPluginActivate(id, tool);
    }
    // Notes a transform in progress as well as a finished one, unlike Listener, which drops the
    // first. That is why transformEntry() asks for one id and does not expect an empty list.
    void onToolTransformChange(int id, const ToolTransform& t) override
    {
        heard << id;
        MainWindow::onToolTransformChange(id, t);
    }
};

void setZoom(const MainWindowActions& a, bool zoomOut, bool scrubby)
{
    // The rows of the table run while the Listener is logging and expect a single event. With its
    // signals blocked, the check box cannot publish a zoom mode before the tool itself is
    // triggered.
    const QSignalBlocker blockScrubby(a.scrubbyZoom);
    (zoomOut ? a.zoomOutToggle : a.zoomInToggle)->setChecked(true);
    a.scrubbyZoom->setChecked(scrubby);
}

// One command and what should follow from it. The list of sent events must not be empty, since
// handlers() takes the id to look for from its first entry.
struct HandlerCase
{
    const char* name;
    std::function<void(const MainWindowActions&)> act;
    QStringList sent;
    bool heard;                          // the window's own handlers ran
    // A pointer to a member and not to a tool bar: the table is built once, while each row has a
    // window of its own to apply it to. With nullptr the empty page is expected.
    QToolBar* MainWindowBars::*page;     // the tool page shown after, if any
};

const std::vector<HandlerCase>& handlerCases()
{
    using A = const MainWindowActions&;
    // The zoom payload adds 1 for zooming out and 2 for scrubbing, so both together give 3. The
    // scale variants count from 0 to 3 in a similar way. The rows that expect the window to hear
    // itself are those for units, display switches, Return to Start and scrubbing; the tools,
    // scroll modes, Loop Selection and Reset 3D leave it out.
    static const std::vector<HandlerCase> cases{
        {"Time Cursor", [](A a) { a.timeCursor->trigger(); }, {"52 0"}, false, &MainWindowBars::timeCursorPage},
        {"3D", [](A a) { a.displace->trigger(); }, {"55 0"}, false, &MainWindowBars::displacePage},
        {"Hand", [](A a) { a.hand->trigger(); }, {"53 0"}, false, &MainWindowBars::handPage},
        {"Zoom in", [](A a) { setZoom(a, false, false), a.zoom->trigger(); }, {"54 0"}, false,
         &MainWindowBars::zoomPage},
        {"Zoom out", [](A a) { setZoom(a, true, false), a.zoom->trigger(); }, {"54 1"}, false,
         &MainWindowBars::zoomPage},
        {"Scrubby zoom in", [](A a) { setZoom(a, false, true), a.zoom->trigger(); }, {"54 2"}, false,
         &MainWindowBars::zoomPage},
        {"Scrubby zoom out", [](A a) { setZoom(a, true, true), a.zoom->trigger(); }, {"54 3"}, false,
         &MainWindowBars::zoomPage},
        {"Move", [](A a) { a.move->trigger(); }, {"56 1"}, false, &MainWindowBars::movePage},
        {"Scale", [](A a) { a.scale->trigger(); }, {"57 0"}, false, &MainWindowBars::scalePage},
        {"Scale Time", [](A a) { a.scaleTime->trigger(); }, {"57 1"}, false, &MainWindowBars::scalePage},
        {"Scale Frequency", [](A a) { a.scaleFrequency->trigger(); }, {"57 2"}, false, &MainWindowBars::scalePage},
        {"Scale Proportionally", [](A a) { a.scaleProportionally->trigger(); }, {"57 3"}, false,
         &MainWindowBars::scalePage},
        {"None", [](A a) { a.scrollNone->trigger(); }, {"47 0"}, false, nullptr},
        {"Page", [](A a) { a.scrollPage->trigger(); }, {"48 0"}, false, nullptr},
        {"Continuous", [](A a) { a.scrollContinuous->trigger(); }, {"49 0"}, false, nullptr},
        {"Loop Selection", [](A a) { a.loopSelection->trigger(); }, {"44 true"}, false, nullptr},
        // Return to Start and Play while scrubbing are checked by the
        // transport defaults at start.
        {"Return to Start on Stop", [](A a) { a.returnToStart->trigger(); }, {"45 false"}, true, nullptr},
        {"Play while scrubbing", [](A a) { a.playWhileScrubbing->click(); }, {"46 false"}, true, nullptr},
        {"Unit Grid", [](A a) { a.unitGrid->trigger(); }, {"19 true"}, true, nullptr},
        {"Time Markers and Regions", [](A a) { a.showTimeMarkers->trigger(); }, {"20 true"}, true, nullptr},
        {"Spectral Markers and Regions", [](A a) { a.showSpectralMarkers->trigger(); }, {"21 true"}, true,
         nullptr},
        {"Snap to Grid and Markers", [](A a) { a.snap->trigger(); }, {"24 true"}, true, nullptr},
        {"time unit Seconds", [](A a) { a.timeUnits->actions().at(2)->trigger(); }, {"3 2"}, true, nullptr},
        {"power unit Decibel", [](A a) { a.powerUnits->actions().at(0)->trigger(); }, {"4 0"}, true, nullptr},
        {"frequency unit Notes", [](A a) { a.freqUnits->actions().at(3)->trigger(); }, {"5 3"}, true, nullptr},
        {"frequency scale MIDI-logarithmic", [](A a) { a.freqScales->actions().at(4)->trigger(); }, {"6 4"}, true,
         nullptr},
        {"rendering Cubic", [](A a) { a.renderingMethods->actions().at(2)->trigger(); }, {"7 2"}, true, nullptr},
        {"Reset 3D", [](A a) { a.reset3D->click(); }, {"35 shift 0 0"}, false, nullptr},
    };
    return cases;
}

} // namespace

// What the window's commands publish on the bus: the event, its payload,
// whether the window hears it itself, and the tool page shown after.
class TestWindowHandlers : public QObject
{
    Q_OBJECT

private:
    // Kept in the test object so that the tree is still there when the window, a local of the
    // test, is destroyed.
    std::unique_ptr<PluginTree> m_tree;

    // To be called before the window is built. Tools passed here are expected in that window's
    // list of plug-ins, as toolPluginActivates() relies on.
    void prepare(const QStringList& tools = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        for (const QString& tool : tools)
            QVERIFY2(m_tree->add("Tools/" + tool, KORVANE_HOSTPROBE), qPrintable(tool));
    }

    // Rate, channel count and mask are all above zero, because the window takes a format with a
    // zero in one of them for no project at all.
    static SamplingFormat format(double rate)
    {
        SamplingFormat result;
        result.sampleRate = rate;
        result.channels = 1;
        result.channelsMask = 4;
        return result;
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // The column holds the index of the case and not the case, whose type is not declared to the
    // meta-type system. The table is a static, so both functions see the same order.
    void handlers_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < handlerCases().size(); ++i)
            QTest::newRow(handlerCases()[i].name) << int(i);
    }

    void handlers()
    {
        QFETCH(int, row);
        const HandlerCase& entry = handlerCases()[size_t(row)];
        prepare();
        ObservedWindow window;
        publishProjectFormat();
        // Made after the format was published, which would otherwise head the log.
        Listener listener;
        window.heard.clear();
        entry.act(window.actions());
        QCOMPARE(listener.log, entry.sent);
        // The id is the part before the first blank: "35 shift 0 0" gives 35. A row fails both
        // when the window misses an event it should hear and when it hears one it should not.
        QCOMPARE(window.heard.contains(entry.sent.first().section(' ', 0, 0).toInt()), entry.heard);
        QStackedWidget* stack = window.bars().toolSettingsStack;
        // A new window shows page 0, so a command that is no tool must have left the stack as it
        // was.
        QCOMPARE(stack->currentWidget(), entry.page ? window.bars().*(entry.page) : stack->widget(0));
    }

    // The toggles and the check box resend the zoom mode and leave the page
    // as it was; the two toggles are never checked together.
    void zoomOptionsResendTheMode()
    {
        prepare();
        MainWindow window;
        publishProjectFormat();
        const MainWindowActions& a = window.actions();
        // Clicked before the Listener exists, so what this click sends is not in the log.
        a.zoomOutToggle->click();
        QVERIFY(!a.zoomInToggle->isChecked());
        Listener listener;
        a.zoom->trigger();
        QCOMPARE(window.bars().toolSettingsStack->currentWidget(), window.bars().zoomPage);
        // Leaves the zoom tool, so that the last check can show that resending the mode does not
        // bring its page back.
        a.hand->trigger();
        a.scrubbyZoom->click();
        a.zoomInToggle->click();
        QVERIFY(!a.zoomOutToggle->isChecked());
        // The scrubbing box starts checked, so the zoom tool first sends 1 + 2 = 3, then the hand
        // sends its own event. Unchecking the box leaves 1, for zooming out, and the click on the
        // zoom-in toggle leaves 0.
        QCOMPARE(listener.log, QStringList({"54 3", "53 0", "54 1", "54 0"}));
        QCOMPARE(window.bars().toolSettingsStack->currentWidget(), window.bars().handPage);
    }

    void transformEntry_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("fields"); // move s, scale time %, scale frequency %
        QTest::addColumn<int>("returnIn");       // 0 move, 1 scale time, 2 scale frequency
        QTest::addColumn<QString>("sent");
        // The move is seconds times rate in whole samples: 0.5 * 48000 = 24000. The payload lists
        // time offset, frequency offset, time scale and frequency scale, with percentages turned
        // into factors.
        QTest::newRow("half a second at 48000") << 48000.0 << QStringList{"0.5", "100", "100"} << 0
                                                << "59 transform 24000 0 1 1";
        QTest::newRow("backwards") << 48000.0 << QStringList{"-0.25", "100", "100"} << 0
                                   << "59 transform -12000 0 1 1";
        QTest::newRow("44.1 samples round down") << 44100.0 << QStringList{"0.001", "100", "100"} << 0
                                                 << "59 transform 44 0 1 1";
        // -0.0025 * 1000 is -2.5, and a half goes up, to -2. Rounding away from zero would give
        // -3.
        QTest::newRow("a half rounds up") << 1000.0 << QStringList{"-0.0025", "100", "100"} << 0
                                          << "59 transform -2 0 1 1";
        // Return in one field sends the values of all three, so a move that was typed but not
        // confirmed goes out with the scale.
        QTest::newRow("scale field sends the move too") << 48000.0 << QStringList{"0.5", "150", "100"} << 1
                                                        << "59 transform 24000 0 1.5 1";
        QTest::newRow("frequency field") << 48000.0 << QStringList{"0", "100", "50"} << 2
                                         << "59 transform 0 0 1 0.5";
        // Text that cannot be read as a number counts as 0. The event is sent all the same.
        QTest::newRow("text that is no number") << 48000.0 << QStringList{"abc", "100", "100"} << 0
                                                << "59 transform 0 0 1 1";
    }

    void transformEntry()
    {
        QFETCH(double, rate);
        QFETCH(QStringList, fields);
        QFETCH(int, returnIn);
        QFETCH(QString, sent);
        prepare();
        ObservedWindow window;
        IEvent::send(nullptr, SamplingFormatChange, format(rate), nullptr);
        const MainWindowActions& a = window.actions();
        const QList<QLineEditExt*> edits{a.moveTimeField, a.scaleTimeField, a.scaleFrequencyField};
        for (int i = 0; i < 3; ++i)
            edits.at(i)->setText(fields.at(i));
        Listener listener;
        window.heard.clear();
        // A line edit with a validator gives no returnPressed for text it refuses. Counting the
        // signal shows that the key got through, also for "abc", before the log is compared.
        QSignalSpy returns(edits.at(returnIn), &QLineEdit::returnPressed);
        QTest::keyClick(edits.at(returnIn), Qt::Key_Return);
        QCOMPARE(returns.size(), 1);
        QCOMPARE(listener.log, QStringList{sent});
        QVERIFY(!window.heard.contains(ToolTransformDone));
    }

    void locks_data()
    {
        QTest::addColumn<bool>("waveform");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QStringList>("sent");
        // The range set in locks() runs from -0.2 to 1.0 and is 1.2 wide. Centred on 0 at the same
        // width it runs from -0.6 to 0.6, so the second number logged is the upper end here.
        QTest::newRow("waveform: symmetric about 0, same width")
            << true << true << QStringList{"23 true", "34 power -0.6 0.6"};
        QTest::newRow("waveform unlocked: the enable alone") << true << false << QStringList{"23 false"};
        // The view set in locks() begins at 250 Hz. Its lower edge goes to 0, while the time, the
        // length and the height of 500 stay the same.
        QTest::newRow("spectrogram: the view moves down to 0 Hz")
            << false << true << QStringList{"22 true", "33 area 100 0 1000 500"};
        QTest::newRow("spectrogram unlocked: the enable alone") << false << false << QStringList{"22 false"};
    }

    // The enable reaches the window too, the moved range or view does not.
    void locks()
    {
        QFETCH(bool, waveform);
        QFETCH(bool, check);
        QFETCH(QStringList, sent);
        prepare();
        ObservedWindow window;
        // Both the range and the view are sent in each row, before the Listener is made, so the
        // window has known values to work from.
        IEvent::send(nullptr, DisplayPowerChange, FRange{-0.2, 1.0}, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{100.0, 250.0, 1000.0, 500.0}, nullptr);
        QAction* lock = waveform ? window.actions().lockWaveform : window.actions().lockSpectrogram;
        // trigger() flips the check mark, so the lock is first put in the opposite state to end in
        // the one the row asks for.
        lock->setChecked(!check);
        Listener listener;
        window.heard.clear();
        lock->trigger();
        QCOMPARE(listener.log, sent);
        QCOMPARE(window.heard, QList<int>{waveform ? DisplayLockCenterTo0Enable : DisplayLockBottomTo0Enable});
    }

    void wholeProject_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("zoomPage");
        QTest::addColumn<QString>("sent");
        // The project runs from -100 to 1000, and the part from 0 on is 1000 long. The height of
        // 4000 is half the rate of 8000 Hz that wholeProject() publishes.
        QTest::newRow("starts before 0: from 0 to the end") << qint64(-100) << qint64(1100) << false
                                                           << "33 area 0 0 1000 4000";
        QTest::newRow("zoom page's button") << qint64(50) << qint64(950) << true << "33 area 50 0 950 4000";
        // This project ends at -100, so nothing of it lies at or after 0, and the height becomes 0
        // together with the length.
        QTest::newRow("ends before 0: all zero") << qint64(-300) << qint64(200) << false << "33 area 0 0 0 0";
        QTest::newRow("no samples: all zero") << qint64(0) << qint64(0) << true << "33 area 0 0 0 0";
    }

    void wholeProject()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, length);
        QFETCH(bool, zoomPage);
        QFETCH(QString, sent);
        prepare();
        ObservedWindow window;
        const SamplingFormat projectFormat = publishProjectFormat(8000.0);
        LayerRoot root(projectFormat);
        // Without a layer the tree still goes out, and the button has to cope with a project that
        // has no samples.
        if (length > 0) {
            LayerPtr layer = Layer::create(projectFormat, QStringLiteral("A"), true, false, 1, 1.0f,
                                           QColor(Qt::white), start, QString(), false, true);
            const std::vector<float> samples(size_t(length), 0.25f);
            QVERIFY(layer->writeSamples(samples.data(), Range{start, length}, -1, true));
            QVERIFY(root.layer(LayerRoot::Project)->appendChild(layer, false));
        }
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        Listener listener;
        window.heard.clear();
        (zoomPage ? window.actions().zoomZoomOut : window.actions().handZoomOut)->click();
        QCOMPARE(listener.log, QStringList{sent});
        // The window sends the view to the others and leaves itself out.
        QVERIFY(window.heard.isEmpty());
    }

    // Custom asks for the unit, and switches to it even when the question
    // is cancelled.
    void customTimeUnitCancelled()
    {
        prepare();
        ObservedWindow window;
        // The custom unit belongs to Convert and not to the window, so it is read beforehand to
        // compare with at the end.
        const double seconds = Convert::customUnitSeconds();
        Listener listener;
        window.heard.clear();
        // Has to be in place before the trigger, which does not return until the modal dialog is
        // closed.
        TestSupport::ModalAnswer<QInputDialog> cancel(nullptr, TestSupport::ModalAnswer<QInputDialog>::Close::Reject);
        window.actions().timeUnits->actions().at(Convert::TimeCustom)->trigger();
        QVERIFY(cancel.found());
        // Unit 4, the custom one, is published although the dialog was rejected; the last check
        // shows that its length in seconds stayed as it was.
        QCOMPARE(listener.log, QStringList{"3 4"});
        QCOMPARE(window.heard, QList<int>{TimeUnitChange});
        QCOMPARE(Convert::customUnitSeconds(), seconds);
    }

    void recentFiles()
    {
        prepare();
        MainWindow window;
        QAction* second = window.recentFileActions().at(1);
        // The path is kept in the action's data, and that is what triggering the entry opens, not
        // its text.
        second->setData(QStringLiteral("/music/b.wav"));
        {
            // The program's own project tabs: a file no plug-in reads opens nothing.
            TestSupport::PromptRecorder boxes;
            // With the hooks as the window set them, the failure to open must bring up exactly one
            // message and add no tab.
            second->trigger();
            QCOMPARE(boxes.requests.size(), 1);
            QCOMPARE(window.projectTabs()->count(), 0);
        }

        QStringList calls;
        // Takes the place of the real opening and notes its arguments. Returning true reports
        // success.
        window.projectHooks().parse = [&calls](const QString& path, qint64 start, int mode, const QString& parent,
                                               const QString& server) {
            calls << QStringLiteral("%1 %2 %3 [%4] [%5]").arg(path).arg(start).arg(mode).arg(parent, server);
            return true;
        };
        second->trigger();
        // Expects a start and a mode of 0 and an empty parent and server, so the entry passes on
        // nothing but the path.
        QCOMPARE(calls, QStringList{"/music/b.wav 0 0 [] []"});
    }

    // A help place is offered only where it can be opened: a web address,
    // or a local file the installation has.
    void helpIsShownWhenItsPlaceExists_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::newRow("missing file") << "file:///nonexistent/Documentation/index.html" << false;
        // A mark and not an address. The test puts the URL of a file it has just made in its
        // place, since the temporary folder is not known when the rows are set up.
        QTest::newRow("existing file") << "present" << true;
        // Names under .invalid are reserved and do not resolve, so the entry can be shown only if
        // the window does not ask whether the address answers.
        QTest::newRow("web address") << "https://help.invalid/index.html" << true;
    }

    void helpIsShownWhenItsPlaceExists()
    {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        // Must live until the checks are done, because the file in it disappears together with the
        // folder.
        QTemporaryDir folder;
        if (address == QLatin1String("present")) {
            QFile page(folder.filePath(QStringLiteral("index.html")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            address = QUrl::fromLocalFile(page.fileName()).toString();
        }
        prepare();
        // Both addresses are set before the window is built, since the visibility is checked right
        // after that with no further event.
        setApp("helppath", address);
        setApp("manualpath", address);
        MainWindow window;
        QCOMPARE(window.actions().onlineHelp->isVisible(), shown);
        QCOMPARE(window.actions().userManual->isVisible(), shown);
    }

    void helpOpensItsAddress()
    {
        prepare();
        QTemporaryDir folder;
        QFile page(folder.filePath(QStringLiteral("index.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        const QUrl address = QUrl::fromLocalFile(page.fileName());
        setApp("helppath", address.toString());
        MainWindow window;
        QSignalSpy opened(this, &TestWindowHandlers::urlOpened);
        // Sends file addresses to the slot openUrl() of this object instead of the desktop, so no
        // program starts. Qt finds the slot by its name, so a new name has to be changed in this
        // string too.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        window.actions().onlineHelp->trigger();
        // Taken back before the checks: a failed QCOMPARE leaves the function at once, and the
        // handler would stay in force for the tests after it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toUrl(), address);
    }

    // A tool plug-in's button shows its option bar and makes it the tool.
    void toolPluginActivates()
    {
        prepare({"amber_tool_gSelect", "birch_tool_gSelect"});
        ObservedWindow window;
        IToolPlugin* birch = window.toolPlugins().at(1);
        Listener listener;
        window.heard.clear();
        birch->toolButton()->defaultAction()->trigger();
        QCOMPARE(listener.log, QStringList{"50 birch"});
        // The window does not hear its own event, so the option bar checked next has to be shown
        // by the button's action itself.
        QVERIFY(window.heard.isEmpty());
        QCOMPARE(window.bars().toolSettingsStack->currentWidget(), birch->toolBar());
    }

signals:
    // Exists for the QSignalSpy in helpOpensItsAddress(), which can record a signal but not a call
    // of a slot.
    void urlOpened(const QUrl& url);

public slots:
    void openUrl(const QUrl& url) { emit urlOpened(url); }
};

// Supplies the main function with a QApplication for the widgets. The moc include has to come
// after the class, whose definition it needs.
QTEST_MAIN(TestWindowHandlers)
#include "tst_windowhandlers.moc"
