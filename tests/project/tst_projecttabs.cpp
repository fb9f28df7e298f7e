/*
 * Tests the tab bar that keeps the open projects and publishes the current one on the event bus.
 * Data flows both ways: a project that becomes current has its state sent as a series of events,
 * and events sent by others are stored in the current project. BusLog records the first direction;
 * sendSample and holdsSample check the second with one payload per event. Most projects get a
 * sample rate derived from their number, so a logged format tells which one was sent. The settings
 * and the prompt's answer must be in place before the first tab bar is made.
 */
#include "project/ProjectTabs.h"

#include "core/Layer.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "platform/CrashGuard.h"
#include "tests/support/ProjectDefaults.h"
#include "tests/support/TestSupport.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPainterPath>
#include <QSignalSpy>
#include <QVector2D>
#include <QtTest>

#include <csignal>
#include <cstring>

namespace {

// Every event of the bus with the payloads the tests look at.
class BusLog : public IEvent
{
public:
    // A BusLog needs no further registration and hears only what is sent while it exists, so the
    // place where a test declares it decides which events are logged.
    BusLog() : IEvent(QStringLiteral("BusLog")) {}

    int count(int id) const { return int(ids.count(id)); }
    // Forgets what was heard but goes on listening. The tests send neither -1 nor null as a
    // payload, so these values tell a missing event from one that carried 0.
    void clear()
    {
        ids.clear();
        formats.clear();
        floatBits.clear();
        switches.clear();
        activeLayer.reset();
        colormap = -1;
        historyRow = -1;
        area = Area();
        power = FRange();
        displacement = QVector2D();
        position = -1;
        plugin = nullptr;
    }

    // Ids in order of arrival with repeats kept, so a comparison with an expected list also
    // catches an event sent twice.
    QList<int> ids;
    // Every format is kept, not just the last, which lets a test count how often a project was
    // published.
    QList<SamplingFormat> formats;
    QHash<int, quint32> floatBits;
    QHash<int, bool> switches;
    LayerPtr activeLayer;
    int colormap = -1;
    int historyRow = -1;
    Area area;
    FRange power;
    QVector2D displacement;
    qint64 position = -1;
    IToolPlugin* plugin = nullptr;

    void onSamplingFormatChange(int id, const SamplingFormat& format) override
    {
        formats << format;
        ids << id;
    }
    void onChannelsModeChange(int id, const ChannelsMode&) override { ids << id; }
    void onTransformChange(int id, const Transform&) override { ids << id; }
    void onTimeUnitChange(int id, const int&) override { ids << id; }
    void onPowerUnitChange(int id, const int&) override { ids << id; }
    void onFreqUnitChange(int id, const int&) override { ids << id; }
    void onFreqScaleChange(int id, const int&) override { ids << id; }
    void onFilteringChange(int id, const int&) override { ids << id; }
    void onLayerContentChange(int id, const LayerRange&) override { ids << id; }
    void onLayerChange(int id, const LayerPtr& layer) override
    {
        if (id == LayerActivate)
            activeLayer = layer;
        ids << id;
    }
    void onLayerRootChange(int id, const LayerRoot&) override { ids << id; }
    void onMetaDataListChange(int id, const MetaData&) override { ids << id; }
    void onMarkerListChange(int id, const MarkerList&) override { ids << id; }
    void onSpectralMarkerListChange(int id, const SpectralMarkerList&) override { ids << id; }
    void onHistoryActivate(int id, const int& row) override
    {
        historyRow = row;
        ids << id;
    }
    void onHistoryListChange(int id, const HistoryList&) override { ids << id; }
    void onHistoryRecord(int id, const HistoryEntry&) override { ids << id; }
    void onDisplayEnable(int id, const bool& enabled) override
    {
        switches[id] = enabled;
        ids << id;
    }
    void onDisplayValueChange(int id, const float& value) override
    {
        quint32 bits = 0;
        // Copying the bytes reads the float's bit pattern without breaking the aliasing rules. The
        // checks can then be exact, where QCOMPARE on floats allows a small difference.
        std::memcpy(&bits, &value, sizeof(bits));
        floatBits[id] = bits;
        ids << id;
    }
    void onDisplayColormapChange(int id, const int& value) override
    {
        colormap = value;
        ids << id;
    }
    void onDisplayAreaChange(int id, const Area& value) override
    {
        area = value;
        ids << id;
    }
    void onDisplayPowerChange(int id, const FRange& value) override
    {
        power = value;
        ids << id;
    }
    void onDisplayDisplacementChange(int id, const QVector2D& value) override
    {
        displacement = value;
        ids << id;
    }
    void onMousePositionChange(int id, const MouseEvent&) override { ids << id; }
    void onMouseCursorChange(int id, const QCursor&) override { ids << id; }
    void onMouseDrawingChange(int id, const QPainterPath&) override { ids << id; }
    void onControlPointHoverChange(int id, const int&) override { ids << id; }
    void onControlPointListChange(int id, const ControlPointList&) override { ids << id; }
    void onTransportPositionChange(int id, const qint64& value) override
    {
        position = value;
        ids << id;
    }
    void onTransportVolumedBChange(int id, const float&) override { ids << id; }
    void onTransportEnable(int id, const bool&) override { ids << id; }
    void onTransportScrollActivate(int id, const int&) override { ids << id; }
    void onToolTransformChange(int id, const ToolTransform&) override { ids << id; }
    void onToolActivate(int id, const int&) override { ids << id; }
    void onToolPluginActivate(int id, IToolPlugin* const& value) override
    {
        plugin = value;
        ids << id;
    }
};

// Turns an expected value into the form the log keeps in floatBits, so that a value rounded on its
// way over the bus shows up as a different number.
quint32 bitsOf(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

SamplingFormat formatAt(double rate)
{
    return TestSupport::audioFormat(rate, 2, 3);
}

// A tool plug-in the tab bar only remembers and passes on, never calls.
IToolPlugin* fakePlugin()
{
    // The static gives an address that is not null and is the same at each call, which is enough
    // to recognise the plug-in in the log.
    static char object;
    return reinterpret_cast<IToolPlugin*>(&object);
}

// With a null new action sigaction only reports the installed handler and changes nothing. SIG_DFL
// has the same pointer type as a handler, so the check after removal uses this helper as well.
bool hasHandler(int signal, void (*handler)(int))
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == handler;
}

} // namespace

// Each test makes its own tab bar on the stack, so the project numbers start at 1 again and no
// listener is left over for the next test.
class TestProjectTabs : public QObject
{
    Q_OBJECT

private:
    // A state of the tabs' next number, with a format of rate 1000 × number
    // (so a published format names its project) and one layer, active.
    static ProjectState numberedState(ProjectTabs& tabs)
    {
        // The number comes from the tab bar, so a scenario's first project gets 1 and the rate
        // 1000, its second 2 and 2000.
        ProjectState state = tabs.newProjectState();
        // Set before the layer is made, which takes its format from the state; the layer then
        // matches the root it is appended to.
        state.setFormat(formatAt(1000.0 * state.number));
        const LayerPtr layer = Layer::create(state.format, QStringLiteral("A"), true, false, 1, 1.0f, Qt::white, 0,
                                             QString(), false, true);
        state.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        state.layerRoot.setActiveLayer(layer);
        return state;
    }

    // Lists the project numbers in tab order. A number stays with its project when the tab moves,
    // so the list shows where each one went: {1, 3, 2} after tab 2 was moved to place 1.
    static QList<quint32> numbers(const ProjectTabs& tabs)
    {
        QList<quint32> result;
        for (const ProjectState& state : tabs.projects())
            result << state.number;
        return result;
    }

    // Maps a switch event to the field it controls. An id that is not listed lands on
    // compositeEnabled, so callers pass only ids from DisplayGridEnable to DisplayCompositeEnable.
    static bool switchOf(const ProjectState& s, int id)
    {
        switch (id) {
        case DisplayGridEnable: return s.gridEnabled;
        case DisplayMarkersEnable: return s.markersEnabled;
        case DisplaySpectralMarkersEnable: return s.spectralMarkersEnabled;
        case DisplayLockBottomTo0Enable: return s.lockBottomTo0;
        case DisplayLockCenterTo0Enable: return s.lockCenterTo0;
        case DisplaySnapEnable: return s.snapEnabled;
        default: return s.compositeEnabled;
        }
    }

    // One recognisable payload per id (a switch: the opposite of its
    // default), and whether the state holds it.
    static void sendSample(int id)
    {
        // The payload has to be of the type the handler for that id declares, hence explicit types
        // such as qint64(4321). It must also differ from what a new project holds, and holdsSample
        // repeats the same constants, so the two functions have to be changed together.
        switch (id) {
        case SamplingFormatChange: IEvent::send(nullptr, id, formatAt(22050.0), nullptr); break;
        case ChannelsModeChange: IEvent::send(nullptr, id, ChannelsMode(5, false, true, false), nullptr); break;
        case TransformChange: IEvent::send(nullptr, id, Transform(1, 3, 512, 4, 1), nullptr); break;
        case LayerRootChange: IEvent::send(nullptr, id, LayerRoot(formatAt(8000.0)), nullptr); break;
        case MetaDataListChange: IEvent::send(nullptr, id, MetaData{{"INAM", "song"}}, nullptr); break;
        case MarkerListChange: IEvent::send(nullptr, id, MarkerList{Marker(3, Range{5, 0}, "m")}, nullptr); break;
        case SpectralMarkerListChange:
            IEvent::send(nullptr, id, SpectralMarkerList{SpectralMarker(1.0, 2.0, -1.0, -1.0, "s")}, nullptr);
            break;
        case HistoryListChange: IEvent::send(nullptr, id, HistoryList{HistoryEntry("a"), HistoryEntry("b")}, nullptr);
            break;
        case DisplayColormapChange: IEvent::send(nullptr, id, 6, nullptr); break;
        case DisplayAreaChange: IEvent::send(nullptr, id, Area{1.0, 2.0, 3.0, 4.0}, nullptr); break;
        case DisplayPowerChange: IEvent::send(nullptr, id, FRange{-0.25, 0.5}, nullptr); break;
        case DisplayDisplacementChange: IEvent::send(nullptr, id, QVector2D(3.0f, -4.0f), nullptr); break;
        case TransportPositionChange:
        case TransportScrubPositionChange: IEvent::send(nullptr, id, qint64(4321), nullptr); break;
        default:
            // Both ranges rely on consecutive ids. The units, the frequency scale and the
            // filtering share the int 4; a switch gets the inverse of its value in a newly built
            // state. What remains is sent as a float scaled by the id, so two float settings get
            // different values and a handler that stored into the wrong field would be noticed.
            if (id >= TimeUnitChange && id <= FilteringChange)
                IEvent::send(nullptr, id, 4, nullptr);
            else if (id >= DisplayGridEnable && id <= DisplayCompositeEnable)
                IEvent::send(nullptr, id, !switchOf(ProjectState(0), id), nullptr);
            else
                IEvent::send(nullptr, id, 0.1f * float(id), nullptr);
        }
    }

    // The counterpart of sendSample: true once the state carries the payload of that id. An id
    // without a case gives false, so the handlers test fails for it rather than passing unchecked.
    static bool holdsSample(const ProjectState& s, int id)
    {
        switch (id) {
        case SamplingFormatChange: return s.format == formatAt(22050.0);
        case ChannelsModeChange: return s.channelsMode == ChannelsMode(5, false, true, false);
        case TransformChange: return s.transform.size == 512 && s.transform.window == 3;
        case TimeUnitChange: return s.timeUnit == 4;
        case PowerUnitChange: return s.powerUnit == 4;
        case FreqUnitChange: return s.freqUnit == 4;
        case FreqScaleChange: return s.freqScale == 4;
        case FilteringChange: return s.filtering == 4;
        case LayerRootChange: return s.layerRoot.format() == formatAt(8000.0);
        // value returns a default for a missing key or index, so an empty container answers false
        // here instead of being read out of range.
        case MetaDataListChange: return s.metaData.value("INAM") == QLatin1String("song");
        case MarkerListChange: return s.markers.value(0).id == 3;
        case SpectralMarkerListChange: return s.spectralMarkers.value(0).description == QLatin1String("s");
        case HistoryListChange: return s.history.size() == 2;
        case DisplayGridEnable:
        case DisplayMarkersEnable:
        case DisplaySpectralMarkersEnable:
        case DisplayLockBottomTo0Enable:
        case DisplayLockCenterTo0Enable:
        case DisplaySnapEnable:
        case DisplayCompositeEnable: return switchOf(s, id) != switchOf(ProjectState(0), id);
        case DisplayLowdBChange: return bitsOf(s.lowdB) == bitsOf(0.1f * float(id));
        case DisplayHighdBChange: return bitsOf(s.highdB) == bitsOf(0.1f * float(id));
        case DisplayGammaChange: return bitsOf(s.gamma) == bitsOf(0.1f * float(id));
        case DisplayTimeSharpenChange: return bitsOf(s.timeSharpen) == bitsOf(0.1f * float(id));
        case DisplayFreqSharpenChange: return bitsOf(s.freqSharpen) == bitsOf(0.1f * float(id));
        case DisplaySplitterRatioChange: return bitsOf(s.splitterRatio) == bitsOf(0.1f * float(id));
        case DisplayColormapChange: return s.colormap == 6;
        case DisplayAreaChange: return s.area == Area{1.0, 2.0, 3.0, 4.0};
        case DisplayPowerChange: return s.powerRange == FRange{-0.25, 0.5};
        case DisplayDisplacementChange: return s.displacement == QVector2D(3.0f, -4.0f);
        case TransportPositionChange:
        case TransportScrubPositionChange: return s.transportPosition == 4321;
        default: return false;
        }
    }

    // Runs one step of a scenario, written as a name, a colon and arguments. "move:2,1" splits
    // into move and {2, 1} and calls moveTab(2, 1); "add" has no colon, so value(1) gives an empty
    // string and the arguments are not read.
    void applyStep(ProjectTabs& tabs, const QString& step)
    {
        const QStringList parts = step.split(QLatin1Char(':'));
        const QStringList arguments = parts.value(1).split(QLatin1Char(','));
        if (parts[0] == QLatin1String("add"))
            tabs.addProject(numberedState(tabs));
        else if (parts[0] == QLatin1String("select"))
            tabs.setCurrentIndex(arguments[0].toInt());
        else if (parts[0] == QLatin1String("move"))
            tabs.moveTab(arguments[0].toInt(), arguments[1].toInt());
        else if (parts[0] == QLatin1String("remove"))
            tabs.removeProject(arguments[0].toInt());
        else
            QFAIL(qPrintable("unknown step " + step));
    }

private slots:
    void initTestCase()
    {
        qApp->setProperty("sessionpath", QDir::tempPath());
        TestSupport::setProjectDefaults();
        // The tabs a test leaves ask about their unsaved work as they close:
        // "No", since no one is there to answer.
        Prompt::setResponder([](const Prompt::Request&) { return QMessageBox::No; });
    }

    void cleanupTestCase() { Prompt::setResponder({}); }

    void startsHiddenAndAnswersAsListener()
    {
        ProjectTabs tabs;
        QVERIFY(tabs.isHidden());
        QCOMPARE(tabs.objectName(), QStringLiteral("ProjectTabs"));
        QCOMPARE(IEvent::listenerName(&tabs), QStringLiteral("ProjectTabs"));
        // qt_metacast returns an untyped pointer, which must already point at the IEvent part of
        // the object: the tab bar has more than one base, so that address can differ from the
        // object's own.
        QCOMPARE(static_cast<IEvent*>(tabs.qt_metacast("IEvent")), static_cast<IEvent*>(&tabs));
        QVERIFY(tabs.tabsClosable() && tabs.isMovable() && !tabs.expanding() && !tabs.drawBase());
        QCOMPARE(tabs.elideMode(), Qt::ElideMiddle);
        QCOMPARE(tabs.publishedTab(), -1);
    }

    // The 35 events in order, each payload as the state holds it, floats
    // bit for bit; none of them comes back into the tab bar.
    void publishesTheWholeState()
    {
        ProjectTabs tabs;
        BusLog log;
        ProjectState state = numberedState(tabs);
        // Values such as 0.1f and 0.3f have no exact binary form, so a conversion that lost digits
        // would change their bits.
        state.lowdB = 0.1f;
        state.highdB = -0.1f;
        state.gamma = 0.3f;
        state.timeSharpen = 0.25f;
        state.freqSharpen = 0.75f;
        state.splitterRatio = 0.4f;
        state.colormap = 5;
        state.gridEnabled = true;
        state.area = Area{10.0, 20.0, 300.0, 4000.0};
        state.powerRange = FRange{-0.5, 0.5};
        state.displacement = QVector2D(1.0f, 2.0f);
        state.transportPosition = 777;
        state.historyRow = 3;

        tabs.addProject(state);

        // The tool is switched off first and chosen last, which leaves no tool active while the
        // values change. The layer root comes before the active layer and the history list before
        // its row, as the second of each pair refers to the first.
        const QList<int> expected = {
            ToolNoneActivate,
            SamplingFormatChange,
            ChannelsModeChange,
            TransformChange,
            TimeUnitChange,
            PowerUnitChange,
            FreqUnitChange,
            FreqScaleChange,
            FilteringChange,
            LayerRootChange,
            LayerActivate,
            MetaDataListChange,
            MarkerListChange,
            SpectralMarkerListChange,
            HistoryListChange,
            HistoryActivate,
            DisplayGridEnable,
            DisplayMarkersEnable,
            DisplaySpectralMarkersEnable,
            DisplayLockBottomTo0Enable,
            DisplayLockCenterTo0Enable,
            DisplaySnapEnable,
            DisplayCompositeEnable,
            DisplayLowdBChange,
            DisplayHighdBChange,
            DisplayGammaChange,
            DisplayTimeSharpenChange,
            DisplayFreqSharpenChange,
            DisplayColormapChange,
            DisplaySplitterRatioChange,
            DisplayAreaChange,
            DisplayPowerChange,
            DisplayDisplacementChange,
            TransportPositionChange,
            ToolTimeCursorActivate,
        };
        QCOMPARE(log.ids, expected);
        QCOMPARE(log.formats.value(0), state.format);
        QCOMPARE(log.activeLayer, state.layerRoot.layer(LayerRoot::Active));
        QCOMPARE(log.historyRow, 3);
        QCOMPARE(log.switches.value(DisplayGridEnable), true);
        QCOMPARE(log.switches.value(DisplayLockCenterTo0Enable), true);
        QCOMPARE(log.floatBits.value(DisplayLowdBChange), bitsOf(0.1f));
        QCOMPARE(log.floatBits.value(DisplayHighdBChange), bitsOf(-0.1f));
        QCOMPARE(log.floatBits.value(DisplayGammaChange), bitsOf(0.3f));
        QCOMPARE(log.floatBits.value(DisplayTimeSharpenChange), bitsOf(0.25f));
        QCOMPARE(log.floatBits.value(DisplayFreqSharpenChange), bitsOf(0.75f));
        QCOMPARE(log.floatBits.value(DisplaySplitterRatioChange), bitsOf(0.4f));
        QCOMPARE(log.colormap, 5);
        QCOMPARE(log.area, state.area);
        QCOMPARE(log.power, state.powerRange);
        QCOMPARE(log.displacement, state.displacement);
        QCOMPARE(log.position, qint64(777));

        // Publishing another state changes nothing of the current tab's.
        ProjectState other = tabs.newProjectState();
        other.lowdB = -3.0f;
        other.colormap = 1;
        other.transportPosition = 5;
        // The tab bar listens to the same bus it publishes on. If it stored its own events,
        // posting this state would overwrite the current project's values with -3, 1 and 5.
        tabs.postProject(other);
        QCOMPARE(tabs.projects().at(0).lowdB, 0.1f);
        QCOMPARE(tabs.projects().at(0).colormap, 5);
        QCOMPARE(tabs.projects().at(0).transportPosition, qint64(777));
        QCOMPARE(tabs.projects().at(0).format, state.format);
    }

    // The tool is chosen once for the whole tab bar and sent last.
    void toolSentLast_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QList<bool>>("publishedFormats");
        QTest::addColumn<int>("last");
        QTest::newRow("no format, no tool") << int(ToolPluginActivate) << QList<bool>{false} << int(ToolNoneActivate);
        QTest::newRow("a format gets the time cursor") << int(ToolNoneActivate) << QList<bool>{true}
                                                       << int(ToolTimeCursorActivate);
        QTest::newRow("a tool chosen stays") << int(ToolPanActivate) << QList<bool>{true, true} << int(ToolPanActivate);
        QTest::newRow("a plug-in chosen stays") << int(ToolPluginActivate) << QList<bool>{true, true}
                                                << int(ToolPluginActivate);
        // The first state, without a format, resets the remembered tool, so the second one gets
        // the time cursor and not the plug-in.
        QTest::newRow("no format forgets the plug-in") << int(ToolPluginActivate) << QList<bool>{false, true}
                                                       << int(ToolTimeCursorActivate);
    }

    void toolSentLast()
    {
        QFETCH(int, chosen);
        QFETCH(QList<bool>, publishedFormats);
        QFETCH(int, last);
        ProjectTabs tabs;
        BusLog log;
        if (chosen == ToolPluginActivate)
            IEvent::send(nullptr, ToolPluginActivate, fakePlugin(), nullptr);
        else
            IEvent::send(nullptr, chosen, 0, nullptr);
        for (bool withFormat : publishedFormats) {
            // Leaves only the last round in the log; the earlier ones just move the remembered
            // tool.
            log.clear();
            ProjectState state = tabs.newProjectState();
            if (withFormat)
                state.setFormat(formatAt(48000.0));
            tabs.postProject(state);
        }
        QCOMPARE(log.ids.size(), 35);
        QCOMPARE(log.ids.first(), int(ToolNoneActivate));
        QCOMPARE(log.ids.last(), last);
        if (last == ToolPluginActivate)
            QCOMPARE(log.plugin, fakePlugin());
    }

    void hostAnnouncements_data()
    {
        QTest::addColumn<QString>("hostFile");
        QTest::addColumn<QString>("hostName");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("text");
        // An empty name gives the word Host in the text; whether the action is enabled depends on
        // the host file alone.
        QTest::newRow("no host") << "" << "" << false << "Update Host File";
        QTest::newRow("a named host") << "/tmp/take.wav" << "Studio" << true << "Update Studio File";
        QTest::newRow("an unnamed host") << "/tmp/take.wav" << "" << true << "Update Host File";
    }

    void hostAnnouncements()
    {
        QFETCH(QString, hostFile);
        QFETCH(QString, hostName);
        QFETCH(bool, enabled);
        QFETCH(QString, text);
        ProjectTabs tabs;
        QSignalSpy enabledSpy(&tabs, &ProjectTabs::exportBackEnabled);
        QSignalSpy textSpy(&tabs, &ProjectTabs::exportBackTextUpdated);
        ProjectState state = numberedState(tabs);
        state.hostFile = hostFile;
        state.hostName = hostName;
        tabs.postProject(state);
        QCOMPARE(enabledSpy.count(), 1);
        QCOMPARE(enabledSpy.at(0).at(0).toBool(), enabled);
        QCOMPARE(textSpy.at(0).at(0).toString(), text);
    }

    // Which tab is published when tabs are added, chosen, moved and removed.
    // Project n has the rate 1000 × n, so the published format names it.
    void tabScenarios_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("publishedTab");
        QTest::addColumn<double>("publishedRate"); // by the last step; -1: nothing published
        QTest::addColumn<QList<quint32>>("order");
        QTest::newRow("the first tab") << QStringList{"add"} << 0 << 1000.0 << QList<quint32>{1};
        QTest::newRow("a new tab") << QStringList{"add", "add"} << 1 << 2000.0 << QList<quint32>{1, 2};
        QTest::newRow("switching") << QStringList{"add", "add", "select:0"} << 0 << 1000.0 << QList<quint32>{1, 2};
        QTest::newRow("switching back") << QStringList{"add", "add", "select:0", "select:1"} << 1 << 2000.0
                                        << QList<quint32>{1, 2};
        // After three adds project 3 is current at tab 2. Moving it to tab 1 changes its index,
        // not the project, so nothing is sent.
        QTest::newRow("moving the published tab") << QStringList{"add", "add", "add", "move:2,1"} << 1 << -1.0
                                                  << QList<quint32>{1, 3, 2};
        // Project 2 is published at tab 1. Moving tab 2 there pushes it to tab 2, and the
        // published index has to follow.
        QTest::newRow("moving onto the published tab")
            << QStringList{"add", "add", "add", "select:1", "move:2,1"} << 2 << -1.0 << QList<quint32>{1, 3, 2};
        // Taking tab 0 to the end shifts project 2 from tab 1 to tab 0, so the index drops by one
        // though its own tab was not moved.
        QTest::newRow("moving across the published tab")
            << QStringList{"add", "add", "add", "select:1", "move:0,2"} << 0 << -1.0 << QList<quint32>{2, 3, 1};
        QTest::newRow("removing a tab before the published one")
            << QStringList{"add", "add", "add", "remove:0"} << 1 << -1.0 << QList<quint32>{2, 3};
        // Project 3 slides into the freed tab 1 and must be sent: the index is the same as before,
        // but the project is another.
        QTest::newRow("removing the published tab")
            << QStringList{"add", "add", "add", "select:1", "remove:1"} << 1 << 3000.0 << QList<quint32>{1, 3};
        QTest::newRow("removing the published last tab")
            << QStringList{"add", "add", "remove:1"} << 0 << 1000.0 << QList<quint32>{1};
        // With no tab left a state without a format is sent, hence the rate 0 and not -1.
        QTest::newRow("closing the last tab") << QStringList{"add", "remove:0"} << -1 << 0.0 << QList<quint32>{};
    }

    void tabScenarios()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, publishedTab);
        QFETCH(double, publishedRate);
        QFETCH(QList<quint32>, order);
        ProjectTabs tabs;
        BusLog log;
        for (const QString& step : steps) {
            // Only the last step is judged, so the events of the steps before it are dropped.
            log.clear();
            applyStep(tabs, step);
        }
        QCOMPARE(tabs.publishedTab(), publishedTab);
        QCOMPARE(tabs.currentIndex(), publishedTab);
        QCOMPARE(numbers(tabs), order);
        QCOMPARE(tabs.count(), order.size());
        QCOMPARE(tabs.isHidden(), order.isEmpty());
        if (publishedRate < 0) {
            QVERIFY(log.ids.isEmpty());
        } else {
            // Exactly one format: a step must not publish twice, even when removing a tab also
            // changes the current index.
            QCOMPARE(log.formats.size(), 1);
            QCOMPARE(log.formats.first().sampleRate, publishedRate);
        }
    }

    // No project left: the default state (number 0, no format, no host) is
    // published and the bar hides.
    void closingTheLastTab()
    {
        ProjectTabs tabs;
        ProjectState state = numberedState(tabs);
        state.hostFile = QStringLiteral("/tmp/take.wav");
        state.hostName = QStringLiteral("Studio");
        tabs.addProject(state);
        QVERIFY(!tabs.isHidden());
        BusLog log;
        QSignalSpy enabled(&tabs, &ProjectTabs::exportBackEnabled);
        QSignalSpy text(&tabs, &ProjectTabs::exportBackTextUpdated);
        // Fails the test if this text does not arrive, so it also checks the number 0 and the
        // empty format of the posted state. It has to be declared before the call that prints it.
        QTest::ignoreMessage(QtDebugMsg,
                             "posting project 0 \"Untitled-0\" SamplingFormat(Real, 0Hz, Audio, 0 channel(s), "
                             "mapping: 0)");
        tabs.removeProject(0);
        QVERIFY(tabs.isHidden());
        // The host of the closed project must not linger: the action goes back to disabled and its
        // text to the word Host.
        QCOMPARE(enabled.count(), 1);
        QCOMPARE(enabled.at(0).at(0).toBool(), false);
        QCOMPARE(text.at(0).at(0).toString(), QStringLiteral("Update Host File"));
        QVERIFY(ProjectState::isUnset(log.formats.value(0)));
        QCOMPARE(log.ids.last(), int(ToolNoneActivate));
    }

    // What each event stores in the current project.
    void handlers_data()
    {
        QTest::addColumn<int>("id");
        QList<int> ids;
        // The ranges follow the order of the event ids. An id added inside one becomes a row by
        // itself and then needs a payload in sendSample and a case in holdsSample.
        for (int id = SamplingFormatChange; id <= LayerRootChange; ++id)
            ids << id;
        ids << MetaDataListChange << MarkerListChange << SpectralMarkerListChange << HistoryListChange;
        for (int id = DisplayGridEnable; id <= DisplayDisplacementChange; ++id)
            ids << id;
        ids << TransportPositionChange << TransportScrubPositionChange;
        for (int id : ids)
            QTest::newRow(qPrintable(IEvent::eventNames().value(id))) << id;
    }

    void handlers()
    {
        QFETCH(int, id);
        ProjectTabs tabs;
        tabs.addProject(numberedState(tabs));
        tabs.addProject(numberedState(tabs));
        // Selecting tab 0 makes project 1 the receiver of the sample sent below, while project 2
        // serves as the one that must stay untouched.
        tabs.setCurrentIndex(0);
        // Guards against a sample equal to the value already held, which would make the next check
        // pass for nothing.
        QVERIFY(!holdsSample(tabs.projects().at(0), id));
        sendSample(id);
        QVERIFY(holdsSample(tabs.projects().at(0), id));
        QVERIFY(!holdsSample(tabs.projects().at(1), id));
    }

    // Without a project only the tool choices are kept.
    void withoutAProjectOnlyToolsAreKept()
    {
        ProjectTabs tabs;
        for (int id = SamplingFormatChange; id <= DisplayDisplacementChange; ++id) {
            // These ids have no sample: sendSample would fall through to its float payload, which
            // is not the type their handlers take. The two history events follow below with their
            // proper types.
            if (id != HistoryRecord && id != HistoryActivate && id != LayerContentChange && id != LayerActivate
                && id != LayerInternalSettingChange && id != LayerExternalSettingChange)
                sendSample(id);
        }
        IEvent::send(nullptr, HistoryRecord, HistoryEntry(QStringLiteral("Gain")), nullptr);
        IEvent::send(nullptr, HistoryActivate, 1, nullptr);
        // A tool choice belongs to the tab bar and not to a project, so it survives until the
        // first tab is added and is sent then.
        IEvent::send(nullptr, ToolZoomActivate, 0, nullptr);
        QVERIFY(tabs.projects().isEmpty());

        BusLog log;
        tabs.addProject(numberedState(tabs));
        QCOMPARE(log.ids.last(), int(ToolZoomActivate));
        QCOMPARE(log.formats.value(0), formatAt(1000.0));
        QVERIFY(!tabs.projects().at(0).modified);
    }

    void contextMenu()
    {
        ProjectTabs tabs;
        QMenu* menu = tabs.contextMenu();
        const QList<QAction*> actions = menu->actions();
        QStringList texts;
        for (QAction* action : actions)
            texts << action->text();
        QCOMPARE(texts, (QStringList{"New...", "Open...", "Save", "Update Host File", "Close", "Close All"}));
        // Reads the flags at each call; the menu keeps its six actions and only shows or hides
        // them per click.
        const auto visible = [&actions] {
            QList<bool> shown;
            for (QAction* action : actions)
                shown << action->isVisible();
            return shown;
        };

        QContextMenuEvent empty(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        QApplication::sendEvent(&tabs, &empty);
        QCOMPARE(visible(), (QList<bool>{true, true, false, false, false, false}));
        menu->hide();

        ProjectState hosted = numberedState(tabs);
        hosted.hostFile = QStringLiteral("/tmp/take.wav");
        hosted.hostName = QStringLiteral("Studio");
        tabs.addProject(numberedState(tabs));
        tabs.addProject(hosted);
        tabs.resize(600, 40);

        const QPoint first = tabs.tabRect(0).center();
        // Tab 1 is the current one and has a host, yet the click is on tab 0, which has none: the
        // update action must describe the clicked tab.
        QContextMenuEvent onFirst(QContextMenuEvent::Mouse, first, tabs.mapToGlobal(first));
        QApplication::sendEvent(&tabs, &onFirst);
        QCOMPARE(visible(), (QList<bool>{false, false, true, true, true, true}));
        QVERIFY(!actions[3]->isEnabled());
        QCOMPARE(actions[3]->text(), QStringLiteral("Update Host File"));
        menu->hide();

        const QPoint second = tabs.tabRect(1).center();
        QContextMenuEvent onSecond(QContextMenuEvent::Mouse, second, tabs.mapToGlobal(second));
        QApplication::sendEvent(&tabs, &onSecond);
        QVERIFY(actions[3]->isEnabled());
        QCOMPARE(actions[3]->text(), QStringLiteral("Update Studio File"));
        menu->hide();

        // A point 20 pixels to the right of the last tab, at the height of the tabs but on none of
        // them. Unlike on the empty bar, Close All is offered, since there are tabs to close.
        const QPoint beyond(tabs.tabRect(1).right() + 20, first.y());
        QContextMenuEvent offTabs(QContextMenuEvent::Mouse, beyond, tabs.mapToGlobal(beyond));
        QApplication::sendEvent(&tabs, &offTabs);
        QCOMPARE(visible(), (QList<bool>{true, true, false, false, false, true}));
        menu->hide();
    }

    void titles()
    {
        QMainWindow window;
        window.show();
        // The window is declared first and so destroyed last. The other way round, it would delete
        // its child, the tab bar, which lives on the stack.
        ProjectTabs tabs(&window);
        tabs.addProject(tabs.newProjectState());
        tabs.addProject(tabs.newProjectState());
        QCOMPARE(tabs.tabText(0), QStringLiteral("Untitled-1"));
        QCOMPARE(tabs.tabText(1), QStringLiteral("Untitled-2"));
        QCOMPARE(window.windowFilePath(), QStringLiteral("Untitled-2"));

        // Writes to the stored project directly, without an event, so updateTabTitle has to be
        // called by hand.
        tabs.projects()[0].filePath = QStringLiteral("/music/song.kvp");
        tabs.projects()[0].modified = true;
        tabs.updateTabTitle(0);
        QCOMPARE(tabs.tabText(0), QStringLiteral("song.kvp*"));
        QCOMPARE(window.windowFilePath(), QStringLiteral("Untitled-2"));
        tabs.setCurrentIndex(0);
        QCOMPARE(window.windowFilePath(), QStringLiteral("/music/song.kvp"));
        QVERIFY(window.isWindowModified());

        // The current tab 0 goes last, so the second removal empties the bar and has to clear both
        // the path and the mark of the window.
        tabs.removeProject(1);
        tabs.removeProject(0);
        QVERIFY(window.windowFilePath().isEmpty());
        QVERIFY(!window.isWindowModified());
    }

    // With the undo history on the bus: the order of backup, modified mark
    // and title, and how many backups each change writes.
    void historyWritesBackups()
    {
        ProjectTabs tabs;
        // Has to exist before the project is added: it takes its list and row from the events that
        // publish the state.
        HistoryModel history;
        struct Write
        {
            bool modified;
            QString title;
        };
        QList<Write> writes;
        // Notes the mark in the state handed over and the tab title at the moment of writing, so
        // the order of writing, marking and retitling can be told afterwards.
        tabs.setBackupWriter([&tabs, &writes](const ProjectState& state) {
            writes.append({state.modified, tabs.tabText(0)});
            return true;
        });
        ProjectState state = numberedState(tabs);
        state.history = {HistoryEntry(QStringLiteral("New"))};
        tabs.addProject(state);
        QCOMPARE(history.currentRow(), 0);

        // A new step: the backup first, then the mark, in one write; the
        // history's answer writes none.
        IEvent::send(nullptr, HistoryRecord, HistoryEntry(QStringLiteral("Gain")), nullptr);
        QCOMPARE(writes.size(), 1);
        QVERIFY(!writes[0].modified);
        QCOMPARE(writes[0].title, QStringLiteral("Untitled-1"));
        QVERIFY(tabs.projects().at(0).modified);
        QCOMPARE(tabs.tabText(0), QStringLiteral("Untitled-1*"));
        QCOMPARE(tabs.projects().at(0).history.size(), 2);
        QCOMPARE(tabs.projects().at(0).historyRow, 1);

        // Undo and redo: one write each, holding the state they lead to.
        history.undo();
        QCOMPARE(writes.size(), 2);
        QCOMPARE(tabs.projects().at(0).historyRow, 0);
        history.redo();
        QCOMPARE(writes.size(), 3);
        QCOMPARE(tabs.projects().at(0).historyRow, 1);
    }

    // Layer settings that project files keep mark the project and write one
    // backup per event-loop turn, without a history step; the layer events
    // of a move drag mark nothing.
    void layerSettingsChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("events");
        QTest::addColumn<bool>("marked");
        QTest::newRow("twenty volume steps") << "multiplier" << 20 << true;
        QTest::newRow("a rename") << "name" << 1 << true;
        QTest::newRow("solo") << "solo" << 1 << true;
        QTest::newRow("a move drag") << "display" << 10 << false;
        QTest::newRow("the selection layer") << "selection" << 3 << false;
        QTest::newRow("a setting set back") << "same" << 2 << false;
    }

    void layerSettingsChanges()
    {
        QFETCH(QString, change);
        QFETCH(int, events);
        QFETCH(bool, marked);
        ProjectTabs tabs;
        int writes = 0;
        tabs.setBackupWriter([&writes](const ProjectState&) { return ++writes > 0; });
        tabs.addProject(numberedState(tabs));
        // A reference into the tab bar's own list, valid as long as no tab is added or removed.
        const LayerRoot& root = tabs.projects().at(0).layerRoot;
        const LayerPtr active = root.layer(LayerRoot::Active);
        const LayerPtr target = change == QLatin1String("selection") ? root.layer(LayerRoot::Selection) : active;
        // The cast reaches the fields of Layer directly. Writing them sends nothing, so the loop
        // below can change a setting and announce it as separate acts.
        auto* layer = static_cast<Layer*>(target.data());
        BusLog log;

        for (int i = 0; i < events; ++i) {
            int id = LayerInternalSettingChange;
            if (change == QLatin1String("multiplier") || change == QLatin1String("selection")) {
                layer->m_multiplier = 0.5f + 0.01f * float(i);
            } else if (change == QLatin1String("name")) {
                layer->m_name = QStringLiteral("renamed");
            } else if (change == QLatin1String("solo")) {
                layer->m_solo = true;
                id = LayerExternalSettingChange;
            } else if (change == QLatin1String("display")) {
                ToolTransform display = layer->m_display;
                // Ten events give offsets from 0 to 900. The displacement of a drag lives in
                // m_display, which is not among the settings that mark a project.
                display.timeOffset = 100.0 * i;
                layer->m_display = display;
                id = LayerExternalSettingChange;
            } else if (change == QLatin1String("same")) {
                // Inverted unannounced, then set back and announced.
                layer->m_polarity = i % 2 == 0 ? -1 : 1;
                // i = 0 sets -1 and skips the event, i = 1 sets 1 and sends it. By then the layer
                // is back at its earlier setting, so the single event marks nothing.
                if (i % 2 == 0)
                    continue;
            }
            IEvent::send(nullptr, id, target, nullptr);
        }
        // The mark and the star appear at once, while the backup waits for a queued call, so
        // writes is still 0 here.
        QCOMPARE(tabs.projects().at(0).modified, marked);
        QCOMPARE(tabs.tabText(0).endsWith(QLatin1Char('*')), marked);
        QCOMPARE(writes, 0);
        // Delivers only the queued calls of this tab bar, which stands for one turn of the event
        // loop without running it.
        QCoreApplication::sendPostedEvents(&tabs, QEvent::MetaCall);
        QCOMPARE(writes, marked ? 1 : 0);
        QCOMPARE(log.count(HistoryRecord), 0);

        // The backup holds the new settings: announcing them again marks nothing more.
        QCoreApplication::sendPostedEvents(&tabs, QEvent::MetaCall);
        IEvent::send(nullptr, LayerInternalSettingChange, active, nullptr);
        QCoreApplication::sendPostedEvents(&tabs, QEvent::MetaCall);
        QCOMPARE(writes, marked ? 1 : 0);
    }

    // The edit manager announces the displaced layer at every step of a move
    // drag; its settings stay as they were, so nothing is marked or written.
    void moveDragMarksNothing()
    {
        // The manager answers each ToolTransformChange by displacing the active layer. It exists
        // before the tab is added, so it hears the project being published.
        DataManager manager;
        ProjectTabs tabs;
        int writes = 0;
        tabs.setBackupWriter([&writes](const ProjectState&) { return ++writes > 0; });
        ProjectState state = numberedState(tabs);
        const LayerPtr active = state.layerRoot.layer(LayerRoot::Active);
        const std::vector<float> samples(2 * 4096, 0.25f);
        active->writeSamples(samples.data(), Range{0, 4096}, -1, true);
        active->resetChanges(0);
        // Called on the tab bar itself, before there is a project: the tool is remembered and goes
        // out as the last event of addProject, which is how it reaches the manager.
        tabs.onToolActivate(ToolMoveActivate, 0);
        tabs.addProject(state);
        BusLog log;

        for (int step = 1; step <= 5; ++step) {
            ToolTransform move;
            move.timeOffset = 100.0 * step;
            IEvent::send(nullptr, ToolTransformChange, move, nullptr);
        }
        QCoreApplication::sendPostedEvents(&tabs, QEvent::MetaCall);
        // The five announcements prove that the drag reached the layer; without them the checks
        // below would pass even if nothing had happened.
        QCOMPARE(log.count(LayerExternalSettingChange), 5);
        QVERIFY(!tabs.projects().at(0).modified);
        QCOMPARE(writes, 0);
    }

    void crashGuardAroundDialogs()
    {
        // Installing stores the message in a property of the application and hooks three signals.
        // Removing puts their default action back, so the guard covers just the time between the
        // two calls.
        ProjectTabs::installCrashGuard(QStringLiteral("A critical error happened during file browsing."));
        QCOMPARE(qApp->property("errormessage").toString(),
                 QStringLiteral("A critical error happened during file browsing."));
        for (int signal : {SIGSEGV, SIGILL, SIGABRT})
            QVERIFY(hasHandler(signal, &criticalSignalHandler));
        ProjectTabs::removeCrashGuard();
        for (int signal : {SIGSEGV, SIGILL, SIGABRT})
            QVERIFY(hasHandler(signal, SIG_DFL));
    }
};

// The tab bar is a widget, so the generated main has to create a full QApplication before the
// first test.
QTEST_MAIN(TestProjectTabs)
#include "tst_projecttabs.moc"
