#include "app/MainWindow.h"

#include "app/DefaultShortcuts.h"

#include "panels/DisplayPanel.h"
#include "panels/ShortcutSettings.h"
#include "tests/app/SheetRows.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WindowTestSupport;

namespace {

// Style-sheet complaints Qt logs while it parses or applies a sheet.
QStringList s_styleWarnings;
QtMessageHandler s_previousHandler = nullptr;

void collectStyleWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("QCssParser"))
        || message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("style sheet"), Qt::CaseInsensitive))
        s_styleWarnings << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

// The table's cells whose text, in the table's font, does not fit the room
// the item view gives text in the cell (wrapped at words where the table
// wraps), among the rows not hidden.
QStringList elidedCells(const QTableWidget* table)
{
    QStringList elided;
    const QFontMetrics metrics(table->font());
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->isRowHidden(row))
            continue;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            if (!item || item->text().isEmpty())
                continue;
            // The style places an item's text inside the item's padding,
            // which it shows as the offset of an empty text in a large cell.
            QStyleOptionViewItem option;
            option.initFrom(table);
            option.rect = QRect(0, 0, 1000, 1000);
            option.index = table->model()->index(row, column);
            option.features = QStyleOptionViewItem::HasDisplay;
            const QPoint padding =
                table->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, table).topLeft();
            const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, table) + 1;
            const QRect room(0, 0, table->columnWidth(column) - 2 * (padding.x() + margin),
                             table->rowHeight(row) - 2 * padding.y());
            const int flags = table->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
            const QRect needed = metrics.boundingRect(room, flags | Qt::AlignLeft | Qt::AlignTop, item->text());
            if (needed.width() > room.width() || needed.height() > room.height()) {
                elided << QStringLiteral("%1 (needs %2 x %3, has %4 x %5)")
                              .arg(item->text())
                              .arg(needed.width())
                              .arg(needed.height())
                              .arg(room.width())
                              .arg(room.height());
            }
        }
    }
    return elided;
}

// Whether the key field's text, or its placeholder when empty, fits a cell
// `width` pixels wide: the room its line edit gives text there, less its
// side margins of 2 pixels and the cursor's pixel.
QString elidedKey(QKeySequenceEdit* field, int width)
{
    const auto* line = field->findChild<QLineEdit*>();
    if (!line)
        return QStringLiteral("no line");
    const QString text = line->text().isEmpty() ? line->placeholderText() : line->text();
    QStyleOptionFrame option;
    option.initFrom(line);
    option.rect = QRect(0, 0, width, line->height());
    option.lineWidth = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line);
    const int room = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line).width() - 4;
    const int needed = line->fontMetrics().horizontalAdvance(text) + 1;
    return needed > room ? QStringLiteral("%1 (needs %2, has %3)").arg(text).arg(needed).arg(room) : QString();
}

} // namespace

// The windows a user opens to read, in the 1280 x 768 window on a screen of
// that size at the device pixel ratio the run gives (QT_SCALE_FACTOR), with
// either style sheet: the shortcut lists show every name and key whole,
// the reading windows open showing their content and keep the size given
// them, the About links stand out from their gradient, and no window makes
// Qt complain about a style sheet.
class TestWindowReading : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_session;
    std::unique_ptr<MainWindow> m_window;

    void useSheet(bool tablet)
    {
        (tablet ? m_window->actions().tablet : m_window->actions().desktop)->trigger();
    }

    // The free area of the window's screen.
    QRect screenArea() const { return m_window->screen()->availableGeometry(); }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        s_previousHandler = qInstallMessageHandler(collectStyleWarnings);
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
        m_session = std::make_unique<QTemporaryDir>();
        QVERIFY(loadSettings(QStringLiteral(KORVANE_STAGED_PLUGINS), m_session->path()));
        qApp->setProperty("shortcuts", defaultShortcuts());
        m_window = std::make_unique<MainWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_session.reset();
        qInstallMessageHandler(s_previousHandler);
    }

    void shortcutsPageShowsWholeNamesAndKeys_data() { addSheetRows(); }

    void shortcutsPageShowsWholeNamesAndKeys()
    {
        QFETCH(bool, tablet);
        useSheet(tablet);
        const auto restore = qScopeGuard([this] { useSheet(false); });
        QStringList elided;
        int rows = 0;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* preferences) {
                auto* page = preferences->findChild<ShortcutSettings*>();
                auto* tabs = preferences->findChild<QTabWidget*>();
                QVERIFY(page && tabs);
                tabs->setCurrentWidget(page);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QTableWidget* table = page->table();
                rows = table->rowCount();
                elided << elidedCells(table);
                for (int row = 0; row < rows; ++row) {
                    elided << elidedKey(page->shortcutField(row), table->columnWidth(1))
                           << elidedKey(page->alternateField(row), table->columnWidth(2));
                    const Qt::ItemFlags flags = table->item(row, 0)->flags();
                    if (!(flags & Qt::ItemIsEnabled) || (flags & Qt::ItemIsEditable))
                        elided << table->item(row, 0)->text() + QStringLiteral(" is not live and read-only");
                }
                // No column reaches past the page.
                QVERIFY(table->viewport()->width() >= table->horizontalHeader()->length());
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().preferences->trigger();
        QVERIFY(answer.found());
        QVERIFY(rows > 100);
        elided.removeAll(QString());
        QCOMPARE(elided.join(QLatin1String("; ")), QString());
    }

    void keyboardShortcutsShowWholeNamesAndKeys_data() { addSheetRows(); }

    // Opened for the first time: at the size that shows every name and key.
    void keyboardShortcutsShowWholeNamesAndKeys()
    {
        QFETCH(bool, tablet);
        useSheet(tablet);
        const auto restore = qScopeGuard([this] { useSheet(false); });
        QStringList elided;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* window) {
                auto* table = window->findChild<QTableWidget*>();
                QVERIFY(table);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(table->rowCount() > 100);
                elided << elidedCells(table);
                const int columns = table->horizontalHeader()->length();
                QVERIFY2(table->viewport()->width() >= columns,
                         qPrintable(QStringLiteral("%1 < %2").arg(table->viewport()->width()).arg(columns)));
                for (int row = 0; row < table->rowCount(); ++row) {
                    const Qt::ItemFlags flags = table->item(row, 0)->flags();
                    if (!(flags & Qt::ItemIsEnabled) || (flags & Qt::ItemIsEditable))
                        elided << table->item(row, 0)->text() + QStringLiteral(" is not live and read-only");
                }
                // Taller than a handful of rows, within the screen.
                QVERIFY(screenArea().contains(window->frameGeometry()));
                QVERIFY2(table->viewport()->height() >= 12 * table->rowHeight(0),
                         qPrintable(QString::number(table->viewport()->height())));
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        // A size the user gave it would stand for its content.
        qApp->setProperty("shortcutswindowwidth", QVariant());
        qApp->setProperty("shortcutswindowheight", QVariant());
        m_window->actions().keyboardShortcuts->trigger();
        QVERIFY(answer.found());
        QCOMPARE(elided.join(QLatin1String("; ")), QString());
    }

    // Every line of the running log whole, and all of them, when the screen
    // has room for them.
    void logsWindowShowsWholeLines()
    {
        const QString logs = m_session->filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(logs));
        qApp->setProperty("logspath", logs);
        qApp->setProperty("sessionid", QStringLiteral("reading"));
        QFile file(logs + QStringLiteral("/reading.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 20; ++line)
            file.write(QByteArray("2026-01-01 00:00:00 device: ") + QByteArray(line * 4, 'x') + '\n');
        file.close();
        bool shown = false;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* window) {
                auto* view = window->findChild<QPlainTextEdit*>();
                QVERIFY(view);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(view->toPlainText().count(QLatin1Char('\n')) >= 20);
                QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
                QCOMPARE(view->verticalScrollBar()->maximum(), 0);
                QVERIFY(screenArea().contains(window->frameGeometry()));
                shown = true;
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().logOutput->trigger();
        QVERIFY(answer.found());
        QVERIFY(shown);
    }

    void pluginsWindowShowsEveryRow_data() { addSheetRows(); }

    // Opened for the first time: every plug-in's row, file and name whole.
    void pluginsWindowShowsEveryRow()
    {
        QFETCH(bool, tablet);
        useSheet(tablet);
        const auto restore = qScopeGuard([this] { useSheet(false); });
        QStringList cut;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* window) {
                auto* table = window->findChild<QTableWidget*>();
                QVERIFY(table);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QVERIFY(table->rowCount() >= 10);
                cut << elidedCells(table);
                QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
                QCOMPARE(table->verticalScrollBar()->maximum(), 0);
                QVERIFY(screenArea().contains(window->frameGeometry()));
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        qApp->setProperty("pluginswindowwidth", QVariant());
        qApp->setProperty("pluginswindowheight", QVariant());
        m_window->actions().libraries->trigger();
        QVERIFY(answer.found());
        QCOMPARE(cut.join(QLatin1String("; ")), QString());
    }

    void readingWindowsKeepTheSizeGiven_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("shortcuts") << "Keyboard Shortcuts";
        QTest::newRow("logs") << "Logs";
        QTest::newRow("plug-ins") << "Plug-Ins";
    }

    // Closed at a size the user gave it, a window opens at that size again,
    // also after a restart (the settings keep it).
    void readingWindowsKeepTheSizeGiven()
    {
        QFETCH(QString, title);
        QAction* open = title == QLatin1String("Logs")       ? m_window->actions().logOutput
                        : title == QLatin1String("Plug-Ins") ? m_window->actions().libraries
                                                             : m_window->actions().keyboardShortcuts;
        const QSize given(611, 333);
        {
            TestSupport::ModalAnswer<QDialog> answer([&](QDialog* window) { window->resize(given); },
                                                     TestSupport::ModalAnswer<QDialog>::Close::Reject);
            open->trigger();
            QVERIFY(answer.found());
        }
        QSize reopened;
        TestSupport::ModalAnswer<QDialog> answer([&](QDialog* window) { reopened = window->size(); },
                                                 TestSupport::ModalAnswer<QDialog>::Close::Reject);
        open->trigger();
        QVERIFY(answer.found());
        QCOMPARE(reopened, given);
    }

    void aboutLinksStandOut_data() { addSheetRows(); }

    // The links' ink (the bluest, darkest pixels of the credits) against
    // the lightest and darkest ends of the gradient behind them.
    void aboutLinksStandOut()
    {
        QFETCH(bool, tablet);
        useSheet(tablet);
        const auto restore = qScopeGuard([this] { useSheet(false); });
        QImage image;
        TestSupport::ModalAnswer<QDialog> answer(
            [&](QDialog* about) {
                auto* credits = about->findChild<QLabel*>(QStringLiteral("aboutcredits"));
                QVERIFY(credits);
                image = credits->grab().toImage();
            },
            TestSupport::ModalAnswer<QDialog>::Close::Reject);
        m_window->actions().about->trigger();
        QVERIFY(answer.found());
        QVERIFY(image.width() > 20 && image.height() > 20);
        QColor link;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > c.red() + 60 && (!link.isValid() || luminance(c) < luminance(link)))
                    link = c;
            }
        }
        QVERIFY2(link.isValid(), "no link drawn");
        const int inset = 3;
        const QPoint corners[] = {QPoint(inset, inset),
                                  QPoint(image.width() - 1 - inset, image.height() - 1 - inset)};
        for (const QPoint corner : corners) {
            const QColor background = image.pixelColor(corner);
            QVERIFY2(contrast(link, background) >= 4.5,
                     qPrintable(link.name() + QLatin1String(" on ") + background.name() + QLatin1String(": ")
                                + QString::number(contrast(link, background))));
        }
    }

    void colormapNameInLiveColour_data() { addSheetRows(); }

    // Chosen only in composite view, the colour map's name is drawn in the
    // live text colour all the same: the brightest ink right of its
    // gradient icon is that colour, not the disabled grey.
    void colormapNameInLiveColour()
    {
        QFETCH(bool, tablet);
        useSheet(tablet);
        const auto restore = qScopeGuard([this] { useSheet(false); });
        QComboBox* box = nullptr;
        auto* panel = m_window->findChild<DisplayPanel*>();
        QVERIFY(panel);
        for (QComboBox* candidate : panel->findChildren<QComboBox*>()) {
            if (candidate->toolTip() == QLatin1String("Color Map"))
                box = candidate;
        }
        QVERIFY(box);
        // As while the composite view is off.
        box->setEnabled(false);
        const auto enable = qScopeGuard([box] { box->setEnabled(true); });
        const QImage image = box->grab().toImage();
        const int textLeft = qRound((box->iconSize().width() + 16) * image.devicePixelRatioF());
        QColor brightest(Qt::black);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = textLeft; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                brightest = luminance(c) > luminance(brightest) ? c : brightest;
            }
        }
        // Small type never covers a whole pixel: nearer the live colour
        // than the disabled one is enough.
        const QColor live(qApp->property("colortext").toString());
        const QColor disabled(qApp->property("colortextdisabled").toString());
        QVERIFY2(luminance(brightest) > (luminance(live) + luminance(disabled)) / 2, qPrintable(brightest.name()));
    }

    // Every window above was opened with both sheets; the plug-ins list too.
    void noStyleSheetWarnings()
    {
        for (bool tablet : {false, true}) {
            useSheet(tablet);
            TestSupport::ModalAnswer<QDialog> answer(nullptr, TestSupport::ModalAnswer<QDialog>::Close::Reject);
            m_window->actions().libraries->trigger();
            QVERIFY(answer.found());
        }
        useSheet(false);
        QCOMPARE(s_styleWarnings.join(QLatin1String("; ")), QString());
    }
};

QTEST_MAIN(TestWindowReading)

#include "tst_windowreading.moc"
