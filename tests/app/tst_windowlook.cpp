#include "app/MainWindow.h"

#include "display/ChannelsDisplay.h"
#include "display/DisplacementPad.h"
#include "display/TimeStrip.h"
#include "display/VerticalRuler.h"
#include "tests/app/SheetRows.h"
#include "tests/app/TwoSineWav.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"

#include <QDockWidget>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WindowTestSupport;

namespace {

constexpr int WaitMs = 10000;

} // namespace

// The window as a user meets it: a stereo recording opened in the default
// 1280 x 768 window, on a screen of that size, at the device pixel ratio the
// run gives (QT_SCALE_FACTOR). Every command of the top tool bars is within
// reach, the docks leave the channels display most of the window, numeric
// fields show their whole text, and the texts the display and the log draw
// stand out from what they are drawn on.
class TestWindowLook : public QObject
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
        // Last closed on a monitor that is gone.
        QCoreApplication::instance()->setProperty("defaultwindowleft", 4000);
        QCoreApplication::instance()->setProperty("defaultwindowtop", 3000);
        m_window = std::make_unique<MainWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QString path = m_session->filePath(QStringLiteral("stereo.wav"));
        const double hz[2] = {440.0, 1500.0};
        QVERIFY(writeTwoSines(path, hz));
        QVERIFY(m_window->projectHooks().parse(path, 0, 0, QString(), QString()));
        QCOMPARE(m_window->channelsDisplay()->rowCount(), 2);
        QCOMPARE(m_window->devicePixelRatioF(), qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_session.reset();
    }

    void opensOnTheScreenAtItsSize()
    {
        const QRect screen = m_window->screen()->availableGeometry();
        QCOMPARE(m_window->size(), QSize(1280, 768));
        QVERIFY(screen.contains(m_window->frameGeometry()));
    }

    void topBarsShowEveryCommand_data()
    {
        QTest::addColumn<QString>("bar");
        QTest::newRow("Command") << "Command";
        QTest::newRow("Transport") << "Transport";
    }

    // None waits in the bar's overflow menu: each command's button is shown
    // inside its bar, and the bar inside the window.
    void topBarsShowEveryCommand()
    {
        QFETCH(QString, bar);
        auto* toolBar = m_window->findChild<QToolBar*>(bar, Qt::FindDirectChildrenOnly);
        QVERIFY(toolBar);
        const auto hidden = [toolBar] {
            QStringList names;
            for (QAction* action : toolBar->actions()) {
                QWidget* button = toolBar->widgetForAction(action);
                if (action->isSeparator() || !action->isVisible())
                    continue;
                if (!button || !button->isVisible() || !toolBar->rect().contains(button->geometry()))
                    names << (action->text().isEmpty() && button ? button->toolTip() : action->text());
            }
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(hidden().join(QLatin1String(", ")), QString(), WaitMs);
        QVERIFY(m_window->rect().contains(toolBar->geometry()));
    }

    void docksLeaveTheDisplayMostOfTheWindow()
    {
        QWidget* display = m_window->channelsDisplay();
        const auto widestDock = [this] {
            int widest = 0;
            for (QDockWidget* dock : m_window->findChildren<QDockWidget*>())
                widest = dock->isVisible() ? std::max(widest, dock->width()) : widest;
            return widest;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(widestDock() <= 300, qPrintable(QString::number(widestDock())), WaitMs);
        const double share = double(display->width()) * display->height() / (m_window->width() * m_window->height());
        QVERIFY2(share >= 0.6, qPrintable(QStringLiteral("%1 x %2: %3").arg(display->width()).arg(display->height()).arg(share)));
    }

    void numericFieldsShowTheirWholeText_data() { addSheetRows(); }

    // In the window with every tool's option bar in turn, and on every page
    // of the preferences, with either style sheet.
    void numericFieldsShowTheirWholeText()
    {
        QFETCH(bool, tablet);
        (tablet ? m_window->actions().tablet : m_window->actions().desktop)->trigger();
        const auto restore = qScopeGuard([this] { m_window->actions().desktop->trigger(); });
        QTRY_COMPARE_WITH_TIMEOUT(clippedFields(m_window.get()).join(QLatin1String("; ")), QString(), WaitMs);
        // A page shown lays itself out at once; what it asks of the bars
        // around it waits in posted layout requests.
        QStringList clipped;
        QStackedWidget* options = m_window->bars().toolSettingsStack;
        for (int i = 0; i < options->count(); ++i) {
            options->setCurrentIndex(i);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            clipped << clippedFields(options->currentWidget());
        }
        QCOMPARE(clipped.join(QLatin1String("; ")), QString());

        int pages = 0;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* preferences) {
                auto* tabs = preferences->findChild<QTabWidget*>();
                for (pages = 0; tabs && pages < tabs->count(); ++pages) {
                    tabs->setCurrentIndex(pages);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    clipped << clippedFields(tabs->currentWidget());
                }
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().preferences->trigger();
        QVERIFY(answer.found());
        QCOMPARE(pages, 5);
        QCOMPARE(clipped.join(QLatin1String("; ")), QString());
    }

    // The display's rulers, strips and pad paint their fill and their texts
    // in their palette's colours, as the style sheet sets them.
    void displayTextsStandOut()
    {
        QList<QWidget*> painted;
        for (QWidget* widget : m_window->channelsDisplay()->findChildren<QWidget*>()) {
            if (qobject_cast<VerticalRuler*>(widget) || qobject_cast<TimeStrip*>(widget)
                || qobject_cast<DisplacementPad*>(widget))
                painted << widget;
        }
        QVERIFY(painted.size() >= 4);
        for (QWidget* widget : qAsConst(painted)) {
            const QPalette& colours = widget->palette();
            const QColor fill = colours.color(QPalette::Window);
            const QString name = QString::fromLatin1(widget->metaObject()->className());
            QVERIFY2(contrast(colours.color(QPalette::WindowText), fill) >= 4.5, qPrintable(name));
            QVERIFY2(contrast(colours.color(QPalette::HighlightedText), fill) >= 4.5, qPrintable(name));
            // Mostly fill: the rulers and the pad (the strips are mostly the
            // visible range they mark).
            if (!qobject_cast<TimeStrip*>(widget) && widget->isVisible() && !widget->size().isEmpty())
                QCOMPARE(paintedBackground(widget), fill);
        }
    }

    void logTextStandsOut()
    {
        QColor text;
        QColor background;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* logs) {
                auto* view = logs->findChild<QPlainTextEdit*>();
                QVERIFY(view);
                text = view->palette().color(QPalette::Text);
                background = paintedBackground(view->viewport());
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().logOutput->trigger();
        QVERIFY(answer.found());
        QVERIFY2(contrast(text, background) >= 4.5, qPrintable(text.name() + QLatin1String(" on ") + background.name()));
    }
};

QTEST_MAIN(TestWindowLook)

#include "tst_windowlook.moc"
