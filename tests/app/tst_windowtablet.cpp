#include "app/MainWindow.h"

#include "display/ChannelsDisplay.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QDockWidget>
#include <QLoggingCategory>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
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

} // namespace

// The window in the tablet layout, at 1280 x 768 on a screen of that size:
// every dock's controls within the window, the channels display most of it,
// and the preferences within the screen with every page's tab reachable.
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
        m_window->actions().tablet->trigger();
        const QString path = m_session->filePath(QStringLiteral("stereo.wav"));
        const double hz[2] = {440.0, 1500.0};
        QVERIFY(writeTwoSines(path, hz));
        QVERIFY(m_window->projectHooks().parse(path, 0, 0, QString(), QString()));
        QCOMPARE(m_window->size(), QSize(1280, 768));
    }

    // Back on the desktop the docks stand in one column again, each in a
    // row of its own, their contents outside any scroll area.
    void desktopTakesTheDocksBack()
    {
        m_window->actions().desktop->trigger();
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>()) {
            QVERIFY2(m_window->tabifiedDockWidgets(dock).isEmpty(), qPrintable(dock->objectName()));
            QVERIFY(!qobject_cast<QScrollArea*>(dock->widget()));
            QVERIFY(dock->maximumWidth() > 10000);
        }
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

    // Each dock brought to the front of its tab group in turn.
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
        }
    }

    // The docks' scroll areas keep the dark sheet's ground: a light default
    // ground under the sheet's light text would leave it unreadable.
    void dockScrollAreasStayDark()
    {
        for (QDockWidget* dock : m_window->findChildren<QDockWidget*>()) {
            dock->raise();
            auto* area = qobject_cast<QScrollArea*>(dock->widget());
            QVERIFY2(area, qPrintable(dock->objectName()));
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

    void displayTakesMostOfTheWindow()
    {
        QWidget* display = m_window->channelsDisplay();
        const auto share = [&] {
            return double(display->width()) * display->height() / (m_window->width() * m_window->height());
        };
        QTRY_VERIFY2_WITH_TIMEOUT(share() >= 0.55, qPrintable(QString::number(share())), WaitMs);
    }

    void preferencesWithinTheScreen()
    {
        QRect frame;
        QStringList tabsCut;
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
    }
};

QTEST_MAIN(TestWindowTablet)
#include "tst_windowtablet.moc"
