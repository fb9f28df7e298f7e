/*
 * Sends mouse and wheel events to a DisplacementPad and compares the vector it holds with the
 * vectors m_probe has recorded. Each test builds its own pad, while m_probe and m_input belong to
 * the test object and are reset by init(). Event positions are in widget pixels with y pointing
 * down, but the vectors have y pointing up, so {75, 25} on the standard pad lies up and to the
 * right of the centre at (50, 50) and gives (64, 64).
 */
#include "display/DisplacementPad.h"

#include "tests/display/RulerProbe.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/InputStateStub.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace RulerInput;

// Test table columns travel as QVariant, which needs both flag types declared as metatypes. The
// macro must be used at global scope, so these lines cannot move into the namespace below.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(Qt::MouseButtons)

namespace {

// Compares the full text, so a renamed or translated menu entry is not found. The first match
// wins, and null comes back when there is none.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestDisplacementPad : public QObject
{
    Q_OBJECT

    // A shown pad of 101 x 101 pixels: the halves are 50, so with R = 128 a
    // pixel from the centre is 2.56 units.
    std::unique_ptr<DisplacementPad> makePad(QSize size = QSize(101, 101))
    {
        // The caller owns the pad, so it is destroyed when the test ends and cannot react to
        // events of the next one.
        auto pad = std::make_unique<DisplacementPad>();
        pad->resize(size);
        pad->show();
        return pad;
    }

    RulerProbe m_probe;
    // Answers for the keyboard as long as it exists, so setting its modifiers acts like holding
    // keys down during a drag.
    TestSupport::InputStateStub m_input;

private slots:
    // Qt Test calls this before each test and each data row. Several tests compare the whole list
    // of recorded vectors, so leftovers would break them, and shiftSnapsTheDirection ends with
    // Shift and Control still set.
    void init()
    {
        m_probe.clear();
        m_input.modifiers = Qt::NoModifier;
    }

    void pressPlacesTheKnob()
    {
        auto pad = makePad();
        press(pad.get(), {75, 25});
        QCOMPARE(pad->displacement(), QVector2D(64, 64));
        QCOMPARE(m_probe.displacements, QList<QVector2D>{QVector2D(64, 64)});
        // The 257 whole values from -128 to 128 share the 101 pixels of the width, so 64 units are
        // 101 * 64 / 257 = 25.15 pixels. The knob therefore sits at about (75.15, 24.85), not
        // exactly under the pointer.
        QCOMPARE(pad->knobCentre(), QPointF(50 + 101 * 64 / 257.0f, 50 - 101 * 64 / 257.0f));

        // Truncation towards zero on both sides of the centre.
        drag(pad.get(), {49, 51});
        // One pixel from the centre is 2.56 units and must become 2 in size. Rounding down would
        // give -3 on the negative side.
        QCOMPARE(pad->displacement(), QVector2D(-2, -2));

        // A middle press changes nothing but the cursor.
        mouse(pad.get(), QEvent::MouseButtonPress, {10, 10}, Qt::MiddleButton, Qt::MiddleButton);
        QCOMPARE(pad->displacement(), QVector2D(-2, -2));
        // The two entries come from the left press and the drag, so the middle press sent nothing.
        QCOMPARE(m_probe.displacements.size(), 2);
    }

    // Presses are measured in device pixels: a quarter of a widget pixel
    // further right moves the knob on a screen of two device pixels per
    // widget pixel (R = 128, halves of 101 device pixels there), and not
    // where device and widget pixels are one.
    void pressesCountDevicePixels()
    {
        auto pad = makePad();
        const auto pressAt = [&pad](double x) {
            const QPointF position(x, 50.0);
            QMouseEvent event(QEvent::MouseButtonPress, position, position, QPointF(pad->mapToGlobal(QPoint(75, 50))),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pad.get(), &event);
            return pad->displacement().x();
        };
        const float whole = pressAt(75.0);
        const float quarter = pressAt(75.25);
        if (std::lround(pad->devicePixelRatioF()) == 2) {
            // At two device pixels per widget pixel, x = 75 is device pixel 150, and (150 - 101) *
            // 128 / 101 = 62.1 is cut to 62. For 75.25 the position is 150.5, which has to count
            // as 151 to reach 63: 50 * 128 / 101 = 63.4.
            QCOMPARE(whole, 62.0f);
            QCOMPARE(quarter, 63.0f);
        } else {
            QCOMPARE(whole, 64.0f);
            QCOMPARE(quarter, 64.0f);
        }
    }

    void dragClampsToTheRange_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QVector2D>("expected");
        QTest::newRow("far upper right") << QPoint(900, -700) << QVector2D(128, 128);
        QTest::newRow("far lower left") << QPoint(-900, 700) << QVector2D(-128, -128);
        QTest::newRow("right edge") << QPoint(100, 50) << QVector2D(128, 0);
        // Each axis is limited by itself. Here x would be 350 * 2.56 = 896 and is cut to 128,
        // while y stays at 25 * 2.56 = 64; shortening the vector as a whole would have reduced y
        // too.
        QTest::newRow("far right, inside vertically") << QPoint(400, 25) << QVector2D(128, 64);
    }

    void dragClampsToTheRange()
    {
        QFETCH(QPoint, position);
        QFETCH(QVector2D, expected);
        auto pad = makePad();
        press(pad.get(), {50, 50});
        drag(pad.get(), position);
        QCOMPARE(pad->displacement(), expected);
        QCOMPARE(m_probe.displacements.last(), expected);
    }

    void snapGivesNinePlaces_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QVector2D>("expected");
        QTest::newRow("centre") << QPoint(50, 50) << QVector2D(0, 0);
        // Each axis takes only -128, 0 or 128. The rows follow from rounding the offset down to
        // whole halves of 50 pixels: -1 / 50 gives -1 and so -128, 49 / 50 gives 0, and 50 / 50
        // gives 1 and so 128. Larger results are limited to 1.
        QTest::newRow("just left and below") << QPoint(49, 51) << QVector2D(-128, -128);
        QTest::newRow("just short of the edge") << QPoint(99, 1) << QVector2D(0, 0);
        QTest::newRow("at the edge") << QPoint(100, 0) << QVector2D(128, 128);
        QTest::newRow("beyond the edge") << QPoint(300, -300) << QVector2D(128, 128);
        QTest::newRow("left edge") << QPoint(0, 50) << QVector2D(-128, 0);
    }

    void snapGivesNinePlaces()
    {
        QFETCH(QPoint, position);
        QFETCH(QVector2D, expected);
        auto pad = makePad();
        QAction* snap = actionNamed(pad->menu(), QStringLiteral("Snap 3D"));
        // Leaves the test when the entry is missing, before the pointer is used.
        QVERIFY(snap && snap->isCheckable());
        snap->setChecked(true);
        press(pad.get(), position);
        QCOMPARE(pad->displacement(), expected);
    }

    void shiftSnapsTheDirection_data()
    {
        // Directions go to the nearest multiple of 45 degrees: (12, 115) stands at about 84
        // degrees and goes to 90, and (-76, -51) at about -146 goes to -135.
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<double>("angleDegrees");
        QTest::newRow("upper right") << QPoint(75, 34) << 45.0;   // (64, 40): 32 degrees
        QTest::newRow("nearly up") << QPoint(55, 5) << 90.0;      // (12, 115)
        QTest::newRow("lower left") << QPoint(20, 70) << -135.0;  // (-76, -51)
    }

    void shiftSnapsTheDirection()
    {
        QFETCH(QPoint, position);
        QFETCH(double, angleDegrees);
        auto pad = makePad();
        press(pad.get(), position);
        // Taken without Shift, as the reference for the length. Snapping turns the vector but
        // keeps its length: (64, 40) is 75.5 long and becomes about (53.4, 53.4), so snapped
        // components need not be whole numbers.
        const QVector2D unsnapped = pad->displacement();

        m_input.modifiers = Qt::ShiftModifier;
        drag(pad.get(), position);
        const QVector2D v = pad->displacement();
        QVERIFY(std::fabs(v.length() - unsnapped.length()) < 1e-3);
        const double angle = std::atan2(v.y(), v.x()) * 180.0 / M_PI;
        QVERIFY2(std::fabs(angle - angleDegrees) < 1e-3, qPrintable(QString::number(angle)));
        if (angleDegrees == 45.0)
            QCOMPARE(v.x(), v.y());

        // Shift with another modifier is no snap.
        m_input.modifiers = Qt::ShiftModifier | Qt::ControlModifier;
        drag(pad.get(), position);
        // Getting the first vector back shows that the drag starts from the pointer position again
        // and not from the snapped vector.
        QCOMPARE(pad->displacement(), unsnapped);
    }

    void moveAfterDoubleClickIsSkipped()
    {
        auto pad = makePad();
        press(pad.get(), {75, 25});
        // Keeps to the order in which Qt delivers a double click: press, release, then the
        // double-click event in place of a second press.
        release(pad.get(), {75, 25});
        mouse(pad.get(), QEvent::MouseButtonDblClick, {75, 25}, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(pad->displacement(), QVector2D(0, 0));
        QCOMPARE(m_probe.displacements.last(), QVector2D(0, 0));

        // The double click has reset the vector while the button is still down, so a slight
        // movement of the hand would undo the reset at once. Just one move is dropped; the next
        // one counts again.
        drag(pad.get(), {76, 24});
        QCOMPARE(pad->displacement(), QVector2D(0, 0));
        drag(pad.get(), {75, 25});
        QCOMPARE(pad->displacement(), QVector2D(64, 64));
    }

    void wheelStepsByEightAUnitNotch_data()
    {
        // Qt reports 120 for one notch of a common wheel, and a notch is worth 8 units.
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<QVector2D>("expected");

        const Qt::KeyboardModifiers none;
        QTest::newRow("vertical up") << QPoint(0, 120) << none << Qt::MouseButtons() << QVector2D(0, 8);
        QTest::newRow("vertical down") << QPoint(0, -120) << none << Qt::MouseButtons() << QVector2D(0, -8);
        QTest::newRow("horizontal turns x the other way") << QPoint(120, 0) << none << Qt::MouseButtons()
                                                          << QVector2D(-8, 0);
        QTest::newRow("shift: vertical moves x") << QPoint(0, 120) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                 << Qt::MouseButtons() << QVector2D(8, 0);
        // Both axes are added before scaling: 60 + 60 is one full notch, so x moves by 8.
        QTest::newRow("middle button: sum moves x") << QPoint(60, 60) << none << Qt::MouseButtons(Qt::MiddleButton)
                                                    << QVector2D(8, 0);
        QTest::newRow("alt: horizontal moves y") << QPoint(120, 0) << Qt::KeyboardModifiers(Qt::AltModifier)
                                                 << Qt::MouseButtons() << QVector2D(0, 8);
    }

    void wheelStepsByEightAUnitNotch()
    {
        QFETCH(QPoint, delta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(QVector2D, expected);
        auto pad = makePad();
        wheel(pad.get(), {10, 10}, delta, modifiers, buttons);
        QCOMPARE(pad->displacement(), expected);
        QCOMPARE(m_probe.displacements, QList<QVector2D>{expected});
    }

    void wheelStopsAtTheRange()
    {
        TestSupport::AppPropertyScope setting{{"maxdisplace", 20}};
        auto pad = makePad();
        // A horizontal delta of -120 raises x, so both axes climb together: 8, 16, and then 24,
        // which is cut to the 20 set above.
        for (int notch = 0; notch < 3; ++notch)
            wheel(pad.get(), {10, 10}, {-120, 120});
        QCOMPARE(pad->displacement(), QVector2D(20, 20));
    }

    void tinyPadIgnoresDrags_data()
    {
        QTest::addColumn<QSize>("size");
        // A side of one pixel leaves a half of (1 - 1) / 2 = 0, by which no offset can be scaled.
        // One such side is enough for the pad to ignore both axes.
        QTest::newRow("one pixel") << QSize(1, 1);
        QTest::newRow("one pixel wide") << QSize(1, 60);
        QTest::newRow("one pixel high") << QSize(60, 1);
    }

    void tinyPadIgnoresDrags()
    {
        QFETCH(QSize, size);
        auto pad = makePad(size);
        press(pad.get(), {0, 0});
        drag(pad.get(), {5, -5});
        QCOMPARE(pad->displacement(), QVector2D(0, 0));
        QVERIFY(m_probe.displacements.isEmpty());
        // Makes the pad paint itself at this size; the picture is not examined, only that painting
        // gets through.
        pad->grab();
    }

    void resetReachesThePadToo()
    {
        auto pad = makePad();
        press(pad.get(), {75, 25});
        // Drops the entry made by the press, so the list compared below holds the reset alone.
        m_probe.clear();
        actionNamed(pad->menu(), QStringLiteral("Reset 3D"))->trigger();
        QCOMPARE(pad->displacement(), QVector2D(0, 0));
        QCOMPARE(m_probe.displacements, QList<QVector2D>{QVector2D(0, 0)});
    }

    void busVectorsKeptUnclamped()
    {
        auto pad = makePad();
        m_probe.post(DisplayDisplacementChange, QVector2D(500, -300));
        // The limit of 128 applies to pointer and wheel input only; a vector posted from elsewhere
        // is kept as it came. The grab that follows paints the pad with such a vector.
        QCOMPARE(pad->displacement(), QVector2D(500, -300));
        pad->grab();
    }
};

QTEST_MAIN(TestDisplacementPad)
#include "tst_displacementpad.moc"
