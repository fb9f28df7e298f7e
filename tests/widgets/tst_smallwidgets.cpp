/*
 * Checks a set of small widgets: a tool bar that groups its actions in pairs, a list that reports
 * drops and clicks on empty space, a splash screen, a pixmap loader, a clickable label and a tool
 * button with a menu. Each test builds its widgets locally, sends them input or calls them, and
 * compares geometry, state or recorded signals. Positions are read after the pending layout events
 * have run, and a menu that blocks is closed by a timer started beforehand.
 */
#include "widgets/QLabelExt.h"
#include "widgets/QListWidgetExt.h"
#include "widgets/QPixmapExt.h"
#include "widgets/QSplashScreenExt.h"
#include "widgets/QToolBarExt.h"
#include "widgets/QToolButtonExt.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The drop signal carries item pointers. The declaration lets a QVariant hold them, so that
// listDrop() can take them out of the spy.
Q_DECLARE_METATYPE(QListWidgetItem*)

namespace {

// Synthesised drop events do not pass the application's drag checks; the
// drop handler is called directly.
struct ListProbe : QListWidgetExt
{
    using QListWidgetExt::dropEvent;
};

} // namespace

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void toolBarGroups();
    void toolBarOrientation();
    void toolBarEmptyClick();
    void listDrop_data();
    void listDrop();
    void listEmptyClick();
    void splashAndPixmapSizes();
    void labelAndToolButton();
};

void TestSmallWidgets::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // QSignalSpy looks argument types up by name at run time, so the pointer type must be
    // registered before a spy on itemDropped is created.
    qRegisterMetaType<QListWidgetItem*>();
}

void TestSmallWidgets::toolBarGroups()
{
    QToolBarExt bar(QStringLiteral("Tools"));
    bar.setOrientation(Qt::Vertical);
    QList<QAction*> actions;
    QList<QAction*> groups;
    // The empty name stands for a separator. It closes the group, so C stays alone and D starts a
    // new pair instead of joining it.
    for (const char* name : {"A", "B", "C", "", "D", "E"}) {
        if (!*name) {
            bar.addSeparator();
            continue;
        }
        actions << new QAction(QLatin1String(name), &bar);
        // The tool bar's addAction() returns the action of the group that took the button, not the
        // one passed in. Two buttons in the same group therefore give equal pointers.
        groups << bar.addAction(actions.last());
    }
    // Groups (A, B), (C), (D, E).
    QCOMPARE(groups[0], groups[1]);
    QVERIFY(groups[2] != groups[1]);
    QVERIFY(groups[3] != groups[2]);
    QCOMPARE(groups[3], groups[4]);

    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QList<QToolButton*> first = bar.widgetForAction(groups[0])->findChildren<QToolButton*>();
    QCOMPARE(first.size(), 2);
    auto button = [&](int i) { return first.at(i); };
    QSignalSpy expanded(&bar, &QToolBarExt::expanded);

    bar.retract();
    QCOMPARE(expanded.count(), 2);  // the toggle's own expand(false), then retract's
    QCOMPARE(expanded.last().at(0).toBool(), false);
    // Layout changes are carried out through posted events, so they must be processed before
    // positions are read.
    QApplication::processEvents();
    // The buttons sit inside a group widget, so their positions are mapped to the bar. Equal x
    // with a larger y means stacked in one column; equal y with a larger x means side by side.
    QCOMPARE(button(0)->mapTo(&bar, QPoint()).x(), button(1)->mapTo(&bar, QPoint()).x());
    QVERIFY(button(1)->mapTo(&bar, QPoint()).y() > button(0)->mapTo(&bar, QPoint()).y());

    expanded.clear();
    bar.expand();
    QCOMPARE(expanded.count(), 1);
    QVERIFY(bar.expandButton()->isChecked());
    QApplication::processEvents();
    QCOMPARE(button(0)->mapTo(&bar, QPoint()).y(), button(1)->mapTo(&bar, QPoint()).y());
    QVERIFY(button(1)->mapTo(&bar, QPoint()).x() > button(0)->mapTo(&bar, QPoint()).x());

    // The toggle itself drives expand.
    expanded.clear();
    bar.expandButton()->click();
    QCOMPARE(expanded.count(), 1);
    QCOMPARE(expanded.last().at(0).toBool(), false);

    // Compact: one column whatever the expanded state, the toggle hidden,
    // nothing announced; the two columns come back with the room.
    bar.expand();
    expanded.clear();
    QAction* toggle = bar.actions().first();
    bar.setCompact(true);
    QApplication::processEvents();
    QCOMPARE(button(0)->mapTo(&bar, QPoint()).x(), button(1)->mapTo(&bar, QPoint()).x());
    QVERIFY(!toggle->isVisible());
    // Compact mode overrides the layout but keeps the expanded state, which is how the two columns
    // return when it is switched off.
    QVERIFY(bar.isExpanded());
    bar.setCompact(false);
    QApplication::processEvents();
    QCOMPARE(button(0)->mapTo(&bar, QPoint()).y(), button(1)->mapTo(&bar, QPoint()).y());
    QVERIFY(toggle->isVisible());
    QCOMPARE(expanded.count(), 0);
}

void TestSmallWidgets::toolBarOrientation()
{
    QToolBarExt bar(QStringLiteral("Tools"));
    bar.setOrientation(Qt::Vertical);
    bar.retract();
    QAction* expandAction = bar.actions().first();
    bar.setOrientation(Qt::Horizontal);
    // Going horizontal expands the bar and hides the toggle. Returning to vertical shows the
    // toggle again but does not bring back the retracted state.
    QVERIFY(bar.expandButton()->isChecked());
    QVERIFY(!expandAction->isVisible());
    bar.setOrientation(Qt::Vertical);
    QVERIFY(expandAction->isVisible());
    QVERIFY(bar.expandButton()->isChecked());
    QCOMPARE(bar.expandButton()->objectName(), QStringLiteral("expand"));

    // The overflow arrow points along the bar, drawn as an arrow.
    QToolBarExt::setUpOverflow(&bar);
    // This is the object name Qt gives its own overflow button, so the lookup depends on a Qt
    // internal.
    auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(overflow);
    QCOMPARE(overflow->arrowType(), Qt::DownArrow);
    bar.setOrientation(Qt::Horizontal);
    QCOMPARE(overflow->arrowType(), Qt::RightArrow);
}

void TestSmallWidgets::toolBarEmptyClick()
{
    QToolBarExt bar(QStringLiteral("Tools"));
    bar.setOrientation(Qt::Vertical);
    bar.addAction(new QAction(QStringLiteral("A"), &bar));
    // The fixed height leaves free space under the single button, and the actionAt() check below
    // confirms that the click point is really empty.
    bar.setFixedSize(80, 300);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy clicked(&bar, &QToolBarExt::noActionClicked);
    const QPoint empty(40, 280);
    QVERIFY(!bar.actionAt(empty));
    QTest::mouseClick(&bar, Qt::RightButton, {}, empty);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, empty);
    QCOMPARE(clicked.count(), 1);
}

void TestSmallWidgets::listDrop_data()
{
    QTest::addColumn<int>("row");        // row taking the drop; -1 below the last row
    QTest::addColumn<int>("offset");     // pixels below the row's top (rows are 20 high)
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("above");
    QTest::addColumn<int>("below");

    // Above and below are looked up half a row (10 pixels) from the drop point.
    QTest::newRow("upper half of row 3") << 3 << 5 << 3 << 2 << 3;
    // In a row 20 high, 15 - 10 = 5 is still in row 3 and 15 + 10 = 25 reaches row 4. At offset 5
    // the points are -5 and 15, which gives rows 2 and 3.
    QTest::newRow("lower half of row 3") << 3 << 15 << 3 << 3 << 4;
    QTest::newRow("upper half of first row") << 0 << 5 << 0 << -1 << 0;
    // The drop is 40 pixels under the last row, more than the half row of the lookup, yet row 5 is
    // still expected above it. The -1 stands for no item.
    QTest::newRow("below the last row") << -1 << 0 << -1 << 5 << -1;
}

void TestSmallWidgets::listDrop()
{
    QFETCH(int, row);
    QFETCH(int, offset);
    ListProbe list;
    for (int i = 0; i < 6; ++i) {
        list.addItem(QStringLiteral("Layer %1").arg(i));
        // The fixed height makes the pixel offsets in the table independent of the font.
        list.item(i)->setSizeHint(QSize(100, 20));
    }
    list.setDragDropMode(QAbstractItemView::InternalMove);
    list.resize(200, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const QPoint pos = row >= 0 ? list.visualItemRect(list.item(row)).topLeft() + QPoint(10, offset)
                                : list.visualItemRect(list.item(5)).bottomLeft() + QPoint(10, 40);
    QSignalSpy dropped(&list, &QListWidgetExt::itemDropped);
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDropEvent drop(pos, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starting from ignored, the final isAccepted() check shows whether the handler accepted the
    // drop. Accepting a move would tell the drag's source that it may remove the dragged row.
    drop.ignore();
    list.dropEvent(&drop);

    QCOMPARE(dropped.count(), 1);
    auto rowOf = [&](int arg) {
        // The signal's arguments are target, above and below, in that order; a null item becomes
        // -1 to match the table.
        auto* item = dropped.first().at(arg).value<QListWidgetItem*>();
        return item ? list.row(item) : -1;
    };
    QTEST(rowOf(0), "target");
    QTEST(rowOf(1), "above");
    QTEST(rowOf(2), "below");
    // Nothing moved by itself.
    QCOMPARE(list.count(), 6);
    QCOMPARE(list.item(3)->text(), QStringLiteral("Layer 3"));
    QVERIFY(!drop.isAccepted());
}

void TestSmallWidgets::listEmptyClick()
{
    QListWidgetExt list;
    list.addItem(QStringLiteral("one"));
    list.resize(200, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy clicked(&list, &QListWidgetExt::noItemClicked);
    const QPoint empty(50, 150);
    // Item views take mouse input on their viewport, so the clicks go there. Neither a right click
    // on empty space nor a left click on an item may emit the signal.
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, empty);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, empty);
    QCOMPARE(clicked.count(), 1);
}

void TestSmallWidgets::splashAndPixmapSizes()
{
    QPixmap picture(600, 400);
    picture.fill(Qt::darkBlue);
    // At a ratio of 2 the 600 by 400 pixels cover 300 by 200 logical units, which is the size the
    // splash screen must take.
    picture.setDevicePixelRatio(2);
    QSplashScreenExt splash(picture);
    QCOMPARE(splash.size(), QSize(300, 200));
    splash.showMessage(QStringLiteral("1.0 : Loading..."), 0.04f, 0.85f, QColor(180, 180, 180));
    QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cursor.png"));
    QImage image(10, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    const qreal ratio = qApp->devicePixelRatio();
    QCOMPARE(QPixmapExt(path).size(), QSize(10, 20));
    // One size gives a square, so the 10 by 20 picture is not kept in proportion. The result is in
    // device pixels: at a ratio of 2, 32 becomes 64.
    QCOMPARE(QPixmapExt(path, 32).size(), QSize(qRound(32 * ratio), qRound(32 * ratio)));
    QCOMPARE(QPixmapExt(path, 32, 16).size(), QSize(qRound(32 * ratio), qRound(16 * ratio)));
    QVERIFY(QPixmapExt(dir.filePath(QStringLiteral("missing.png")), 32).isNull());
}

void TestSmallWidgets::labelAndToolButton()
{
    QLabelExt label;
    QSignalSpy clicked(&label, &QLabelExt::clicked);
    QTest::mouseClick(&label, Qt::RightButton);
    QTest::mouseClick(&label, Qt::LeftButton);
    // The label answers both buttons, unlike the list and the tool bar, which ignore a right
    // click.
    QCOMPARE(clicked.count(), 2);

    QToolButtonExt button;
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    button.setMenu(&menu);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    bool shown = false;
    // The timer must be started before the event is sent, because the open menu runs its own event
    // loop and sendEvent() returns after it has closed. The timer fires inside that loop, notes
    // the popup and closes it.
    QTimer::singleShot(0, [&] {
        shown = QApplication::activePopupWidget() == &menu;
        menu.close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2));
    QApplication::sendEvent(&button, &request);
    QVERIFY(shown);
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
