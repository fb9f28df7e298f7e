/*
 * Drives RulerSupport::pinchRatio with a table of two-finger moves, one row per case. Each row
 * gives the old and new position of fingers a and b, whether they count as a pinch, and the
 * expected ratio.
 */
#include "display/RulerSupport.h"

#include <QtTest>

#include <limits>

namespace {

// Sets only the previous and current positions; id and state keep Qt's defaults.
QTouchEvent::TouchPoint finger(QPointF from, QPointF to)
{
    QTouchEvent::TouchPoint point;
    point.setLastPos(from);
    point.setPos(to);
    return point;
}

} // namespace

class TestRulerSupport : public QObject
{
    Q_OBJECT

private slots:
    // The pinch ratio both rulers zoom by: only fingers that move apart or
    // together, at least a pixel apart before and after, give one.
    void pinchRatio_data()
    {
        QTest::addColumn<QPointF>("a0");
        QTest::addColumn<QPointF>("a1");
        QTest::addColumn<QPointF>("b0");
        QTest::addColumn<QPointF>("b1");
        QTest::addColumn<bool>("pinch");
        QTest::addColumn<float>("ratio");

        const double nan = std::numeric_limits<double>::quiet_NaN();
        // The ratio is old distance over new: 40 / 100 = 0.4, so spreading the fingers gives less
        // than 1.
        QTest::newRow("apart") << QPointF(10, 80) << QPointF(10, 60) << QPointF(10, 120) << QPointF(10, 160) << true
                               << 0.4f;
        QTest::newRow("together") << QPointF(10, 60) << QPointF(10, 80) << QPointF(10, 140) << QPointF(10, 120)
                                  << true << 2.0f;
        QTest::newRow("one finger still") << QPointF(10, 80) << QPointF(10, 80) << QPointF(10, 120)
                                          << QPointF(10, 100) << true << 2.0f;
        // The distance grows here too, from 40 to over 60, so a changed distance alone must not
        // count as a pinch.
        QTest::newRow("both the same way") << QPointF(10, 80) << QPointF(20, 90) << QPointF(10, 120)
                                           << QPointF(20, 150) << false << 0.0f;
        QTest::newRow("closer than a pixel before") << QPointF(10, 80) << QPointF(10, 60) << QPointF(10, 80.5)
                                                    << QPointF(10, 100) << false << 0.0f;
        QTest::newRow("closer than a pixel after") << QPointF(10, 60) << QPointF(10, 80) << QPointF(10, 100)
                                                   << QPointF(10, 80.5) << false << 0.0f;
        // Comparisons with NaN are false, so a plain "distance < 1" rejection would let this row
        // through.
        QTest::newRow("not a number") << QPointF(10, 80) << QPointF(nan, nan) << QPointF(10, 120) << QPointF(10, 160)
                                      << false << 0.0f;
    }

    void pinchRatio()
    {
        QFETCH(QPointF, a0);
        QFETCH(QPointF, a1);
        QFETCH(QPointF, b0);
        QFETCH(QPointF, b1);
        QFETCH(bool, pinch);
        QFETCH(float, ratio);

        // No ratio of distances is negative, so a surviving -1 shows that a rejected gesture left
        // the output untouched.
        float found = -1.0f;
        QCOMPARE(RulerSupport::pinchRatio(finger(a0, a1), finger(b0, b1), found), pinch);
        if (pinch)
            QVERIFY(qAbs(found - ratio) <= 1e-6f);
        else
            QCOMPARE(found, -1.0f);
    }
};

// Touch points are plain values, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestRulerSupport)
#include "tst_rulersupport.moc"
