/*
 * Checks how QComboBoxExt turns wheel events into index changes, and that QKeySequenceEditExt
 * records the Tab key. The wheel rows describe a box, a start index and a series of events;
 * wheel() sends them and compares the final index and the number of change signals. The Tab test
 * needs a shown, active window, since it depends on keyboard focus.
 */
#include "widgets/QComboBoxExt.h"
#include "widgets/QKeySequenceEditExt.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

namespace {

void sendWheel(QWidget& widget, QPoint angle)
{
    const QPoint pos(5, 5);
    // The pixel delta is left empty, so only the angle can move the box. sendEvent() delivers at
    // once, without the event queue, so the index is final when this function returns.
    QWheelEvent wheel(pos, widget.mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

} // namespace

class TestQComboBoxExt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wheel_data();
    void wheel();
    void tabIsRecorded();
};

void TestQComboBoxExt::initTestCase()
{
    // The same style on every platform, so that differing style hints cannot change the results.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestQComboBoxExt::wheel_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<QPoint>>("deltas");   // (horizontal, vertical) angle per event
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("changes");

    const QPoint up(0, 120);
    const QPoint down(0, -120);
    QTest::newRow("notch up selects above") << 6 << 3 << QList<QPoint>{up} << 2 << 1;
    QTest::newRow("notch down selects below") << 6 << 3 << QList<QPoint>{down} << 4 << 1;
    QTest::newRow("up at first stays") << 6 << 0 << QList<QPoint>{up} << 0 << 0;
    QTest::newRow("down at last stays") << 6 << 5 << QList<QPoint>{down} << 5 << 0;
    // A step comes at 60, half a notch: 50 alone does nothing, and 50 + 10 makes one step.
    QTest::newRow("two half notches, two steps") << 6 << 3 << QList<QPoint>{{0, 60}, {0, 60}} << 1 << 2;
    QTest::newRow("50 then 10 is one step") << 6 << 3 << QList<QPoint>{{0, 50}, {0, 10}} << 2 << 1;
    QTest::newRow("50 alone is none") << 6 << 3 << QList<QPoint>{{0, 50}} << 3 << 0;
    // 480 is eight times the threshold but moves one item: one event gives at most one step, and
    // the rest is dropped.
    QTest::newRow("big notch is one step") << 6 << 3 << QList<QPoint>{{0, 480}} << 2 << 1;
    QTest::newRow("horizontal counts as down") << 6 << 3 << QList<QPoint>{{120, 0}} << 4 << 1;
    QTest::newRow("no current item, up") << 6 << -1 << QList<QPoint>{up} << 0 << 1;
    QTest::newRow("no current item, down") << 6 << -1 << QList<QPoint>{down} << 0 << 1;
    // An empty box still empties its accumulator at each threshold.
    QTest::newRow("empty box") << 0 << -1 << QList<QPoint>{up, {0, -30}} << -1 << 0;
}

void TestQComboBoxExt::wheel()
{
    QFETCH(int, items);
    QFETCH(int, start);
    QFETCH(QList<QPoint>, deltas);

    QComboBoxExt box;
    for (int i = 0; i < items; ++i)
        box.addItem(QString::number(i));
    box.setCurrentIndex(start);
    // Made after the start index is set, so that change is not counted.
    QSignalSpy changed(&box, qOverload<int>(&QComboBox::currentIndexChanged));
    QSignalSpy activated(&box, qOverload<int>(&QComboBox::activated));
    for (const QPoint& delta : deltas)
        sendWheel(box, delta);
    QTEST(box.currentIndex(), "expected");
    QTEST(int(changed.count()), "changes");
    QCOMPARE(activated.count(), 0);
}

void TestQComboBoxExt::tabIsRecorded()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QKeySequenceEditExt(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QVERIFY(edit->hasFocus());

    // Sent to the widget that has the focus, as a real key press would be. Tab is recorded and
    // still moves the focus on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::Key_Tab));
    QVERIFY(next->hasFocus());

    // Cleared and focused again, so that an empty sequence at the end shows that Shift+Tab was not
    // recorded.
    edit->setKeySequence(QKeySequence());
    edit->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(edit->keySequence().isEmpty());
}

QTEST_MAIN(TestQComboBoxExt)
#include "tst_qcomboboxext.moc"
