/*
 * Checks how the display preferences page turns application properties into widget contents and
 * back into stored settings. A test starts from the shipped property values that init() puts into
 * a scope, changes the ones it cares about, and then calls build(), because the page takes its
 * values from those properties when it is constructed. What follows is driven through the widgets,
 * reset() or accept(), and is compared with widget texts, stored values or rendered icons. The
 * page and the scope are shared by the test functions but made anew for each of them.
 */
#include "panels/DisplaySettings.h"

#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "widgets/IconBuilder.h"
#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using PreferencesTest::appValue;
using PreferencesTest::stored;
using TestSupport::AppPropertyScope;

namespace {

// The shipped values of the page's keys and limits.
const QVariantHash Shipped{
    {"defaulttimeunit", "Decimal"},    {"defaultfrequnit", "Hertz"},
    {"defaultpowerunit", "Decibel"},   {"defaultfreqscale", "Mel"},
    {"defaultfiltering", "Cubic"},     {"defaultlockspectrogram", "false"},
    {"defaultlockwaveform", "true"},   {"defaultgridenable", "false"},
    {"defaultsnapenable", "false"},    {"defaultmarkerenable", "true"},
    {"defaultspectralmarkerenable", "true"}, {"defaultcomposite", "false"},
    {"defaultcolormap", "CubeHelix9"}, {"defaultlowdb", "-90"},
    {"defaulthighdb", "-18"},          {"defaultgamma", ".5"},
    {"defaultwindow", "Blackman-Harris"}, {"defaulttransformsize", "2048"},
    {"defaultoverlap", "2"},           {"defaultsharpness", "0"},
    {"invertwheelaxes", "true"},       {"renderingapi", "opengl"},
    {"mintransformsize", "32"},        {"maxtransformsize", "32768"},
    {"minoverlap", "1"},               {"maxoverlap", "4"},
};

// The keys OK is expected to write, in the expected order. The Reset test walks the same list to
// prove that nothing has been stored yet.
const QStringList OkOrder = PreferencesTest::displayKeys();

// Gives a button's state as the text the data rows use, so check boxes and the checkable tool
// button can be compared like any text field.
QString checked(const QAbstractButton* button)
{
    return button->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
}

// What the page shows for a key, in the form the tables below use.
QString shown(const DisplaySettings* page, const QString& key)
{
    // The lambdas keep the page pointer and read it when called, so just the one widget that
    // belongs to the key is touched.
    const QHash<QString, std::function<QString()>> readers{
        {"defaulttimeunit", [page] { return page->timeUnitBox()->currentText(); }},
        {"defaultfrequnit", [page] { return page->freqUnitBox()->currentText(); }},
        {"defaultpowerunit", [page] { return page->powerUnitBox()->currentText(); }},
        {"defaultfreqscale", [page] { return page->freqScaleBox()->currentText(); }},
        {"defaultfiltering", [page] { return page->filteringBox()->currentText(); }},
        {"defaultlockspectrogram", [page] { return checked(page->lockSpectrogramBox()); }},
        {"defaultlockwaveform", [page] { return checked(page->lockWaveformBox()); }},
        {"defaultgridenable", [page] { return checked(page->gridBox()); }},
        {"defaultsnapenable", [page] { return checked(page->snapBox()); }},
        {"defaultmarkerenable", [page] { return checked(page->markersBox()); }},
        {"defaultspectralmarkerenable", [page] { return checked(page->spectralMarkersBox()); }},
        {"defaultcomposite", [page] { return checked(page->compositeButton()); }},
        {"defaultcolormap", [page] { return page->colormapBox()->currentText(); }},
        {"defaultlowdb", [page] { return page->lowestAmplitudeField()->text(); }},
        {"defaulthighdb", [page] { return page->highestAmplitudeField()->text(); }},
        {"defaultgamma", [page] { return page->brightnessField()->text(); }},
        {"defaultwindow", [page] { return page->windowBox()->currentText(); }},
        {"defaulttransformsize", [page] { return page->samplingField()->text(); }},
        {"defaultoverlap", [page] { return page->resolutionField()->text(); }},
        {"defaultsharpness", [page] { return page->sharpnessField()->text(); }},
        {"invertwheelaxes", [page] { return checked(page->invertWheelBox()); }},
        {"renderingapi", [page] { return page->renderingApiBox()->currentText(); }},
    };
    // A key without a reader yields an empty std::function here, and calling that throws
    // std::bad_function_call. A key used in the data rows therefore needs an entry above.
    return readers.value(key)();
}

// QIcon has no equality operator, so icons are rendered at one fixed size and compared as images,
// pixel by pixel.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(64, 64)).toImage();
}

// The expected picture for a state of the composite button. It goes through iconImage() like the
// button's own icon, so both sides of a comparison have the same size.
QImage mixIcon(bool on)
{
    QIcon icon;
    makeIcon(icon, on ? ":/icons/mixon.png" : ":/icons/mixoff.png");
    return iconImage(icon);
}

// Every value the sampling field steps through, from its lowest.
QList<int> samplingSteps(QLineEditExt* field)
{
    // Relies on the field raising a value below its range to its lowest entry: with the shipped
    // limits, 0 becomes 32.
    field->setValue(0);
    QList<int> values{field->text().toInt()};
    // The end of the range shows itself when a step up leaves the text unchanged. No upper limit
    // is passed in, so the same walk works for whatever limits the page was built with.
    for (;;) {
        field->stepUp();
        if (field->text().toInt() == values.last())
            return values;
        values << field->text().toInt();
    }
}

} // namespace

// The Display page: how each key fills its widget when built and on Reset,
// what OK stores and in which order, the composite button's icon, and the
// sampling sizes and resolutions from the limits.
class TestDisplaySettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function, and
    // around each data row of a data-driven one.
    void initTestCase();
    void init();
    void cleanup();

    // The _data suffix ties this slot to the test of the same name, which then runs once for each
    // row.
    void builtFromPropertiesAndStored_data();
    void builtFromPropertiesAndStored();
    void colormapEntries();
    void compositeIconFollowsTheButton();
    void samplingSizes();
    void limitsAreCorrected();
    void resetShowsTheDefaults();
    void okWritesEachPropertyBeforeItsStoredValue();

private:
    void build();

    // Declared before the page, so that on destruction the page goes first, in the same order as
    // in cleanup().
    std::unique_ptr<AppPropertyScope> m_scope;
    // Null until a test calls build().
    std::unique_ptr<DisplaySettings> m_page;
};

void TestDisplaySettings::initTestCase()
{
    // Registers the resource collection by hand, which Qt requires when resources are linked in
    // from a static library. It has to happen before the first icon is loaded from a ":/" path.
    Q_INIT_RESOURCE(korvane);
}

void TestDisplaySettings::init()
{
    // The page is deliberately not built here: tests still change properties after this, and a
    // page that already exists would have been filled from the shipped ones.
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    PreferencesTest::setSettings(*m_scope, Shipped);
}

void TestDisplaySettings::cleanup()
{
    // The page is destroyed while the scope that set its properties is still alive.
    m_page.reset();
    m_scope.reset();
}

void TestDisplaySettings::build()
{
    // Properties must be set before this call. On a second call the new page is constructed before
    // the old one is deleted.
    m_page = std::make_unique<DisplaySettings>();
}

void TestDisplaySettings::builtFromPropertiesAndStored_data()
{
    // A row names a key, the value its application property gets, the text the page must then
    // show, and the value that must end up stored. The helper that runs the rows receives none of
    // this as arguments, so the column names are part of its contract.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QVariant>("storedValue");
    QTest::newRow("time unit in lower case") << "defaulttimeunit" << QVariant("seconds") << "Seconds"
                                             << QVariant("Seconds");
    // An unknown name does not bring back the shipped value: the shipped unit is Decimal, yet
    // Samples is expected.
    QTest::newRow("unknown time unit") << "defaulttimeunit" << QVariant("ticks") << "Samples" << QVariant("Samples");
    QTest::newRow("unknown power unit") << "defaultpowerunit" << QVariant("watts") << "Normalized"
                                        << QVariant("Normalized");
    QTest::newRow("frequency scale") << "defaultfreqscale" << QVariant("erb") << "ERB" << QVariant("ERB");
    QTest::newRow("filtering") << "defaultfiltering" << QVariant("LINEAR") << "Linear" << QVariant("Linear");
    QTest::newRow("lock spectrogram") << "defaultlockspectrogram" << QVariant(true) << "true" << QVariant(true);
    QTest::newRow("snap") << "defaultsnapenable" << QVariant("true") << "true" << QVariant(true);
    QTest::newRow("composite") << "defaultcomposite" << QVariant("true") << "true" << QVariant(true);
    QTest::newRow("colour map in lower case") << "defaultcolormap" << QVariant("viridis") << "Viridis"
                                              << QVariant("Viridis");
    // Two different failures: Parula has no entry in the box, so the box is blank and an empty
    // text is stored, while a name that is not known at all falls back to Grayscale, which does
    // have an entry.
    QTest::newRow("colour map not offered") << "defaultcolormap" << QVariant("Parula") << "" << QVariant("");
    QTest::newRow("unknown colour map") << "defaultcolormap" << QVariant("Sepia") << "Grayscale"
                                        << QVariant("Grayscale");
    // The stored amplitude is a double even when the property was an int or a text.
    QTest::newRow("amplitude not clamped") << "defaultlowdb" << QVariant(-130) << "-130" << QVariant(-130.0);
    QTest::newRow("highest amplitude") << "defaulthighdb" << QVariant("6") << "6" << QVariant(6.0);
    // A value that is no finite number shows the shipped one, as OK stores it.
    QTest::newRow("lowest amplitude infinite") << "defaultlowdb" << QVariant(qInf()) << "-90" << QVariant(-90.0);
    QTest::newRow("highest amplitude not a number") << "defaulthighdb" << QVariant("nan") << "-18" << QVariant(-18.0);
    // The brightness rows fit brightness = log2(gamma) + 1: gamma 0.5 gives 0, 0.25 gives -1 and 1
    // gives 1. What is stored is the gamma, as a float, not the brightness shown.
    QTest::newRow("brightness 0") << "defaultgamma" << QVariant(".5") << "0.0" << QVariant(0.5f);
    QTest::newRow("brightness -1") << "defaultgamma" << QVariant(0.25) << "-1.0" << QVariant(0.25f);
    QTest::newRow("brightness 1") << "defaultgamma" << QVariant(1.0f) << "1.0" << QVariant(1.0f);
    // Gamma 2 would be brightness 2, which is held at 1.0, so OK stores the gamma of the limit, 1,
    // and not the original 2.
    QTest::newRow("brightness above the range") << "defaultgamma" << QVariant(2) << "1.0" << QVariant(1.0f);
    // The logarithm of 0 is minus infinity, which ends at the lower limit -1.0 and is stored as
    // gamma 0.25.
    QTest::newRow("brightness of gamma 0") << "defaultgamma" << QVariant(0) << "-1.0" << QVariant(0.25f);
    QTest::newRow("window in lower case") << "defaultwindow" << QVariant("hann") << "Hann" << QVariant("Hann");
    QTest::newRow("unknown window") << "defaultwindow" << QVariant("Gauss") << "Rectangle" << QVariant("Rectangle");
    QTest::newRow("sampling size") << "defaulttransformsize" << QVariant("4096") << "4096" << QVariant(4096);
    // The listed sizes near 50 are 48 and 56, and the lower one is taken both for display and for
    // storing.
    QTest::newRow("sampling size between") << "defaulttransformsize" << QVariant(50) << "48" << QVariant(48);
    QTest::newRow("resolution") << "defaultoverlap" << QVariant(3) << "3" << QVariant(3);
    // Sharpness is shown in percent but stored as a fraction.
    QTest::newRow("sharpness") << "defaultsharpness" << QVariant(0.5) << "50" << QVariant(0.5);
    QTest::newRow("wheel") << "invertwheelaxes" << QVariant("false") << "false" << QVariant(false);
    // The box shows the API's display name, while the stored value is its lower-case form.
    QTest::newRow("rendering API") << "renderingapi" << QVariant("OpenGL") << "OpenGL" << QVariant("opengl");
    QTest::newRow("rendering API in any case") << "renderingapi" << QVariant("openGL ES") << "OpenGL ES"
                                               << QVariant("opengl es");
    // Unlike the units and the window, the rendering API has no fallback entry: the box stays
    // blank and an empty text is stored.
    QTest::newRow("unknown rendering API") << "renderingapi" << QVariant("vulkan") << "" << QVariant("");
}

void TestDisplaySettings::builtFromPropertiesAndStored()
{
    // m_page is still null at this point. Building is handed over as a callback so that the row's
    // property can be set first, and the page is then reached through the reference.
    PreferencesTest::verifyShownAndStored(*m_scope, m_page, [this] { build(); }, shown);
}

void TestDisplaySettings::colormapEntries()
{
    build();
    QComboBox* box = m_page->colormapBox();
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
        // value(0) gives an invalid size for an icon without pixmaps, so a missing preview fails
        // the comparison instead of reading past an empty list.
        QCOMPARE(box->itemIcon(i).availableSizes().value(0), QSize(80, 13));
    }
    // The order counts as well as the names. Parula and Cividis must stay out of this list,
    // because other tests use them as names without an entry.
    QCOMPARE(names, QStringList({"Rainbow", "Viridis", "CubeHelix9", "Kindlmann", "Gnuplot2", "CMRmap", "Magma",
                                 "Inferno", "BlackBody", "Grayscale"}));
    QCOMPARE(box->iconSize(), QSize(80, 13));
    // Qt style sheets can select widgets by object name, so a renamed widget may change its look
    // without any build error.
    QCOMPARE(box->objectName(), QString("smallcombo"));
    QCOMPARE(m_page->windowBox()->objectName(), QString("smallcombo"));
    QCOMPARE(m_page->compositeButton()->objectName(), QString("compacticon"));
    for (QLineEditExt* field : {m_page->lowestAmplitudeField(), m_page->highestAmplitudeField(),
                                m_page->brightnessField(), m_page->samplingField(), m_page->resolutionField(),
                                m_page->sharpnessField()}) {
        QCOMPARE(field->objectName(), QString("small"));
        QCOMPARE(field->width(), 180);
    }
}

void TestDisplaySettings::compositeIconFollowsTheButton()
{
    const QImage on = mixIcon(true);
    const QImage off = mixIcon(false);
    // Without these two checks the icon comparisons below could succeed on empty or identical
    // pictures and prove nothing.
    QVERIFY(!on.isNull());
    QVERIFY(on != off);

    m_scope->set("defaultcomposite", "true");
    build();
    QToolButton* button = m_page->compositeButton();
    QVERIFY(button->isCheckable());
    QVERIFY(button->isChecked());
    QCOMPARE(iconImage(button->icon()), on);
    // No OK is involved: the icon has to change as soon as the button does.
    button->toggle();
    QCOMPARE(iconImage(button->icon()), off);

    // Reset switches it back on, and the icon follows.
    QVariantHash defaults = Shipped;
    // The shipped default is "false", so it is overridden here; otherwise Reset would leave the
    // button off and the switch back on could not be seen.
    defaults.insert("defaultcomposite", "true");
    m_scope->set("defaultsettings", defaults);
    m_page->reset();
    QVERIFY(button->isChecked());
    QCOMPARE(iconImage(button->icon()), on);
}

void TestDisplaySettings::samplingSizes()
{
    build();
    const QList<int> sizes = samplingSteps(m_page->samplingField());
    // Each doubling is split into four equal steps. From 32 to 32768 there are 10 doublings, which
    // makes 40 steps plus the starting size.
    QCOMPARE(sizes.size(), 41);
    // The step is a quarter of the last power of two: 8 from 32 to 64, then 16 from 64 on.
    QCOMPARE(sizes.mid(0, 6), QList<int>({32, 40, 48, 56, 64, 80}));
    QCOMPARE(sizes.mid(sizes.size() - 3), QList<int>({24576, 28672, 32768}));

    // A typed size between two listed ones falls to the lower one.
    QLineEditExt* sampling = m_page->samplingField();
    // setText() does not emit editingFinished(), so the signal is sent by hand, as Enter or
    // leaving the field would do.
    sampling->setText("50");
    emit sampling->editingFinished();
    QCOMPARE(sampling->text(), QString("48"));

    QLineEditExt* resolution = m_page->resolutionField();
    // 9 lies above the shipped maxoverlap of 4 and is cut to it.
    resolution->setText("9");
    emit resolution->editingFinished();
    QCOMPARE(resolution->text(), QString("4"));
}

void TestDisplaySettings::limitsAreCorrected()
{
    // A quarter of a size below 4 is 0, so the sizes would never advance.
    m_scope->set("mintransformsize", 2);
    m_scope->set("maxtransformsize", 16);
    m_scope->set("minoverlap", 0);
    m_scope->set("maxoverlap", -3);
    m_scope->set("defaulttransformsize", 2);
    m_scope->set("defaultoverlap", 0);
    // The expected warnings have to be announced before the page is built. Qt Test also fails the
    // test if an announced message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "mintransformsize 2 is below 4: 4 is used");
    QTest::ignoreMessage(QtWarningMsg, "minoverlap 0 is below 1: 1 is used");
    // The minimum is corrected from 0 to 1 first, and the maximum is then measured against the
    // corrected value, hence 1 and not 0.
    QTest::ignoreMessage(QtWarningMsg, "maxoverlap -3 is below minoverlap: 1 is used");
    build();
    // With the minimum raised to 4 the quarter step is 1 up to 8, then 2 up to 16.
    QCOMPARE(samplingSteps(m_page->samplingField()), QList<int>({4, 5, 6, 7, 8, 10, 12, 14, 16}));
    QCOMPARE(m_page->resolutionField()->text(), QString("1"));
    // Minimum and maximum are both 1 now, so there is nowhere to step to.
    m_page->resolutionField()->stepUp();
    QCOMPARE(m_page->resolutionField()->text(), QString("1"));
}

void TestDisplaySettings::resetShowsTheDefaults()
{
    // These values differ from the shipped ones, so that a widget Reset failed to touch would
    // still show its old content.
    m_scope->set("defaultgamma", 1);
    m_scope->set("defaultsharpness", 0.3);
    m_scope->set("defaulttransformsize", 8192);
    m_scope->set("defaultcolormap", "Magma");
    m_scope->set("renderingapi", "opengl es");
    m_scope->set("defaultwindow", "Hann");
    build();
    const QStringList built = PreferencesTest::widgetStates(m_page.get());
    QVariantHash defaults = Shipped;
    // The defaults cover the awkward cases: names in another case, a colour map without an entry,
    // a size between two listed ones, and a key that is absent.
    defaults.insert("defaultwindow", "KAISER-15");
    defaults.insert("renderingapi", "OPENGL");
    defaults.insert("defaultcolormap", "Cividis");
    defaults.insert("defaulttransformsize", "50");
    defaults.remove("defaultlockwaveform");
    m_scope->set("defaultsettings", defaults);
    QSignalSpy updated(m_page.get(), &DisplaySettings::displayUpdated);
    m_page->reset();

    QCOMPARE(m_page->brightnessField()->text(), QString("0.0"));
    QCOMPARE(m_page->sharpnessField()->text(), QString("0"));
    QCOMPARE(m_page->windowBox()->currentText(), QString("Kaiser-15"));
    QCOMPARE(m_page->renderingApiBox()->currentText(), QString("OpenGL"));
    // An index of -1 means that no entry is selected, since Cividis is not in the box.
    QCOMPARE(m_page->colormapBox()->currentIndex(), -1);
    // The default's text as it is, and a missing key reads as false.
    QCOMPARE(m_page->samplingField()->text(), QString("50"));
    QVERIFY(!m_page->lockWaveformBox()->isChecked());
    // The double-click defaults stay those of the built page.
    QCOMPARE(m_page->brightnessField()->defaultValue(), 1.0);
    // The property 0.3 as the percentage the field shows.
    QCOMPARE(m_page->sharpnessField()->defaultValue(), 30.0);
    QCOMPARE(m_page->samplingField()->defaultValue(), 8192.0);
    QVERIFY(PreferencesTest::widgetStates(m_page.get()) != built);
    // Reset changes the widgets and nothing else: no update is signalled, nothing is stored, and
    // the application property keeps the value set at the start.
    QCOMPARE(updated.size(), 0);
    for (const QString& key : OkOrder)
        QVERIFY2(!stored(key).isValid(), qPrintable(key));
    QCOMPARE(appValue("defaultgamma"), QVariant(1));

    // A following OK stores what Reset showed.
    m_page->accept();
    QCOMPARE(stored("defaultgamma").toFloat(), 0.5f);
    QCOMPARE(stored("defaultcolormap").toString(), QString());
    // The size Reset showed is stored unrounded, whereas the same 50 becomes 48 when it is typed
    // or comes from the property.
    QCOMPARE(stored("defaulttransformsize").toInt(), 50);
}

void TestDisplaySettings::okWritesEachPropertyBeforeItsStoredValue()
{
    build();
    // The signal, the scope and the key list are passed in because the helper is shared and knows
    // nothing of this page. A key added to the page belongs in displayKeys() at its place in the
    // order.
    PreferencesTest::verifyWriteOrder(m_page.get(), &DisplaySettings::displayUpdated, *m_scope, OkOrder);
}

// Widgets need a QApplication, which this macro creates. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDisplaySettings)
#include "tst_displaysettings.moc"
