#include "app/SettingsStore.h"
#include "panels/DisplaySettings.h"
#include "panels/InterfaceSettings.h"
#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

std::unique_ptr<QSettings> store()
{
    return SettingsStore::openStore(QCoreApplication::instance());
}

// A start as the program makes it: no property but the shipped settings,
// the defaults copied, then the user's store laid over them.
bool start()
{
    QCoreApplication* application = QCoreApplication::instance();
    for (const QByteArray& name : application->dynamicPropertyNames())
        application->setProperty(name.constData(), QVariant());
    QString edition;
    if (!SettingsStore::load(application, &edition))
        return false;
    SettingsStore::captureDefaults(application);
    SettingsStore::applyStored(application, *store(), false);
    return true;
}

} // namespace

// The Interface and Display pages over the shipped settings: what OK stores
// comes back, through the store, in the next run's pages and properties.
class TestPreferencePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    void storedValuesComeBackInTheNextRun()
    {
        QVERIFY(start());
        store()->clear();
        QVERIFY(start());
        auto interface = std::make_unique<InterfaceSettings>();
        auto display = std::make_unique<DisplaySettings>();
        {
            TestSupport::ColorAnswer picked{QColor(0x12, 0x34, 0x56)};
            interface->colorButton(5)->click();
        }
        interface->scrollBox()->setCurrentIndex(2);
        interface->dpiScalingBox()->setCurrentIndex(2);
        interface->languageBox()->setCurrentIndex(2);
        interface->layoutField()->setText("/layouts/wide.layout");
        interface->luminosityField()->stepUp();
        display->brightnessField()->stepDown();
        display->colormapBox()->setCurrentIndex(6);
        display->compositeButton()->toggle();
        display->samplingField()->stepUp();
        display->resolutionField()->stepUp();
        display->sharpnessField()->stepUp();
        display->lowestAmplitudeField()->stepDown();
        display->renderingApiBox()->setCurrentIndex(1);
        display->freqScaleBox()->setCurrentIndex(4);
        interface->accept();
        display->accept();

        const QStringList shownBefore =
            PreferencesTest::widgetStates(interface.get()) + PreferencesTest::widgetStates(display.get());
        QStringList keys = store()->allKeys();
        keys.removeOne("settingsversion");
        QCOMPARE(keys.size(), 18 + 22);
        QVariantHash written;
        for (const QString& key : qAsConst(keys))
            written.insert(key, PreferencesTest::appValue(key.toLatin1().constData()));
        QCOMPARE(written.value("dpiscaling"), QVariant(1.5f));
        QCOMPARE(written.value("defaultgamma"), QVariant(std::pow(2.0f, -1.1f)));
        interface.reset();
        display.reset();

        QVERIFY(start());
        interface = std::make_unique<InterfaceSettings>();
        display = std::make_unique<DisplaySettings>();
        QCOMPARE(PreferencesTest::widgetStates(interface.get()) + PreferencesTest::widgetStates(display.get()),
                 shownBefore);
        for (const QString& key : qAsConst(keys)) {
            const QVariant expected = written.value(key);
            QVariant back = PreferencesTest::appValue(key.toLatin1().constData());
            // Floats keep their type in the store; the other types come back
            // as text, which converts to what was written.
            if (expected.userType() == QMetaType::Float)
                QVERIFY2(back.userType() == QMetaType::Float, qPrintable(key));
            QVERIFY2(back.convert(expected.userType()), qPrintable(key));
            QVERIFY2(back == expected, qPrintable(key));
        }
    }
};

QTEST_MAIN(TestPreferencePages)
#include "tst_preferencepages.moc"
