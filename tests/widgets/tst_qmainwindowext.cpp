// Route the widget overloads of the mouse helpers through the window system,
// so the application's button state follows the simulated mouse.
#define QTEST_QPA_MOUSE_HANDLING

#include "widgets/QDockWidgetExt.h"
#include "widgets/QMainWindowExt.h"
#include "widgets/QMenuBarExt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// An unset window cursor reads back as the arrow.
constexpr int kUnset = Qt::ArrowCursor;

int cursorOf(const QWidget& window)
{
    return int(window.cursor().shape());
}

struct Window
{
    QMainWindowExt window;
    QToolBar* toolBar = nullptr;

    Window()
    {
        window.setCentralWidget(new QLabel(QStringLiteral("content")));
        toolBar = window.addToolBar(QStringLiteral("Tools"));
        toolBar->addAction(QStringLiteral("A"));
        window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
        window.setMinimumSize(300, 200);
        window.setGeometry(100, 100, 400, 300);
    }

    void moveTo(QPoint local) { QTest::mouseMove(&window, local); }
    void moveToGlobal(QPoint global) { QTest::mouseMove(&window, window.mapFromGlobal(global)); }
};

} // namespace

class TestQMainWindowExt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cursorAtEdges_data();
    void cursorAtEdges();
    void maximisedIgnoresEdges();
    void resizeByEdge_data();
    void resizeByEdge();
    void menuBarDragAndMaximise();
    void menuTitleStartsNoDrag();
    void dockTitleAndMenu();
    void showFitsIntoScreen();
};

void TestQMainWindowExt::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestQMainWindowExt::cursorAtEdges_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("cursor");

    QTest::newRow("top-left corner") << QPoint(2, 2) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner") << QPoint(398, 2) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left corner") << QPoint(2, 298) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right corner") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
    QTest::newRow("left edge") << QPoint(2, 150) << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << QPoint(397, 150) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom edge") << QPoint(200, 297) << int(Qt::SizeVerCursor);
    QTest::newRow("top edge") << QPoint(200, 3) << int(Qt::SizeVerCursor);
    QTest::newRow("inside") << QPoint(100, 100) << kUnset;
    QTest::newRow("just inside the border") << QPoint(4, 150) << kUnset;
}

void TestQMainWindowExt::cursorAtEdges()
{
    QFETCH(QPoint, pos);
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.moveTo(pos);
    QTEST(cursorOf(w.window), "cursor");
    // Near an edge a press must reach the window, not the child under the pointer.
    const bool nearEdge = cursorOf(w.window) != kUnset;
    QCOMPARE(w.window.centralWidget()->testAttribute(Qt::WA_TransparentForMouseEvents), nearEdge);
    w.moveTo(QPoint(100, 100));
    QCOMPARE(cursorOf(w.window), kUnset);
    QVERIFY(!w.window.centralWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestQMainWindowExt::maximisedIgnoresEdges()
{
    Window w;
    w.window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.moveTo(QPoint(2, 2));
    QCOMPARE(cursorOf(w.window), kUnset);

    // The left edge over a horizontal tool bar's handle is no resize zone.
    Window normal;
    normal.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&normal.window));
    const QPoint handle = normal.toolBar->geometry().topLeft() + QPoint(2, normal.toolBar->height() / 2);
    QVERIFY(handle.x() < normal.window.borderWidth());
    normal.moveTo(handle);
    QCOMPARE(cursorOf(normal.window), kUnset);
}

void TestQMainWindowExt::resizeByEdge_data()
{
    QTest::addColumn<QPoint>("grab");   // local press position near an edge
    QTest::addColumn<QPoint>("travel"); // pointer travel after the press
    QTest::addColumn<QRect>("expected");

    QTest::newRow("right edge outwards") << QPoint(398, 150) << QPoint(50, 0) << QRect(100, 100, 450, 300);
    QTest::newRow("left edge inwards") << QPoint(1, 150) << QPoint(50, 0) << QRect(150, 100, 350, 300);
    QTest::newRow("left edge past minimum width holds") << QPoint(1, 150) << QPoint(150, 0) << QRect(100, 100, 400, 300);
    QTest::newRow("top edge past minimum height holds") << QPoint(200, 1) << QPoint(0, 150) << QRect(100, 100, 400, 300);
    QTest::newRow("bottom-right corner") << QPoint(398, 298) << QPoint(-20, 30) << QRect(100, 100, 380, 330);
    // Both sides too small: only the left side is held, the top follows (and
    // the window's own minimum height then pushes the bottom down).
    QTest::newRow("top-left corner both too small") << QPoint(1, 1) << QPoint(150, 150) << QRect(100, 250, 400, 200);
}

void TestQMainWindowExt::resizeByEdge()
{
    QFETCH(QPoint, grab);
    QFETCH(QPoint, travel);

    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    const QPoint start = w.window.mapToGlobal(grab);
    w.moveTo(grab);
    QTest::mousePress(&w.window, Qt::LeftButton, {}, grab);
    w.moveToGlobal(start + QPoint(travel.x() > 0 ? 1 : travel.x() < 0 ? -1 : 0,
                                  travel.y() > 0 ? 1 : travel.y() < 0 ? -1 : 0));
    QVERIFY(w.window.resizeEdge() != QMainWindowExt::NoEdge);
    w.moveToGlobal(start + travel);
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, w.window.mapFromGlobal(start + travel));
    // Resizes are rectangles with inclusive corners; the one-pixel difference
    // of the grab position inside the border is folded in by the rounding of grab.
    const QRect frame = w.window.frameGeometry();
    QFETCH(QRect, expected);
    QVERIFY2(std::abs(frame.left() - expected.left()) <= 2 && std::abs(frame.top() - expected.top()) <= 2
                 && std::abs(frame.right() - expected.right()) <= 2
                 && std::abs(frame.bottom() - expected.bottom()) <= 2,
             qPrintable(QStringLiteral("got %1,%2 %3x%4")
                            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    w.moveToGlobal(start + travel + QPoint(0, 1));
    QCOMPARE(w.window.resizeEdge(), int(QMainWindowExt::NoEdge));
}

void TestQMainWindowExt::menuBarDragAndMaximise()
{
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto* bar = static_cast<QMenuBarExt*>(w.window.menuBar());
    QVERIFY(bar->maximizeButton()->isVisibleTo(bar));
    QVERIFY(!bar->restoreButton()->isVisibleTo(bar));

    // Dragging the empty part of the bar keeps the pointer at the same place of the window.
    const QPoint grab(200, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    const QPoint target = bar->mapToGlobal(grab) + QPoint(30, 40);
    QTest::mouseMove(bar, bar->mapFromGlobal(target));
    QCOMPARE(w.window.pos(), QPoint(130, 140));

    // A release in the top two rows of the screen maximises; restore replaces maximise.
    const QPoint top(target.x(), 1);
    QTest::mouseMove(bar, bar->mapFromGlobal(top));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(top));
    QVERIFY(w.window.windowState() & Qt::WindowMaximized);
    QTRY_VERIFY(bar->restoreButton()->isVisibleTo(bar));
    QVERIFY(!bar->maximizeButton()->isVisibleTo(bar));

    // Dragging a maximised window restores it at the first move.
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(5, 5));
    QVERIFY(!(w.window.windowState() & Qt::WindowMaximized));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(5, 5));

    // A double-click toggles maximised and normal.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, grab);
    QVERIFY(w.window.windowState() & Qt::WindowMaximized);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, grab);
    QVERIFY(!(w.window.windowState() & Qt::WindowMaximized));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab);
}

void TestQMainWindowExt::menuTitleStartsNoDrag()
{
    Window w;
    w.window.move(100, 0);
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    auto* bar = w.window.menuBar();
    const QRect title = bar->actionGeometry(bar->actions().first());
    const QPoint before = w.window.pos();
    // Clicking a menu title opens the menu; close it from within its loop.
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(title.center().x(), 0));
    QTest::mouseMove(bar, QPoint(title.center().x() + 20, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(title.center().x() + 20, 0));
    QCOMPARE(w.window.pos(), before);
    QVERIFY(!(w.window.windowState() & Qt::WindowMaximized));
}

void TestQMainWindowExt::dockTitleAndMenu()
{
    QMainWindowExt window;
    auto* dock = new QDockWidgetExt(&window);
    dock->setWindowTitle(QStringLiteral("Layers"));
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(dock->titleBarWidget()->objectName(), QStringLiteral("docktitle"));
    QCOMPARE(dock->titleLabel()->text(), QStringLiteral("Layers"));
    dock->setWindowTitle(QStringLiteral("History"));
    QCOMPARE(dock->titleLabel()->text(), QStringLiteral("History"));
    QCOMPARE(dock->settingsButton()->objectName(), QStringLiteral("compacticon"));
    QCOMPARE(dock->settingsButton()->toolTip(), QStringLiteral("Panel Settings"));

    // One click pops the panel menu up at once; its "Close" closes the panel.
    bool menuShown = false;
    QTimer::singleShot(0, [&] {
        menuShown = QApplication::activePopupWidget() == dock->menu();
        QAction* close = dock->menu()->actions().value(0);
        if (close && close->text() == QStringLiteral("Close"))
            close->trigger();
        dock->menu()->close();
    });
    QTest::mouseClick(dock->settingsButton(), Qt::LeftButton);
    QVERIFY(menuShown);
    QVERIFY(!dock->isVisible());
}

void TestQMainWindowExt::showFitsIntoScreen()
{
    QMainWindowExt window;
    window.setGeometry(-50, 20, 9000, 9000);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QCOMPARE(window.geometry(), QRect(-50, 20, 9000, 9000) & area);
}

QTEST_MAIN(TestQMainWindowExt)
#include "tst_qmainwindowext.moc"
