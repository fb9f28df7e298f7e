/*
 * Drives a TimeLine widget with synthesized mouse, wheel, touch and context-menu input, then
 * checks what it announces and what it paints. Behaviour tests build a Ruler, whose BusRecorder
 * logs the messages the widget sends out, and compare the log, the recorded areas or the selection
 * layer with expected values. Painting tests grab the widget into an image and count or locate
 * pixels by colour. Held modifiers and the touch clock come from an InputStateStub rather than
 * from the events. Both test classes run in turn from main() under one QApplication, and a failure
 * in either gives a nonzero exit status.
 */
#include "display/TimeLine.h"

#include "bench/support/LayerFixtures.h"
#include "core/Metatypes.h"
#include "core/Transform.h"
#include "tests/display/BusRecorder.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

// Lets QFETCH and addColumn carry these types through QVariant. The macro specialises a Qt
// template, so it has to stay at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(MarkerList)

namespace {

constexpr int Width = 1000;
constexpr int Height = 50; // band boundary at 30
// A y inside the marker band, where drags pan or move markers. TimeBandY lies below the boundary,
// where a press moves the transport or selects.
constexpr int MarkerBandY = 10;
constexpr int TimeBandY = 40;

// A ruler over a project of 20000 samples showing samples 0 to 10000, 10
// samples a pixel, markers shown, with a recorder on the bus.
struct Ruler
{
    // Members are built in this order, so the recorder already listens when the constructor body
    // runs. Many tests compare the log without clearing it first, so the setup must not cause a
    // message that the recorder logs.
    LayerRoot root{stereo()};
    TimeLine timeline;
    BusRecorder bus;

    // The default area gives 10000 / 1000 = 10 samples a pixel, and the pointer rows rely on it: x
    // = 150 means sample 1500. Area takes the start time first and the time length third.
    explicit Ruler(const MarkerList& markers = {}, int width = Width, Area area = {0, 0, 10000, 24000})
    {
        // The length of this layer is the project's end: it is the 20000 that marker and transport
        // drags are clamped to, and the length that Zoom Out shows.
        root.layer(LayerRoot::Project)->appendChild(makeLayer(stereo(), {0, 20000}, false), false);
        timeline.resize(width, Height);
        // The handlers are called on the widget itself instead of sending the events over the bus,
        // so the setup adds no entries of its own to the log.
        timeline.onSamplingFormatChange(SamplingFormatChange, stereo());
        timeline.onLayerRootChange(LayerRootChange, root);
        timeline.onDisplayAreaChange(DisplayAreaChange, area);
        timeline.onDisplayEnable(DisplayMarkersEnable, true);
        timeline.onMarkerListChange(MarkerListChange, markers);
    }

    LayerPtr selection() const { return root.layer(LayerRoot::Selection); }

    // The event carries NoModifier in every case. A test that needs Shift or Ctrl sets them on an
    // InputStateStub that lives while the events are sent. sendEvent() delivers synchronously, so
    // the log is complete on return.
    void mouse(QEvent::Type type, QPoint position)
    {
        // Qt's convention: `button` is the one that caused the event, so none for a move, and
        // `buttons` is the state afterwards, so none once the left button is released.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, timeline.mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&timeline, &event);
    }

    // "p100,10 m150,10 r150,10 d100,40": press, move, release, double-click.
    void play(const QString& script)
    {
        for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Everything after the letter is "x,y". A minus sign survives, so "m-50,10" moves to x
            // = -50, left of the widget.
            const QStringList xy = step.mid(1).split(QLatin1Char(','));
            const QPoint position(xy.at(0).toInt(), xy.at(1).toInt());
            switch (step.at(0).toLatin1()) {
            case 'p': mouse(QEvent::MouseButtonPress, position); break;
            case 'm': mouse(QEvent::MouseMove, position); break;
            case 'r': mouse(QEvent::MouseButtonRelease, position); break;
            case 'd': mouse(QEvent::MouseButtonDblClick, position); break;
            // QFAIL marks the test as failed and returns from play() only, so the rest of the
            // script is dropped while the calling test goes on.
            default: QFAIL("unknown step");
            }
        }
    }

    // Opens the menu at pixel x and closes it again. The widget keeps what it worked out on
    // opening, so an action triggered afterwards still refers to x: after openMenu(123) a new
    // marker lands at sample 1230.
    void openMenu(int x)
    {
        const QPoint position(x, MarkerBandY);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, timeline.mapToGlobal(position));
        QApplication::sendEvent(&timeline, &event);
        timeline.contextMenu()->hide();
    }

    // Finds a menu entry by its exact text, without searching submenus, and returns null when none
    // matches. Callers use the result unchecked, so the texts in the tests have to follow those in
    // the menu.
    QAction* action(const QString& text) const
    {
        for (QAction* candidate : timeline.contextMenu()->actions()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
};

// Length 0 makes a point marker, a greater length a region with a start edge and an end edge.
Marker marker(int id, qint64 position, qint64 length, const QString& description = QString())
{
    return Marker(id, Range{position, length}, description);
}

// Sets widget-relative positions only. `start` is where the finger went down, `last` its place in
// the previous event and `now` its current place; gestures are measured from the differences.
QTouchEvent::TouchPoint touchPoint(int id, QPointF start, QPointF last, QPointF now, Qt::TouchPointState state)
{
    QTouchEvent::TouchPoint point(id);
    point.setStartPos(start);
    point.setLastPos(last);
    point.setPos(now);
    point.setState(state);
    return point;
}

void sendTouch(QWidget* widget, QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points)
{
    // Created at the first call, when the application already exists, and reused so that all
    // touches in the run come from one device.
    static QTouchDevice* device = QTest::createTouchDevice();
    // A touch event also carries the union of its points' states, which has to agree with the
    // points themselves.
    Qt::TouchPointStates states;
    for (const QTouchEvent::TouchPoint& point : points)
        states |= point.state();
    QTouchEvent event(type, device, Qt::NoModifier, states, points);
    QApplication::sendEvent(widget, &event);
}

// Looks at the time axis alone, which is where a pinch with no distance between the fingers could
// bring in a division by zero.
bool isFinite(const Area& area)
{
    return std::isfinite(area.time) && std::isfinite(area.timeLength);
}

} // namespace

// Each test function builds its own Ruler, so messages from one case don't reach the log of
// another. If initTestCase() fails, QtTest skips the remaining functions.
class TestTimeLine : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void registersOnTheBus()
    {
        TimeLine timeline;
        QCOMPARE(IEvent::listenerName(&timeline), QStringLiteral("TimeLine"));
        // qt_metacast() returns a void pointer, so the cast back to IEvent* can't adjust it. It
        // has to be the address of the IEvent base already, which may differ from the address of
        // the widget itself.
        QCOMPARE(static_cast<IEvent*>(timeline.qt_metacast("IEvent")), static_cast<IEvent*>(&timeline));
    }

    // Each row gives markers, held modifiers, a script for Ruler::play(), the exact log, and the
    // selection left at the end. An empty Range stands for no selection.
    void pointerSequences_data()
    {
        QTest::addColumn<MarkerList>("markers");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<Range>("selection");

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
        // 10 samples a pixel: a marker at 1099 lies 9.9 pixels from x = 100, one at 1100 10 pixels.
        QTest::newRow("edge 9.9 px away grabbed") << MarkerList{marker(1, 1099, 0)} << none << "p100,10 m150,10 r150,10"
                                                   << QStringList{"14 1:1500+0", "16 Marker Move"} << Range{};
        // The grab distance is exclusive: at 10 pixels the edge is missed and the drag pans.
        // Moving 10 pixels left shifts the start by 10 * 10 = 100 samples, with the length
        // unchanged.
        QTest::newRow("edge 10 px away pans") << MarkerList{marker(1, 1100, 0)} << none << "p100,10 m90,10 r90,10"
                                               << QStringList{"33 100+10000"} << Range{};
        // The edges lie at x = 105 and x = 115, both 5 pixels from the pointer. The first marker
        // in the list wins.
        QTest::newRow("tie keeps the earlier marker")
            << MarkerList{marker(1, 1050, 0), marker(2, 1150, 0)} << none << "p110,10 m130,10 r130,10"
            << QStringList{"14 1:1300+0 2:1150+0", "16 Marker Move"} << Range{};
        // Start and end lie at x = 100 and x = 110, both 5 pixels away, and the start is taken.
        // Dragged to 2000, it passes the end at 1100, so the region becomes 2000+1 rather than
        // getting a negative length.
        QTest::newRow("tie keeps the start edge; start past the end leaves length 1 at the pointer")
            << MarkerList{marker(1, 1000, 100)} << none << "p105,10 m200,10 r200,10"
            << QStringList{"14 1:2000+1", "16 Marker Move"} << Range{};
        // The end lies at x = 150, one pixel from the press. Dragged to 500, it falls before the
        // start, which stays at 1000 while the length is held at 1.
        QTest::newRow("end before the start leaves length 1 at the position")
            << MarkerList{marker(1, 1000, 500)} << none << "p151,10 m50,10 r50,10"
            << QStringList{"14 1:1000+1", "16 Marker Move"} << Range{};
        // x = -50 would be sample -500 and is held at 0; x = 5000 would be sample 50000 and is
        // held at 20000. Each move sends the list, the release adds the closing entry.
        QTest::newRow("marker drag stops at the project's ends")
            << MarkerList{marker(1, 1000, 0)} << none << "p100,10 m-50,10 m5000,10 r5000,10"
            << QStringList{"14 1:0+0", "14 1:20000+0", "16 Marker Move"} << Range{};
        // Without a move no marker list is sent, yet the release still logs its entry.
        QTest::newRow("press and release on an edge") << MarkerList{marker(1, 1000, 0)} << none << "p100,10 r100,10"
                                                       << QStringList{"16 Marker Move"} << Range{};
        // The press and the move each log a pair of entries. The transport goes to the start of
        // the selection, so it stays at 1000 while the pointer moves on to 1500.
        QTest::newRow("shift alone selects") << MarkerList{} << shift << "p100,40 m150,40 r150,40"
                                             << QStringList{"12", "41 1000", "12", "41 1000", "16 Time Select"}
                                             << Range{1000, 500};
        // The first move selects 1000 to 1500. Going back to 800 moves the start and keeps the end
        // at 1500, hence 800+700 and not the 200 samples between the press and the pointer.
        QTest::newRow("selection dragged back before its start")
            << MarkerList{} << shift << "p100,40 m150,40 m80,40 r80,40"
            << QStringList{"12", "41 1000", "12", "41 1000", "12", "41 800", "16 Time Select"} << Range{800, 700};
        // Ctrl takes the selecting effect away from Shift. Here the release logs a 42 entry
        // because a move came before it; a plain press and release logs the 41 entry alone.
        QTest::newRow("shift with ctrl only moves the transport")
            << MarkerList{} << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << "p100,40 m150,40 r150,40"
            << QStringList{"41 1000", "41 1500", "42 1500"} << Range{};
        // The first click only moves the transport. The double-click then acts like a press with
        // Shift: the following move selects, and the release closes the selection.
        QTest::newRow("double-click in the time band selects")
            << MarkerList{} << none << "p100,40 r100,40 d100,40 m150,40 r150,40"
            << QStringList{"41 1000", "12", "41 1000", "12", "41 1000", "16 Time Select"} << Range{1000, 500};
        // A move that stays on the pressed sample would select nothing, so the start goes one
        // sample back: 999+1, with the transport at 999.
        QTest::newRow("first selection move onto the transport")
            << MarkerList{} << shift << "p100,40 m100,40 r100,40"
            << QStringList{"12", "41 1000", "12", "41 999", "16 Time Select"} << Range{999, 1};
        // The pointer is one pixel from the start edge. The selection takes the region's own
        // range, and the transport goes to its start, not to sample 1010 under the pointer.
        QTest::newRow("double-click on a region selects it") << MarkerList{marker(1, 1000, 500)} << none << "d101,10"
                                                              << QStringList{"12", "16 Select Region", "41 1000"}
                                                              << Range{1000, 500};
        // A marker has no length to select, so only the transport moves, to the marker's 1000 and
        // not to the pointer's 1010.
        QTest::newRow("double-click on a marker moves the transport")
            << MarkerList{marker(1, 1000, 0)} << none << "d101,10" << QStringList{"41 1000"} << Range{};
        QTest::newRow("double-click away from markers does nothing")
            << MarkerList{marker(1, 1000, 0)} << none << "d300,10" << QStringList{} << Range{};
        // The row of time labels (20 to 29 here) names the times: a press
        // there goes to its time as in the time band, except on an edge.
        QTest::newRow("click on a time label") << MarkerList{} << none << "p100,25 r100,25" << QStringList{"41 1000"}
                                                << Range{};
        QTest::newRow("drag from a time label") << MarkerList{} << none << "p100,21 m150,21 r150,21"
                                                 << QStringList{"41 1000", "41 1500", "42 1500"} << Range{};
        QTest::newRow("time label with shift selects")
            << MarkerList{} << shift << "p100,25 m150,25 r150,25"
            << QStringList{"12", "41 1000", "12", "41 1000", "16 Time Select"} << Range{1000, 500};
        // A near edge takes precedence over the label row, with the same 9.9 pixels as in the
        // marker band.
        QTest::newRow("marker edge in the label row grabbed")
            << MarkerList{marker(1, 1099, 0)} << none << "p100,25 m150,25 r150,25"
            << QStringList{"14 1:1500+0", "16 Marker Move"} << Range{};
        QTest::newRow("double-click on a time label selects")
            << MarkerList{} << none << "p100,25 r100,25 d100,25 m150,25 r150,25"
            << QStringList{"41 1000", "12", "41 1000", "12", "41 1000", "16 Time Select"} << Range{1000, 500};
        // y = 3 lies above the label row, so the drag pans as elsewhere in the marker band.
        QTest::newRow("above the labels still pans") << MarkerList{} << none << "p100,3 m90,3 r90,3"
                                                      << QStringList{"33 100+10000"} << Range{};
        // The press isn't clamped and goes to sample 25000, past the project's end at 20000. The
        // move and the release are clamped.
        QTest::newRow("press outside the project, drag clamped")
            << MarkerList{} << none << "p2500,40 m3000,40 r3000,40"
            << QStringList{"41 25000", "41 20000", "42 20000"} << Range{};
    }

    void pointerSequences()
    {
        QFETCH(MarkerList, markers);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QFETCH(Range, selection);

        // Has to outlive the script, since the widget learns of the held modifiers through it
        // while the events arrive.
        InputStateStub input;
        input.modifiers = modifiers;
        Ruler ruler(markers);
        ruler.play(script);
        QCOMPARE(ruler.bus.log, expected);
        // An empty selection layer is mapped to a default Range, so rows that expect no selection
        // don't depend on what range() gives for an empty layer.
        const Range selected = ruler.selection()->isEmpty() ? Range{} : ruler.selection()->range(false);
        QCOMPARE(selected, selection);
    }

    void panAndMarkerDragNeedAValidFormat()
    {
        Ruler ruler({marker(1, 1000, 0)});
        ruler.timeline.onSamplingFormatChange(SamplingFormatChange, SamplingFormat());
        QVERIFY(!ruler.timeline.isVisible());
        // Two drags: the first grabs the marker at x = 100, the second starts far from it.
        // sendEvent() reaches the widget even while it is hidden. Neither a marker list nor an
        // area may follow, only the entry for the first release.
        ruler.play("p100,10 m150,10 r150,10 p500,10 m450,10 r450,10");
        QCOMPARE(ruler.bus.log, QStringList{"16 Marker Move"});
    }

    void newMarkerIds_data()
    {
        QTest::addColumn<MarkerList>("markers");
        QTest::addColumn<int>("id");

        // With no markers the count starts at 1. Otherwise the new id is the largest plus one, but
        // at least 1, so a list holding only -4 gives 1 as well.
        QTest::newRow("empty") << MarkerList{} << 1;
        QTest::newRow("after the largest") << MarkerList{marker(5, 0, 0), marker(2, 0, 0)} << 6;
        QTest::newRow("negative ids only") << MarkerList{marker(-4, 0, 0)} << 1;
        // Largest plus one would overflow int here, so the lowest unused positive id is taken: 1
        // and 3 are in use, which leaves 2.
        QTest::newRow("largest int taken: smallest free")
            << MarkerList{marker(2147483647, 0, 0), marker(1, 0, 0), marker(3, 0, 0)} << 2;
    }

    void newMarkerIds()
    {
        QFETCH(MarkerList, markers);
        QFETCH(int, id);

        Ruler ruler(markers);
        ruler.openMenu(123);
        ruler.action(QStringLiteral("Add Time Marker"))->trigger();
        MarkerList expected = markers;
        // The new marker goes to the end of the list whatever its id or position, at 123 * 10 =
        // 1230.
        expected << marker(id, 1230, 0);
        QCOMPARE(ruler.bus.log, (QStringList{"14 " + BusRecorder::text(expected), "16 Add Time Marker"}));
    }

    void addTimeRegion()
    {
        Ruler ruler({marker(4, 10, 0)});
        ruler.openMenu(500);
        QAction* add = ruler.action(QStringLiteral("Add Time Region"));
        QVERIFY(!add->isEnabled());
        // Called directly, past the disabled action: the method itself has to refuse when there is
        // no selection.
        ruler.timeline.addTimeRegion();
        QVERIFY(ruler.bus.log.isEmpty());

        // The selection is filled without a message, so the menu has to be opened again before the
        // action's state can reflect it.
        ruler.selection()->copyFrom(ruler.root.layer(LayerRoot::Project), Range{300, 200});
        ruler.openMenu(500);
        QVERIFY(add->isEnabled());
        add->trigger();
        // The region takes the selected range 300+200, not sample 5000 where the menu opened, and
        // the id after 4.
        QCOMPARE(ruler.bus.log, (QStringList{"14 4:10+0 5:300+200", "16 Add Time Region"}));
    }

    void renameAndDeleteNeedANearEdge()
    {
        Ruler ruler({marker(1, 1000, 0)});
        // 10 pixels from the marker at x = 100 is too far and 9 is near enough, the same limit as
        // for grabbing an edge.
        ruler.openMenu(110);
        QVERIFY(!ruler.action(QStringLiteral("Rename Time Marker/Region"))->isEnabled());
        QVERIFY(!ruler.action(QStringLiteral("Delete Time Marker/Region"))->isEnabled());
        ruler.openMenu(109);
        QVERIFY(ruler.action(QStringLiteral("Rename Time Marker/Region"))->isEnabled());
        QVERIFY(ruler.action(QStringLiteral("Delete Time Marker/Region"))->isEnabled());
    }

    void rename_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("description");

        QTest::newRow("accepted") << true << "Verse" << QStringList{"14 1:100+0 2:1000+50", "16 Rename Time Marker/Region"}
                                  << "Verse";
        QTest::newRow("emptied") << true << "" << QStringList{"14 1:100+0 2:1000+50", "16 Rename Time Marker/Region"}
                                 << "";
        // A cancelled dialog sends nothing, so the description column isn't compared for this row.
        QTest::newRow("cancelled") << false << "Verse" << QStringList{} << "Chorus";
    }

    void rename()
    {
        QFETCH(bool, accept);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(QString, description);

        Ruler ruler({marker(1, 100, 0, "Intro"), marker(2, 1000, 50, "Chorus")});
        // x = 104 is one pixel from the end of marker 2 at x = 105 and 94 from marker 1, so the
        // region is meant although the pointer is nearer its end than its start.
        ruler.openMenu(104);
        QString shown;
        using Answer = ModalAnswer<QInputDialog>;
        // Set up before trigger(), because the dialog opens and is answered while trigger() runs.
        Answer answer(
            [&](QInputDialog* dialog) {
                // Reads the prefilled text before overwriting it; it has to be the marker's
                // present description.
                shown = dialog->textValue();
                dialog->setTextValue(text);
            },
            accept ? Answer::Close::Accept : Answer::Close::Reject);
        ruler.action(QStringLiteral("Rename Time Marker/Region"))->trigger();
        QVERIFY(answer.found());
        QCOMPARE(shown, QStringLiteral("Chorus"));
        QCOMPARE(ruler.bus.log, expected);
        // The log text holds id, position and length only, so the new description is checked on
        // the recorded list itself.
        if (!expected.isEmpty())
            QCOMPARE(ruler.bus.markers.at(1).description, description);
    }

    void deleteNearest()
    {
        Ruler ruler({marker(1, 100, 0), marker(2, 1000, 50), marker(3, 1000, 50)});
        // Markers 2 and 3 have the same range, both ending one pixel away at x = 105. The first in
        // the list goes and marker 3 stays.
        ruler.openMenu(106);
        ruler.action(QStringLiteral("Delete Time Marker/Region"))->trigger();
        QCOMPARE(ruler.bus.log, (QStringList{"14 1:100+0 3:1000+50", "16 Delete Time Marker/Region"}));

        Ruler empty;
        // No menu was opened and there are no markers. No dialog answer is prepared either, so
        // renameMarker() has to return without asking.
        empty.timeline.deleteMarker();
        empty.timeline.renameMarker();
        QVERIFY(empty.bus.log.isEmpty());
    }

    void unitsMarkersAndZoomOut()
    {
        Ruler ruler({}, Width, {2000, 0, 500, 24000});
        {
            using Answer = ModalAnswer<QInputDialog>;
            // Rejecting the dialog doesn't take back the switch of unit: the log still shows "3 4"
            // and the entry ends up checked.
            Answer answer(nullptr, Answer::Close::Reject);
            ruler.action(QStringLiteral("Custom"))->trigger();
            QVERIFY(answer.found());
        }
        ruler.action(QStringLiteral("Time Markers and Regions"))->trigger();
        ruler.action(QStringLiteral("Zoom Out"))->trigger();
        // Zoom Out goes straight to the whole project, 0+20000, from a view of 500 samples
        // starting at 2000.
        QCOMPARE(ruler.bus.log, (QStringList{"3 4", "20 false", "33 0+20000"}));
        // The ruler hears its own unit and marker switches.
        QVERIFY(ruler.action(QStringLiteral("Custom"))->isChecked());
        QVERIFY(!ruler.action(QStringLiteral("Time Markers and Regions"))->isChecked());
    }

    void wheelZoomsAboutThePointer()
    {
        Ruler ruler;
        // An angle delta of 120 is one notch of an ordinary wheel. x = 250 is a quarter of the
        // width, which gives the factor 0.25 in the expected start below.
        QWheelEvent event(QPointF(250, 10), QPointF(ruler.timeline.mapToGlobal(QPoint(250, 10))), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&ruler.timeline, &event);
        QCOMPARE(ruler.bus.areas.size(), 1);
        // One notch scales the length by 2^-0.25, about 0.841, to roughly 8409 samples. The start
        // becomes about 398, and 398 + 0.25 * 8409 is again 2500, the sample under the pointer.
        // The float argument gives a float result, so the tolerance has to allow for its rounding.
        const double length = 10000.0 * std::exp2(-0.25f);
        COMPARE_NEAR(ruler.bus.areas.first().timeLength, length, 1e-3);
        // The sample under the pointer stays under it.
        COMPARE_NEAR(ruler.bus.areas.first().time, (10000.0 - length) * 0.25, 1e-3);
    }

    void doubleTapThenDragZooms_data()
    {
        QTest::addColumn<int>("secondTouchMs");
        QTest::addColumn<int>("zooms");

        // The limit is exclusive: a second touch one millisecond short of the interval zooms, one
        // exactly at the interval doesn't. The clock is the stub's, so the test doesn't wait.
        QTest::newRow("within the double-click interval") << 1000 + QApplication::doubleClickInterval() - 1 << 1;
        QTest::newRow("too late") << 1000 + QApplication::doubleClickInterval() << 0;
    }

    void doubleTapThenDragZooms()
    {
        QFETCH(int, secondTouchMs);
        QFETCH(int, zooms);

        InputStateStub input;
        Ruler ruler;
        const QPointF at(100, MarkerBandY);
        input.timeOfDay = 1000;
        sendTouch(&ruler.timeline, QEvent::TouchBegin, {touchPoint(0, at, at, at, Qt::TouchPointPressed)});
        sendTouch(&ruler.timeline, QEvent::TouchEnd, {touchPoint(0, at, at, at, Qt::TouchPointReleased)});
        input.timeOfDay = secondTouchMs;
        sendTouch(&ruler.timeline, QEvent::TouchBegin, {touchPoint(1, at, at, at, Qt::TouchPointPressed)});
        // Drops whatever the touches so far have sent, so that only areas from the drag are
        // counted.
        ruler.bus.areas.clear();
        sendTouch(&ruler.timeline, QEvent::TouchUpdate,
                  {touchPoint(1, at, at, QPointF(180, MarkerBandY), Qt::TouchPointMoved)});
        sendTouch(&ruler.timeline, QEvent::TouchEnd,
                  {touchPoint(1, at, QPointF(180, MarkerBandY), QPointF(180, MarkerBandY), Qt::TouchPointReleased)});
        QCOMPARE(ruler.bus.areas.size(), zooms);
        if (zooms) {
            // Half the length, the time where the touch began kept in place.
            COMPARE_NEAR(ruler.bus.areas.first().timeLength, 5000.0, 1e-6);
            COMPARE_NEAR(ruler.bus.areas.first().time, 500.0, 1e-3);
        }
    }

    void pinch_data()
    {
        QTest::addColumn<QPointF>("firstBefore");
        QTest::addColumn<QPointF>("lastBefore");
        QTest::addColumn<QPointF>("firstNow");
        QTest::addColumn<QPointF>("lastNow");
        QTest::addColumn<Area>("expected");

        const Area unchanged{0, 0, 10000, 24000};
        // The gap grows from 200 to 400 pixels, so the length halves to 5000. The midpoint stays
        // at x = 500, sample 5000, which puts the start at 5000 - 0.5 * 5000 = 2500.
        QTest::newRow("spread apart") << QPointF(400, 10) << QPointF(600, 10) << QPointF(300, 10) << QPointF(700, 10)
                                      << Area{2500, 0, 5000, 24000};
        // With both fingers on one spot, now or before, the ratio of the gaps is zero or
        // undefined. An area is still sent, equal to the old one.
        QTest::newRow("coincident now") << QPointF(90, 10) << QPointF(110, 10) << QPointF(100, 10) << QPointF(100, 10)
                                        << unchanged;
        QTest::newRow("coincident before") << QPointF(100, 10) << QPointF(100, 10) << QPointF(90, 10)
                                           << QPointF(110, 10) << unchanged;
    }

    void pinch()
    {
        QFETCH(QPointF, firstBefore);
        QFETCH(QPointF, lastBefore);
        QFETCH(QPointF, firstNow);
        QFETCH(QPointF, lastNow);
        QFETCH(Area, expected);

        Ruler ruler;
        sendTouch(&ruler.timeline, QEvent::TouchBegin,
                  {touchPoint(0, firstBefore, firstBefore, firstBefore, Qt::TouchPointPressed),
                   touchPoint(1, lastBefore, lastBefore, lastBefore, Qt::TouchPointPressed)});
        ruler.bus.areas.clear();
        sendTouch(&ruler.timeline, QEvent::TouchUpdate,
                  {touchPoint(0, firstBefore, firstBefore, firstNow, Qt::TouchPointMoved),
                   touchPoint(1, lastBefore, lastBefore, lastNow, Qt::TouchPointMoved)});
        QCOMPARE(ruler.bus.areas.size(), 1);
        const Area area = ruler.bus.areas.first();
        QVERIFY(isFinite(area));
        COMPARE_NEAR(area.time, expected.time, 1e-3);
        COMPARE_NEAR(area.timeLength, expected.timeLength, 1e-3);
        QCOMPARE(area.frequencyLength, expected.frequencyLength);
    }
};

// ---------------------------------------------------------------------------
// Painting

namespace {

// Four clearly different colours, so that a pixel's exact value tells which palette role painted
// it.
const QColor WindowColor(0, 0, 0);
const QColor HighlightColor(0, 0, 128);
const QColor TextColor(255, 0, 0);
const QColor HighlightedTextColor(0, 255, 0);

void usePlainPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, WindowColor);
    palette.setColor(QPalette::Highlight, HighlightColor);
    palette.setColor(QPalette::WindowText, TextColor);
    palette.setColor(QPalette::HighlightedText, HighlightedTextColor);
    widget->setPalette(palette);
}

// Pixels of the rectangle that differ from `background`.
int pixelsOtherThan(const QImage& image, const QRect& rect, const QColor& background)
{
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside, so the loops include them:
    // QRect(x, 20, 1, 10) covers rows 20 to 29.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y).rgb() != background.rgb())
                ++count;
        }
    }
    return count;
}

// Pixels of the rectangle painted in `colour`.
int pixelsOfColour(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Exact match only: the blended edge pixels of antialiased text aren't counted here,
            // while pixelsOtherThan() does count them.
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                ++count;
        }
    }
    return count;
}

// The rows from the bottom of column x painted in `color`, up to the first other one.
int runFromBottom(const QImage& image, int x, const QColor& color)
{
    int rows = 0;
    // The height is tested first, so a column painted from bottom to top ends the loop without
    // reading outside the image.
    while (rows < image.height() && image.pixelColor(x, image.height() - 1 - rows).rgb() == color.rgb())
        ++rows;
    return rows;
}

} // namespace

// Checks the picture instead of the log. Pixel positions are used as widget positions, which
// assumes a device pixel ratio of 1.
class TestTimeLinePainting : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

    static QImage paint(Ruler& ruler)
    {
        // Palette and transform are set just before the grab, after any unit or marker switch a
        // test has made on the ruler. grab() renders the widget without it being shown on screen.
        usePlainPalette(&ruler.timeline);
        ruler.timeline.onTransformChange(TransformChange, Transform(1, 6, 1024, 2, 1));
        return ruler.timeline.grab().toImage();
    }

private slots:
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void minorAndMajorTicks()
    {
        Ruler ruler({}, Width, {0, 0, 1000, 24000});
        const QImage image = paint(ruler);
        SamplingFormat format = stereo();
        Convert convert(&format);
        const QList<double> major = convert.timeTicks({0, 0, 1000, 24000}, Width, 70);
        // A smaller last argument gives the denser list. Both lists hold x positions, so a tick's
        // whole part is its pixel column.
        const QList<double> minor = convert.timeTicks({0, 0, 1000, 24000}, Width, 7);
        QVERIFY(major.size() > 2 && minor.size() > major.size());
        int minorChecked = 0;
        for (double tick : minor) {
            const int x = int(tick);
            // A tick that is in both lists is drawn as a major one, 7 rows high, and would fail
            // the check for 3.
            if (x < 20 || major.contains(tick))
                continue;
            QCOMPARE(runFromBottom(image, x, TextColor), 3);
            ++minorChecked;
        }
        // Without this the test would pass even if the loop had skipped every tick.
        QVERIFY(minorChecked > 0);
        QCOMPARE(runFromBottom(image, int(major.at(1)), TextColor), 7);
    }

    // The painted stretches of the label row, as (first column, width):
    // glyphs within a label are closer than 5 columns, labels at least 8 apart.
    static QList<QPair<int, int>> labelStretches(const QImage& image, int width)
    {
        QList<QPair<int, int>> labels;
        int first = -1;
        int last = -1;
        for (int x = 0; x < width; ++x) {
            if (pixelsOtherThan(image, QRect(x, 20, 1, 10), WindowColor) == 0)
                continue;
            // A stretch is closed only when ink turns up more than 5 columns after the last. With
            // ink in columns 10 to 30 and then at 38, the gap is 8, so {10, 21} is stored and a
            // new stretch begins at 38.
            if (first >= 0 && x - last > 5) {
                labels.append({first, last - first + 1});
                first = -1;
            }
            if (first < 0)
                first = x;
            last = x;
        }
        // No later ink closes the last stretch, so it is added here.
        if (first >= 0)
            labels.append({first, last - first + 1});
        return labels;
    }

    void labelsAtEveryMajorTick_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("width");

        // 48 kHz. The first major tick on the left edge, a pixel or half a
        // label inside it, or further; a tick under the unit at the right.
        QTest::newRow("samples, tick at the edge") << int(Convert::TimeSamples) << 2000.0 << 10000.0 << Width;
        // 10 samples a pixel, so sample 2000 lies (2000 - 1970) / 10 = 3 pixels in, and a label
        // centred there would be cut at the left edge.
        QTest::newRow("samples, tick 3 px in") << int(Convert::TimeSamples) << 1970.0 << 10000.0 << Width;
        QTest::newRow("samples, narrow") << int(Convert::TimeSamples) << 1990.0 << 10000.0 << 333;
        QTest::newRow("seconds, tick 10 px in") << int(Convert::TimeSeconds) << 9500.0 << 96000.0 << Width;
        // 28800000 samples at 48000 a second are 600 seconds.
        QTest::newRow("seconds, 10 minutes") << int(Convert::TimeSeconds) << 1.0 << 28800000.0 << Width;
        QTest::newRow("clock, 10 minutes") << int(Convert::TimeDecimal) << 1.0 << 28800000.0 << Width;
        // 640 samples a pixel: sample 48000, one second, lies 1000 / 640, about 1.6 pixels in, so
        // in column 1.
        QTest::newRow("clock, tick 1 px in") << int(Convert::TimeDecimal) << 47000.0 << 640000.0 << Width;
        QTest::newRow("clock, tick at the unit") << int(Convert::TimeDecimal) << 47000.0 << 640000.0 << 799;
    }

    // Every major tick left of the unit carries a label; a label stands
    // centred on its tick unless that would cut it at the left edge or run
    // it into the unit, and then it is moved only as far as needed; no two
    // labels touch.
    void labelsAtEveryMajorTick()
    {
        QFETCH(int, unit);
        QFETCH(double, start);
        QFETCH(double, length);
        QFETCH(int, width);
        Ruler ruler({}, width, {start, 0, length, 24000});
        ruler.timeline.onDisplayEnable(DisplayMarkersEnable, false);
        ruler.timeline.onTimeUnitChange(TimeUnitChange, unit);
        const QImage image = paint(ruler);

        QList<int> majors;
        for (int x = 0; x < width; ++x) {
            // The ticks are read back from the picture, not calculated, so labels are compared
            // with what was really drawn. Minor ticks, 3 rows high, don't reach the limit.
            if (runFromBottom(image, x, TextColor) >= 7)
                majors.append(x);
        }
        QVERIFY2(majors.size() >= 2, qPrintable(QString::number(majors.size())));
        const QFontMetrics metrics(ruler.timeline.font());
        // The room the unit takes at the right, at least 20 pixels. In a 1000-pixel ruler with a
        // 20-pixel box the edge is 980: a tick at 980 still needs a label, one at 981 doesn't.
        const int suffixBox = std::max(20, metrics.horizontalAdvance(Convert::timeUnitSuffix(unit)) + 1);
        const int rightEdge = width - suffixBox;
        while (!majors.isEmpty() && majors.last() > rightEdge)
            majors.removeLast();

        // One more than the edge, because the width is exclusive and column rightEdge itself
        // belongs to the labels.
        const QList<QPair<int, int>> labels = labelStretches(image, rightEdge + 1);
        QString seen;
        for (const auto& label : labels)
            seen += QStringLiteral(" %1+%2").arg(label.first).arg(label.second);
        const QString where = QStringLiteral("ticks %1, labels%2").arg(majors.size()).arg(seen);
        // Labels that run into each other come back as one stretch, so a collision shows up here
        // as a count that is too low.
        QCOMPARE(labels.size(), majors.size());
        for (int i = 0; i < labels.size(); ++i) {
            const int left = labels[i].first;
            const int inkWidth = labels[i].second;
            const int x = majors[i];
            QVERIFY2(left >= 0 && left + inkWidth <= rightEdge + 1, qPrintable(where));
            if (i > 0)
                QVERIFY2(left - (labels[i - 1].first + labels[i - 1].second) >= 5, qPrintable(where));
            // Centred within a glyph's slack, unless centring would cut it.
            const bool cutLeft = x - inkWidth / 2 < 3;
            const bool cutRight = x + inkWidth / 2 > rightEdge - 3;
            // The ink can be narrower than the box the text was centred in, hence 4 pixels of
            // tolerance. Labels within 3 pixels of either limit are exempt, since they may have
            // been moved.
            if (!cutLeft && !cutRight)
                QVERIFY2(std::abs(left + inkWidth / 2 - x) <= 4, qPrintable(where + QStringLiteral(" at %1").arg(x)));
        }
    }

    // A region ending at the right edge puts its flag where the unit
    // stands: the unit moves left of it, whole.
    void unitStandsClearOfAFlag()
    {
        // Yellow isn't in the test palette, so flag pixels can't be mistaken for text. The scope
        // has to last until the ruler has been painted.
        AppPropertyScope colors{{"colorregions", "#ffff00"}};
        const QRect corner(Width - 80, 0, 80, 13);
        Ruler plain;
        const int unitInk = pixelsOfColour(paint(plain), corner, TextColor);
        QVERIFY(unitInk > 0);
        // The region ends at sample 10000, which is x = 1000, the right edge. It has no
        // description, so the red pixels in the corner are the unit's alone.
        Ruler flagged({marker(1, 5000, 5000)});
        const QImage image = paint(flagged);
        // The same number of text pixels as without the flag means that the unit was moved as a
        // whole, neither clipped nor partly covered, and is still within the 80 columns.
        QCOMPARE(pixelsOfColour(image, corner, TextColor), unitInk);
        QVERIFY(pixelsOfColour(image, QRect(Width - 10, 0, 10, 7), QColor(255, 255, 0)) > 10);
    }

    void descriptionStopsAtTheNextMarker()
    {
        AppPropertyScope colors{{"colormarkers", "#ffff00"}};
        // Sixty wide letters are far longer than the 80 pixels available, so the text must be cut.
        const QString longText(60, QLatin1Char('W'));
        Ruler ruler({marker(1, 1000, 0, longText), marker(2, 2000, 0)});
        const QImage image = paint(ruler);
        // The text box of marker 1 runs from 110 to 190, 10 pixels short of marker 2's flag at 200.
        QVERIFY(pixelsOtherThan(image, QRect(115, 0, 60, 10), WindowColor) > 0);
        // Checked after making sure that some text was drawn; otherwise an empty gap would prove
        // nothing.
        QCOMPARE(pixelsOtherThan(image, QRect(190, 0, 10, 12), WindowColor), 0);
        QCOMPARE(image.pixelColor(200, 20), QColor(255, 255, 0));
    }

    void hiddenMarkersAreNotDrawn()
    {
        Ruler ruler({marker(1, 1000, 0, QStringLiteral("x"))});
        ruler.timeline.onDisplayEnable(DisplayMarkersEnable, false);
        const QImage image = paint(ruler);
        // The marker would stand at x = 100. The rectangle ends at row 19 because the time labels
        // begin at row 20 and are still painted.
        QCOMPARE(pixelsOtherThan(image, QRect(90, 0, 40, 20), WindowColor), 0);
    }
};

// Written out because QTEST_MAIN runs a single test class. The application has to exist before any
// widget and outlive both tests. The inner blocks destroy the first test object, with its session
// folder fixture, before the second is built.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int status = 0;
    {
        TestTimeLine test;
        // qExec() returns nonzero on failure, and OR keeps that through the second run. The value
        // is a flag, not a total: one failure in each class gives 1 | 1 = 1.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestTimeLinePainting test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_timeline.moc"
