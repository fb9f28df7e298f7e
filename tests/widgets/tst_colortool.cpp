/*
 * Checks the colour cycle behind QColorTool::nextColor() and the popup of colour buttons. The
 * cycle's position is static and outlives a test, so init() puts it back before each one and a
 * test can count on hue 120 first. The popup tests make their own tool, read its buttons and
 * follow a click to the signal and the closing.
 */
#include "widgets/QColorTool.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestColorTool : public QObject
{
    Q_OBJECT

private slots:
    void init() { QColorTool::resetColorCycle(); }

    void cycleOfNineHues()
    {
        // Each hue is 80 degrees on, modulo 360: 280 + 80 gives 0 and 320 + 80 gives 40. Nine
        // steps are 720 degrees, two full turns, so the tenth colour is the first again.
        const QList<int> expected{120, 200, 280, 0, 80, 160, 240, 320, 40, 120};
        for (int i = 0; i < expected.size(); ++i) {
            const QColor color = QColorTool::nextColor();
            QCOMPARE(color.hsvHue(), expected.at(i));
            QCOMPARE(color.hsvSaturation(), 255);
            QCOMPARE(color.value(), 255);
            QCOMPARE(color.alpha(), 255);
        }
    }

    void resetRestartsAtGreen()
    {
        for (int i = 0; i < 4; ++i)
            QColorTool::nextColor();
        QColorTool::resetColorCycle();
        QCOMPARE(QColorTool::nextColor().hsvHue(), 120);
        QCOMPARE(QColorTool::nextColor().hsvHue(), 200);
    }

    void longRunKeepsCycling()
    {
        // 9000 calls are whole rounds of nine, so the next hue must be 120.
        for (int i = 0; i < 9 * 1000; ++i)
            QColorTool::nextColor();
        QCOMPARE(QColorTool::nextColor().hsvHue(), 120);
    }

    void popupButtons()
    {
        QColorTool tool;
        QVERIFY(tool.windowFlags().testFlag(Qt::Popup));
        QVERIFY(tool.windowFlags().testFlag(Qt::FramelessWindowHint));
        const QList<QPushButton*> buttons = tool.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 9);
        QCOMPARE(buttons.at(3)->styleSheet(), QStringLiteral("background-color: #00ff00;"));
    }

    void clickPicksColourAndCloses()
    {
        QColorTool tool;
        QSignalSpy picked(&tool, &QColorTool::colorPicked);
        tool.showAt(QRect(50, 60, 180, 20));
        QVERIFY(QTest::qWaitForWindowExposed(&tool));
        QCOMPARE(tool.size(), QSize(180, 20));
        QCOMPARE(tool.pos(), QPoint(50, 60));

        QPushButton* fourth = tool.findChildren<QPushButton*>().at(3);
        QTest::mouseClick(fourth, Qt::LeftButton);
        QCOMPARE(picked.count(), 1);
        const QColor color = picked.at(0).at(0).value<QColor>();
        QCOMPARE(color, QColor::fromHsv(120, 255, 255));
        QCOMPARE(color.name(), QStringLiteral("#00ff00"));
        QVERIFY(!tool.isVisible());
    }
};

QTEST_MAIN(TestColorTool)
#include "tst_colortool.moc"
