/*
 * Checks the questions, warnings and file, folder and colour choices that Prompt offers, in two
 * ways. Some tests let the real modal dialog open and work it from a callback that runs while the
 * Prompt call is blocked; the callback must therefore be set up before the call. Others install a
 * responder, which gets the request and answers without a dialog. Callbacks only store what they
 * see in locals, and the comparisons follow once the call has returned.
 */
#include "widgets/Prompt.h"

#include "tests/support/ModalTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestPrompt : public QObject
{
    Q_OBJECT

private slots:
    void showsPlainText();
    void responderAnswers();
    void saveDialogTakesAndGivesTheFilter();
    void fileResponderTakesAndGivesTheFilter();
    void checkBoxStateComesBack_data();
    void checkBoxStateComesBack();
    void folderDialogStartsAtTheFolder();
    void colorDialogStartsAtTheColor_data();
    void colorDialogStartsAtTheColor();
};

void TestPrompt::showsPlainText()
{
    // Texts from outside must never be read as markup.
    QString shownText;
    // No Qt::TextFormat has the value -1, so the comparison fails if the callback never reached a
    // box.
    int format = -1;
    // question() returns only when its box is closed. The timer is queued first and fires inside
    // the box's own event loop, when the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        format = box->textFormat();
        // The click ends the box's event loop as well as choosing the answer; without it the test
        // would hang in question().
        box->button(QMessageBox::No)->click();
    });
    const QMessageBox::StandardButton answer
        = Prompt::question(nullptr, QStringLiteral("Format Change"), QStringLiteral("<b>device</b> & co"));
    QCOMPARE(format, int(Qt::PlainText));
    QCOMPARE(shownText, QStringLiteral("<b>device</b> & co"));
    QCOMPARE(answer, QMessageBox::No);
}

void TestPrompt::responderAnswers()
{
    QList<Prompt::Request> seen;
    Prompt::setResponder([&](const Prompt::Request& request) {
        seen << request;
        return QMessageBox::Yes;
    });
    QCOMPARE(Prompt::question(nullptr, QStringLiteral("T"), QStringLiteral("Sure?")), QMessageBox::Yes);
    Prompt::warning(nullptr, QStringLiteral("W"), QStringLiteral("Careful"));
    // The responder holds a reference to the local `seen`, so it has to go before the function
    // ends. It is removed ahead of the checks below because a failing QCOMPARE returns at once.
    Prompt::setResponder({});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].kind, Prompt::Kind::Question);
    QCOMPARE(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen[1].kind, Prompt::Kind::Warning);
    QCOMPARE(seen[1].text, QStringLiteral("Careful"));
}

void TestPrompt::saveDialogTakesAndGivesTheFilter()
{
    QTemporaryDir dir;
    const QString filters = QStringLiteral("A files (*.a);;B files (*.b);;C files (*.c)");
    QString preselected;
    // Accepted as a QDialog: QFileDialog's own accept() is protected.
    TestSupport::ModalAnswer<> answer(
        [&](QDialog* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return;
            // Read before the next line changes it: this is the filter the dialog opened with.
            preselected = dialog->selectedNameFilter();
            dialog->selectNameFilter(QStringLiteral("C files (*.c)"));
            dialog->selectFile(dir.filePath(QStringLiteral("out.c")));
        },
        TestSupport::ModalAnswer<>::Close::Accept);
    // Goes both ways: the caller's filter is preselected in the dialog, and the one in use at
    // acceptance is written back. Here B goes in and C comes out.
    QString selected = QStringLiteral("B files (*.b)");
    const QString file = Prompt::saveFileName(nullptr, QStringLiteral("Save"), dir.path(), filters, &selected);
    QVERIFY(answer.found());
    QCOMPARE(preselected, QStringLiteral("B files (*.b)"));
    QCOMPARE(selected, QStringLiteral("C files (*.c)"));
    QCOMPARE(file, dir.filePath(QStringLiteral("out.c")));
}

void TestPrompt::fileResponderTakesAndGivesTheFilter()
{
    Prompt::FileRequest seen;
    QString preselected;
    Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
        seen = request;
        // Copied by value now, because `seen` keeps only the pointer, and the text behind it is
        // replaced in the next statement.
        preselected = *request.selectedFilter;
        *request.selectedFilter = QStringLiteral("A (*.a)");
        return QStringLiteral("/x/y.a");
    });
    QString selected = QStringLiteral("B (*.b)");
    const QString file = Prompt::saveFileName(nullptr, QStringLiteral("Export"), QStringLiteral("/x"),
                                              QStringLiteral("A (*.a);;B (*.b)"), &selected);
    Prompt::setFileResponder({});
    QCOMPARE(file, QStringLiteral("/x/y.a"));
    QCOMPARE(seen.mode, Prompt::FileMode::Save);
    QCOMPARE(seen.caption, QStringLiteral("Export"));
    QCOMPARE(preselected, QStringLiteral("B (*.b)"));
    QCOMPARE(selected, QStringLiteral("A (*.a)"));
}

void TestPrompt::checkBoxStateComesBack_data()
{
    QTest::addColumn<bool>("initially");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("expected");
    // A click flips the box, so the expected state differs from the initial one just where `click`
    // is true.
    QTest::newRow("checked by the user") << false << true << true;
    QTest::newRow("left as it started") << true << false << true;
    QTest::newRow("unchecked by the user") << true << true << false;
}

void TestPrompt::checkBoxStateComesBack()
{
    QFETCH(bool, initially);
    QFETCH(bool, click);
    QFETCH(bool, expected);
    QString boxText;
    // Starts as the opposite of the expected state, so the check below fails if the callback never
    // saw a check box.
    bool shownChecked = !initially;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->checkBox()) {
            boxText = box->checkBox()->text();
            shownChecked = box->checkBox()->isChecked();
            if (click)
                box->checkBox()->click();
        }
        box->button(QMessageBox::No)->click();
    });
    bool checked = initially;
    // The request carries a pointer to `checked`: the box starts in that state and its final state
    // is written back through it, even though the answer is No.
    const Prompt::Request request{Prompt::Kind::Question,         nullptr,
                                  QStringLiteral("Offer"),         QStringLiteral("Install?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton,
                                  QStringLiteral("Don't ask again"), &checked};
    QCOMPARE(Prompt::ask(request), QMessageBox::No);
    QCOMPARE(boxText, QStringLiteral("Don't ask again"));
    QCOMPARE(shownChecked, initially);
    QCOMPARE(checked, expected);
}

void TestPrompt::folderDialogStartsAtTheFolder()
{
    QTemporaryDir dir;
    // The folder must exist before the dialog opens, since the callback selects it as an existing
    // one.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    QString startedAt;
    TestSupport::ModalAnswer<> answer(
        [&](QDialog* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return;
            startedAt = dialog->directory().absolutePath();
            dialog->selectFile(dir.filePath(QStringLiteral("logs")));
        },
        TestSupport::ModalAnswer<>::Close::Accept);
    const QString folder = Prompt::existingFolder(nullptr, QStringLiteral("Select folder"), dir.path());
    QVERIFY(answer.found());
    // Both sides are absolute paths made by QDir, so they have the same form.
    QCOMPARE(startedAt, QDir(dir.path()).absolutePath());
    QCOMPARE(folder, dir.filePath(QStringLiteral("logs")));
}

void TestPrompt::colorDialogStartsAtTheColor_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("a colour chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestPrompt::colorDialogStartsAtTheColor()
{
    QFETCH(bool, accept);
    QColor startedAt;
    QString title = QStringLiteral("unset");
    TestSupport::ModalAnswer<QColorDialog> answer(
        [&](QColorDialog* dialog) {
            startedAt = dialog->currentColor();
            title = dialog->windowTitle();
            // Set in both rows. When the dialog is then rejected, this colour must not come back:
            // the result is an invalid QColor.
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        },
        accept ? TestSupport::ModalAnswer<QColorDialog>::Close::Accept
               : TestSupport::ModalAnswer<QColorDialog>::Close::Reject);
    const QColor chosen = Prompt::color(nullptr, QString(), QColor(0xb2, 0x99, 0x33));
    QVERIFY(answer.found());
    QCOMPARE(startedAt, QColor(0xb2, 0x99, 0x33));
    QCOMPARE(chosen.isValid(), accept);
    if (accept)
        QCOMPARE(chosen.name(), QStringLiteral("#123456"));

    // The responder answers in place of the dialog.
    TestSupport::ColorAnswer responder(QColor(Qt::red));
    QCOMPARE(Prompt::color(nullptr, QStringLiteral("T"), QColor(Qt::blue)), QColor(Qt::red));
    // One request, although color() was called twice: the responder was made after the first call,
    // which went to the dialog.
    QCOMPARE(responder.requests.size(), 1);
    QCOMPARE(responder.requests[0].initial, QColor(Qt::blue));
    QCOMPARE(responder.requests[0].title, QStringLiteral("T"));
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
