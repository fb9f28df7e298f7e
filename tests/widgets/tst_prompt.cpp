#include "widgets/Prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

class TestPrompt : public QObject
{
    Q_OBJECT

private slots:
    void showsPlainText();
    void responderAnswers();
};

void TestPrompt::showsPlainText()
{
    // Texts from outside must never be read as markup.
    QString shownText;
    int format = -1;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        format = box->textFormat();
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
    Prompt::setResponder({});
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].kind, Prompt::Kind::Question);
    QCOMPARE(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen[1].kind, Prompt::Kind::Warning);
    QCOMPARE(seen[1].text, QStringLiteral("Careful"));
}

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
