/*
 * Opens the main window's plug-ins, about and logs dialogs and compares what their widgets show
 * with values worked out here. Each test calls prepare() first, which builds a fresh plug-in tree
 * and loads settings from it, and only then constructs a MainWindow. A ModalAnswer must exist
 * before the call that opens a dialog, because its callback runs on the dialog during that call
 * and the dialog is then rejected. Callbacks mostly copy text into locals that are compared
 * afterwards. Settings are dynamic properties of the application object, so they outlive a window
 * and can reach the next test.
 */
#include "app/MainWindow.h"

#include "app/Logging.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <fftw3.h>
#include <soxr.h>

#include <memory>

using namespace WindowTestSupport;
using TestSupport::ModalAnswer;

namespace {

// An invalid QVariant removes the dynamic property altogether, which is how the tests below make a
// setting absent rather than blank.
void setApp(const char* name, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(name, value);
}

// WriteOnly truncates, so old content is replaced as a whole, and a short write counts as failure.
// The file is closed on return, before anyone else opens it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as an empty array, the same as an empty file, so compare only
// with expected content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The logger writes to `path` while the object lives.
class LogFileScope
{
public:
    // A constructor can't return the result of setLogFile(), so it is kept for isOk(), which a
    // test checks before relying on the log.
    explicit LogFileScope(const QString& path) { m_ok = setLogFile(path, false); }
    ~LogFileScope() { setLogFile(QString(), false); }
    bool isOk() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

// The About, Logs and Plug-Ins windows.
class TestWindowInfo : public QObject
{
    Q_OBJECT

private:
    // Outlives the window, which is a local of the test, and is released in cleanup() once that
    // window is gone.
    std::unique_ptr<PluginTree> m_tree;
    // One directory serves all tests of the class, so each test uses file names of its own.
    QTemporaryDir m_files;

    // A failed check returns only from this helper: the calling test is marked as failed but still
    // runs on.
    void prepare(const QStringList& plugins = {})
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        // Drops a value that an earlier test may have left on the application object.
        setApp("probelog", QVariant());
        for (const QString& plugin : plugins)
            QVERIFY2(m_tree->add(plugin, KORVANE_HOSTPROBE), qPrintable(plugin));
    }

    // Opens the Logs window, runs `act` on it and closes it.
    void inLogsWindow(MainWindow& window, const std::function<void(QDialog*)>& act)
    {
        ModalAnswer<QDialog> answer(act, ModalAnswer<QDialog>::Close::Reject);
        window.showLogs();
        QVERIFY(answer.found());
    }

    QString shownLog(MainWindow& window)
    {
        QString text;
        inLogsWindow(window, [&text](QDialog* dialog) {
            if (auto* view = dialog->findChild<QPlainTextEdit*>())
                text = view->toPlainText();
        });
        return text;
    }

private slots:
    // Resources linked in from a static library have to be registered explicitly before they can
    // be read.
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void cleanup()
    {
        m_tree.reset();
        // The responder set in logsWindowSave() holds a reference to a local list, so it must not
        // stay installed after that test.
        Prompt::setFileResponder({});
    }

    // One row per library, in the loaders' order; the description is the
    // name of the plug-in filed from it, empty for one that failed its
    // initialize or answered no identifier. Equal names stay apart by file.
    void pluginsWindow()
    {
        prepare({"Tools/Eraser_tool", "Tools/Eraser_tool_menu", "Tools/fox_tool_fail", "Files/ghost",
                 "Files/echo_file", "Process/cedar_process_aHalve"});
        MainWindow window;
        QStringList expected;
        for (QPluginLoader* loader : window.pluginLoaders()) {
            const QString file = QFileInfo(loader->fileName()).fileName();
            // Cuts at the first underscore, then at the first dot: "Eraser_tool_menu.so" gives
            // "Eraser" and "echo_file.so" gives "echo".
            const QString name = file.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('.'), 0, 0);
            const bool described = !file.startsWith(QLatin1String("fox")) && !file.startsWith(QLatin1String("ghost"));
            expected << file + QLatin1Char('|') + (described ? name : QString());
        }
        // Ties the loader list to the six plug-ins prepared above, so a missing loader can't go
        // unnoticed beside an equally short table.
        QCOMPARE(expected.size(), 6);
        QStringList rows;
        bool selectable = false;
        ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Plug-Ins"));
                auto* table = dialog->findChild<QTableWidget*>();
                QVERIFY(table);
                for (int row = 0; row < table->rowCount(); ++row) {
                    rows << table->item(row, 0)->text() + QLatin1Char('|') + table->item(row, 1)->text();
                    // Live (in the live text colour), but neither chosen nor edited.
                    selectable = selectable || table->item(row, 0)->flags() != Qt::ItemIsEnabled
                                 || table->item(row, 1)->flags() != Qt::ItemIsEnabled;
                }
            },
            ModalAnswer<QDialog>::Close::Reject);
        window.showPlugins();
        QVERIFY(answer.found());
        QCOMPARE(rows, expected);
        // Both Eraser files carry the same description. The bar in the pattern limits the match to
        // the description column.
        QCOMPARE(rows.filter(QStringLiteral("|Eraser")).size(), 2);
        QVERIFY(!selectable);
    }

    // The name, version and the two settings as plain text; the credits name
    // the library versions actually linked.
    void aboutWindow()
    {
        prepare();
        setApp("copyright", QStringLiteral("<b>(c) Someone</b>"));
        setApp("developer", QVariant());
        MainWindow window;
        QString identity;
        // Starts with a value other than the expected one, so the check can't pass unless the
        // label was really read.
        Qt::TextFormat identityFormat = Qt::AutoText;
        QString credits;
        bool icon = false;
        ModalAnswer<QDialog> answer(
            [&](QDialog* dialog) {
                auto* identityLabel = dialog->findChild<QLabel*>(QStringLiteral("aboutidentity"));
                auto* creditsLabel = dialog->findChild<QLabel*>(QStringLiteral("aboutcredits"));
                auto* iconLabel = dialog->findChild<QLabel*>(QStringLiteral("abouticon"));
                QVERIFY(identityLabel && creditsLabel && iconLabel);
                identity = identityLabel->text();
                identityFormat = identityLabel->textFormat();
                credits = creditsLabel->text();
                icon = !iconLabel->pixmap(Qt::ReturnByValue).isNull();
            },
            ModalAnswer<QDialog>::Close::Reject);
        window.showAbout();
        QVERIFY(answer.found());
        QCOMPARE(identity, QCoreApplication::applicationName() + QLatin1Char(' ')
                               + QCoreApplication::applicationVersion() + QStringLiteral("\n<b>(c) Someone</b>"));
        QCOMPARE(identityFormat, Qt::PlainText);
        QVERIFY(icon);
        // qVersion() gives the Qt version at run time, not the one compiled against.
        QVERIFY2(credits.contains(QStringLiteral("Qt SDK ") + QLatin1String(qVersion())), qPrintable(credits));
        // Takes the second of the fields between dashes: "fftw-X.Y.Z-sse2" gives "X.Y.Z". The
        // resampler's string below is cut the same way.
        const QString fftw = QString::fromLatin1(fftwf_version).section(QLatin1Char('-'), 1, 1);
        QVERIFY2(credits.contains(QStringLiteral("FFTW ") + fftw + QStringLiteral(" library")), qPrintable(credits));
        const QString soxr = QString::fromLatin1(soxr_version()).section(QLatin1Char('-'), 1, 1);
        QVERIFY2(credits.contains(QStringLiteral("SoX Resampler ") + soxr + QStringLiteral(" library")),
                 qPrintable(credits));
    }

    // The log shown is the one being written, whatever "logspath" says
    // now, as plain text: a first line that looks like markup stays as it is.
    void logsWindowShowsTheRunningLog()
    {
        prepare();
        MainWindow window;
        const QString log = m_files.filePath(QStringLiteral("running.txt"));
        const QByteArray text = "<b>x</b>\nC:\\path & <i>device</i>\n";
        QVERIFY(writeFile(log, text));
        LogFileScope scope(log);
        QVERIFY(scope.isOk());
        // Changed only after the log was opened, so a path worked out afresh from the settings
        // would lead to another file.
        setApp("logspath", m_files.filePath(QStringLiteral("elsewhere")));
        setApp("sessionid", QStringLiteral("other"));
        // Only the beginning is compared, because the logger may add lines of its own after the
        // prepared text.
        QVERIFY(shownLog(window).startsWith(QString::fromUtf8(text)));
    }

    // Save replaces the chosen file with the log; a failed save leaves the
    // chosen file as it was and says so.
    void logsWindowSave()
    {
        prepare();
        MainWindow window;
        const QString log = m_files.filePath(QStringLiteral("saved.txt"));
        // 18 bytes repeated 64 times make 1152, far above the 100-byte limit set for the failing
        // save below.
        const QByteArray text = QByteArray("a line of the log\n").repeated(64);
        QVERIFY(writeFile(log, text));
        LogFileScope scope(log);
        QVERIFY(scope.isOk());
        const QString target = m_files.filePath(QStringLiteral("copy.txt"));
        QVERIFY(writeFile(target, "old"));
        QList<Prompt::FileRequest> asked;
        Prompt::setFileResponder([&asked, target](const Prompt::FileRequest& request) {
            asked << request;
            return target;
        });
        // Buttons are matched by their exact text. If none matches, nothing is clicked and the
        // count of file requests shows it.
        const auto clickSave = [](QDialog* dialog) {
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("Save..."))
                    button->click();
            }
        };

        TestSupport::PromptRecorder prompts;
        inLogsWindow(window, clickSave);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().mode, Prompt::FileMode::Save);
        QCOMPARE(asked.first().filter, QStringLiteral("Text Log (*.txt)"));
        QVERIFY(readFile(target).startsWith(text));
        QVERIFY(prompts.requests.isEmpty());

        // Puts the old content back, since the first save replaced it; otherwise a kept file and a
        // rewritten one would look alike.
        QVERIFY(writeFile(target, "old"));
        {
            // The limit ends with this block, so it covers the save alone and not the checks that
            // follow.
            TestSupport::FileSizeLimit limit(100);
            QVERIFY(limit.isOk());
            inLogsWindow(window, clickSave);
        }
        QCOMPARE(readFile(target), QByteArray("old"));
        // The recorder has been running since before the first save, which raised no prompt, so
        // this one warning belongs to the failed save.
        QCOMPARE(prompts.requests.size(), 1);
        QCOMPARE(prompts.requests.first().kind, Prompt::Kind::Warning);
    }
};

QTEST_MAIN(TestWindowInfo)
#include "tst_windowinfo.moc"
