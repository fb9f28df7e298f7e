/*
 * Sends hand-made key, tablet and file-open events to an application object and compares the
 * signals it emits and the properties it leaves with expected values. The two test classes need
 * application objects constructed with different names, so main builds one after the other and
 * runs each class while its own object is alive. The file-open cases look at the application's
 * importqueue property, whose bytes are compared with records built by StreamBytes and shown as
 * hex to make a mismatch readable.
 */
#include "app/QApplicationExt.h"
#include "tests/app/StreamBytes.h"

#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QTabletEvent>
#include <QWidget>
#include <QtTest>

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(QEvent::Type)

namespace {

// A key event as the platform delivers it: a modifier key's own modifier is
// absent from its press and present in its release.
void sendKey(QWidget* receiver, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(receiver, &event);
}

// Clears the queue property first, so the bytes returned come from this one event. sendEvent
// delivers synchronously, which is why the property can be read straight afterwards.
QByteArray openFile(const QString& path)
{
    qApp->setProperty("importqueue", QVariant());
    QFileOpenEvent event(path);
    QCoreApplication::sendEvent(qApp, &event);
    return qApp->property("importqueue").toByteArray();
}

} // namespace

// Runs under an application object made with the parent name "Pro Tools"
// and the server name "hostsrv".
class TestApplicationExt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The spies hold signal arguments as variants, so both types have to be known to the
        // meta-type system before the first spy is made.
        qRegisterMetaType<Qt::KeyboardModifiers>();
        qRegisterMetaType<QEvent::Type>();
    }

    void modifierChangesAreReportedOnce()
    {
        auto* app = qobject_cast<QApplicationExt*>(qApp);
        QWidget widget;
        QSignalSpy spy(app, &QApplicationExt::keyboardModifiersChanged);
        sendKey(&widget, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
        // Six key events are sent in this test, but the state changes twice: on with the press of
        // Shift, off with its release. The letters carry the same modifier and must add no signal.
        for (int key : {Qt::Key_A, Qt::Key_B}) {
            sendKey(&widget, QEvent::KeyPress, key, Qt::ShiftModifier);
            sendKey(&widget, QEvent::KeyRelease, key, Qt::ShiftModifier);
        }
        sendKey(&widget, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);

        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(spy.at(1).at(0).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::NoModifier));
    }

    void propagationReportsOneChange()
    {
        auto* app = qobject_cast<QApplicationExt*>(qApp);
        QWidget parent;
        auto* child = new QWidget(&parent);
        QSignalSpy spy(app, &QApplicationExt::keyboardModifiersChanged);
        // The child ignores the key, so it travels on to the parent; then the
        // parent receives the same key in turn.
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(child, &event);
        // With the propagated delivery and this direct one the parent sees the same press twice,
        // yet the spy must still hold one entry.
        QCoreApplication::sendEvent(&parent, &event);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ControlModifier));
        sendKey(&parent, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(spy.count(), 2);
    }

    void tabletProximity()
    {
        auto* app = qobject_cast<QApplicationExt*>(qApp);
        QSignalSpy spy(app, &QApplicationExt::tabletProximityChanged);
        for (QEvent::Type type : {QEvent::TabletEnterProximity, QEvent::TabletLeaveProximity}) {
            QTabletEvent event(type, QPointF(), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen, 0, 0, 0, 0, 0,
                               0, Qt::NoModifier, 1, Qt::NoButton, Qt::NoButton);
            QCoreApplication::sendEvent(app, &event);
            // The right side is true on the first pass, for entering, and false on the second, so
            // the property is checked in both directions.
            QCOMPARE(app->property("tabletproximity").toBool(), type == QEvent::TabletEnterProximity);
        }
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).value<QEvent::Type>(), QEvent::TabletLeaveProximity);
    }

    void fileOpenAppendsAnEditRecord()
    {
        auto* app = qobject_cast<QApplicationExt*>(qApp);
        QSignalSpy spy(app, &QApplicationExt::sessionImported);
        // Bytes already queued must survive: the new record is expected after "earlier", not in
        // its place.
        qApp->setProperty("importqueue", QByteArray("earlier"));
        QFileOpenEvent event("/music/take 1.wav");
        QCoreApplication::sendEvent(app, &event);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(app->property("importqueue").toByteArray().toHex(' '),
                 (QByteArray("earlier") + StreamBytes::fileRecord(0, "/music/take 1.wav", 0, "Pro Tools", "hostsrv"))
                     .toHex(' '));
    }
};

// Runs under an application object made without parent and server names.
class TestApplicationExtWithoutHost : public QObject
{
    Q_OBJECT

private slots:
    // With no parent name given, the record is expected to carry the file's own name without its
    // folder, and an empty server name.
    void fileOpenNamesTheFileAsParent()
    {
        QCOMPARE(openFile("/music/take 1.wav").toHex(' '),
                 StreamBytes::fileRecord(0, "/music/take 1.wav", 0, "take 1.wav", "").toHex(' '));
    }
};

int main(int argc, char* argv[])
{
    // Qt permits one application object at a time, so the braces end the first before the second
    // is built. The results are joined by OR, so a failure in the first run still shows in the
    // exit status when the second succeeds.
    int status = 0;
    {
        QApplicationExt application(argc, argv, "Pro Tools", "hostsrv");
        TestApplicationExt test;
        status |= QTest::qExec(&test, argc, argv);
    }
    {
        QApplicationExt application(argc, argv, QString(), QString());
        TestApplicationExtWithoutHost test;
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_applicationext.moc"
