/*
 * Calls the keyboard commands of a ChannelsDisplay that is never shown, and compares the events it
 * sends and the state it leaves with expected values. publish() builds a small project and hands
 * it over as events; Recorder listens to the same events and turns them into short texts, so a
 * test can compare content and order in one step. Setup travels as events too, which is why tests
 * that read the log after setting an area or position clear it just before the command. Display,
 * recorder and project are made afresh for each data row. One test skips the display and asks
 * ProjectNavigation directly.
 */
#include "display/ChannelsDisplay.h"

#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/Metatypes.h"
#include "core/Transform.h"
#include "display/ProjectNavigation.h"
#include "bench/support/LayerFixtures.h"

#include <QLoggingCategory>
#include <QtTest>

#include <memory>

using namespace TestSupport;

namespace {

// The display's events as short texts: "41 3000", "42 3000", "33 0+10000"
// (time start and length), "12 Selection", "16 Select Right", "9 B", "36".
class Recorder : public IEvent
{
public:
    Recorder() : IEvent(QStringLiteral("Recorder")) {}
    QStringList log;
    // Full copies of the areas, since the log text leaves out the frequency range and rounds the
    // time.
    QList<Area> areas;
    // Full copies of the pointer records; the log holds only their id, so the steps have to be
    // checked from here.
    QList<MouseEvent> mice;

    void onLayerContentChange(int id, const LayerRange& range) override
    {
        // A range without a layer is logged as "null" rather than dereferenced, so an unexpected
        // event shows up as a log mismatch instead of a crash.
        log << QStringLiteral("%1 %2").arg(id).arg(range.layer ? range.layer->name() : QStringLiteral("null"));
    }
    void onLayerChange(int id, const LayerPtr& layer) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(layer ? layer->name() : QStringLiteral("null"));
    }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(entry.name());
    }
    void onDisplayAreaChange(int id, const Area& area) override
    {
        areas << area;
        // arg() prints a double with six significant digits, so whole sample numbers read as such
        // only below a million: 100000 gives "100000", but 1000000 would give "1e+06". Keep the
        // project lengths in the rows under that.
        log << QStringLiteral("%1 %2+%3").arg(id).arg(area.time).arg(area.timeLength);
    }
    void onTransportPositionChange(int id, const qint64& position) override
    {
        // Ids 41 and 42 both arrive here. The rows show that moveLeft and moveRight send both,
        // while the jumps and the selecting commands send 41 only.
        log << QStringLiteral("%1 %2").arg(id).arg(position);
    }
    void onMousePositionChange(int id, const MouseEvent& event) override
    {
        mice << event;
        log << QString::number(id);
    }
};

// Builds markers from a text such as "1000 3000+500": a marker at 1000 with length 0, then a
// region from 3000 to 3500. Ids count up from 1 in the order of the text, and an empty text gives
// an empty list.
MarkerList markersOf(const QString& text)
{
    MarkerList markers;
    int id = 1;
    for (const QString& entry : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('+'));
        // value(1) yields an empty string when there is no "+", which toLongLong() turns into 0,
        // the length of a plain marker; at(1) would assert there.
        markers << Marker(id++, Range{parts.at(0).toLongLong(), parts.value(1).toLongLong()}, QString());
    }
    return markers;
}

// Samples per second. The real-valued projects here reach up to half of it, 4000 Hz, which is the
// full height of an area.
constexpr double Rate = 8000.0;

} // namespace

// The keyboard commands of ChannelsDisplay: transport moves, selections,
// layer activation and zoom, with the events each sends.
class TestChannelsNavigation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<ChannelsDisplay> m_display;
    std::unique_ptr<Recorder> m_recorder;
    // The format of the last publish(), kept so that a test can make further layers that match the
    // project.
    SamplingFormat m_format;
    // The tests go on changing this root after publish() and read the selection and active layer
    // back from it, so it must stay alive as long as the display.
    std::unique_ptr<LayerRoot> m_root;

    // A one-channel project of `format` whose layer "L" covers [0, length),
    // published to the display.
    void publish(const SamplingFormat& format, qint64 length)
    {
        // The layer is in place before the root is announced, and the format is sent ahead of the
        // root that uses it. Neither event has a handler in Recorder, so publishing leaves the log
        // empty.
        m_format = format;
        m_root = std::make_unique<LayerRoot>(format);
        LayerPtr layer = makeLayer(format, Range{0, length}, true);
        plain(layer)->m_name = QStringLiteral("L");
        m_root->layer(LayerRoot::Project)->appendChild(layer, false);
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, LayerRootChange, *m_root, nullptr);
    }

    LayerPtr selection() const { return m_root->layer(LayerRoot::Selection); }

    // Selects by copying the project's samples in `range` into the selection layer. The selection
    // is thus nothing but the range that layer covers, which movesAndSelections() reads back with
    // range(false).
    void select(Range range)
    {
        selection()->copyFrom(m_root->layer(LayerRoot::Project), range);
        selection()->takeModifiedRange();
    }

    // Returns the first layer of that name, or null when there is none. Callers pass the result
    // straight to setActiveLayer(), so a name in a data row must match the layer's name exactly.
    LayerPtr findLayer(const QString& name) const
    {
        for (const LayerPtr& layer : m_root->allLayers()) {
            if (layer->name() == name)
                return layer;
        }
        return {};
    }

    // Sends the same event that the display sends when its view changes, so the recorder logs it
    // as well; the same holds for setPosition() and the position.
    void setArea(const Area& area) { IEvent::send(nullptr, DisplayAreaChange, area, nullptr); }
    void setPosition(qint64 position) { IEvent::send(nullptr, TransportPositionChange, position, nullptr); }

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources explicitly, which Qt needs when they are linked from
        // a static library.
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    }

    // Qt Test runs this before each test function and each data row. The session folder comes
    // first so that it is there when the display is constructed.
    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_display = std::make_unique<ChannelsDisplay>();
        m_recorder = std::make_unique<Recorder>();
    }

    // Tears down in the reverse order of use: the recorder stops listening first, and the display
    // goes before the root it was given and the session folder it ran in.
    void cleanup()
    {
        m_recorder.reset();
        m_display.reset();
        m_root.reset();
        m_session.reset();
    }

    // A 10000-sample project with the layer "L" over all of it; the view
    // shows [0, span). "active": "L", an empty layer "E", or none.
    void movesAndSelections_data()
    {
        // Each row names the slot to call, then the state before it, then the state and the exact
        // event log expected after it. The slot is found by name at run time, so a renamed slot
        // fails the test rather than the build.
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<double>("span");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("markers");
        QTest::addColumn<QString>("selected"); // "start+length", "" for none
        QTest::addColumn<QString>("active");
        QTest::addColumn<qint64>("newPosition");
        QTest::addColumn<QString>("newSelected");
        QTest::addColumn<QStringList>("log");

        // Gives three places to stop at: 1000, and the region's two ends, 3000 and 3500.
        const QString m = QStringLiteral("1000 3000+500");
        // One percent of a span of 50 is half a sample, so the step is raised to 1. The new
        // position 4999 lies beyond the view [0, 50), which shifts just far enough to end there:
        // 4949 + 50 = 4999.
        QTest::newRow("moveLeft: a sample at least") << QByteArray("moveLeft") << 50.0 << qint64(5000) << m << ""
                                                     << "" << qint64(4999) << ""
                                                     << QStringList{"41 4999", "42 4999", "33 4949+50"};
        QTest::newRow("moveLeft: 1 % of the span") << QByteArray("moveLeft") << 10000.0 << qint64(5000) << m << ""
                                                   << "" << qint64(4900) << ""
                                                   << QStringList{"41 4900", "42 4900", "33 0+10000"};
        // The step of 100 would lead to 10100, so the position is held at the project's end,
        // 10000. The events are sent even though nothing moved.
        QTest::newRow("moveRight stays at the end") << QByteArray("moveRight") << 10000.0 << qint64(10000) << m
                                                    << "" << "" << qint64(10000) << ""
                                                    << QStringList{"41 10000", "42 10000", "33 0+10000"};
        // Only places strictly after the position count; otherwise a position on the marker at
        // 1000 would never get past it.
        QTest::newRow("next marker: the region's start") << QByteArray("moveToNextMarker") << 10000.0
                                                         << qint64(1000) << m << "" << "" << qint64(3000) << ""
                                                         << QStringList{"41 3000", "33 0+10000"};
        QTest::newRow("next marker: the region's end") << QByteArray("moveToNextMarker") << 10000.0 << qint64(3000)
                                                       << m << "" << "" << qint64(3500) << ""
                                                       << QStringList{"41 3500", "33 0+10000"};
        QTest::newRow("next marker: none left") << QByteArray("moveToNextMarker") << 10000.0 << qint64(3500) << m
                                                << "" << "" << qint64(3500) << ""
                                                << QStringList{"41 3500", "33 0+10000"};
        QTest::newRow("previous marker: none before") << QByteArray("moveToPreviousMarker") << 10000.0
                                                      << qint64(1000) << m << "" << "" << qint64(1000) << ""
                                                      << QStringList{"41 1000", "33 0+10000"};
        // There are no markers here, so the stop at 500 comes from the end of the selection [200,
        // 500). Next-event steps take in more than markers.
        QTest::newRow("next event: the selection's end") << QByteArray("moveToNextEvent") << 2000.0 << qint64(300)
                                                         << "" << "200+300" << "" << qint64(500) << "200+300"
                                                         << QStringList{"41 500", "33 0+2000"};
        // The last event before 9000 is the region's end, 3500. The view [0, 2000) keeps its
        // length and shifts until it ends there, so it starts at 1500.
        QTest::newRow("previous event, view follows") << QByteArray("moveToPreviousEvent") << 2000.0
                                                      << qint64(9000) << m << "" << "" << qint64(3500) << ""
                                                      << QStringList{"41 3500", "33 1500+2000"};
        QTest::newRow("end of layer") << QByteArray("moveToEndOfLayer") << 10000.0 << qint64(10) << m << "" << "L"
                                      << qint64(10000) << "" << QStringList{"41 10000", "33 0+10000"};
        // An empty layer has no start to go to, so no position is sent, yet the view is still sent
        // once. With no active layer, as in the next row, nothing is sent at all.
        QTest::newRow("start of an empty layer: the view only") << QByteArray("moveToStartOfLayer") << 10000.0
                                                                << qint64(700) << m << "" << "E" << qint64(700)
                                                                << "" << QStringList{"33 0+10000"};
        QTest::newRow("start of layer without one: nothing") << QByteArray("moveToStartOfLayer") << 10000.0
                                                             << qint64(700) << m << "" << "" << qint64(700) << ""
                                                             << QStringList{};
        QTest::newRow("start of project") << QByteArray("moveToStartOfProject") << 10000.0 << qint64(700) << m
                                          << "" << "" << qint64(0) << "" << QStringList{"41 0", "33 0+10000"};

        // Selecting steps by 100 on a span of 5000, two percent, where moving steps by one. The
        // position 500 is the selection's end, so the other end, 200, stays put and [200, 500)
        // grows to [200, 600).
        QTest::newRow("selectRight from the selection's end")
            << QByteArray("selectRight") << 5000.0 << qint64(500) << m << "200+300" << "" << qint64(600) << "200+400"
            << QStringList{"12 Selection", "16 Select Right", "41 600", "33 0+5000"};
        // The same end moves back from 500 to 400, so the selection shrinks instead of starting
        // anew.
        QTest::newRow("selectLeft from the selection's end")
            << QByteArray("selectLeft") << 5000.0 << qint64(500) << m << "200+300" << "" << qint64(400) << "200+200"
            << QStringList{"12 Selection", "16 Select Left", "41 400", "33 0+5000"};
        QTest::newRow("selectLeft: a sample at least")
            << QByteArray("selectLeft") << 50.0 << qint64(20) << m << "" << "" << qint64(19) << "19+1"
            << QStringList{"12 Selection", "16 Select Left", "41 19", "33 0+50"};
        // The position 300 lies inside [200, 500) but on neither end, so there is no end to drag.
        // The old selection is replaced by the stretch from the old position to the new one, 300
        // to 800.
        QTest::newRow("next marker from inside a selection")
            << QByteArray("selectNextMarker") << 10000.0 << qint64(300) << "800" << "200+300" << "" << qint64(800)
            << "300+500" << QStringList{"12 Selection", "16 Select Next", "41 800", "33 0+10000"};
        // Here the position is the selection's start, so the end at 3200 stays and the start moves
        // to 1000, giving a length of 2200.
        QTest::newRow("previous event from the selection's start")
            << QByteArray("selectPreviousEvent") << 10000.0 << qint64(3000) << m << "3000+200" << ""
            << qint64(1000) << "1000+2200"
            << QStringList{"12 Selection", "16 Select Previous", "41 1000", "33 0+10000"};
        // Unlike moveToStartOfLayer on an empty layer, the selecting command does not even send
        // the view, and the selection is left as it was.
        QTest::newRow("start of an empty layer: nothing")
            << QByteArray("selectStartOfLayer") << 10000.0 << qint64(700) << m << "200+300" << "E" << qint64(700)
            << "200+300" << QStringList{};
        QTest::newRow("start of layer")
            << QByteArray("selectStartOfLayer") << 10000.0 << qint64(700) << m << "" << "L" << qint64(0) << "0+700"
            << QStringList{"12 Selection", "16 Select Start of Layer", "41 0", "33 0+10000"};
        QTest::newRow("end of project")
            << QByteArray("selectEndOfProject") << 2000.0 << qint64(5000) << m << "" << "" << qint64(10000)
            << "5000+5000" << QStringList{"12 Selection", "16 Select End of Project", "41 10000", "33 8000+2000"};
    }

    void movesAndSelections()
    {
        QFETCH(QByteArray, slot);
        QFETCH(double, span);
        QFETCH(qint64, position);
        QFETCH(QString, markers);
        QFETCH(QString, selected);
        QFETCH(QString, active);
        QFETCH(qint64, newPosition);
        QFETCH(QString, newSelected);
        QFETCH(QStringList, log);

        publish(makeFormat(1, SamplingFormat::Real, Rate), 10000);
        // Added in every row, not only where it is active, so the other rows also show that an
        // empty layer does not disturb the stops or the project's end.
        const LayerPtr empty = newLayer(m_format, 0, true, QStringLiteral("E"));
        m_root->layer(LayerRoot::Project)->appendChild(empty, false);
        if (!active.isEmpty())
            m_root->setActiveLayer(findLayer(active));
        if (!selected.isEmpty()) {
            const QStringList parts = selected.split(QLatin1Char('+'));
            select(Range{parts.at(0).toLongLong(), parts.at(1).toLongLong()});
        }
        IEvent::send(nullptr, MarkerListChange, markersOf(markers), nullptr);
        setArea(Area{0.0, 0.0, span, Rate / 2.0});
        setPosition(position);
        // Drops what the setup above has logged, so that the comparison sees the command's own
        // events only.
        m_recorder->log.clear();

        // invokeMethod() returns false for an unknown slot name. The display lives in this thread,
        // so the slot runs directly and the log is complete on return.
        QVERIFY(QMetaObject::invokeMethod(m_display.get(), slot.constData()));
        QCOMPARE(m_recorder->log, log);
        QCOMPARE(m_display->transportPosition(), newPosition);
        const Range now = selection()->range(false);
        // An empty selection compares as "" wherever it starts, because a row has no way to state
        // the start of an empty range.
        QCOMPARE(now.isEmpty() ? QString() : QStringLiteral("%1+%2").arg(now.start).arg(now.length), newSelected);
    }

    void selectionEndsAreTimeEventsEvenWhenEmpty()
    {
        const SamplingFormat format = makeFormat(1, SamplingFormat::Real, Rate);
        LayerRoot root(format);
        root.layer(LayerRoot::Project)->appendChild(makeLayer(format, Range{100, 900}, false), false);
        root.layer(LayerRoot::Project)->appendChild(newLayer(format, 5000, false), false);
        const Range empty = root.layer(LayerRoot::Selection)->range(false);
        QVERIFY(empty.isEmpty());
        // The layer gives 100 and 1000 (start 100 plus length 900), the markers 50, 2000 and 2010.
        // The 0 stands for both ends of the empty selection and is listed once. The empty layer
        // made with 5000 adds nothing.
        QCOMPARE(ProjectNavigation::timeEvents(root, markersOf("50 2000+10")),
                 QVector<qint64>({0, 50, 100, 1000, 2000, 2010}));
        // The expected range needs its own parentheses, as the macro would otherwise split it at
        // the comma inside the braces.
        QCOMPARE(ProjectNavigation::projectRange(root), (Range{100, 900}));
    }

    // Layers A, G (open, holding G1) and B step as A, G, G1, B.
    void activation_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("above steps back") << QByteArray("activateAbove") << "G1" << true << "G";
        QTest::newRow("below steps on") << QByteArray("activateBelow") << "G1" << true << "B";
        // At either end of the list the same layer is activated again, so the event is still
        // expected although the active layer does not change.
        QTest::newRow("below the last stays") << QByteArray("activateBelow") << "B" << true << "B";
        QTest::newRow("above the first stays") << QByteArray("activateAbove") << "A" << true << "A";
        QTest::newRow("none, above: the first") << QByteArray("activateAbove") << "" << true << "A";
        QTest::newRow("none, below: the first") << QByteArray("activateBelow") << "" << true << "A";
        // With G closed the steps are A, G, B. G1 is active but not among them, so the command has
        // no place to step from and behaves as if no layer were active.
        QTest::newRow("hidden in a closed group: the first") << QByteArray("activateBelow") << "G1" << false << "A";
    }

    void activation()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QString, active);
        QFETCH(bool, open);
        QFETCH(QString, chosen);
        publish(makeFormat(1, SamplingFormat::Real, Rate), 100);
        const LayerPtr project = m_root->layer(LayerRoot::Project);
        // Removes the layer "L" that publish() added, which would otherwise be one of the steps.
        project->removeAllChildren();
        const LayerPtr a = newLayer(m_format, 0, false, QStringLiteral("A"));
        const LayerPtr g = newGroup(m_format, QStringLiteral("G"), open, false);
        const LayerPtr g1 = newLayer(m_format, 0, false, QStringLiteral("G1"));
        const LayerPtr b = newLayer(m_format, 0, false, QStringLiteral("B"));
        g->appendChild(g1, false);
        project->appendChild(a, false);
        project->appendChild(g, false);
        project->appendChild(b, false);
        if (!active.isEmpty())
            m_root->setActiveLayer(findLayer(active));

        QVERIFY(QMetaObject::invokeMethod(m_display.get(), slot.constData()));
        // The log is not cleared beforehand, so this also checks that building the layers and
        // setting the active one records nothing, and that the command sends exactly one event.
        QCOMPARE(m_recorder->log, QStringList{QStringLiteral("9 ") + chosen});
        QCOMPARE(m_root->layer(LayerRoot::Active)->name(), chosen);
    }

    // Zooms keep the centre, stay inside the project, send the area and
    // then the pointer record with its pixel extents rescaled.
    void zoom_data()
    {
        QTest::addColumn<QByteArray>("slot");
        QTest::addColumn<int>("sampleType");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<Area>("area");
        QTest::addColumn<Area>("expected");
        // The factors go through float as the zoom's own do. Over 10000 samples the rounding can
        // shift an edge by more than the 1e-6 that zoom() tolerates, so plain doubles would not
        // match.
        const double f = double(float(std::pow(2.0, -0.25)));
        const double g = double(float(std::pow(2.0, 0.25)));
        const double n = Rate / 2.0;
        // The centre is 50000 in time and 2000 in frequency. With f about 0.8409 the time length
        // becomes 8409, starting near 45795.5, and the frequency length 1681.8, starting near
        // 1159.1.
        QTest::newRow("in, centred") << QByteArray("zoomIn") << 1 << false << Area{45000, 1000, 10000, 2000}
                                     << Area{50000 - 5000 * f, 2000 - 1000 * f, 10000 * f, 2000 * f};
        // The view's centre, 104000, lies past the project's end. Keeping it would place the whole
        // zoomed view around that point, so the view is shifted back to end at 100000.
        QTest::newRow("in, pushed inside") << QByteArray("zoomTimeIn") << 1 << false << Area{99000, 0, 10000, n}
                                           << Area{100000 - 10000 * f, 0, 10000 * f, n};
        // 90000 times 1.1892 is about 107029, more than the project has, so the length is cut to
        // 100000. The frequency range already has its full height and stays.
        QTest::newRow("out beyond the project") << QByteArray("zoomOut") << 1 << false << Area{0, 0, 90000, n}
                                                << Area{0, 0, 100000, n};
        QTest::newRow("time out, inside") << QByteArray("zoomTimeOut") << 1 << false
                                          << Area{40000, 500, 10000, 1000}
                                          << Area{45000 - 5000 * g, 500, 10000 * g, 1000};
        // The lock puts the bottom at 0 even though the view started at 1000, so the centre is
        // given up and only the length follows the factor.
        QTest::newRow("freq in, real, locked") << QByteArray("zoomFreqIn") << 1 << true
                                               << Area{0, 1000, 100000, 2000} << Area{0, 0, 100000, 2000 * f};
        QTest::newRow("freq out, complex, locked: centred on 0")
            << QByteArray("zoomFreqOut") << 2 << true << Area{0, 0, 100000, 2000}
            << Area{0, -1000 * g, 100000, 2000 * g};
        QTest::newRow("freq in, complex, unlocked") << QByteArray("zoomFreqIn") << 2 << false
                                                    << Area{0, 1000, 100000, 2000}
                                                    << Area{0, 2000 - 1000 * f, 100000, 2000 * f};
        // Zooming in stops at a sample and, without a transform, at 1 Hz
        // (the factor that reaches it is a float too), keeping the centre;
        // it never widens what is already narrower.
        const double sample = double(float(1.0 / 1.1)) * 1.1;
        // A full step would give 1.1 * 0.8409 = 0.925 samples. The factor is limited to 1 / 1.1
        // instead, which ends at one sample.
        QTest::newRow("time in stops at a sample") << QByteArray("zoomTimeIn") << 1 << false
                                                   << Area{40000, 1000, 1.1, 2000}
                                                   << Area{40000 + (1.1 - sample) / 2.0, 1000, sample, 2000};
        QTest::newRow("in at a sample and a hertz") << QByteArray("zoomIn") << 1 << false << Area{50000, 1000, 1, 1}
                                                    << Area{50000, 1000, 1, 1};
        QTest::newRow("in below a sample") << QByteArray("zoomIn") << 1 << false << Area{50000, 1000, 0.5, 0.5}
                                           << Area{50000, 1000, 0.5, 0.5};
    }

    void zoom()
    {
        QFETCH(QByteArray, slot);
        QFETCH(int, sampleType);
        QFETCH(bool, lock);
        QFETCH(Area, area);
        QFETCH(Area, expected);
        publish(makeFormat(1, sampleType, Rate), 100000);
        IEvent::send(nullptr, DisplayLockBottomTo0Enable, lock, nullptr);
        setArea(area);
        // Distinct time and frequency steps, so that a mix-up of the two axes would show in the
        // checks below.
        MouseEvent mouse;
        mouse.time = 7.0;
        mouse.timeStep = 2.0;
        mouse.freqStep = 3.0;
        mouse.pressure = 0.0f;
        IEvent::send(nullptr, MousePositionChange, mouse, nullptr);
        m_recorder->log.clear();
        m_recorder->areas.clear();
        m_recorder->mice.clear();

        QVERIFY(QMetaObject::invokeMethod(m_display.get(), slot.constData()));
        QCOMPARE(m_recorder->log.size(), 2);
        QVERIFY(m_recorder->log.at(0).startsWith(QLatin1String("33 ")));
        QCOMPARE(m_recorder->log.at(1), QStringLiteral("36"));
        // at(0) is valid here because a failed QCOMPARE or QVERIFY above returns from the
        // function, and the "33" entry was logged together with an area.
        const Area& got = m_recorder->areas.at(0);
        QVERIFY2(qAbs(got.time - expected.time) < 1e-6 && qAbs(got.timeLength - expected.timeLength) < 1e-6
                     && qAbs(got.frequency - expected.frequency) < 1e-6
                     && qAbs(got.frequencyLength - expected.frequencyLength) < 1e-6,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(got.time, 0, 'f', 4)
                                .arg(got.frequency, 0, 'f', 4)
                                .arg(got.timeLength, 0, 'f', 4)
                                .arg(got.frequencyLength, 0, 'f', 4)));
        const MouseEvent& sent = m_recorder->mice.at(0);
        // The steps from before the zoom are kept as the last ones, while the pointer's time stays
        // at 7: only the extents are rescaled, not the place.
        QCOMPARE(sent.lastTimeStep, 2.0);
        QCOMPARE(sent.lastFreqStep, 3.0);
        QCOMPARE(sent.time, 7.0);
        // The ratio is that of the lengths really shown, not the nominal zoom factor. Where 90000
        // is cut to 100000, the step becomes 2 * 100000 / 90000 = 2.22 rather than 2.38.
        QVERIFY(qAbs(sent.timeStep - 2.0 * expected.timeLength / area.timeLength) < 1e-9);
        QVERIFY(qAbs(sent.freqStep - 3.0 * expected.frequencyLength / area.frequencyLength) < 1e-9);
    }

    void zoomFullyOutShowsTheProject()
    {
        publish(makeFormat(1, SamplingFormat::Real, Rate), 100000);
        IEvent::send(nullptr, DisplayLockBottomTo0Enable, true, nullptr);
        setArea(Area{10, 20, 30, 40});
        m_recorder->log.clear();
        m_display->zoomFullyOut();
        // Unlike the other zooms, this one sends the area alone, with no pointer record after it.
        QCOMPARE(m_recorder->log, QStringList{"33 0+100000"});
        QCOMPARE(m_display->area(), (Area{0, 0, 100000, Rate / 2.0}));
    }

    // An empty project: moves go to 0 and zooms show a zero area, and the
    // pointer record keeps finite steps.
    void emptyProject()
    {
        publish(makeFormat(1, SamplingFormat::Real, Rate), 0);
        setArea(Area{});
        // Lies outside the empty project on purpose: moveRight must bring it back to 0, not step
        // on from 300.
        setPosition(300);
        m_display->moveRight();
        QCOMPARE(m_display->transportPosition(), qint64(0));
        MouseEvent mouse;
        mouse.timeStep = 2.0;
        IEvent::send(nullptr, MousePositionChange, mouse, nullptr);
        m_display->zoomIn();
        QCOMPARE(m_display->area(), Area());
        // Both lengths are 0 here, so rescaling by their ratio would be 0 / 0 and give NaN; the
        // step has to stay as it was.
        QCOMPARE(m_display->mouse().timeStep, 2.0);
    }
};

// Creates the application object before the test object, as widgets need one. The moc output is
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestChannelsNavigation)
#include "tst_channelsnavigation.moc"
