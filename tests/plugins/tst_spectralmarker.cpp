// The Spectral Marker tool through the edit manager, fed as a spectral view
// feeds it: pointer records and the index of the control point under the
// pointer. Numbering and placing of new markers and regions, drags of a
// marker and of each corner of a region, Rename (also when its dialog runs
// the tool again) and Delete from the context menu, the description field,
// and the records that must change nothing.
//
// The project: 24000 samples at 48 kHz, real samples, so new markers lie
// within 0 .. 24000 samples and 0 .. 24000 Hz.

#include "tests/support/EditFixture.h"

#include "core/IEvent.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>

#include <limits>

using namespace edittest;
using TestSupport::ModalAnswer;

namespace {

enum Kind { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

// Builds point markers, which are marked by a width and height of -1. Description i lands at 1000
// x (i + 1) samples and 500 Hz, so "B" in {"A", "B"} lies at 2000. The cases rely on this when
// they press at such a position, and a marker's index is then also the index of its control point.
SpectralMarkerList markersNamed(const QStringList& descriptions)
{
    SpectralMarkerList markers;
    double time = 1000.0;
    for (const QString& description : descriptions) {
        markers << SpectralMarker(time, 500.0, -1.0, -1.0, description);
        time += 1000.0;
    }
    return markers;
}

} // namespace

// One plugin instance serves all cases, while init() builds a project for each. Most cases send
// pointer records and hover indexes as events, then compare the tool's marker list, the recorded
// history names and the control points last reported.
class TestSpectralMarker : public QObject, public EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStart();
    void newMarkersAreNumbered_data();
    void newMarkersAreNumbered();
    void newMarkersLieInTheProject_data();
    void newMarkersLieInTheProject();
    void newRegionSpansTheFirstDrag();
    void dragCorner_data();
    void dragCorner();
    void dragPointMarker();
    void stillClickRecordsNothing();
    void renameHovered_data();
    void renameHovered();
    void renameWhileTheToolRunsAgain();
    void deleteHovered();
    void descriptionFieldRenames_data();
    void descriptionFieldRenames();
    void fieldLeftBeforeAnyPressChangesNothing();
    void noListOrProjectLayer();

private:
    void post(double time, double freq, float pressure);
    // The index counts through the control points of the whole list: a point marker takes one
    // place, a region four. -1 stands for no point under the pointer.
    void hover(int point) { IEvent::send(nullptr, ControlPointHoverChange, point, nullptr); }
    void setMarkers(const SpectralMarkerList& markers)
    {
        IEvent::send(nullptr, SpectralMarkerListChange, markers, nullptr);
    }
    // Points at (time, freq) over control point `point` and presses there.
    void pressOn(int point, double time, double freq);
    void chooseRegions(bool regions);
    // Refers to the list the tool holds at this moment, not to a copy, so it changes with each
    // record. It must not be called while the tool's pointer is null, as it is during part of
    // noListOrProjectLayer().
    const SpectralMarkerList& markers() const { return *m_marker->spectralMarkers; }
    // Both menu entries are found by their position; firstStart() checks the texts, so a changed
    // order shows up there first.
    QAction* renameAction() const { return m_marker->menu()->actions().value(0); }
    QAction* deleteAction() const { return m_marker->menu()->actions().value(1); }
    // The field is shown and hidden through this tool bar action, which is why the cases test the
    // visibility of the action and not that of the line edit.
    QAction* fieldEntry() const { return m_marker->toolBar()->actions().value(1); }
    QLineEdit* field() const
    {
        return qobject_cast<QLineEdit*>(m_marker->toolBar()->widgetForAction(fieldEntry()));
    }

    QPluginLoader m_markerLoader{QStringLiteral(KORVANE_LUMBETH_PLUGIN)};
    IToolPlugin* m_marker = nullptr;
    // The last record sent. post() advances it instead of starting afresh, so each record follows
    // on from the one before, as a press and its drag need.
    MouseEvent m_event;
};

void TestSpectralMarker::initTestCase()
{
    loadFixtureTool();
    m_marker = loadTool(m_markerLoader);
    QVERIFY2(m_marker, qPrintable(m_markerLoader.errorString()));
}

// The option bar holds a label: it goes while the application still
// answers for fonts.
void TestSpectralMarker::cleanupTestCase()
{
    delete m_marker;
}

// The tool outlives the projects, so whatever an earlier case left in it has to be put back here:
// marker mode is chosen again and the pointer record starts empty.
void TestSpectralMarker::init()
{
    m_tool = m_marker;
    Setup setup;
    setup.attachTool = true;
    buildProject(setup);
    chooseRegions(false);
    m_event = MouseEvent();
    // The host runs the tool again when it asks, as the main window connects it.
    connect(m_marker, SIGNAL(requestMouseEvent()), m_manager.get(), SLOT(executeTool()), Qt::QueuedConnection);
}

// A checked action is a request that the next record carries out. A case that fails half way can
// leave one checked, and the next case's first record would then rename or delete.
void TestSpectralMarker::cleanup()
{
    renameAction()->setChecked(false);
    deleteAction()->setChecked(false);
    tearDownProject();
}

// Pressure 0 is a pointer that hovers, and above 0 one that is pressed. The scale is fixed at 10
// samples and 10 Hz per pixel, without modifiers.
void TestSpectralMarker::post(double time, double freq, float pressure)
{
    m_event.advance(time, freq, 0.0, 0.0, 10.0, 10.0, pressure, 0);
    IEvent::send(nullptr, MousePositionChange, m_event, nullptr);
}

// The order matters: the record at pressure 0 ends any earlier press, and the hover index has to
// arrive before the press, because a press over no point creates a marker instead of taking hold
// of one.
void TestSpectralMarker::pressOn(int point, double time, double freq)
{
    post(time, freq, 0.0f);
    hover(point);
    post(time, freq, 1.0f);
}

// Emits the button's own signal in place of a click, with the menu action as its argument: action
// 0 for markers, action 1 for regions.
void TestSpectralMarker::chooseRegions(bool regions)
{
    QToolButton* button = m_marker->toolButton();
    emit button->triggered(button->menu()->actions().value(regions ? 1 : 0));
}

// ---------------------------------------------------------------------------

void TestSpectralMarker::firstStart()
{
    QCOMPARE(m_marker->name(), QStringLiteral("Spectral Marker"));
    QCOMPARE(m_marker->group(), QStringLiteral("Measure"));
    QToolButton* button = m_marker->toolButton();
    const QList<QAction*> modes = button->menu()->actions();
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes[0]->text(), QStringLiteral("Spectral Marker"));
    QCOMPARE(modes[1]->text(), QStringLiteral("Spectral Region"));
    for (QAction* mode : modes)
        QVERIFY(mode->isCheckable() && !mode->icon().isNull());
    QCOMPARE(button->text(), QStringLiteral("Spectral Marker"));
    QCOMPARE(renameAction()->text(), QStringLiteral("Rename"));
    QCOMPARE(deleteAction()->text(), QStringLiteral("Delete"));
    QVERIFY(renameAction()->isCheckable() && deleteAction()->isCheckable());
    QVERIFY(field());
    QVERIFY(!fieldEntry()->isVisible());
    // The property holds the index of the marker the field edits, and -1 while there is none. This
    // can be checked here because Qt Test runs the slots in the order of their declaration, before
    // any case has pressed.
    QCOMPARE(field()->property("markerid"), QVariant(-1));
    chooseRegions(true);
    QCOMPARE(button->defaultAction(), modes[1]);
}

void TestSpectralMarker::newMarkersAreNumbered_data()
{
    QTest::addColumn<bool>("regions");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first marker") << false << QStringList() << "Marker 1";
    // Case does not matter and a word that is no number is passed over, so the numbers found are 1
    // and 7, and the next one is 7 + 1 = 8.
    QTest::newRow("after Marker 1, marker 7, Marker x")
        << false << QStringList{"Marker 1", "marker 7", "Marker x"} << "Marker 8";
    QTest::newRow("Markers 3 does not count") << false << QStringList{"Markers 3"} << "Marker 1";
    QTest::newRow("blanks around the number") << false << QStringList{"MARKER  12 "} << "Marker 13";
    QTest::newRow("negative counts as 0") << false << QStringList{"Marker -5"} << "Marker 1";
    // One more would overflow a signed 64-bit integer, so the number stays at the maximum and the
    // new marker repeats the existing name.
    QTest::newRow("at the 64-bit limit")
        << false << QStringList{"Marker 9223372036854775807"} << "Marker 9223372036854775807";
    // The 20-digit number does not fit and is passed over instead of being cut to the maximum,
    // which leaves 4 + 1 = 5.
    QTest::newRow("beyond 64 bits") << false << QStringList{"Marker 99999999999999999999", "Marker 4"}
                                    << "Marker 5";
    QTest::newRow("regions apart from markers") << true << QStringList{"Marker 4"} << "Region 1";
    // Regions count among the names that start with "Region": 2 and 9 give 10, and the 20 of the
    // marker plays no part.
    QTest::newRow("next region") << true << QStringList{"Region 2", "region 9", "Marker 20"} << "Region 10";
}

void TestSpectralMarker::newMarkersAreNumbered()
{
    QFETCH(bool, regions);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    setMarkers(markersNamed(existing));
    chooseRegions(regions);
    // No hover index is sent in this case, so the press finds no point and creates. The existing
    // markers lie at 3000 samples or earlier, away from the press at 9000.
    post(9000.0, 3000.0, 0.0f);
    post(9000.0, 3000.0, 1.0f);
    QCOMPARE(markers().size(), existing.size() + 1);
    // Copied before the release, so the checks of width and height below describe the marker as
    // the press made it.
    const SpectralMarker created = markers().last();
    QCOMPARE(created.description, expected);
    QCOMPARE(field()->text(), expected);
    QVERIFY(fieldEntry()->isVisible());
    QCOMPARE(field()->property("markerid"), QVariant(existing.size()));
    // The press already puts the marker in the tool's list, but the history step is checked after
    // the release, which must not add a second marker.
    post(9000.0, 3000.0, 0.0f);
    QCOMPARE(m_recorder->historyNames, QStringList{regions ? "Spectral Region" : "Spectral Marker"});
    QCOMPARE(markers().size(), existing.size() + 1);
    QCOMPARE(m_project->state().spectralMarkers.last().description, expected);
    if (regions) {
        // A new region starts 1 sample wide and 0 Hz high. The height of 0 still makes it a
        // region, since a point marker has -1.
        QCOMPARE(created.width, 1.0);
        QCOMPARE(created.height, 0.0);
        // The existing entries are point markers with one control point each and the new region
        // adds four corners: with three existing markers, 3 + 4 = 7.
        QCOMPARE(m_recorder->lastControlPoints.size(), existing.size() + 4);
    } else {
        QCOMPARE(created.width, -1.0);
        QCOMPARE(created.height, -1.0);
        QCOMPARE(m_recorder->lastControlPoints.size(), existing.size() + 1);
    }
}

// Apart from "inside", each row puts one coordinate out of range, so that the other can be seen to
// stay as it was.
void TestSpectralMarker::newMarkersLieInTheProject_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("placedTime");
    QTest::addColumn<double>("placedFreq");
    QTest::newRow("inside") << 5000.5 << 1234.5 << 5000.5 << 1234.5;
    QTest::newRow("beyond the end") << 30000.0 << 1000.0 << 24000.0 << 1000.0;
    QTest::newRow("before the start") << -50.0 << 1000.0 << 0.0 << 1000.0;
    QTest::newRow("below 0 Hz") << 5000.0 << -300.0 << 5000.0 << 0.0;
    QTest::newRow("above half the rate") << 5000.0 << 30000.0 << 5000.0 << 24000.0;
}

void TestSpectralMarker::newMarkersLieInTheProject()
{
    QFETCH(double, time);
    QFETCH(double, freq);
    QFETCH(double, placedTime);
    QFETCH(double, placedFreq);
    post(time, freq, 0.0f);
    post(time, freq, 1.0f);
    QCOMPARE(markers().size(), 1);
    QCOMPARE(markers()[0].time, placedTime);
    QCOMPARE(markers()[0].freq, placedFreq);
    // Dragging afterwards is not limited.
    post(time + 10000.0, -500.0, 1.0f);
    // The marker goes to the pointer and is not moved by the pointer's step. In "beyond the end"
    // it was placed at 24000 for a press at 30000; the drag to 40000 puts it at 40000, not at
    // 24000 + 10000 = 34000.
    QCOMPARE(markers()[0].time, time + 10000.0);
    QCOMPARE(markers()[0].freq, -500.0);
}

void TestSpectralMarker::newRegionSpansTheFirstDrag()
{
    chooseRegions(true);
    post(5000.0, 1000.0, 0.0f);
    post(5000.0, 1000.0, 1.0f);
    // Dragged on by its top-left corner: a step more than 2.1 samples later
    // and higher makes it start one sample after the press.
    post(5002.5, 1500.0, 1.0f);
    // The region was 5000 .. 5001 samples. Its left edge passes the right one, which stays at 5001
    // and becomes the new left: 5002.5 - 5001 = 1.5 wide. The bottom stays at 1000 Hz, giving a
    // height of 500.
    QCOMPARE(markers()[0], SpectralMarker(5001.0, 1000.0, 1.5, 500.0, "Region 1"));
    // The drag goes on with the top-right corner, now under the pointer.
    post(5100.0, 1800.0, 1.0f);
    QCOMPARE(markers()[0], SpectralMarker(5001.0, 1000.0, 99.0, 800.0, "Region 1"));
    post(5100.0, 1800.0, 0.0f);
    QCOMPARE(m_recorder->historyNames, QStringList{"Spectral Region"});
    // Corners in ascending order: bottom-left, bottom-right, top-left, top-right.
    const ControlPointList expected{{5001.0, 1000.0}, {5100.0, 1000.0}, {5001.0, 1800.0}, {5100.0, 1800.0}};
    QCOMPARE(m_recorder->lastControlPoints, expected);
}

void TestSpectralMarker::dragCorner_data()
{
    // Mostly the region 1000 .. 1500 samples by 2000 .. 3000 Hz; a region's
    // points are its bottom-left, bottom-right, top-right and top-left
    // corners.
    QTest::addColumn<QRectF>("region"); // time, freq, width, height
    // Index of the corner pressed, in the order given above; the opposite corner is the one that
    // should stay in place.
    QTest::addColumn<int>("point");
    // Two steps are needed because the first may turn the region over. The second then shows
    // whether the drag went on with the corner that is now under the pointer.
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("second");
    QTest::addColumn<QRectF>("expected");
    const QRectF region(1000, 2000, 500, 1000);
    // The top-right corner (1500, 3000) stays: 1500 - 950 = 550 wide and 3000 - 1900 = 1100 high.
    QTest::newRow("bottom-left") << region << 0 << QPointF(900, 1800) << QPointF(950, 1900)
                                 << QRectF(950, 1900, 550, 1100);
    // The top-left corner (1000, 3000) stays. The pointer ends at 700, left of it, so the region
    // runs from 700 to 1000 samples and from 1400 to 3000 Hz.
    QTest::newRow("bottom-right across the left edge: flips")
        << region << 1 << QPointF(800, 1500) << QPointF(700, 1400) << QRectF(700, 1400, 300, 1600);
    QTest::newRow("top-right") << region << 2 << QPointF(1600, 3100) << QPointF(1700, 3300)
                               << QRectF(1000, 2000, 700, 1300);
    // The bottom-right corner (1500, 2000) stays. The pointer ends at 900 Hz, below it, so 2000 Hz
    // becomes the top: 2000 - 900 = 1100 high and 1500 - 1200 = 300 wide.
    QTest::newRow("top-left below the bottom: flips")
        << region << 3 << QPointF(1100, 1000) << QPointF(1200, 900) << QRectF(1200, 900, 300, 1100);
    // The new bottom is computed as 3000.3 + (1000.1 - 3000.3), which rounds
    // to another number than 1000.1: the drag goes on from the bottom-left
    // corner all the same.
    QTest::newRow("top-left below half the bottom: flips")
        << QRectF(1000, 3000.3, 500, 1000) << 3 << QPointF(1000, 1000.1) << QPointF(1010, 990.1)
        << QRectF(1010, 990.1, 490, 2010.2);
    // Held at 1 sample wide, the top-left corner is the first under the
    // pointer and takes the drag on.
    QTest::newRow("narrower than 1 sample") << region << 2 << QPointF(1000.5, 3000) << QPointF(1000.25, 3000)
                                            << QRectF(1000.25, 2000, 1, 1000);
    // The drag runs along the bottom edge, so the height remains 0. Unlike the width, which is
    // held at 1 sample, it may be 0 without the region turning into a point marker.
    QTest::newRow("height 0") << region << 2 << QPointF(1500, 2000) << QPointF(1600, 2000)
                              << QRectF(1000, 2000, 600, 0);
}

void TestSpectralMarker::dragCorner()
{
    QFETCH(QRectF, region);
    QFETCH(int, point);
    QFETCH(QPointF, first);
    QFETCH(QPointF, second);
    QFETCH(QRectF, expected);
    setMarkers({SpectralMarker(region.x(), region.y(), region.width(), region.height(), "R")});
    const double right = region.x() + region.width();
    const double top = region.y() + region.height();
    // Listed in the order of the control points, so that `point` serves both as the hover index
    // and as the index of the position to press.
    const ControlPointList corners{{region.x(), region.y()}, {right, region.y()}, {right, top}, {region.x(), top}};
    pressOn(point, corners[point].x(), corners[point].y());
    QCOMPARE(m_recorder->lastControlPoints, corners);
    post(first.x(), first.y(), 1.0f);
    post(second.x(), second.y(), 1.0f);
    post(second.x(), second.y(), 0.0f);
    QCOMPARE(markers().size(), 1);
    const SpectralMarker dragged = markers()[0];
    // Compared within a tolerance because edges and sizes come from sums and differences that may
    // round, as in the row with 3000.3 Hz.
    COMPARE_NEAR(dragged.time, expected.x(), 1e-9);
    COMPARE_NEAR(dragged.freq, expected.y(), 1e-9);
    COMPARE_NEAR(dragged.width, expected.width(), 1e-9);
    COMPARE_NEAR(dragged.height, expected.height(), 1e-9);
    QCOMPARE(dragged.description, QStringLiteral("R"));
    // Two drag steps and a release make a single history step. Its name follows the mode chosen on
    // the button, which init() set to markers, although a region was dragged.
    QCOMPARE(m_recorder->historyNames, QStringList{"Spectral Marker"});
}

void TestSpectralMarker::dragPointMarker()
{
    setMarkers(markersNamed({"A", "B"}));
    pressOn(1, 2000.0, 500.0);
    // The press alone is enough to bring up the field with the description of the marker taken
    // hold of.
    QCOMPARE(field()->text(), QStringLiteral("B"));
    QVERIFY(fieldEntry()->isVisible());
    post(2100.0, 700.0, 1.0f);
    post(2300.0, 900.0, 1.0f);
    post(2300.0, 900.0, 0.0f);
    QCOMPARE(markers()[1], SpectralMarker(2300.0, 900.0, -1.0, -1.0, "B"));
    QCOMPARE(markers()[0], markersNamed({"A"})[0]);
    QCOMPARE(m_recorder->lastControlPoints, (ControlPointList{{1000.0, 500.0}, {2300.0, 900.0}}));
    QCOMPARE(m_recorder->historyNames, QStringList{"Spectral Marker"});

    // A press beside every point creates, and the field goes with the new one.
    post(8000.0, 500.0, 0.0f);
    // Without this the hover index would still be 1 from the earlier press, and the next press
    // would take hold of "B" instead of creating a marker.
    hover(-1);
    post(8000.0, 500.0, 1.0f);
    QCOMPARE(markers().size(), 3);
    QCOMPARE(field()->property("markerid"), QVariant(2));
}

void TestSpectralMarker::stillClickRecordsNothing()
{
    setMarkers(markersNamed({"A"}));
    // A copy is needed, as markers() refers to the list that the click could change.
    const SpectralMarkerList before = markers();
    pressOn(0, 1000.0, 500.0);
    post(1000.0, 500.0, 0.0f);
    QCOMPARE(markers(), before);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestSpectralMarker::renameHovered_data()
{
    QTest::addColumn<int>("hovered");
    // The row "unchanged" accepts the dialog with the old text: this counts as no change and
    // leaves no history step, just as cancelling does.
    QTest::addColumn<QString>("typed"); // empty: cancelled
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("renamed") << 1 << "Hum" << QStringList{"A", "Hum", "C"} << true;
    QTest::newRow("unchanged") << 1 << "B" << QStringList{"A", "B", "C"} << false;
    QTest::newRow("cancelled") << 2 << QString() << QStringList{"A", "B", "C"} << false;
    QTest::newRow("nothing hovered") << -1 << "Hum" << QStringList{"A", "B", "C"} << false;
}

void TestSpectralMarker::renameHovered()
{
    QFETCH(int, hovered);
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    QFETCH(bool, recorded);
    setMarkers(markersNamed({"A", "B", "C"}));
    post(2000.0, 500.0, 0.0f);
    hover(hovered);
    // Checking the action only leaves the request; the dialog opens during the next record. The
    // hover index therefore has to be set by then.
    renameAction()->setChecked(true);
    QString shown;
    {
        // Has to exist before the record is posted: the dialog runs its own event loop inside
        // post(), which does not return until the dialog is closed.
        ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                auto* edit = dialog->findChild<QLineEdit*>();
                // Read before the text is replaced. It shows that the dialog opens with the
                // present description filled in and selected, ready to be typed over.
                shown = edit->selectedText();
                if (!typed.isEmpty())
                    edit->setText(typed);
            },
            typed.isEmpty() ? ModalAnswer<QDialog>::Close::Reject : ModalAnswer<QDialog>::Close::Accept);
        post(2000.0, 500.0, 0.0f);
        // With nothing hovered the request must not open a dialog at all.
        QCOMPARE(answer.found(), hovered >= 0);
    }
    // The request is used up whatever the outcome, cancelled or with nothing hovered too;
    // otherwise the dialog would come back with the next record.
    QVERIFY(!renameAction()->isChecked());
    if (hovered >= 0)
        QCOMPARE(shown, markersNamed({"A", "B", "C"})[hovered].description);
    QStringList descriptions;
    for (const SpectralMarker& marker : markers())
        descriptions << marker.description;
    QCOMPARE(descriptions, expected);
    QCOMPARE(m_recorder->historyNames, recorded ? QStringList{"Spectral Marker"} : QStringList());
}

// The tool is entered a second time while its first run still waits in the dialog. The new name
// must survive that inner run, reach the project's state as well as the tool's list, and be
// recorded once, not once for each run.
void TestSpectralMarker::renameWhileTheToolRunsAgain()
{
    setMarkers(markersNamed({"A", "B"}));
    post(1000.0, 500.0, 0.0f);
    hover(0);
    renameAction()->setChecked(true);
    {
        ModalAnswer<QDialog> answer(
            [this](QDialog* dialog) {
                dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Renamed"));
                // The tool asks to run again; the host's queued run comes
                // inside the dialog's loop and commits there.
                emit m_marker->requestMouseEvent();
                // Delivers the queued run while the dialog is still open. Left to the event loop,
                // it could come after the rename and the runs would not be nested.
                QCoreApplication::processEvents();
            },
            ModalAnswer<QDialog>::Close::Accept);
        post(1000.0, 500.0, 0.0f);
        QVERIFY(answer.found());
    }
    QCOMPARE(markers()[0].description, QStringLiteral("Renamed"));
    QCOMPARE(m_project->state().spectralMarkers[0].description, QStringLiteral("Renamed"));
    QCOMPARE(m_recorder->historyNames, QStringList{"Spectral Marker"});
}

void TestSpectralMarker::deleteHovered()
{
    setMarkers(markersNamed({"A", "B", "C"}));
    // Press and release without a move, so that the field belongs to "B" when it is deleted. This
    // leaves no history step, which is why a single one is expected below.
    pressOn(1, 2000.0, 500.0);
    post(2000.0, 500.0, 0.0f);
    QVERIFY(fieldEntry()->isVisible());
    deleteAction()->setChecked(true);
    post(2000.0, 500.0, 0.0f);
    QVERIFY(!deleteAction()->isChecked());
    // The expected list is "A" at 1000 and "C" still at 3000: it is cut from two longer lists
    // because markersNamed({"A", "C"}) would put "C" at 2000.
    QCOMPARE(markers(), markersNamed({"A", "X", "C"}).mid(0, 1) + markersNamed({"A", "B", "C"}).mid(2));
    QVERIFY(!fieldEntry()->isVisible());
    QCOMPARE(m_recorder->historyNames, QStringList{"Spectral Marker"});
    // Its point goes at the next record.
    post(2000.0, 500.0, 0.0f);
    QCOMPARE(m_recorder->lastControlPoints, (ControlPointList{{1000.0, 500.0}, {3000.0, 500.0}}));

    // Nothing under the pointer: nothing goes, and the record goes on.
    hover(-1);
    deleteAction()->setChecked(true);
    post(2500.0, 500.0, 0.0f);
    // A request with no target is dropped. If it stayed checked, it would delete whichever marker
    // was hovered next.
    QVERIFY(!deleteAction()->isChecked());
    QCOMPARE(markers().size(), 2);
    QCOMPARE(m_recorder->historyNames.size(), 1);
}

void TestSpectralMarker::descriptionFieldRenames_data()
{
    QTest::addColumn<bool>("regions");
    QTest::newRow("marker mode") << false;
    QTest::newRow("region mode") << true;
}

void TestSpectralMarker::descriptionFieldRenames()
{
    QFETCH(bool, regions);
    setMarkers(markersNamed({"A", "B"}));
    chooseRegions(regions);
    pressOn(1, 2000.0, 500.0);
    // The click ties the field to marker 1 and changes nothing, so the step found later can come
    // from the field alone.
    post(2000.0, 500.0, 0.0f);
    QVERIFY(m_recorder->historyNames.isEmpty());
    field()->setText(QStringLiteral("Birdsong"));
    QTest::keyClick(field(), Qt::Key_Return);
    // Waits with the event loop running, because a run that the tool asks for is queued. The step
    // is named after the mode, although the renamed marker is a point marker in both rows.
    QTRY_COMPARE(m_recorder->historyNames, QStringList{regions ? "Spectral Region" : "Spectral Marker"});
    QCOMPARE(markers()[1].description, QStringLiteral("Birdsong"));
    QCOMPARE(markers()[0].description, QStringLiteral("A"));
}

void TestSpectralMarker::fieldLeftBeforeAnyPressChangesNothing()
{
    setMarkers(markersNamed({"A"}));
    // Sent by hand, as if the field had lost the focus. No marker of this project has been
    // pressed, so there is none that the field's text could belong to.
    emit field()->editingFinished();
    post(1000.0, 500.0, 0.0f);
    // Lets a queued run of the tool take place before the checks, so that a late rename would be
    // seen.
    QCoreApplication::processEvents();
    QCOMPARE(markers()[0].description, QStringLiteral("A"));
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestSpectralMarker::noListOrProjectLayer()
{
    for (int missing = 0; missing < 2; ++missing) {
        // Fills the tool's pointers again, so that the second pass lacks the project layer alone
        // and not the marker list as well.
        m_manager->updatePluginData(m_marker);
        if (missing == 0)
            m_marker->spectralMarkers = nullptr;
        else
            m_marker->projectLayer = nullptr;
        renameAction()->setChecked(true);
        MouseEvent event;
        // A press, which with both pointers set would create a marker. The tool is run directly
        // here so that the manager does not fill the pointers again first.
        event.advance(1000.0, 500.0, 0.0, 0.0, 10.0, 10.0, 1.0f, 0);
        QCursor cursor;
        ControlPointList points;
        QVERIFY(!m_marker->execute(&event, &cursor, nullptr, &points, -1));
        QCOMPARE(cursor.shape(), Qt::CrossCursor);
        QVERIFY(points.isEmpty());
        // Rename is given up even though the record is refused, so no dialog appears later for a
        // request made in this state.
        QVERIFY(!renameAction()->isChecked());
    }
    // The pointers are restored before markers() looks through one of them and before cleanup()
    // takes the project down.
    m_manager->updatePluginData(m_marker);
    QVERIFY(markers().isEmpty());
}

QTEST_MAIN(TestSpectralMarker)
#include "tst_spectralmarker.moc"
