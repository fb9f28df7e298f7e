/*
 * Checks how a bar that shows the visible part of a project as a rectangle answers pointer, wheel
 * and menu, and how it paints. Each test builds a Bar, which hands the widget its format, layers
 * and area by direct calls. The input tests then send synthetic Qt events and compare what appears
 * on the bus; the painting tests grab the widget to an image and read single pixels. One pixel
 * stands for 100 samples, so pixel 500 is sample 50000. Both test classes run in one application,
 * and their results are joined into one exit status.
 */
#include "display/OverviewBar.h"

#include "bench/support/LayerFixtures.h"
#include "core/Metatypes.h"
#include "tests/display/BusRecorder.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace TestSupport;

namespace {

constexpr int Width = 1000;
constexpr int Height = 20; // grab margin 5

// A bar over a project of 100000 samples (100 samples a bar pixel) with a
// recorder on the bus.
struct Bar
{
    // Declared before the widget, so the layers are built first and destroyed after the bar that
    // was given them.
    LayerRoot root{stereo()};
    OverviewBar bar;
    BusRecorder bus;

    explicit Bar(Area area, int height = Height)
    {
        // The layer goes in before the root is handed over, so the bar meets a project that
        // already has its length. The handlers below are called directly, and the expected logs
        // hold no entry for this set-up.
        root.layer(LayerRoot::Project)->appendChild(makeLayer(stereo(), {0, 100000}, false), false);
        bar.resize(Width, height);
        bar.onSamplingFormatChange(SamplingFormatChange, stereo());
        bar.onLayerRootChange(LayerRootChange, root);
        bar.onDisplayAreaChange(DisplayAreaChange, area);
    }

    void mouse(QEvent::Type type, int x)
    {
        const QPoint position(x, Height / 2);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // A move reports the left button as held even when no press came before it. The bar
        // therefore has to remember its own press and can't go by the event's buttons.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, bar.mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&bar, &event);
    }

    void drag(int from, int to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }

    void wheel(int x, int notches)
    {
        const QPointF position(x, Height / 2);
        // Qt counts 120 units of angle for one notch, so notches = -1 sends -120. The pixel delta
        // stays empty, as with a plain mouse wheel.
        QWheelEvent event(position, QPointF(bar.mapToGlobal(position.toPoint())), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&bar, &event);
    }
};

} // namespace

class TestOverviewBar : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    // QtTest skips all the tests of the class if this check fails, so none runs without a valid
    // session folder.
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void registersOnTheBus()
    {
        OverviewBar bar;
        QCOMPARE(IEvent::listenerName(&bar), QStringLiteral("OverviewBar"));
        // qt_metacast returns a void pointer, and casting that is only right if it already points
        // at the IEvent base. With several bases that address can differ from the widget's own,
        // hence the comparison with the compiler's cast.
        QCOMPARE(static_cast<IEvent*>(bar.qt_metacast("IEvent")), static_cast<IEvent*>(&bar));
    }

    void drags_data()
    {
        QTest::addColumn<Area>("area");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QList<int>>("moves"); // the press, then each move; released at the last
        // One string for each entry on the bus; the part after the space is the area's start and
        // length in samples.
        QTest::addColumn<QStringList>("expected");

        const Area middle{50000, 0, 10000, 24000}; // bar pixels 500 to 600
        // The middle comes under the pointer: left 50, right 150 for x = 100.
        QTest::newRow("click left of the rectangle, then drag")
            << middle << 32 << QList<int>{100, 120} << QStringList{"33 5000+10000", "33 7000+10000"};
        // Centring on pixel 10 would start at 1000 - 5000 = -4000, so the start is held at 0. The
        // next 10 pixels then count from that held position and give 1000.
        QTest::newRow("click near the start stops at the project's start")
            << middle << 32 << QList<int>{10, 20} << QStringList{"33 0+10000", "33 1000+10000"};
        // A press inside the rectangle publishes nothing, so there are two entries for three
        // positions: 10 pixels right of the press gives 51000, 10 pixels left of it 49000.
        QTest::newRow("moving the rectangle from the press")
            << middle << 32 << QList<int>{550, 560, 540} << QStringList{"33 51000+10000", "33 49000+10000"};
        // Pixel 503 is within the grab margin of the edge at 500. The end stays at 60000, so with
        // a minimum of 1000 the start can't pass 59000.
        QTest::newRow("left edge stops short of the end at the press")
            << middle << 1000 << QList<int>{503, 800} << QStringList{"33 59000+1000"};
        // The end stays at 60000 here too, so the length grows to 60000 when the start reaches 0.
        QTest::newRow("left edge stops at the project's start")
            << middle << 32 << QList<int>{497, -300} << QStringList{"33 0+60000"};
        QTest::newRow("right edge stops at the project's end")
            << middle << 32 << QList<int>{600, 2000} << QStringList{"33 50000+50000"};
        // The start stays at 50000 and the length is held at the minimum, though the pointer ends
        // far left of the start.
        QTest::newRow("right edge stops after the start at the press")
            << middle << 1000 << QList<int>{600, 100} << QStringList{"33 50000+1000"};
        // Bar pixels 500 to 504: one press grabs both edges, the right one's rule comes last.
        QTest::newRow("narrow rectangle: both edges, the right wins")
            << Area{50000, 0, 400, 24000} << 32 << QList<int>{502, 552}
            << QStringList{"33 50368+32", "33 50000+5400"};
    }

    void drags()
    {
        QFETCH(Area, area);
        QFETCH(int, minimum);
        QFETCH(QList<int>, moves);
        QFETCH(QStringList, expected);

        // The minimum is set before the bar exists and outlives it, as locals are destroyed in
        // reverse order.
        AppPropertyScope settings{{"mintransformsize", minimum}};
        Bar bar(area);
        bar.mouse(QEvent::MouseButtonPress, moves.first());
        for (int i = 1; i < moves.size(); ++i)
            bar.mouse(QEvent::MouseMove, moves.at(i));
        bar.mouse(QEvent::MouseButtonRelease, moves.last());
        // The release adds no entry of its own. In the narrow row one move adds two: the left edge
        // stops at 50400 - 32 = 50368, then the right edge moves 50 pixels to 55400, which leaves
        // 50000+5400.
        QCOMPARE(bar.bus.log, expected);
        // After the release moves only set the cursor.
        bar.mouse(QEvent::MouseMove, 900);
        QCOMPARE(bar.bus.log.size(), expected.size());
    }

    void wheelInsideZoomsAboutThePointer()
    {
        Bar bar({50000, 0, 10000, 24000});
        bar.wheel(525, 1);
        QCOMPARE(bar.bus.areas.size(), 1);
        const Area area = bar.bus.areas.first();
        const double length = double(std::exp2(-0.25f)) * 10000.0;
        COMPARE_NEAR(area.timeLength, length, 1e-3);
        // Pixel 525 lies a quarter into the rectangle, so a quarter of the lost length is taken
        // from the left. The length falls to about 8409 and the start rises to about 50398, which
        // keeps sample 52500 under the pointer.
        COMPARE_NEAR(area.time, 50000.0 + (10000.0 - length) * 0.25, 1e-3);
    }

    void wheelOutsideRecentres()
    {
        Bar bar({50000, 0, 10000, 24000});
        // Pixel 200 is outside the rectangle at 500 to 600, so the range is widened and also moved
        // to have its middle near sample 20000.
        bar.wheel(200, -1);
        QCOMPARE(bar.bus.areas.size(), 1);
        const Area area = bar.bus.areas.first();
        COMPARE_NEAR(area.timeLength, double(std::exp2(0.25f)) * 10000.0, 1e-3);
        // The zoomed range's middle lies under the pointer, within the two
        // pixels that the truncating rectangle may leave.
        COMPARE_NEAR((area.time + area.timeLength / 2) / 100.0, 200.0, 2.0);
    }

    void pointerNeedsAProject()
    {
        Bar bar({0, 0, 10000, 24000});
        // No new root change follows, so the handlers have to notice by themselves that the
        // project is now empty. The drag is outside the rectangle and the wheel inside it, which
        // covers both cases.
        bar.root.layer(LayerRoot::Project)->removeAllChildren();
        bar.drag(700, 800);
        bar.wheel(50, 1);
        QVERIFY(bar.bus.log.isEmpty());
    }

    void menu()
    {
        Bar bar({50000, 0, 10000, 24000});
        const QList<QAction*> actions = bar.bar.contextMenu()->actions();
        // Actions are picked by position below, and a separator would count as one too, so a
        // change to the menu's order must be followed here.
        QCOMPARE(actions.size(), 3);
        actions.at(0)->trigger();
        actions.at(2)->trigger();
        QCOMPARE(bar.bus.log, (QStringList{"20 true", "33 0+100000"}));
        QVERIFY(actions.at(0)->isChecked());
    }
};

// ---------------------------------------------------------------------------
// Painting

namespace {

const QColor WindowColor(0, 0, 0);
const QColor HighlightColor(0, 0, 128);
const QColor HighlightedTextColor(0, 255, 0);

// Fixed colours make exact pixel comparisons independent of the desktop's theme. Roles not set
// here keep their values.
void usePlainPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, WindowColor);
    palette.setColor(QPalette::Highlight, HighlightColor);
    palette.setColor(QPalette::HighlightedText, HighlightedTextColor);
    widget->setPalette(palette);
}

// Counts the matching pixels of one column, with both end rows included. Alpha is ignored, since
// rgb() reports each colour as opaque.
int pixelsOf(const QImage& image, int x, int top, int bottom, const QColor& color)
{
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        count += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
    return count;
}

LayerPtr colouredLayer(const QString& name, bool enabled, const QColor& color)
{
    LayerPtr layer = Layer::create(stereo(), name, enabled, false, 1, 1.0f, color, 0, QString(), false, false);
    // The samples span the same 100000 as the layer of Bar, so a project built from these layers
    // keeps the scale of 100 samples a pixel.
    const QVector<float> values = patternFrames({0, 100000}, 2);
    layer->writeSamples(values.constData(), {0, 100000}, -1, true);
    return layer;
}

} // namespace

class TestOverviewBarPainting : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void grips_data()
    {
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("grips");

        QTest::newRow("hovered, wide") << 10000.0 << true << true;
        QTest::newRow("not hovered") << 10000.0 << false << false;
        // The limit lies between these two rows: 900 samples make 9 pixels and still get grips,
        // 800 make 8 and get none.
        QTest::newRow("hovered, 9 pixels") << 900.0 << true << true;
        QTest::newRow("hovered, 8 pixels") << 800.0 << true << false;
    }

    void grips()
    {
        QFETCH(double, length);
        QFETCH(bool, hovered);
        QFETCH(bool, grips);

        Bar bar({50000, 0, length, 24000});
        usePlainPalette(&bar.bar);
        if (hovered) {
            // The hover state comes from this event alone, so the real pointer need not be over
            // the widget.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(&bar.bar, &enter);
        }
        const QImage image = bar.bar.grab().toImage();
        // Column 503 holds the first grip; the layer's line at row 10 is left out.
        QCOMPARE(pixelsOf(image, 503, 3, 8, HighlightedTextColor) > 0, grips);
        // Without grips all six rows from 3 to 8 must show the plain rectangle, which also proves
        // that the column lies inside it.
        if (!grips)
            QCOMPARE(pixelsOf(image, 503, 3, 8, HighlightColor), 6);
    }

    void layerRows()
    {
        // Rows at 10, 20, 30 and 40: A (active), B (muted), the open group G and its child C.
        Bar bar({0, 0, 10000, 24000}, 50);
        const LayerPtr project = bar.root.layer(LayerRoot::Project);
        project->removeAllChildren();
        const LayerPtr a = colouredLayer("A", true, QColor(255, 0, 0));
        const LayerPtr b = colouredLayer("B", false, QColor(255, 0, 0));
        const LayerPtr group = newGroup(stereo(), QStringLiteral("G"), true, false);
        const LayerPtr c = colouredLayer("C", true, QColor(255, 255, 0));
        group->appendChild(c, false);
        project->appendChild(a, false);
        project->appendChild(b, false);
        project->appendChild(group, false);
        bar.root.setActiveLayer(a);
        usePlainPalette(&bar.bar);
        // The bar was told of the first layer when it was built, so the new tree and active layer
        // are announced again before painting.
        bar.bar.onLayerRootChange(LayerRootChange, bar.root);

        const QImage image = bar.bar.grab().toImage();
        const int x = 500; // right of the visible rectangle
        const auto at = [&](int y) { return image.pixelColor(x, y); };
        QCOMPARE(at(10), QColor(255, 0, 0));
        // The active layer's line is two pixels thick, the muted one's below only one. The muted
        // red is about a third of 255 over black, hence 84 with some room for rounding.
        QCOMPARE(pixelsOf(image, x, 5, 15, QColor(255, 0, 0)), 2);
        COMPARE_NEAR(at(20).red(), 84, 2);
        QCOMPARE(at(20).green(), 0);
        QCOMPARE(pixelsOf(image, x, 15, 25, at(20)), 1);
        // The group's band covers its own row below it, at a third of its alpha.
        COMPARE_NEAR(at(35).blue(), 84, 2);
        QCOMPARE(at(25), WindowColor);
        QCOMPARE(at(40).rgb(), QColor(255, 255, 0).rgb());
    }

    void farMarkersAreClipped()
    {
        AppPropertyScope colors{{"colormarkers", "#ffff00"}, {"colorregions", "#00ffff"}};
        Bar bar({0, 0, 10000, 24000});
        usePlainPalette(&bar.bar);
        bar.bar.onDisplayEnable(DisplayMarkersEnable, true);
        // Start plus length of the third marker, 50000 + far, exceeds the qint64 range, so an end
        // computed that way would overflow. The region must still show at pixel 500, and the
        // marker at far must not land in the last column.
        const qint64 far = std::numeric_limits<qint64>::max() - 10;
        bar.bar.onMarkerListChange(MarkerListChange, {Marker(1, Range{-far, 0}, QString()),
                                                      Marker(2, Range{far, 0}, QString()),
                                                      Marker(3, Range{50000, far}, QString())});
        const QImage image = bar.bar.grab().toImage();
        QCOMPARE(image.pixelColor(500, 10), QColor(0, 255, 255));
        QCOMPARE(pixelsOf(image, 999, 2, 17, QColor(255, 255, 0)), 0);
    }
};

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int status = 0;
    {
        TestOverviewBar test;
        // The results are combined by OR, so a failure in the first class survives a pass in the
        // second. The block destroys the first object before the second is built.
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        TestOverviewBarPainting test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_overviewbar.moc"
