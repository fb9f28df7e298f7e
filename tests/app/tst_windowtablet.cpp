#include "app/MainWindow.h"
#include "widgets/QToolBarExt.h"

#include "display/ChannelsDisplay.h"
#include "tests/app/SheetRows.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLayout>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

constexpr int WaitMs = 10000;

// The visible controls of `root` (buttons, fields, boxes: widgets that take
// focus) whose rectangle leaves `bounds`, given in `reference`'s
// coordinates. A control inside a scroll area is reachable when its viewport
// is: the viewport's rectangle stands for it.
QStringList controlsOutside(QWidget* root, QWidget* reference, const QRect& bounds)
{
    QStringList outside;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || widget->width() <= 0)
            continue;
        QWidget* shown = widget;
        for (QWidget* parent = widget->parentWidget(); parent && parent != root; parent = parent->parentWidget()) {
            if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
                if (area->viewport()->isAncestorOf(widget))
                    shown = area;
            }
        }
        const QRect rect(shown->mapTo(reference, QPoint(0, 0)), shown->size());
        if (!bounds.contains(rect)) {
            outside << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                           .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height());
        }
    }
    return outside;
}

// The visible labels, buttons and lists of choices of `root` narrower than
// their text (numeric fields: see clippedFields).
QStringList squeezedControls(QWidget* root)
{
    QStringList squeezed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        int needed = 0;
        auto* label = qobject_cast<QLabel*>(widget);
        if ((label && !label->text().isEmpty()) || qobject_cast<QComboBox*>(widget))
            needed = widget->minimumSizeHint().width();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            auto* tool = qobject_cast<QToolButton*>(widget);
            if (!tool || tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                needed = button->fontMetrics().horizontalAdvance(button->text());
        }
        if (widget->width() < needed) {
            squeezed << QStringLiteral("%1 %2 \"%3\" %4 < %5")
                            .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                                 widget->toolTip())
                            .arg(widget->width())
                            .arg(needed);
        }
    }
    return squeezed;
}

// The buttons of a dock's bottom bar that a click at their centre misses
// (hidden, out of the window, or under something else).
QStringList missedBarButtons(QDockWidget* dock, QWidget* window)
{
    QStringList missed;
    const QList<QToolButton*> buttons =
        dock->widget()->findChildren<QToolButton*>(QStringLiteral("compacticon"));
    for (QToolButton* button : buttons) {
        const QPoint centre = button->mapTo(window, button->rect().center());
        QWidget* hit = window->childAt(centre);
        if (!button->isVisible() || !window->rect().contains(centre) || (hit != button && !button->isAncestorOf(hit)))
            missed << button->toolTip();
    }
    return missed;
}

// The tools of the Tools bar that do not stand inside the window.
QStringList toolsOutside(QToolBar* bar, QWidget* window)
{
    QStringList outside;
    for (QToolButton* tool : bar->findChildren<QToolButton*>()) {
        if (tool->objectName() == QLatin1String("qt_toolbar_ext_button")
            || tool->objectName() == QLatin1String("expand"))
            continue;
        const QRect rect(tool->mapTo(window, QPoint(0, 0)), tool->size());
        if (!tool->isVisible() || !window->rect().contains(rect))
            outside << (tool->toolTip().isEmpty() ? tool->text() : tool->toolTip());
    }
    return outside;
}

} // namespace

// The window switched to the tablet layout at run time with a project open,
// on a screen of the window's size (1280 x 768, or 1024 x 600 for the small
// run): every dock's controls and buttons within the window and drawn whole,
// no dock that pans sideways, every tool within reach, the channels display
// most of the window, and the preferences within the screen with every
// page's tab reachable.
class TestWindowTablet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_session;
    std::unique_ptr<MainWindow> m_window;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        m_session = std::make_unique<QTemporaryDir>();
        QVERIFY(loadSettings(QStringLiteral(KORVANE_STAGED_PLUGINS), m_session->path()));
        m_window = std::make_unique<MainWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QString path = m_session->filePath(QStringLiteral("stereo.wav"));
        const double hz[2] = {440.0, 1500.0};
        QVERIFY(writeTwoSines(path, hz));
        QVERIFY(m_window->projectHooks().parse(path, 0, 0, QString(), QString()));
        // Switched with the project open, and more than once.
        for (QAction* layout : {m_window->actions().tablet, m_window->actions().desktop, m_window->actions().tablet})
            layout->trigger();
        const QSize screen = m_window->screen()->size();
        QCOMPARE(m_window->size(), screen.boundedTo(QSize(1280, 768)));
    }

    // Back on the desktop the docks stand in one column again, each in a
    // row of its own, their contents outside any scroll area, and no
    // emptied tab bar left over them.
    void desktopTakesTheDocksBack()
    {
        m_window->actions().desktop->trigger();
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>()) {
            QVERIFY2(m_window->tabifiedDockWidgets(dock).isEmpty(), qPrintable(dock->objectName()));
            QVERIFY(!qobject_cast<QScrollArea*>(dock->widget()));
            QVERIFY(dock->maximumWidth() > 10000);
        }
        QCoreApplication::processEvents();
        m_window->layout()->activate();
        for (QTabBar* bar : m_window->findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY(!bar->isVisible() || bar->count() > 0);
        // And into the tablet column once more.
        m_window->actions().tablet->trigger();
        auto* layers = m_window->findChild<QDockWidget*>(QStringLiteral("LayersPanel"));
        QVERIFY(!m_window->tabifiedDockWidgets(layers).isEmpty());
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_session.reset();
    }

    // Each dock brought to the front of its tab group in turn: its controls
    // within the window and drawn whole, its bar's buttons where a click
    // finds them, and nothing in it that pans sideways.
    void dockControlsInsideTheWindow()
    {
        const QRect window = m_window->rect();
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>()) {
            QVERIFY(dock->isVisible());
            dock->raise();
            const auto outside = [&] {
                return controlsOutside(dock, m_window.get(), window).join(QLatin1String("; "));
            };
            QTRY_COMPARE_WITH_TIMEOUT(outside(), QString(), WaitMs);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const QString name = dock->objectName() + QLatin1String(": ");
            QCOMPARE(name + missedBarButtons(dock, m_window.get()).join(QLatin1String(", ")), name);
            QCOMPARE(name + squeezedControls(dock).join(QLatin1String("; ")), name);
            QCOMPARE(name + clippedFields(dock).join(QLatin1String("; ")), name);
            for (QAbstractScrollArea* area : dock->findChildren<QAbstractScrollArea*>()) {
                if (area->isVisible())
                    QCOMPARE(name + QString::number(area->horizontalScrollBar()->maximum()), name + QLatin1Char('0'));
            }
        }
        // The history's four buttons among them.
        auto* history = m_window->findChild<QDockWidget*>(QStringLiteral("HistoryPanel"));
        history->raise();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(history->widget()->findChildren<QToolButton*>(QStringLiteral("compacticon")).size(), 4);
    }

    void everyToolWithinReach_data() { addSheetRows(); }

    // Shown in the Tools bar, or behind its overflow arrow, which shows them.
    void everyToolWithinReach()
    {
        QFETCH(bool, tablet);
        (tablet ? m_window->actions().tablet : m_window->actions().desktop)->trigger();
        const auto restore = qScopeGuard([this] { m_window->actions().tablet->trigger(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QToolBar* tools = m_window->bars().toolsBar;
        QVERIFY(m_window->rect().contains(tools->geometry()));
        if (toolsOutside(tools, m_window.get()).isEmpty())
            return;
        auto* arrow = tools->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(arrow && arrow->isVisible());
        QVERIFY(m_window->rect().contains(QRect(arrow->mapTo(m_window.get(), QPoint(0, 0)), arrow->size())));
        QVERIFY(arrow->height() >= 8 && arrow->width() >= 8);
        arrow->click();
        QTRY_COMPARE_WITH_TIMEOUT(toolsOutside(tools, m_window.get()).join(QLatin1String(", ")), QString(), WaitMs);
        arrow->click();
    }

    // The docks keep the dark sheet's ground, the Display panel's scroll
    // area too: a light default ground under the sheet's light text would
    // leave it unreadable.
    void dockScrollAreasStayDark()
    {
        QVERIFY(qobject_cast<QScrollArea*>(m_window->findChild<QDockWidget*>(QStringLiteral("DisplayPanel"))->widget()));
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>()) {
            dock->raise();
            QWidget* area = dock->widget();
            QTRY_VERIFY_WITH_TIMEOUT(area->isVisible(), WaitMs);
            const QImage picture = area->grab().toImage();
            int light = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x)
                    light += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
            }
            QVERIFY2(light < picture.width() * picture.height() / 4,
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels light")
                                    .arg(dock->objectName())
                                    .arg(light)
                                    .arg(picture.width() * picture.height())));
        }
    }

    void displayTakesMostOfTheWindow_data() { addSheetRows(); }

    // At least 55 % in the window's usual size, half of a small one.
    void displayTakesMostOfTheWindow()
    {
        QFETCH(bool, tablet);
        (tablet ? m_window->actions().tablet : m_window->actions().desktop)->trigger();
        const auto restore = qScopeGuard([this] { m_window->actions().tablet->trigger(); });
        QWidget* display = m_window->channelsDisplay();
        const double least = m_window->width() >= 1280 ? 0.55 : 0.5;
        const auto share = [&] {
            return double(display->width()) * display->height() / (m_window->width() * m_window->height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(share() >= least, qPrintable(QString::number(share())), WaitMs);
    }

    // Within the screen, every page's tab reachable; in a window of the
    // usual size no page scrolls for the few pixels its gaps can give.
    void preferencesWithinTheScreen()
    {
        QRect frame;
        QStringList tabsCut;
        QStringList scrolling;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* preferences) {
                frame = preferences->frameGeometry();
                auto* tabs = preferences->findChild<QTabWidget*>();
                QTabBar* bar = tabs->tabBar();
                for (int i = 0; i < bar->count(); ++i) {
                    const QRect tab(bar->mapTo(preferences, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
                    const int needed = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
                    if (!preferences->rect().contains(tab) || tab.width() < needed)
                        tabsCut << bar->tabText(i);
                    tabs->setCurrentIndex(i);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    auto* area = qobject_cast<QScrollArea*>(tabs->widget(i));
                    if (area && area->verticalScrollBar()->maximum() > 0)
                        scrolling << QStringLiteral("%1 by %2").arg(bar->tabText(i)).arg(area->verticalScrollBar()->maximum());
                }
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().preferences->trigger();
        QVERIFY(answer.found());
        const QRect screen = m_window->screen()->availableGeometry();
        QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                        .arg(frame.x())
                                                        .arg(frame.y())
                                                        .arg(frame.width())
                                                        .arg(frame.height())));
        QCOMPARE(tabsCut.join(QLatin1String(", ")), QString());
        if (m_window->height() >= 768)
            QCOMPARE(scrolling.join(QLatin1String(", ")), QString());
    }

    // A project opened after the switch: its layer row stands whole in the
    // list, which had no row when the column was laid out.
    void layerRowWholeInAProjectOpenedLater()
    {
        m_window.reset();
        // Started in the tablet layout, as the stored setting asks.
        QCoreApplication::instance()->setProperty("defaultlayoutmode", QStringLiteral("tablet"));
        m_window = std::make_unique<MainWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->projectHooks().parse(m_session->filePath(QStringLiteral("stereo.wav")), 0, 0, QString(),
                                               QString()));
        auto* layers = m_window->findChild<QDockWidget*>(QStringLiteral("LayersPanel"));
        layers->raise();
        auto* list = layers->findChild<QAbstractItemView*>(QStringLiteral("layer"));
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        const auto rowHeight = [&] { return list->visualRect(list->model()->index(0, 0)).height(); };
        QTRY_VERIFY_WITH_TIMEOUT(rowHeight() > list->fontMetrics().height() * 2, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(std::min(list->viewport()->height(), rowHeight()), rowHeight(), WaitMs);
    }
};

QTEST_MAIN(TestWindowTablet)
#include "tst_windowtablet.moc"
