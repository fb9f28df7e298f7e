/*
 * Checks that appProperty reads the application's dynamic properties by name, uses the given
 * fallback when none is set and sees a changed value at the next read.
 */
#include "core/AppProperties.h"

#include <QCoreApplication>
#include <QtTest>

class TestAppProperties : public QObject
{
    Q_OBJECT

private slots:
    void readsPropertyByName()
    {
        QCoreApplication::instance()->setProperty("maxhistory", 24);
        QCOMPARE(appProperty("maxhistory", 5).toInt(), 24);
    }

    void missingPropertyGivesFallback()
    {
        QCOMPARE(appProperty("nosuchsetting", 7).toInt(), 7);
        // With no fallback given, a missing property comes back as an invalid QVariant.
        QVERIFY(!appProperty("nosuchsetting").isValid());
    }

    void changedValueIsSeenAtNextRead()
    {
        QCoreApplication::instance()->setProperty("coloricon", "#d0d0d0");
        QCOMPARE(appProperty("coloricon").toString(), QStringLiteral("#d0d0d0"));
        QCoreApplication::instance()->setProperty("coloricon", "#ff0000");
        QCOMPARE(appProperty("coloricon").toString(), QStringLiteral("#ff0000"));
    }
};

QTEST_GUILESS_MAIN(TestAppProperties)
#include "tst_appproperties.moc"
