/*
 * Drives a spectrogram view with made-up mouse, wheel and touch events and compares what it sends
 * over the application's event bus with what the gesture should send. Before each test row a fresh
 * project with one layer is built and announced by broadcasts to a new view. A test then picks a
 * tool and a visible area by the same kind of broadcast, clears the recorder and delivers Qt
 * events synchronously. The recorder listens from outside the view, while a subclass of the view
 * notes what reaches the view itself. Setup broadcasts are recorded too, so the clearing has to
 * come right before the gesture.
 */
#include "display/SpectralChannel.h"

#include "core/Convert.h"
#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "core/LayerRoot.h"
#include "core/Metatypes.h"
#include "core/Transform.h"
#include "bench/support/LayerFixtures.h"
#include "tests/support/InputStateStub.h"
#include "tests/support/TestSupport.h"

#include "pluginapi/ILayer.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTouchDevice>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace TestSupport;

namespace {

constexpr double Rate = 48000.0;
constexpr qint64 Length = 48000;
// 200 x 100 pixels over the whole project: 240 samples and 240 Hz a pixel.
constexpr int Width = 200;
constexpr int Height = 100;
// Rows count from the top but frequencies from the bottom, so expected values flip the row: row 25
// stands for (100 - 25) * 240 = 18000 Hz. Many tests show the middle half instead, 24000 samples
// by 12000 Hz, where a pixel is worth 120 of each.
const Area Whole{0.0, 0.0, double(Length), Rate / 2.0};

// One delivery as a listener heard it: the id and a short form of the
// payload.
struct Heard
{
    // Tables compare this with bare numbers: 33 is an area, 35 a displacement, 36 a pointer
    // record, 41 and 42 the transport.
    int id;
    // Empty for the kinds whose value is kept just in a typed list of the recorder, such as
    // displacements and pointer records, so an empty text does not mean an empty event.
    QString payload;
};

QString text(const Area& a)
{
    // QString::arg writes a double with six significant digits by default, so two close areas can
    // give the same text. Compare the areas list where the exact value matters.
    return QStringLiteral("%1,%2,%3,%4").arg(a.time).arg(a.frequency).arg(a.timeLength).arg(a.frequencyLength);
}

// Every event of the input paths with its payload, in delivery order.
class Recorder : public IEvent
{
public:
    // Constructing the object is all the tests do to make it a listener, so whatever was sent
    // before that moment is missing from its lists.
    Recorder() : IEvent(QStringLiteral("Recorder")) {}
    // The one list that keeps the order across different kinds of event; the typed lists below
    // keep order within their own kind.
    QList<Heard> heard;
    QList<Area> areas;
    QList<QVector2D> displacements;
    QList<MouseEvent> records;
    QList<qint64> positions; // 41 only
    QList<qint64> scrubs;    // 42 only
    QList<LayerRange> contentChanges;
    QStringList history;
    QList<int> hovers;
    QList<ToolTransform> transforms;
    QList<float> levels;

    // Strips the payloads so that a whole gesture, with its order and repeats, can be compared
    // with a plain list such as {33, 36}.
    QList<int> ids() const
    {
        QList<int> list;
        for (const Heard& h : heard)
            list.append(h.id);
        return list;
    }
    // Makes first(), last() and the list sizes speak of the coming gesture alone. A list added to
    // this class has to be emptied here as well, or values from the setup broadcasts would pass
    // for results.
    void clear()
    {
        heard.clear();
        areas.clear();
        displacements.clear();
        records.clear();
        positions.clear();
        scrubs.clear();
        contentChanges.clear();
        history.clear();
        hovers.clear();
        transforms.clear();
        levels.clear();
    }

    void onDisplayAreaChange(int id, const Area& area) override
    {
        heard.append({id, text(area)});
        areas.append(area);
    }
    void onDisplayDisplacementChange(int id, const QVector2D& d) override
    {
        heard.append({id, QString()});
        displacements.append(d);
    }
    void onMousePositionChange(int id, const MouseEvent& event) override
    {
        heard.append({id, QString()});
        records.append(event);
    }
    // Two ids share this handler. A scrubbing move sends the same sample under both, so it adds an
    // entry to each list, while a plain click adds one to positions alone.
    void onTransportPositionChange(int id, const qint64& position) override
    {
        heard.append({id, QString::number(position)});
        (id == TransportPositionChange ? positions : scrubs).append(position);
    }
    void onLayerContentChange(int id, const LayerRange& range) override
    {
        heard.append({id, QString()});
        contentChanges.append(range);
    }
    void onHistoryRecord(int id, const HistoryEntry& entry) override
    {
        heard.append({id, entry.name()});
        history.append(entry.name());
    }
    void onControlPointHoverChange(int id, const int& index) override
    {
        heard.append({id, QString::number(index)});
        hovers.append(index);
    }
    void onToolTransformChange(int id, const ToolTransform& transform) override
    {
        heard.append({id, QString()});
        transforms.append(transform);
    }
    // The low and the high level both end up in one list; the id stored in heard tells which of
    // them a value belongs to.
    void onDisplayValueChange(int id, const float& value) override
    {
        heard.append({id, QString::number(double(value))});
        levels.append(value);
    }
};

// The view, recording which of the input events reached the view itself.
class ProbedChannel : public SpectralChannel
{
public:
    ProbedChannel() : SpectralChannel(0) {}
    // An id is noted before the view acts on the event, so anything the view sends from inside a
    // handler appears after its cause. Level changes have no override here and are missing from
    // this list.
    QList<int> selfHeard;

    void onDisplayAreaChange(int id, const Area& area) override
    {
        selfHeard.append(id);
        // The view still has to act on the event: the tests set its visible area by broadcast, and
        // the pixel conversions depend on it.
        SpectralChannel::onDisplayAreaChange(id, area);
    }
    void onDisplayDisplacementChange(int id, const QVector2D& d) override
    {
        selfHeard.append(id);
        SpectralChannel::onDisplayDisplacementChange(id, d);
    }
    void onMousePositionChange(int id, const MouseEvent& event) override
    {
        selfHeard.append(id);
        SpectralChannel::onMousePositionChange(id, event);
    }
    void onTransportPositionChange(int id, const qint64& position) override
    {
        selfHeard.append(id);
        SpectralChannel::onTransportPositionChange(id, position);
    }
    void onLayerContentChange(int id, const LayerRange& range) override
    {
        selfHeard.append(id);
        SpectralChannel::onLayerContentChange(id, range);
    }
    // Unlike the other overrides, this one does not pass the event on. History handling added to
    // the view would not run in these tests until the call is forwarded.
    void onHistoryRecord(int id, const HistoryEntry&) override { selfHeard.append(id); }
    void onControlPointHoverChange(int id, const int& index) override
    {
        selfHeard.append(id);
        SpectralChannel::onControlPointHoverChange(id, index);
    }
    void onToolTransformChange(int id, const ToolTransform& transform) override
    {
        selfHeard.append(id);
        SpectralChannel::onToolTransformChange(id, transform);
    }
};

// Delivers one event straight to the widget and returns after it was handled, so results can be
// checked on the next line. The view has no parent, so the local position serves as the window
// position too. Keys and buttons live in the event alone; what the application would answer when
// asked for its keyboard state does not change, which is why tests also set the input stub.
void mouse(QWidget& view, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::MouseEventSource source = Qt::MouseEventNotSynthesized)
{
    QMouseEvent event(type, QPointF(pos), QPointF(pos), QPointF(view.mapToGlobal(pos)), button, buttons, modifiers,
                      source);
    QCoreApplication::sendEvent(&view, &event);
}

// A press names its button twice, as the cause and among the buttons now held, as Qt does for a
// first button.
void press(QWidget& view, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(view, QEvent::MouseButtonPress, pos, button, button, modifiers);
}

// A move has no causing button. With the default it is a drag with the left button held; with
// Qt::NoButton as the held buttons it becomes a hover.
void move(QWidget& view, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(view, QEvent::MouseMove, pos, Qt::NoButton, buttons, modifiers);
}

// When a release arrives the button is already gone from the held ones, so a handler has to ask
// for the causing button to learn what was let go.
void release(QWidget& view, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    mouse(view, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, modifiers);
}

// The angle delta counts in Qt's eighths of a degree, where 120 is one notch of a common wheel.
// The pixel delta stays empty, so the view has just the angle to go by.
void wheel(QWidget& view, QPoint pos, QPoint angleDelta, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           Qt::MouseButtons buttons = Qt::NoButton)
{
    QWheelEvent event(QPointF(pos), QPointF(view.mapToGlobal(pos)), QPoint(), angleDelta, buttons, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &event);
}

// A point carries its previous and its present position, so a single update event is a complete
// gesture step: the movement is now minus last, with no earlier event needed.
QTouchEvent::TouchPoint touchPoint(int id, Qt::TouchPointState state, QPointF last, QPointF now)
{
    QTouchEvent::TouchPoint point(id);
    point.setState(state);
    point.setLastPos(last);
    point.setPos(now);
    point.setPressure(0.5);
    return point;
}

} // namespace

// addColumn and QFETCH carry values in QVariant, which needs the column types to be known as
// metatypes; without a declaration the tables using this enum would not compile.
Q_DECLARE_METATYPE(Qt::MouseButton)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(QVector2D)

// The spectrogram view's pointer, wheel and touch input, offscreen: what a
// press, a drag, a release or a gesture sends, to whom, with what payload.
class TestSpectralInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the compiled-in resources by hand, which Qt requires when they are linked in
        // from a static library.
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
        m_touch.setType(QTouchDevice::TouchScreen);
    }

    // Qt Test calls this before each row of a table as well, so rows cannot see the tool, area or
    // levels that an earlier row left behind.
    void init()
    {
        // The session folder and the input stub come first, because publishProject goes on to
        // create a layer and a view.
        m_session = std::make_unique<SessionFolderFixture>();
        m_input = std::make_unique<InputStateStub>();
        qApp->setProperty("tabletproximity", false);
        // The application object outlives the tests. Setting an invalid QVariant removes a dynamic
        // property, which puts the rows that test the defaults back to an unset value.
        qApp->setProperty("invertwheelaxes", QVariant());
        qApp->setProperty("maxdisplace", QVariant());
        publishProject(SamplingFormat::Real);
    }

    void cleanup()
    {
        // The listeners go first, so that neither of them is left on the bus while the layers, the
        // input stub and the session folder are taken down.
        m_recorder.reset();
        m_view.reset();
        m_layer.reset();
        m_root.reset();
        m_input.reset();
        m_session.reset();
    }

    // One drag (press, move, release) or one double click per row: the
    // events that reach another listener, in order, and those that reach
    // the view itself.
    void dispatch_data()
    {
        // The columns separate two sources of modifier keys: "modifiers" is written into the Qt
        // events, "queried" is what the input stub answers when the view asks for the keyboard
        // state. Panning with Ctrl depends on the first, selecting with Shift on the second.
        QTest::addColumn<int>("tool");
        QTest::addColumn<int>("option");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::KeyboardModifiers>("queried");
        QTest::addColumn<QPoint>("movement");
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<QList<int>>("heard");
        // Often shorter than "heard": the scrub row expects four events outside and a single 41 at
        // the view, so what the view sends is not simply echoed back to it.
        QTest::addColumn<QList<int>>("selfHeard");

        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        // 30 pixels right and 20 up exceeds 16 on both axes, so zoom option 0 treats this drag as
        // a rectangle and not as a click.
        const QPoint drag(30, -20);
        const int noTool = ToolNoneActivate;
        QTest::newRow("left with exactly Ctrl pans with any tool")
            << noTool << 0 << Qt::LeftButton << ctrl << none << drag << false << QList<int>{33, 36} << QList<int>{};
        QTest::newRow("middle pans") << noTool << 0 << Qt::MiddleButton << none << none << drag << false
                                     << QList<int>{33, 36} << QList<int>{};
        QTest::newRow("middle with Shift displaces") << noTool << 0 << Qt::MiddleButton << shift << none << drag
                                                      << false << QList<int>{35, 36} << QList<int>{};
        QTest::newRow("middle with Ctrl only moves the record") << noTool << 0 << Qt::MiddleButton << ctrl << none
                                                                << drag << false << QList<int>{36, 36} << QList<int>{};
        QTest::newRow("pan tool") << int(ToolPanActivate) << 0 << Qt::LeftButton << none << none << drag << false
                                  << QList<int>{33, 36} << QList<int>{};
        // Press, move and release send one record each here. The right button in the next row
        // sends two, since its press sends none.
        QTest::newRow("no view tool: stroke of records") << noTool << 0 << Qt::LeftButton << none << none << drag
                                                         << false << QList<int>{36, 36, 36} << QList<int>{};
        QTest::newRow("right button: record on move and release") << noTool << 0 << Qt::RightButton << none << none
                                                                  << drag << false << QList<int>{36, 36}
                                                                  << QList<int>{};
        // The press sends 41, the move 41 and 42 for the same sample, and the release a pointer
        // record.
        QTest::newRow("time cursor scrubs") << int(ToolTimeCursorActivate) << 0 << Qt::LeftButton << none << none
                                            << drag << false << QList<int>{41, 41, 42, 36} << QList<int>{41};
        // The press clears the old selection (12) and places the transport (41); the move changes
        // the selection and the transport again; the release adds the history entry (16) and a
        // record.
        QTest::newRow("time cursor with Shift selects") << int(ToolTimeCursorActivate) << 0 << Qt::LeftButton << none
                                                        << shift << drag << false
                                                        << QList<int>{12, 41, 12, 41, 16, 36} << QList<int>{12, 41};
        QTest::newRow("zoom 0 rectangle") << int(ToolZoomActivate) << 0 << Qt::LeftButton << none << none << drag
                                          << false << QList<int>{33, 36} << QList<int>{};
        QTest::newRow("zoom 1 zooms out on release") << int(ToolZoomActivate) << 1 << Qt::LeftButton << none << none
                                                     << drag << false << QList<int>{33} << QList<int>{};
        // One pixel each way stays under the 2 pixel limit, so the area is sent twice: once by the
        // move, which already zooms, and once by the click zoom on release.
        QTest::newRow("zoom 2 small move adds a click zoom")
            << int(ToolZoomActivate) << 2 << Qt::LeftButton << none << none << QPoint(1, 1) << false
            << QList<int>{33, 33, 36} << QList<int>{};
        QTest::newRow("zoom 3 drag") << int(ToolZoomActivate) << 3 << Qt::LeftButton << none << none << drag << false
                                     << QList<int>{33, 36} << QList<int>{};
        QTest::newRow("displace tool") << int(ToolDisplaceActivate) << 0 << Qt::LeftButton << none << none << drag
                                       << false << QList<int>{35, 36} << QList<int>{};
        QTest::newRow("move tool") << int(ToolMoveActivate) << 0 << Qt::LeftButton << none << none << drag << false
                                   << QList<int>{58, 59} << QList<int>{};
        QTest::newRow("scale tool") << int(ToolScaleActivate) << 0 << Qt::LeftButton << none << none << drag << false
                                    << QList<int>{58, 59} << QList<int>{};
        QTest::newRow("double click resets the displacement")
            << int(ToolDisplaceActivate) << 0 << Qt::LeftButton << none << none << QPoint() << true
            << QList<int>{35} << QList<int>{};
        QTest::newRow("double click with the time cursor selects")
            << int(ToolTimeCursorActivate) << 0 << Qt::LeftButton << none << none << QPoint() << true
            << QList<int>{12, 41, 36} << QList<int>{};
        QTest::newRow("double click of a stroke") << noTool << 0 << Qt::LeftButton << none << none << QPoint() << true
                                                  << QList<int>{36} << QList<int>{};
    }

    void dispatch()
    {
        QFETCH(int, tool);
        QFETCH(int, option);
        QFETCH(Qt::MouseButton, button);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::KeyboardModifiers, queried);
        QFETCH(QPoint, movement);
        QFETCH(bool, doubleClick);
        QFETCH(QList<int>, heard);
        QFETCH(QList<int>, selfHeard);

        IEvent::send(nullptr, tool, option, nullptr);
        // Showing the middle half leaves room on all four sides, so that a pan or a zoom in either
        // direction can change the area.
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        m_input->modifiers = queried;
        // Both lists are emptied here because the tool and area broadcasts above have no sender
        // and are heard by the view as well.
        m_recorder->heard.clear();
        m_view->selfHeard.clear();

        const QPoint start(100, 50);
        if (doubleClick) {
            // A double click is a lone event here, without the press and release that Qt delivers
            // before it in real use, so the expected ids come from the double click alone.
            mouse(*m_view, QEvent::MouseButtonDblClick, start, button, button, modifiers);
        } else {
            press(*m_view, start, button, modifiers);
            move(*m_view, start + movement, button, modifiers);
            release(*m_view, start + movement, button, modifiers);
        }
        QCOMPARE(m_recorder->ids(), heard);
        QCOMPARE(m_view->selfHeard, selfHeard);
    }

    // A click puts the transport at the nearest sample, outside the project
    // too; a drag scrubs truncated and clamped to the project.
    void timeCursorClickAndScrub()
    {
        IEvent::send(nullptr, ToolTimeCursorActivate, 0, nullptr);
        // The fractional start tells rounding from truncation: pixel 10 lies at -4799.4 + 2400 =
        // -2399.4, and pixel 30 at 2400.6, which would round to 2401 but is cut to 2400.
        IEvent::send(nullptr, DisplayAreaChange, Area{-4799.4, 0.0, 48000.0, 24000.0}, nullptr);
        m_recorder->clear();

        press(*m_view, QPoint(10, 50)); // -2399.4
        QCOMPARE(m_recorder->positions, QList<qint64>{-2399});
        move(*m_view, QPoint(30, 50)); // 2400.6
        move(*m_view, QPoint(10, 50));
        move(*m_view, QPoint(260, 50)); // past the end
        // Pixel 10 gives -2399 for the click but 0 for the drag, because just the drag is clamped.
        // Pixel 260 lies at 57600.6 and is clamped to the project's end, 48000.
        QCOMPARE(m_recorder->positions, (QList<qint64>{-2399, 2400, 0, Length}));
        QCOMPARE(m_recorder->scrubs, (QList<qint64>{2400, 0, Length}));
        release(*m_view, QPoint(260, 50));
        // Moving the transport is no editing step, so it must leave no history entry.
        QVERIFY(m_recorder->history.isEmpty());
    }

    // With Shift the drag selects from the transport; over a selection the
    // nearer edge moves; a zero-length anchor gives the sample before the
    // pointer.
    void timeSelection_data()
    {
        // Shifts the whole pixel grid by a fraction of a sample, so that the anchor's rounding and
        // the drag's truncation give different samples.
        QTest::addColumn<double>("areaTime");
        QTest::addColumn<QList<int>>("drags");
        QTest::addColumn<Range>("selected");

        // The press at pixel 10 is 2400.6 and rounds to 2401; the drag to pixel 50 is 12000.6 and
        // is cut to 12000. The selection starts at 2401 and is 12000 - 2401 = 9599 long.
        QTest::newRow("from the transport to the pointer") << 0.6 << QList<int>{50} << Range{2401, 9599};
        // Pixel 15 is sample 3600, which is 1199 from the start and 8400 from the end at 12000, so
        // the start moves and 8400 samples remain.
        QTest::newRow("the nearer edge, the start, moves") << 0.6 << QList<int>{50, 15} << Range{3600, 8400};
        // Pixel 40 is sample 9600, nearer to the end at 12000 than to the start, so the end moves
        // there. Pixel 45 then moves it out again to 10800, and 10800 - 2401 = 8399.
        QTest::newRow("the nearer edge, the end, moves") << 0.6 << QList<int>{50, 40, 45} << Range{2401, 8399};
        // Press and drag both fall on 2400.4 and give 2400, so the span would be empty. The one
        // sample before it, 2399, is selected instead.
        QTest::newRow("anchor of length 0") << 0.4 << QList<int>{10} << Range{2399, 1};
    }

    void timeSelection()
    {
        QFETCH(double, areaTime);
        QFETCH(QList<int>, drags);
        QFETCH(Range, selected);
        IEvent::send(nullptr, ToolTimeCursorActivate, 0, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{areaTime, 0.0, 48000.0, 24000.0}, nullptr);
        const LayerPtr selection = m_root->layer(LayerRoot::Selection);
        // Gives the selection some content beforehand; on an empty one, the check that the press
        // clears it would prove nothing.
        selection->copyFrom(m_layer, Range{30000, 100});
        m_input->modifiers = Qt::ShiftModifier;
        m_recorder->clear();

        press(*m_view, QPoint(10, 50));
        QVERIFY(selection->isEmpty()); // the press cleared the old selection
        for (int x : drags)
            move(*m_view, QPoint(x, 50));
        QCOMPARE(selection->range(false), selected);
        // The transport sits at the start of the selection even when the last drag moved its end.
        QCOMPARE(m_recorder->positions.last(), selected.start);
        QVERIFY(m_recorder->history.isEmpty());
        // The selection holds the project's samples.
        std::vector<float> got(size_t(selected.length));
        std::vector<float> want(size_t(selected.length));
        selection->readSamples(got.data(), selected, 0, true, false, 1.0f);
        m_layer->readSamples(want.data(), selected, 0, true, false, 1.0f);
        QVERIFY(got == want);

        // Shift is let go before the button, and the release must still finish the selection and
        // record it in the history.
        m_input->modifiers = Qt::NoModifier;
        release(*m_view, QPoint(drags.last(), 50));
        QCOMPARE(m_recorder->history, QStringList{QStringLiteral("Time Select")});
        // The selection has ended: a plain drag scrubs again.
        press(*m_view, QPoint(20, 50));
        move(*m_view, QPoint(25, 50));
        // A count of one also shows that none of the selecting drags above sent a scrub.
        QCOMPARE(m_recorder->scrubs.size(), 1);
    }

    // Option 0: a rectangle more than 16 pixels on both axes becomes the
    // area; 16 pixels is a click zoom about the press.
    void zoomRectangleOrClick_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<Area>("expected");
        const float f = std::exp2(-0.25f);
        // From (50, 30) to (67, 47): the time starts at 50 * 240 = 12000, the lower edge is row
        // 47, (100 - 47) * 240 = 12720 Hz, and 17 pixels are 4080 on both axes.
        QTest::newRow("17 pixels: the rectangle") << QPoint(67, 47) << Area{12000.0, 12720.0, 4080.0, 4080.0};
        // The press lies 0.25 across and 0.7 up the view, and that point has to stay in place.
        // With f about 0.841 the time starts near 48000 * 0.159 * 0.25 = 1909 and the frequency
        // near 24000 * 0.159 * 0.7 = 2673.
        QTest::newRow("16 pixels: a click zoom")
            << QPoint(66, 46)
            << Area{(48000.0 - f * 48000.0) * 0.25f, (24000.0 - f * 24000.0) * 0.7f, f * 48000.0, f * 24000.0};
    }

    void zoomRectangleOrClick()
    {
        QFETCH(QPoint, to);
        QFETCH(Area, expected);
        IEvent::send(nullptr, ToolZoomActivate, 0, nullptr);
        m_recorder->clear();
        press(*m_view, QPoint(50, 30));
        move(*m_view, to);
        release(*m_view, to);
        // A single area for the whole gesture: nothing is sent while the rectangle is still being
        // dragged.
        QCOMPARE(m_recorder->areas.size(), 1);
        const Area got = m_recorder->areas.first();
        COMPARE_NEAR(got.time, expected.time, 1e-2);
        COMPARE_NEAR(got.frequency, expected.frequency, 1e-2);
        COMPARE_NEAR(got.timeLength, expected.timeLength, 1e-2);
        COMPARE_NEAR(got.frequencyLength, expected.frequencyLength, 1e-2);
    }

    // Option 1 zooms out whatever the pressure; option 0 zooms in only
    // after a press with contact.
    void zoomPressure_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("synthesized");
        // The expected change of both lengths; 0 stands for a click that must send no area at all.
        QTest::addColumn<double>("factor");
        QTest::newRow("option 1, mouse") << 1 << false << double(std::exp2(0.25f));
        QTest::newRow("option 1, no pressure") << 1 << true << double(std::exp2(0.25f));
        QTest::newRow("option 0, mouse") << 0 << false << double(std::exp2(-0.25f));
        QTest::newRow("option 0, no pressure") << 0 << true << 0.0;
    }

    void zoomPressure()
    {
        QFETCH(int, option);
        QFETCH(bool, synthesized);
        QFETCH(double, factor);
        IEvent::send(nullptr, ToolZoomActivate, option, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        m_recorder->clear();
        // An event marked as synthesized by the system is how these rows produce a press that the
        // view counts as having no pressure.
        const Qt::MouseEventSource source =
            synthesized ? Qt::MouseEventSynthesizedBySystem : Qt::MouseEventNotSynthesized;
        mouse(*m_view, QEvent::MouseButtonPress, QPoint(100, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier,
              source);
        mouse(*m_view, QEvent::MouseButtonRelease, QPoint(100, 50), Qt::LeftButton, Qt::NoButton, Qt::NoModifier,
              source);
        if (factor == 0.0) {
            QVERIFY(m_recorder->areas.isEmpty());
            return;
        }
        QCOMPARE(m_recorder->areas.size(), 1);
        COMPARE_NEAR(m_recorder->areas.first().timeLength, 24000.0 * factor, 1e-6);
        COMPARE_NEAR(m_recorder->areas.first().frequencyLength, 12000.0 * factor, 1e-6);
    }

    // Option 2: a drag zooms while dragging and the release adds nothing;
    // a move under 2 pixels adds the click zoom.
    void zoomDragOption2()
    {
        IEvent::send(nullptr, ToolZoomActivate, 2, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        m_recorder->clear();
        press(*m_view, QPoint(100, 50));
        move(*m_view, QPoint(150, 50)); // 50 pixels right: time shrinks by 2^-0.5
        release(*m_view, QPoint(150, 50));
        // One area, from the move. A second would mean that the release had added its click zoom
        // after a real drag. The row does not change, so the frequency length must stay at 12000.
        QCOMPARE(m_recorder->areas.size(), 1);
        COMPARE_NEAR(m_recorder->areas.first().timeLength, 24000.0 * std::exp2(-0.5f), 1e-3);
        COMPARE_NEAR(m_recorder->areas.first().frequencyLength, 12000.0, 1e-9);
    }

    // With Shift a drag follows only the axis along which the pointer is
    // farther from the press; at equal distances both.
    void shiftLocksAxis_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPoint>("movement");
        QTest::addColumn<bool>("timeChanges");
        QTest::addColumn<bool>("freqChanges");
        QTest::newRow("pan, mostly across") << int(ToolPanActivate) << QPoint(20, 10) << true << false;
        QTest::newRow("pan, mostly up") << int(ToolPanActivate) << QPoint(10, -20) << false << true;
        QTest::newRow("pan, diagonal") << int(ToolPanActivate) << QPoint(10, -10) << true << true;
        QTest::newRow("move, mostly across") << int(ToolMoveActivate) << QPoint(20, 10) << true << false;
        QTest::newRow("scale, mostly up") << int(ToolScaleActivate) << QPoint(10, -20) << false << true;
    }

    void shiftLocksAxis()
    {
        QFETCH(int, tool);
        QFETCH(QPoint, movement);
        QFETCH(bool, timeChanges);
        QFETCH(bool, freqChanges);
        IEvent::send(nullptr, tool, 0, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        m_recorder->clear();
        press(*m_view, QPoint(100, 50));
        // Shift comes with the move alone, not with the press, so the lock has to be decided from
        // the event of the drag itself.
        move(*m_view, QPoint(100, 50) + movement, Qt::LeftButton, Qt::ShiftModifier);
        if (tool == ToolPanActivate) {
            const Area a = m_recorder->areas.last();
            // Compared exactly: the locked axis has to keep its value to the last bit, and a
            // rounding error from converting to pixels and back would count as a change.
            QCOMPARE(a.time != 12000.0, timeChanges);
            QCOMPARE(a.frequency != 6000.0, freqChanges);
        } else if (tool == ToolMoveActivate) {
            const ToolTransform t = m_recorder->transforms.last();
            QCOMPARE(t.timeOffset != 0.0, timeChanges);
            QCOMPARE(t.freqOffset != 0.0, freqChanges);
            // Dragging right and up increases both offsets.
            QVERIFY(t.timeOffset >= 0.0);
        } else {
            const ToolTransform t = m_recorder->transforms.last();
            QCOMPARE(t.timeScale != 1.0f, timeChanges);
            QCOMPARE(t.freqScale != 1.0f, freqChanges);
        }
    }

    // After a pan the bottom stays at 0 (real) or at minus half the length
    // (complex) while the lock is on.
    void lockBottom_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("bottom");
        QTest::newRow("real") << int(SamplingFormat::Real) << 0.0;
        // Half of the shown 12000 Hz lies below zero, so the bottom is -12000 / 2 = -6000.
        QTest::newRow("complex") << int(SamplingFormat::Complex) << -6000.0;
    }

    void lockBottom()
    {
        QFETCH(int, type);
        QFETCH(double, bottom);
        // init has already published a real project. This one replaces it, with a new view and
        // recorder, so the broadcasts below have to come after this call.
        publishProject(SamplingFormat::SampleType(type));
        IEvent::send(nullptr, DisplayLockBottomTo0Enable, true, nullptr);
        IEvent::send(nullptr, ToolPanActivate, 0, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 3000.0, 24000.0, 12000.0}, nullptr);
        m_recorder->clear();
        press(*m_view, QPoint(100, 50));
        // The drag covers 10 pixels on both axes, so the lock has a vertical pan to work against;
        // the band must move to the fixed bottom without changing its length.
        move(*m_view, QPoint(90, 40));
        QCOMPARE(m_recorder->areas.last().frequency, bottom);
        QCOMPARE(m_recorder->areas.last().frequencyLength, 12000.0);
    }

    // The displacement stops at "maxdisplace" on each axis; with Shift its
    // direction snaps to 45 degrees, keeping its length.
    void displacement_data()
    {
        QTest::addColumn<QVariant>("maxDisplace");
        QTest::addColumn<QPoint>("movement");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QVector2D>("expected");
        // Pixel rows grow downwards and the displacement upwards, so a movement of -5 rows gives
        // +5, while 190 is cut to 128.
        QTest::newRow("clamped at the default 128") << QVariant() << QPoint(190, -5) << false << QVector2D(128, 5);
        QTest::newRow("clamped at a setting") << QVariant(20) << QPoint(-30, 40) << false << QVector2D(-20, -20);
        // The drag is sqrt(900 + 100), about 31.6 pixels long and about 18 degrees above the axis,
        // nearer to 0 than to 45. The whole length goes to x.
        QTest::newRow("Shift snaps to the axis")
            << QVariant() << QPoint(30, -10) << true << QVector2D(float(std::sqrt(1000.0)), 0.0f);
        // About 39.8 degrees is nearest to 45. The length sqrt(1525), about 39.05, is kept, which
        // leaves about 27.6 on each axis.
        QTest::newRow("Shift snaps to the diagonal")
            << QVariant() << QPoint(30, -25) << true
            << QVector2D(float(std::sqrt(1525.0 / 2.0)), float(std::sqrt(1525.0 / 2.0)));
    }

    void displacement()
    {
        QFETCH(QVariant, maxDisplace);
        QFETCH(QPoint, movement);
        QFETCH(bool, shift);
        QFETCH(QVector2D, expected);
        qApp->setProperty("maxdisplace", maxDisplace);
        IEvent::send(nullptr, ToolDisplaceActivate, 0, nullptr);
        m_recorder->clear();
        // Starting near the lower left corner leaves room in the view for the 190 pixel drag to
        // the right.
        press(*m_view, QPoint(5, 95));
        move(*m_view, QPoint(5, 95) + movement, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const QVector2D got = m_recorder->displacements.last();
        COMPARE_NEAR(got.x(), expected.x(), 1e-3);
        COMPARE_NEAR(got.y(), expected.y(), 1e-3);
    }

    // The hovered point is the last one within 6 pixels; a change goes to
    // every listener, the view included, and only a change.
    void hover()
    {
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
        // Pixels (50, 50), (56, 50) and (150, 50).
        IEvent::send(nullptr, ControlPointListChange,
                     ControlPointList{{12000.0, 12000.0}, {13440.0, 12000.0}, {36000.0, 12000.0}}, nullptr);
        m_recorder->clear();
        m_view->selfHeard.clear();

        move(*m_view, QPoint(50, 50), Qt::NoButton); // 0 and 6 pixels away: the last wins
        move(*m_view, QPoint(49, 50), Qt::NoButton); // 7 pixels from the second
        move(*m_view, QPoint(48, 50), Qt::NoButton);
        move(*m_view, QPoint(144, 50), Qt::NoButton);
        move(*m_view, QPoint(143, 50), Qt::NoButton);
        // Five moves give four changes: the move to pixel 48 stays on point 0 and sends nothing,
        // and -1 says that no point is hovered any more. Pixel 144 is exactly 6 from the third
        // point and still counts; 143 does not.
        QCOMPARE(m_recorder->hovers, (QList<int>{1, 0, 2, -1}));
        QCOMPARE(m_view->selfHeard.count(ControlPointHoverChange), 4);
        // The pointer record is sent for each move, whether or not the hovered point changed.
        QCOMPARE(m_recorder->records.size(), 5);
    }

    // The record: positions of the pointer, steps of one pixel, the mouse's
    // pressure; its modifiers only from the bus. Leaving sends -1, and the
    // next contact starts without movement.
    void pointerRecord()
    {
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
        // Plays another sender's record on the bus with Alt held. The move below carries Shift in
        // its Qt event, so the expected Alt shows which of the two sources counts.
        MouseEvent fromWindow;
        fromWindow.modifiers = Qt::AltModifier;
        IEvent::send(nullptr, MousePositionChange, fromWindow, nullptr);
        m_recorder->clear();

        move(*m_view, QPoint(50, 25), Qt::NoButton, Qt::ShiftModifier);
        MouseEvent record = m_recorder->records.last();
        QCOMPARE(record.time, 12000.0);
        QCOMPARE(record.freq, 18000.0);
        QCOMPARE(record.timeStep, 240.0);
        QCOMPARE(record.freqStep, 240.0);
        QCOMPARE(record.pressure, 0.0f);
        QCOMPARE(record.modifiers, int(Qt::AltModifier));

        leave();
        QCOMPARE(m_recorder->records.last().pressure, -1.0f);
        press(*m_view, QPoint(80, 25));
        move(*m_view, QPoint(100, 25));
        record = m_recorder->records.last();
        QCOMPARE(record.pressure, 1.0f);
        QCOMPARE(record.x, 100.0);
        // The press carried the old position; the first contact after -1
        // made it the previous one too.
        QCOMPARE(m_recorder->records.at(m_recorder->records.size() - 2).lastX, 50.0);
        // The press at pixel 80 leaves no trace as a previous position: the record goes from 50,
        // where the pointer was before it left, straight to 100.
        QCOMPARE(record.lastX, 50.0);
        release(*m_view, QPoint(100, 25));
        QCOMPARE(m_recorder->records.last().pressure, 0.0f);
        QCOMPARE(m_recorder->records.last().lastPressure, 1.0f);
    }

    // Snapping moves each coordinate onto a grid tick, a marker edge or a
    // spectral corner within 10 pixels.
    void snapping_data()
    {
        QTest::addColumn<int>("enable");
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<QPointF>("snapped");
        // Pixel 60 is 10 away from both the marker at 50 and the region's start at 70. The limit
        // includes 10, and the marker's edge is taken. Markers have no frequency, so the row stays
        // at 33.
        QTest::newRow("marker edge within 10") << int(DisplayMarkersEnable) << QPointF(60, 33) << QPointF(50, 33);
        // 14 from the marker is too far, 6 from the region's start at 70 is near enough.
        QTest::newRow("region end within 10") << int(DisplayMarkersEnable) << QPointF(64, 33) << QPointF(70, 33);
        QTest::newRow("marker edge 11 away") << int(DisplayMarkersEnable) << QPointF(39, 33) << QPointF(39, 33);
        // 8 pixels across and 9 down from the corner at (100, 50): both are within the limit, so
        // both coordinates move.
        QTest::newRow("spectral corner") << int(DisplaySpectralMarkersEnable) << QPointF(108, 41)
                                         << QPointF(100, 50);
        // Here the row is 11 away. A corner counts as a whole, so the column stays too, although
        // it is just 8 off.
        QTest::newRow("spectral corner, one axis too far")
            << int(DisplaySpectralMarkersEnable) << QPointF(108, 39) << QPointF(108, 39);
        QTest::newRow("nothing enabled") << -1 << QPointF(60, 33) << QPointF(60, 33);
    }

    void snapping()
    {
        QFETCH(int, enable);
        QFETCH(QPointF, pointer);
        QFETCH(QPointF, snapped);
        IEvent::send(nullptr, DisplaySnapEnable, true, nullptr);
        if (enable >= 0)
            IEvent::send(nullptr, enable, true, nullptr);
        // Marker at pixel 50, region from 70 to 90; spectral region corners
        // at (100, 50) and (200, 0).
        IEvent::send(nullptr, MarkerListChange,
                     MarkerList{Marker(1, Range{12000, 0}, QString()), Marker(2, Range{16800, 4800}, QString())},
                     nullptr);
        IEvent::send(nullptr, SpectralMarkerListChange,
                     SpectralMarkerList{SpectralMarker(24000.0, 12000.0, 24000.0, 12000.0, QString())}, nullptr);
        QCOMPARE(m_view->snapPosition(pointer), snapped);
    }

    // Grid snapping uses the ticks the grid draws.
    void snappingToTicks()
    {
        IEvent::send(nullptr, DisplaySnapEnable, true, nullptr);
        IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
        const SamplingFormat format = makeFormat(1, SamplingFormat::Real, Rate);
        const Transform transform;
        // The expected ticks are computed apart from the view, so the format has to match the
        // published project: mono, real and at the same rate. With other values the ticks would
        // lie elsewhere.
        const Convert convert(&format, &transform);
        const QList<double> timeTicks = convert.timeTicks(Whole, Width, 70);
        const auto freqTicks = convert.freqTicks(Whole, Height, 30);
        QVERIFY(timeTicks.size() > 1 && freqTicks.size() > 1);
        const double column = timeTicks.at(1) * Width / Whole.timeLength;
        const double row = Height - freqTicks.at(1).second * Height / Whole.frequencyLength;
        // 7 and 9 pixels off the second tick of each axis are both within the 10 pixel limit.
        const QPointF got = m_view->snapPosition(QPointF(column + 7.0, row - 9.0));
        COMPARE_NEAR(got.x(), column, 1e-9);
        COMPARE_NEAR(got.y(), row, 1e-9);
    }

    // Wheel with Alt moves the low level and pushes the high one; Ctrl+Alt
    // or Alt with the middle button the reverse.
    void wheelLevels_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("id");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        // A notch is worth 1 dB: 240 lifts the low level from -60 to -58, past the high one at
        // -59.5, which is pushed to stay 1 dB above, at -57.
        QTest::newRow("Alt raises low, pushing high") << Qt::KeyboardModifiers(Qt::AltModifier)
                                                      << Qt::MouseButtons() << 240 << int(DisplayLowdBChange)
                                                      << -58.0f << -57.0f;
        // A delta of 30 is a quarter notch and must not be lost: low becomes -59.75, and high
        // again follows 1 dB above.
        QTest::newRow("Alt, a fraction of a notch") << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::MouseButtons()
                                                   << 30 << int(DisplayLowdBChange) << -59.75f << -58.75f;
        // High goes from -59.5 to -60.5, and low is pushed down to -61.5 to keep the 1 dB between
        // them.
        QTest::newRow("Ctrl+Alt lowers high, pushing low")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << Qt::MouseButtons() << -120
            << int(DisplayHighdBChange) << -61.5f << -60.5f;
        // High rises to -58.5, which is 1.5 above low. The gap is wide enough, so low stays at
        // -60.
        QTest::newRow("Alt with the middle button") << Qt::KeyboardModifiers(Qt::AltModifier)
                                                    << Qt::MouseButtons(Qt::MiddleButton) << 120
                                                    << int(DisplayHighdBChange) << -60.0f << -58.5f;
    }

    void wheelLevels()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(int, delta);
        QFETCH(int, id);
        QFETCH(float, low);
        QFETCH(float, high);
        IEvent::send(nullptr, DisplayLowdBChange, -60.0f, nullptr);
        IEvent::send(nullptr, DisplayHighdBChange, -59.5f, nullptr);
        m_recorder->clear();
        wheel(*m_view, QPoint(100, 50), QPoint(0, delta), modifiers, buttons);
        // Just the turned level is announced. That the other one was pushed as well is not sent,
        // so it has to be asked for below.
        QCOMPARE(m_recorder->ids(), QList<int>{id});
        QCOMPARE(m_recorder->levels.first(), id == DisplayLowdBChange ? low : high);
        // The other level was pushed: a wheel of nothing on it sends it.
        m_recorder->clear();
        const Qt::KeyboardModifiers other = id == DisplayLowdBChange
            ? Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
            : Qt::KeyboardModifiers(Qt::AltModifier);
        // A delta of 0 changes nothing but makes the view send the level it holds, which reads the
        // pushed value without access to the view's members.
        wheel(*m_view, QPoint(100, 50), QPoint(0, 0), other);
        QCOMPARE(m_recorder->levels.first(), id == DisplayLowdBChange ? high : low);
    }

    // Which wheel axis zooms which view axis, about the pointer.
    void wheelZoom_data()
    {
        // An unset value behaves like true: the first row expects the vertical wheel to zoom time.
        QTest::addColumn<QVariant>("invert");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("queried");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<double>("timeFactor");
        QTest::addColumn<double>("freqFactor");
        const double in = std::exp2(-0.25f);
        const double out = std::exp2(0.25f);
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("default: vertical zooms time") << QVariant() << QPoint(0, 120) << none << none << in << 1.0;
        QTest::newRow("not inverted: vertical zooms frequency")
            << QVariant(false) << QPoint(0, 120) << none << none << 1.0 << in;
        QTest::newRow("inverted, Shift: vertical zooms frequency")
            << QVariant(true) << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ShiftModifier) << none << 1.0 << in;
        // The horizontal wheel works against the vertical one: +120 enlarges the range by 2^0.25
        // where a vertical +120 shrinks it by the same factor.
        QTest::newRow("inverted: horizontal zooms frequency, reversed")
            << QVariant(true) << QPoint(120, 0) << none << none << 1.0 << out;
        // Ctrl comes with the event itself, while Shift in the row above comes from the queried
        // keyboard state.
        QTest::newRow("Ctrl: both by one factor")
            << QVariant(true) << QPoint(0, 120) << none << Qt::KeyboardModifiers(Qt::ControlModifier) << in << in;
    }

    void wheelZoom()
    {
        QFETCH(QVariant, invert);
        QFETCH(QPoint, delta);
        QFETCH(Qt::KeyboardModifiers, queried);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(double, timeFactor);
        QFETCH(double, freqFactor);
        qApp->setProperty("invertwheelaxes", invert);
        m_input->modifiers = queried;
        const Area start{12000.0, 6000.0, 24000.0, 12000.0};
        IEvent::send(nullptr, DisplayAreaChange, start, nullptr);
        m_recorder->clear();
        wheel(*m_view, QPoint(50, 75), delta, modifiers);
        QCOMPARE(m_recorder->ids(), (QList<int>{DisplayAreaChange, MousePositionChange}));
        const Area got = m_recorder->areas.first();
        COMPARE_NEAR(got.timeLength, start.timeLength * timeFactor, 1e-6);
        COMPARE_NEAR(got.frequencyLength, start.frequencyLength * freqFactor, 1e-6);
        // About the pointer: a quarter across, a quarter up.
        COMPARE_NEAR(got.time + got.timeLength * 0.25, start.time + start.timeLength * 0.25, 1e-3);
        COMPARE_NEAR(got.frequency + got.frequencyLength * 0.25, start.frequency + start.frequencyLength * 0.25,
                     1e-3);
    }

    // Zooming in stops at one sample and one frequency bin (48000 / 4096 Hz
    // for N 2048, padding 2), about the same centre: a thinner view would
    // draw nothing.
    void wheelZoomStopsAtASampleAndABin()
    {
        // Sets the width of a bin, 48000 / 4096 = 11.71875 Hz, before the area is chosen, since
        // the lower limit of the frequency length follows from it.
        IEvent::send(nullptr, TransformChange, Transform(1, 1, 2048, 8, 2), nullptr);
        const double bin = Rate / 4096.0;
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 1.5, 1.5 * bin}, nullptr);
        // A notch multiplies by about 0.841, so 1.5 becomes 1.26 and 1.06, and the third notch
        // would fall below 1. The other five show that further turning keeps the limit.
        for (int notch = 0; notch < 8; ++notch)
            wheel(*m_view, QPoint(50, 75), QPoint(0, 120), Qt::ControlModifier);
        const Area got = m_recorder->areas.last();
        // The factor that reaches the floor is a float.
        COMPARE_NEAR(got.timeLength, 1.0, 1e-6);
        COMPARE_NEAR(got.frequencyLength, bin, 1e-5);
        // Being strictly inside the starting area shows that the last, cut-short step still zoomed
        // about the pointer and did not jump to an edge.
        QVERIFY(got.time > 12000.0 && got.time + got.timeLength < 12001.5);
        QVERIFY(got.frequency > 6000.0 && got.frequency + got.frequencyLength < 6000.0 + 1.5 * bin);
    }

    // Two fingers moving together only pan; spreading them zoom weighted by
    // their direction; coincident points pan without a NaN; the band never
    // leaves the format's.
    void twoFingers_data()
    {
        QTest::addColumn<QPointF>("aFrom");
        QTest::addColumn<QPointF>("aTo");
        QTest::addColumn<QPointF>("bFrom");
        QTest::addColumn<QPointF>("bTo");
        QTest::addColumn<Area>("expected");
        // 10 pixels right and 5 up at 120 a pixel: the content follows the fingers, so the area
        // moves by -1200 samples and -600 Hz.
        QTest::newRow("together: pan only") << QPointF(50, 50) << QPointF(60, 45) << QPointF(100, 50)
                                            << QPointF(110, 45) << Area{10800.0, 5400.0, 24000.0, 12000.0};
        // Both fingers share one point, so their distance is 0 before and after. A zoom factor
        // taken from that ratio would be 0 / 0.
        QTest::newRow("coincident: pan only") << QPointF(50, 50) << QPointF(60, 50) << QPointF(50, 50)
                                              << QPointF(60, 50) << Area{10800.0, 6000.0, 24000.0, 12000.0};
        // The distance doubles from 40 to 80 pixels, so the time length halves to 12000 around the
        // middle at sample 24000, which puts its start at 18000.
        QTest::newRow("spread across: time only") << QPointF(80, 50) << QPointF(60, 50) << QPointF(120, 50)
                                                  << QPointF(140, 50) << Area{18000.0, 6000.0, 12000.0, 12000.0};
        // From 80 to 2 pixels apart would make the band 40 times as high. It is held to the
        // project's 0 to 24000 Hz, and the time axis is left alone.
        QTest::newRow("pinched up and down: band kept") << QPointF(100, 10) << QPointF(100, 49) << QPointF(100, 90)
                                                        << QPointF(100, 51) << Area{12000.0, 0.0, 24000.0, 24000.0};
    }

    void twoFingers()
    {
        QFETCH(QPointF, aFrom);
        QFETCH(QPointF, aTo);
        QFETCH(QPointF, bFrom);
        QFETCH(QPointF, bTo);
        QFETCH(Area, expected);
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        m_recorder->clear();
        touch(QEvent::TouchUpdate, {touchPoint(0, Qt::TouchPointMoved, aFrom, aTo),
                                    touchPoint(1, Qt::TouchPointMoved, bFrom, bTo)},
              freshTimestamp());
        QCOMPARE(m_recorder->ids(), (QList<int>{DisplayAreaChange, MousePositionChange}));
        const Area got = m_recorder->areas.first();
        // Checked on its own so that a NaN is reported as such before the comparisons with
        // expected numbers.
        QVERIFY(std::isfinite(got.time) && std::isfinite(got.frequency) && std::isfinite(got.timeLength)
                && std::isfinite(got.frequencyLength));
        COMPARE_NEAR(got.time, expected.time, 1e-3);
        COMPARE_NEAR(got.frequency, expected.frequency, 1e-3);
        COMPARE_NEAR(got.timeLength, expected.timeLength, 1e-3);
        COMPARE_NEAR(got.frequencyLength, expected.frequencyLength, 1e-3);
        // The gesture holds the view: the mouse does nothing meanwhile.
        m_recorder->clear();
        move(*m_view, QPoint(10, 10), Qt::NoButton);
        QVERIFY(m_recorder->heard.isEmpty());
    }

    // A stale event changes the area unsent; the next fresh one sends what
    // both did.
    void staleTouch()
    {
        IEvent::send(nullptr, DisplayAreaChange, Area{12000.0, 6000.0, 24000.0, 12000.0}, nullptr);
        // Taken once, so that both ages below are measured from the same moment.
        const ulong fresh = freshTimestamp();
        m_recorder->clear();
        // The positions restart at 50 and 100 on each call. This is enough, since a step is the
        // difference between a point's last and present position and not a path across events.
        const auto panBy = [this](double dx, ulong timestamp) {
            touch(QEvent::TouchUpdate,
                  {touchPoint(0, Qt::TouchPointMoved, QPointF(50, 50), QPointF(50 + dx, 50)),
                   touchPoint(1, Qt::TouchPointMoved, QPointF(100, 50), QPointF(100 + dx, 50))},
                  timestamp);
        };
        // An age of 100 is already stale, one of 99 is not, so the two calls test both sides of
        // the limit.
        panBy(-10.0, fresh - 100);
        QVERIFY(m_recorder->heard.isEmpty());
        panBy(-10.0, fresh - 99);
        QCOMPARE(m_recorder->areas.size(), 1);
        // A move of -10 pixels is worth +1200 samples. Seeing 14400 in the first area sent proves
        // that the unsent step was kept and not dropped.
        QCOMPARE(m_recorder->areas.first().time, 12000.0 + 2 * 1200.0);
    }

    // Releasing both fingers re-sends the area and the record; a cancel
    // only clears the touch state.
    void touchEnds()
    {
        touch(QEvent::TouchUpdate,
              {touchPoint(0, Qt::TouchPointMoved, QPointF(50, 50), QPointF(55, 50)),
               touchPoint(1, Qt::TouchPointMoved, QPointF(100, 50), QPointF(105, 50))},
              freshTimestamp());
        m_recorder->clear();
        touch(QEvent::TouchEnd,
              {touchPoint(0, Qt::TouchPointReleased, QPointF(55, 50), QPointF(55, 50)),
               touchPoint(1, Qt::TouchPointReleased, QPointF(105, 50), QPointF(105, 50))},
              freshTimestamp());
        // The release brings no movement of its own, so this area can come only from the gesture's
        // end. Its place in the list is left open, but the pointer record has to be last.
        QVERIFY(m_recorder->ids().contains(DisplayAreaChange));
        QCOMPARE(m_recorder->ids().last(), int(MousePositionChange));

        // One finger down holds the view; a cancel lets the mouse in again.
        touch(QEvent::TouchBegin, {touchPoint(0, Qt::TouchPointPressed, QPointF(5, 5), QPointF(5, 5))}, 0);
        m_recorder->clear();
        move(*m_view, QPoint(10, 10), Qt::NoButton);
        QVERIFY(m_recorder->heard.isEmpty());
        touch(QEvent::TouchCancel, {}, 0);
        move(*m_view, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(m_recorder->ids(), QList<int>{MousePositionChange});
    }

private:
    // A mono project of `type` with one layer over [0, Length), shown whole
    // in a 200 x 100 view with no tool.
    void publishProject(SamplingFormat::SampleType type)
    {
        // The listeners of a former project are dropped before its root and layer are replaced
        // below, which matters when a test publishes a second project after init.
        m_recorder.reset();
        m_view.reset();
        m_format = makeFormat(1, type, Rate);
        m_root = std::make_unique<LayerRoot>(m_format);
        m_layer = newLayer(m_format, 0, true, QStringLiteral("A"));
        // The type's value doubles as the number of floats in a sample, so a complex project gets
        // twice as many floats for the same Length.
        std::vector<float> samples(size_t(Length * type));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(std::sin(0.01 * double(i)));
        m_layer->writeSamples(samples.data(), Range{0, Length}, 0, true);
        m_layer->resetChanges(0);
        m_root->layer(LayerRoot::Project)->appendChild(m_layer, false);
        m_root->setActiveLayer(m_layer);

        // The view starts without a project and learns everything from the broadcasts below. It
        // gets its size here and is never shown; events are handed to it directly.
        m_view = std::make_unique<ProbedChannel>();
        m_view->resize(Width, Height);
        m_recorder = std::make_unique<Recorder>();
        // Format, channels and scale go out ahead of the layers and the area, so the conversion
        // settings are in place when the view receives what they apply to.
        IEvent::send(nullptr, SamplingFormatChange, m_format, nullptr);
        IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(1, true, false, true), nullptr);
        IEvent::send(nullptr, FreqScaleChange, int(Convert::ScaleLinear), nullptr);
        IEvent::send(nullptr, LayerRootChange, *m_root, nullptr);
        // A complex spectrum has negative frequencies: the whole band runs from -24000 to 24000
        // Hz, 480 Hz a pixel instead of 240.
        const Area whole = type == SamplingFormat::Real ? Whole : Area{0.0, -Rate / 2.0, double(Length), Rate};
        IEvent::send(nullptr, DisplayAreaChange, whole, nullptr);
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
        // Drops what the setup broadcasts left in the recorder. The view's own list is not emptied
        // here, so a test that reads selfHeard has to clear it.
        m_recorder->clear();
    }

    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }

    // Builds a touch event as Qt would, with the combined states of its points, and delivers it at
    // once. With no points, as for a cancel, the states stay empty.
    void touch(QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points, ulong timestamp)
    {
        Qt::TouchPointStates states;
        for (const auto& point : points)
            states |= point.state();
        QTouchEvent event(type, &m_touch, Qt::NoModifier, states, points);
        event.setTimestamp(timestamp);
        // The application passes updates on only to a widget that accepted
        // a begin; tests start gestures in the middle, so they hand those
        // to the view's handler directly.
        if (type == QEvent::TouchBegin)
            QCoreApplication::sendEvent(m_view.get(), &event);
        else
            m_view->handleTouch(&event);
    }

    // A timestamp that the wall clock of the stub sees as current; the
    // first gesture of the process fixes the pairing.
    ulong freshTimestamp()
    {
        // Also sets the stub's clock, so after this call the age of a touch event is judged
        // against 1000000.
        m_input->wallClock = 1000000;
        const qint64 offset = SpectralChannel::touchClockOffset();
        // An offset of 0 means no gesture has paired the two clocks yet, so an arbitrary stamp
        // will do. Afterwards the stamp has to fit the stored offset: with 500000 stored, 1000000
        // - 500000 gives 500000 again.
        return offset == 0 ? ulong(500000) : ulong(m_input->wallClock - offset);
    }

    // Touch events refer to the device by pointer, so it is a member that lives as long as the
    // test object and not a local of touch().
    QTouchDevice m_touch;
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<InputStateStub> m_input;
    SamplingFormat m_format;
    std::unique_ptr<LayerRoot> m_root;
    LayerPtr m_layer;
    // Members are destroyed from last to first, so the recorder and the view go before the layers,
    // the stub and the session folder, in the same order as in cleanup.
    std::unique_ptr<ProbedChannel> m_view;
    std::unique_ptr<Recorder> m_recorder;
};

QTEST_MAIN(TestSpectralInput)
#include "tst_spectralinput.moc"
