#include "dialogs/ModalProgress.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A window with commands of every kind: a shortcut, a button and a field.
class CommandWindow : public QWidget
{
public:
    CommandWindow()
    {
        auto* layout = new QVBoxLayout(this);
        button = new QPushButton(QStringLiteral("Act"), this);
        field = new QLineEdit(this);
        layout->addWidget(button);
        layout->addWidget(field);
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
        QObject::connect(shortcut, &QShortcut::activated, [this] { ++shortcuts; });
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        resize(200, 100);
        show();
        QApplication::setActiveWindow(this);
    }

    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    int shortcuts = 0;
    int clicks = 0;
};

} // namespace

// The progress dialog of work on the GUI thread: up and modal at once, no
// input reaches another window while it lives (even the window the system
// keeps active), and Escape anywhere cancels.
class TestModalProgress : public QObject
{
    Q_OBJECT

private slots:
    void showsAtOnce();
    void handsTheKeysBack_data();
    void handsTheKeysBack();
    void otherWindowsTakeNoInput();
    void cancelling_data();
    void cancelling();
};

void TestModalProgress::showsAtOnce()
{
    CommandWindow window;
    ModalProgress progress(&window, QStringLiteral("Working..."), QStringLiteral("Cancel"));
    QProgressDialog* dialog = progress.dialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
    QTRY_COMPARE(QApplication::activeWindow(), dialog);
    QCOMPARE(QApplication::focusWidget(), dialog->findChild<QPushButton*>());
    QCOMPARE(dialog->labelText(), QStringLiteral("Working..."));
    progress.setRange(10, 20);
    progress.setValue(15);
    QCOMPARE(dialog->value(), 15);
    QVERIFY(!progress.wasCanceled());
}

void TestModalProgress::handsTheKeysBack_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("done") << false;
    QTest::newRow("cancelled") << true;
}

// Once the work is done, the window it ran over is active again: its keys
// do not go to a window that is gone.
void TestModalProgress::handsTheKeysBack()
{
    QFETCH(bool, cancel);
    CommandWindow window;
    {
        ModalProgress progress(&window, QStringLiteral("Working..."), QStringLiteral("Cancel"));
        QTRY_COMPARE(QApplication::activeWindow(), progress.dialog());
        if (cancel) {
            progress.dialog()->cancel();
            progress.setValue(1);
        }
    }
    QTRY_COMPARE(QApplication::activeWindow(), &window);
}

void TestModalProgress::otherWindowsTakeNoInput()
{
    CommandWindow window;
    window.field->setFocus();
    {
        ModalProgress progress(&window, QStringLiteral("Working..."), QStringLiteral("Cancel"));
        // As a window system that leaves the main window active would.
        QApplication::setActiveWindow(&window);
        window.field->setFocus();
        QTest::keyClick(window.field, Qt::Key_F5);
        QTest::keyClicks(window.field, QStringLiteral("abc"));
        QTest::mouseClick(window.button, Qt::LeftButton);
        QTest::keyClick(window.windowHandle(), Qt::Key_F5);
        progress.setValue(1);
        QCOMPARE(window.shortcuts, 0);
        QCOMPARE(window.clicks, 0);
        QCOMPARE(window.field->text(), QString());
        QVERIFY(!progress.wasCanceled());
    }
    // Once the work is done, the window takes its commands again.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(window.field, Qt::Key_F5);
    QTest::mouseClick(window.button, Qt::LeftButton);
    QCOMPARE(window.shortcuts, 1);
    QCOMPARE(window.clicks, 1);
}

void TestModalProgress::cancelling_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape in the dialog") << "dialog";
    QTest::newRow("Escape in the active main window") << "window";
    QTest::newRow("Escape after the main window took the activation") << "activation";
    QTest::newRow("the Cancel button") << "button";
}

void TestModalProgress::cancelling()
{
    QFETCH(QString, how);
    CommandWindow window;
    ModalProgress progress(&window, QStringLiteral("Working..."), QStringLiteral("Cancel"));
    QProgressDialog* dialog = progress.dialog();
    progress.setRange(0, 100);
    progress.setValue(10);
    if (how == QLatin1String("dialog")) {
        QApplication::setActiveWindow(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (how == QLatin1String("window")) {
        QApplication::setActiveWindow(&window);
        window.field->setFocus();
        QTest::keyClick(window.field, Qt::Key_Escape);
    } else if (how == QLatin1String("activation")) {
        // Granted by the window system, as a click on the window would be.
        window.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    } else {
        QPushButton* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
    QVERIFY(progress.wasCanceled());
    QCOMPARE(window.shortcuts, 0);
    // Later reports and stages neither show the dialog again nor forget the
    // cancel.
    progress.setRange(0, 50);
    progress.setValue(20);
    QVERIFY(progress.wasCanceled());
    QVERIFY(!dialog->isVisible());
}

QTEST_MAIN(TestModalProgress)
#include "tst_modalprogress.moc"
