#include "app/MainWindow.h"

#include "display/ChannelsDisplay.h"
#include "project/ProjectTabs.h"
#include "tests/app/WindowTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

// The picture of the channels view that the report asks the window for, on
// a real display at twice the pixel density.
class TestWindowCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // The picture has the view's size times the device pixel ratio, carries
    // that ratio, and shows the view's background and children where they
    // stand.
    void captureAtScreenDensity()
    {
        PluginTree tree;
        QVERIFY(loadSettings(tree.plugins(), tree.session()));
        MainWindow window;
        // The display alone, not the central widget with the tab strip above
        // it: the marked child below stands where the display has it.
        QWidget* view = window.channelsDisplay();
        QVERIFY(view);
        const qreal ratio = view->devicePixelRatioF();
        QCOMPARE(ratio, 2.0);

        // A marked child, so that the picture shows what it holds and where.
        auto* mark = new QWidget(view);
        mark->setStyleSheet("background: #ff0000;");
        mark->setAttribute(Qt::WA_StyledBackground);
        mark->setGeometry(4, 40, 20, 10);
        mark->show();

        LogCapture log;
        QPixmap picture(1, 1);
        emit window.projectTabs()->channelsCaptureRequested(picture);
        QCOMPARE(picture.size(), view->size() * ratio);
        QCOMPARE(picture.devicePixelRatio(), ratio);
        QCOMPARE(log.linesStartingWith("capture "),
                 QStringList{QStringLiteral("capture QSize(%1, %2)@2").arg(view->width()).arg(view->height())});

        const QImage image = picture.toImage();
        QCOMPARE(image.pixelColor(int(4 * ratio), int(40 * ratio)), QColor("#ff0000"));
        QCOMPARE(image.pixelColor(int(24 * ratio) - 1, int(50 * ratio) - 1), QColor("#ff0000"));
        // The view's own background, from the style sheet's "colorback".
        QCOMPARE(image.pixelColor(int(24 * ratio), int(50 * ratio)), QColor("#282828"));
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor("#282828"));
    }
};

int main(int argc, char* argv[])
{
    // Twice the density of the virtual screen, so that the ratio shows.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestWindowCapture test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowcapture.moc"
