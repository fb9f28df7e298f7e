#include "app/MainWindow.h"

#include "display/ChannelsDisplay.h"
#include "display/DisplacementPad.h"
#include "display/TimeStrip.h"
#include "display/VerticalRuler.h"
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

// The field's grab with its label and unit hidden (drawn in the window
// text colour, here made transparent), and its value too if `withValue` is
// false.
QImage grabHiding(QLineEditExt* field, bool withValue)
{
    const QPalette original = field->palette();
    QPalette hidden = original;
    hidden.setColor(QPalette::WindowText, Qt::transparent);
    field->setPalette(hidden);
    if (!withValue)
        field->setEchoMode(QLineEdit::NoEcho);
    const QImage image = field->grab().toImage();
    field->setEchoMode(QLineEdit::Normal);
    field->setPalette(original);
    return image;
}

// The columns (device pixels) where two grabs of one field differ.
QVector<bool> differingColumns(const QImage& a, const QImage& b)
{
    QVector<bool> columns(a.width(), false);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            columns[x] = columns[x] || a.pixel(x, y) != b.pixel(x, y);
    }
    return columns;
}

// What is wrong with where a numeric field draws its label, value and unit:
// they should be three runs of ink in that order, with a clean column
// between neighbours. Each run is where the grab changes as that text is
// hidden.
QString touchingTexts(QLineEditExt* field)
{
    field->clearFocus();
    field->deselect();
    if (field->text().isEmpty())
        return QString();
    const QImage drawn = field->grab().toImage();
    const QImage valueOnly = grabHiding(field, true);
    const QImage nothing = grabHiding(field, false);
    const QVector<bool> sideInk = differingColumns(drawn, valueOnly);
    const QVector<bool> valueInk = differingColumns(valueOnly, nothing);
    const int first = valueInk.indexOf(true);
    const int last = valueInk.lastIndexOf(true);
    if (first < 0)
        return QStringLiteral("no value drawn");
    QStringList faults;
    if (sideInk.mid(first, last - first + 1).contains(true))
        faults << QStringLiteral("label or unit over the value");
    if (!field->label().trimmed().isEmpty()) {
        const int labelEnd = sideInk.mid(0, first).lastIndexOf(true);
        if (labelEnd < 0)
            faults << QStringLiteral("no label left of the value");
        else if (labelEnd + 1 >= first)
            faults << QStringLiteral("label touches the value");
    }
    if (!field->unit().trimmed().isEmpty()) {
        const int unitStart = sideInk.indexOf(true, last + 1);
        if (unitStart < 0)
            faults << QStringLiteral("no unit right of the value");
        else if (last + 1 >= unitStart)
            faults << QStringLiteral("unit touches the value");
    }
    return faults.join(QLatin1String(", "));
}

// Every visible numeric field below `root` (one with a label, a unit or
// drag stepping; plain text fields may scroll) whose label, whole value and
// unit are wider, in the field's own font, than the room its line gives
// text: its contents without frame and padding, less the line edit's own
// side margins of 2 pixels and the cursor's pixel; and every one that draws
// these texts over or against each other.
QStringList clippedFields(QWidget* root)
{
    QStringList clipped;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        auto* field = dynamic_cast<QLineEditExt*>(edit);
        if (!field || !field->isVisible())
            continue;
        if (field->label().isEmpty() && field->unit().isEmpty() && !field->isDragMode())
            continue;
        const QFontMetrics metrics(field->font());
        const QString label = field->label().isEmpty() ? QString() : field->label() + QLatin1Char(' ');
        const QString unit = field->unit().isEmpty() ? QString() : QLatin1Char(' ') + field->unit();
        const int needed = metrics.horizontalAdvance(label) + metrics.horizontalAdvance(field->text())
                           + metrics.horizontalAdvance(unit) + 1;
        QStyleOptionFrame option;
        option.initFrom(field);
        option.rect = field->contentsRect();
        option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
        const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
        if (needed > room) {
            clipped << QStringLiteral("%1%2%3 (%4): needs %5, has %6")
                           .arg(label, field->text(), unit, field->toolTip())
                           .arg(needed)
                           .arg(room);
        }
        const QString touching = touchingTexts(field);
        if (!touching.isEmpty())
            clipped << QStringLiteral("%1%2%3 (%4): %5").arg(label, field->text(), unit, field->toolTip(), touching);
    }
    return clipped;
}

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

    void numericFieldsShowTheirWholeText_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::newRow("desktop") << false;
        QTest::newRow("tablet") << true;
    }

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
