/*
 * Checks how a wheel delta plus modifiers and buttons becomes scroll steps, how a delta becomes a
 * zoom factor, and how the project area is cut to begin at time zero. The tests call the functions
 * directly and compare returned values, so no window or event delivery takes part.
 */
#include "display/WheelInput.h"

#include "bench/support/LayerFixtures.h"
#include "core/LayerRoot.h"

#include <QtTest>

#include <vector>

using namespace TestSupport;

// Test data columns travel through QVariant, so both flag types have to be declared as metatypes
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(Qt::MouseButtons)

class TestWheelInput : public QObject
{
    Q_OBJECT

    SessionFolderFixture m_session;

private slots:
    void initTestCase() { QVERIFY(m_session.isValid()); }

    void steps_data()
    {
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<bool>("folded");

        // The two parts differ so that a fold shows: folded steps put the sum, 30 + 120 = 150, on
        // one axis and 0 on the other.
        const QPointF delta(30, 120);
        QTest::newRow("plain") << delta << Qt::KeyboardModifiers() << Qt::MouseButtons() << delta << false;
        QTest::newRow("alt") << delta << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::MouseButtons() << QPointF(0, 150) << true;
        QTest::newRow("shift") << delta << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::MouseButtons() << QPointF(150, 0) << true;
        QTest::newRow("middle") << delta << Qt::KeyboardModifiers() << Qt::MouseButtons(Qt::MiddleButton) << QPointF(150, 0) << true;
        // Alt alone folds onto y and the middle button onto x, so this row fixes that the button
        // wins.
        QTest::newRow("alt and middle") << delta << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::MouseButtons(Qt::MiddleButton)
                                        << QPointF(150, 0) << true;
        // Only exact combinations fold.
        QTest::newRow("alt+shift") << delta << Qt::KeyboardModifiers(Qt::AltModifier | Qt::ShiftModifier) << Qt::MouseButtons()
                                   << delta << false;
        QTest::newRow("middle+left") << delta << Qt::KeyboardModifiers() << Qt::MouseButtons(Qt::MiddleButton | Qt::LeftButton)
                                     << delta << false;
    }

    void steps()
    {
        QFETCH(QPointF, delta);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(QPointF, expected);
        QFETCH(bool, folded);

        const WheelSteps result = wheelSteps(delta, modifiers, buttons);
        QCOMPARE(QPointF(result.x, result.y), expected);
        QCOMPARE(result.folded, folded);
    }

    void zoomFactor()
    {
        QCOMPARE(wheelZoomFactor(0.0f), 1.0f);
        // The factor is 2 to the power of -delta / 480: 120 gives the exponent -0.25, and -480
        // gives 1, hence 2.0.
        QCOMPARE(wheelZoomFactor(120.0f), std::exp2(-0.25f));
        QCOMPARE(wheelZoomFactor(-480.0f), 2.0f);
    }

    void projectAreaStartsAtZero()
    {
        LayerRoot root(stereo());
        QCOMPARE(projectAreaFromZero(root).timeLength, 0.0);

        const LayerPtr layer = newLayer(stereo(), 0, true, QStringLiteral("A"));
        const std::vector<float> values(200, 1.0f);
        // The range is start and length, so 100 frames from -40 end at 60, and only those 60
        // count.
        layer->writeSamples(values.data(), {-40, 100}, -1, true);
        root.layer(LayerRoot::Project)->appendChild(layer, false);

        const Area area = projectAreaFromZero(root);
        QCOMPARE(area.time, 0.0);
        QCOMPARE(area.timeLength, 60.0);
        QCOMPARE(area.frequencyLength, root.layer(LayerRoot::Project)->area(false).frequencyLength);
    }
};

QTEST_GUILESS_MAIN(TestWheelInput)
#include "tst_wheelinput.moc"
