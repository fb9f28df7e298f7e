/*
 * Checks the Interface preferences page against the two places its values live in: application
 * properties, which fill the widgets when the page is built, and stored settings, which are
 * written on OK. Before a test the scope is filled with the shipped values; the test then sets the
 * property it is about, builds the page, acts on it and compares both places. The order matters,
 * because a property set after build() comes too late for the widgets. Reset takes its values from
 * the "defaultsettings" property instead, and changes the widgets without touching either place.
 */
#include "panels/InterfaceSettings.h"

#include "tests/panels/PreferencesTestSupport.h"
#include "tests/support/AppPropertyScope.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using PreferencesTest::appValue;
using PreferencesTest::stored;
using TestSupport::AppPropertyScope;
using TestSupport::ColorAnswer;

namespace {

// The shipped values of the page's keys.
const QVariantHash Shipped{
    {"colorselection", "#ffffff"},     {"colorgrid", "#303030"},
    {"colortransport", "#d2d2d2"},     {"colormarkers", "#b29933"},
    {"colorregions", "#33b288"},       {"colorspectralmarkers", "#d5be60"},
    {"colorspectralregions", "#69c6a7"}, {"colordrawing", "#b4b4b4"},
    {"colorcontrols", "#dcdcdc"},      {"waveformluminosity", ".5"},
    {"selectionpattern", "checker"},   {"defaultreturnonstopenable", "true"},
    {"defaultscroll", "page"},         {"defaultlayoutmode", "desktop"},
    {"waveformdisplay", "0.15"},       {"language", ""},
};

// The keys in the order OK has to write them. shown() also uses the position as the colour number,
// so the nine colours must stay at the front and in the order of the page's buttons.
const QStringList OkOrder = PreferencesTest::interfaceKeys();

// What the page shows for a key, in the form the tables below use.
QString shown(const InterfaceSettings* page, const QString& key)
{
    // indexOf() gives -1 for a key that is not in the list, hence the lower bound. colorButtons()
    // uses the same numbering, with 1 for colorgrid and 3 for colormarkers.
    const int color = OkOrder.indexOf(key);
    if (color >= 0 && color < 9)
        return page->colorOf(color);
    // Holds functions and not values, so that a call reads just the widget it asks for. The check
    // box goes through QVariant to give "true" or "false", which lets the tables compare text
    // throughout.
    const QHash<QString, std::function<QString()>> readers{
        {"waveformluminosity", [page] { return page->luminosityField()->text(); }},
        {"selectionpattern", [page] { return page->selectionPatternBox()->currentText(); }},
        {"defaultreturnonstopenable", [page] { return QVariant(page->returnOnStopBox()->isChecked()).toString(); }},
        {"defaultscroll", [page] { return page->scrollBox()->currentText(); }},
        {"defaultlayout", [page] { return page->layoutField()->text(); }},
        {"defaultlayoutmode", [page] { return page->layoutModeBox()->currentText(); }},
        {"dpiscaling", [page] { return page->dpiScalingBox()->currentText(); }},
        {"waveformdisplay", [page] { return page->waveformDisplayField()->text(); }},
        {"language", [page] { return page->languageBox()->currentText(); }},
    };
    // A key without an entry yields an empty std::function, and calling that throws
    // std::bad_function_call. A key added to the tables therefore needs a reader here.
    return readers.value(key)();
}

} // namespace

// The Interface page: how each key fills its widget when built and on
// Reset, what OK stores and in which order, the colour buttons and the
// layout file chooser.
class TestInterfaceSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each table row too, not just around each test
    // function, so rows cannot influence one another through the scope or the page.
    void init();
    void cleanup();

    void builtFromPropertiesAndStored_data();
    void builtFromPropertiesAndStored();
    void resetTakesTheDefaults_data();
    void resetTakesTheDefaults();
    void languageEntries();
    void colorButtons();
    void browseLayoutFile();
    void okWritesEachPropertyBeforeItsStoredValue();

private:
    void build();

    // Declared before the page, so that even without cleanup() the page would be destroyed first.
    std::unique_ptr<AppPropertyScope> m_scope;
    std::unique_ptr<InterfaceSettings> m_page;
};

void TestInterfaceSettings::init()
{
    m_scope = std::make_unique<AppPropertyScope>();
    PreferencesTest::setIdentity(*m_scope);
    PreferencesTest::setSettings(*m_scope, Shipped);
}

void TestInterfaceSettings::cleanup()
{
    // The page goes before the scope, so the properties it was built from outlive it.
    m_page.reset();
    m_scope.reset();
}

// A step of its own, because tests must set their properties first and one of them hands it on as
// a callback. When a page exists already, the new one is constructed before the old one is
// destroyed.
void TestInterfaceSettings::build()
{
    m_page = std::make_unique<InterfaceSettings>();
}

void TestInterfaceSettings::builtFromPropertiesAndStored_data()
{
    // The property column is what the application holds before the page is built, shownText what
    // the widget then says, and storedValue what OK leaves in the settings. An invalid QVariant
    // stands for a missing property.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<QString>("shownText");
    QTest::addColumn<QVariant>("storedValue");
    // Names are matched without regard to case, and OK stores the lower-case form of the entry:
    // "BIG zebra" selects Big Zebra and is stored as "big zebra".
    QTest::newRow("pattern in another case") << "selectionpattern" << QVariant("BIG zebra") << "Big Zebra"
                                             << QVariant("big zebra");
    // An unknown name selects a fallback entry, None here and Auto for the layout mode. OK then
    // stores that fallback in place of the unknown name.
    QTest::newRow("unknown pattern") << "selectionpattern" << QVariant("stripes") << "None" << QVariant("none");
    QTest::newRow("scroll Page") << "defaultscroll" << QVariant("Page") << "Page" << QVariant("page");
    QTest::newRow("scroll continuous") << "defaultscroll" << QVariant("continuous") << "Continuous"
                                       << QVariant("continuous");
    QTest::newRow("unknown scroll") << "defaultscroll" << QVariant("smooth") << "None" << QVariant("none");
    QTest::newRow("layout mode") << "defaultlayoutmode" << QVariant("TABLET") << "Tablet" << QVariant("tablet");
    QTest::newRow("unknown layout mode") << "defaultlayoutmode" << QVariant("phone") << "Auto" << QVariant("auto");
    QTest::newRow("layout file") << "defaultlayout" << QVariant("/a b/c.layout") << "/a b/c.layout"
                                 << QVariant("/a b/c.layout");
    QTest::newRow("dpi missing") << "dpiscaling" << QVariant() << "Auto" << QVariant(0.0f);
    // 1.25 lies as far from 1 as from 1.5 and gets Auto, stored as 0. The next row's 1.49 is close
    // enough to 1.5 to take that entry, and OK stores the entry's 1.5, not 1.49. Text and whole
    // numbers are read like floating-point values.
    QTest::newRow("dpi 1.25") << "dpiscaling" << QVariant(1.25) << "Auto" << QVariant(0.0f);
    QTest::newRow("dpi 1.49") << "dpiscaling" << QVariant(1.49) << "High-DPI (x1.5)" << QVariant(1.5f);
    QTest::newRow("dpi text 1.5") << "dpiscaling" << QVariant("1.5") << "High-DPI (x1.5)" << QVariant(1.5f);
    QTest::newRow("dpi 1") << "dpiscaling" << QVariant(1) << "Normal (x1)" << QVariant(1.0f);
    QTest::newRow("dpi 2") << "dpiscaling" << QVariant(2.0f) << "High-DPI (x2)" << QVariant(2.0f);
    // The field shows whole percent: 0.504 becomes 50.4, then "50", and OK stores 0.5. The
    // fraction is lost on purpose of the format, not carried along behind the field.
    QTest::newRow("luminosity 0.504") << "waveformluminosity" << QVariant(0.504) << "50" << QVariant(0.5);
    QTest::newRow("luminosity above 1") << "waveformluminosity" << QVariant(1.7) << "100" << QVariant(1.0);
    QTest::newRow("waveform display") << "waveformdisplay" << QVariant("0.15") << "15" << QVariant(0.15);
    QTest::newRow("return on stop off") << "defaultreturnonstopenable" << QVariant("false") << "false"
                                        << QVariant(false);
    // Readable colours are brought to the form #rrggbb: a name is looked up, and in the short form
    // each digit is doubled, so "#AbC" turns into "#aabbcc".
    QTest::newRow("colour name") << "colorgrid" << QVariant("red") << "#ff0000" << QVariant("#ff0000");
    QTest::newRow("short hex colour") << "colormarkers" << QVariant("#AbC") << "#aabbcc" << QVariant("#aabbcc");
    // Text that is no colour is neither replaced nor cut, so pressing OK does not lose a value the
    // page cannot read. colorButtons() checks that such text stays out of the style sheets.
    QTest::newRow("unreadable colour kept whole") << "colorcontrols" << QVariant("banana") << "banana"
                                                  << QVariant("banana");
    QTest::newRow("text carrying style rules kept whole")
        << "colorcontrols" << QVariant("notacolor;} QWidget{background:red") << "notacolor;} QWidget{background:red"
        << QVariant("notacolor;} QWidget{background:red");
    // Stored numbers from outside, bounded before they are rounded.
    QTest::newRow("dpi 1e300") << "dpiscaling" << QVariant(1e300) << "Auto" << QVariant(0.0f);
    QTest::newRow("dpi -inf") << "dpiscaling" << QVariant(-qInf()) << "Auto" << QVariant(0.0f);
    // NaN makes comparisons with it false, so a range check written as two comparisons lets it
    // through. It needs a case of its own.
    QTest::newRow("dpi not a number") << "dpiscaling" << QVariant(qQNaN()) << "Auto" << QVariant(0.0f);
    QTest::newRow("luminosity 1e300") << "waveformluminosity" << QVariant(1e300) << "100" << QVariant(1.0);
    // An infinite value gives 50 and not the lower bound, whereas the huge but finite 1e300 in the
    // row before is clamped to 100. The NaN row below likewise expects 15 and not zero.
    QTest::newRow("luminosity -inf") << "waveformluminosity" << QVariant(-qInf()) << "50" << QVariant(0.5);
    QTest::newRow("waveform display not a number") << "waveformdisplay" << QVariant(qQNaN()) << "15" << QVariant(0.15);
}

void TestInterfaceSettings::builtFromPropertiesAndStored()
{
    // m_page is still empty at this point. The helper gets the build step as a callback, so the
    // row's property can be in place before the page exists.
    PreferencesTest::verifyShownAndStored(*m_scope, m_page, [this] { build(); }, shown);
}

void TestInterfaceSettings::resetTakesTheDefaults_data()
{
    // Here the property column fills the page, defaultValue is what Reset finds for the key, and
    // shownText is the widget after Reset. The first two differ in each row, so a Reset that did
    // nothing shows up wherever the default is usable.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("property");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QString>("shownText");
    QTest::newRow("scroll PAGE") << "defaultscroll" << QVariant("none") << QVariant("PAGE") << "Page";
    // Building and Reset treat unknown names differently. Built from "smooth" the box would show
    // None; with "smooth" as the default, Reset finds no entry for it and the box stays on
    // Continuous, which the property had selected.
    QTest::newRow("unknown scroll leaves the box") << "defaultscroll" << QVariant("continuous")
                                                   << QVariant("smooth") << "Continuous";
    QTest::newRow("unknown pattern leaves the box") << "selectionpattern" << QVariant("zebra")
                                                    << QVariant("stripes") << "Zebra";
    QTest::newRow("unknown layout mode leaves the box") << "defaultlayoutmode" << QVariant("tablet")
                                                        << QVariant("phone") << "Tablet";
    QTest::newRow("dpi 1.5") << "dpiscaling" << QVariant(0) << QVariant(1.5) << "High-DPI (x1.5)";
    // 1.2 fits no entry, so the box keeps x2. A missing default is another matter: the next row
    // expects it to select Auto.
    QTest::newRow("dpi 1.2 leaves the box") << "dpiscaling" << QVariant(2) << QVariant(1.2) << "High-DPI (x2)";
    QTest::newRow("dpi missing is Auto") << "dpiscaling" << QVariant(2) << QVariant() << "Auto";
    // "fr" is not among the languages the page offers, so Reset leaves Japanese selected instead
    // of falling back to System.
    QTest::newRow("French leaves the box") << "language" << QVariant("ja") << QVariant("fr")
                                           << QString::fromUtf8("日本語 (Japanese)");
    QTest::newRow("English") << "language" << QVariant("ja") << QVariant("en") << "English (English)";
    QTest::newRow("luminosity 0.5") << "waveformluminosity" << QVariant(0.2) << QVariant(0.5) << "50";
    QTest::newRow("colour name") << "colorselection" << QVariant("#000000") << QVariant("red") << "#ff0000";
    // A missing default empties the field, so the old path does not survive Reset.
    QTest::newRow("layout file") << "defaultlayout" << QVariant("/x.layout") << QVariant() << "";
}

void TestInterfaceSettings::resetTakesTheDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, property);
    QFETCH(QVariant, defaultValue);
    QFETCH(QString, shownText);
    // Kept in a variable because constData() points into it; the pointer is used again after
    // Reset.
    const QByteArray name = key.toLatin1();
    m_scope->set(name.constData(), property);
    // A copy of the shipped values in which insert() replaces or adds one key. Shipped has no
    // entry for dpiscaling and defaultlayout, so those two have a default just when a row supplies
    // it.
    QVariantHash defaults = Shipped;
    defaults.insert(key, defaultValue);
    m_scope->set("defaultsettings", defaults);
    build();
    // Attached after the build, so it counts signals from Reset alone. A Reset that announced
    // itself would let the rest of the program react to values nobody has confirmed.
    QSignalSpy updated(m_page.get(), &InterfaceSettings::displayUpdated);
    m_page->reset();
    QCOMPARE(shown(m_page.get(), key), shownText);
    // The property still holds the value from before and the settings hold nothing: until OK,
    // Reset is an edit of the widgets.
    QCOMPARE(appValue(name.constData()), property);
    QVERIFY(!stored(key).isValid());
    QCOMPARE(updated.size(), 0);
}

void TestInterfaceSettings::languageEntries()
{
    build();
    QComboBox* box = m_page->languageBox();
    QCOMPARE(box->count(), 3);
    QCOMPARE(box->itemText(0), QString("System (System)"));
    QCOMPARE(box->itemText(1), QString("English (English)"));
    QCOMPARE(box->itemText(2), QString::fromUtf8("日本語 (Japanese)"));

    // Same order as the entries of the box. The empty code belongs to System, so it is a valid
    // choice and not a missing one.
    const QStringList codes{"", "en", "ja"};
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        // The same page is accepted three times, so accept() must leave it usable and read the box
        // afresh at each call.
        m_page->accept();
        QCOMPARE(appValue("language"), QVariant(codes.at(i)));
    }
}

void TestInterfaceSettings::colorButtons()
{
    // Only a readable colour reaches a style sheet.
    m_scope->set("colorgrid", "notacolor;} QWidget{background:red");
    build();
    // The brace in the text would close the button's rule and let the remainder apply to other
    // widgets, so the button gets no style at all.
    QCOMPARE(m_page->colorButton(1)->styleSheet(), QString());
    QPushButton* markers = m_page->colorButton(3);
    QCOMPARE(markers->styleSheet(), QString("background: #b29933;"));
    QCOMPARE(markers->width(), 40);
    {
        // Answers the colour chooser while it lives, here with an invalid QColor, which is what
        // Qt's colour dialog returns on cancel. The page has to check for it, or the button would
        // lose its colour.
        ColorAnswer cancelled{QColor()};
        markers->click();
        QCOMPARE(cancelled.requests.size(), 1);
        // The chooser opens on the colour the button shows now, with the page as its parent.
        QCOMPARE(cancelled.requests[0].initial, QColor("#b29933"));
        QCOMPARE(cancelled.requests[0].title, QString());
        QCOMPARE(cancelled.requests[0].parent, m_page.get());
    }
    QCOMPARE(markers->styleSheet(), QString("background: #b29933;"));
    {
        // The picked colour has an alpha of 0x80. It is dropped, as the expected #123456 shows:
        // the page keeps red, green and blue.
        ColorAnswer picked{QColor(0x12, 0x34, 0x56, 0x80)};
        markers->click();
    }
    QCOMPARE(markers->styleSheet(), QString("background: #123456;"));
    // Nothing is stored before OK.
    QVERIFY(!stored("colormarkers").isValid());
    // The application property must wait for OK too, not just the stored value, so that leaving
    // the page without OK changes nothing.
    QCOMPARE(appValue("colormarkers"), QVariant("#b29933"));
    m_page->accept();
    QCOMPARE(stored("colormarkers").toString(), QString("#123456"));
}

void TestInterfaceSettings::browseLayoutFile()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("saved.layout");
    QFile file(existing);
    // The file has to exist on disk, because the page treats a path to an existing file
    // differently from one that leads nowhere, as the directories compared at the end show.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QList<Prompt::FileRequest> requests;
    QString answer;
    // The lambda refers to the local list and answer. It is removed again below, before they go
    // out of scope, since a later prompt would otherwise write to dead variables.
    Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
        requests << request;
        return answer;
    });
    m_scope->set("defaultlayout", dir.filePath("missing.layout"));
    build();
    answer = existing;
    m_page->browseButton()->click();
    QCOMPARE(m_page->layoutField()->text(), existing);
    // Cancelled: the field stays.
    answer.clear();
    m_page->browseButton()->click();
    QCOMPARE(m_page->layoutField()->text(), existing);
    Prompt::setFileResponder({});

    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].mode, Prompt::FileMode::Open);
    QCOMPARE(requests[0].caption, QString("Select layout file"));
    QCOMPARE(requests[0].filter, QCoreApplication::applicationName() + " Layout (*.layout)");
    // The field held missing.layout, which does not exist, so the chooser got no starting place.
    // The second request starts at the file picked before it.
    QCOMPARE(requests[0].directory, QString());
    QCOMPARE(requests[1].directory, existing);
}

void TestInterfaceSettings::okWritesEachPropertyBeforeItsStoredValue()
{
    build();
    // OkOrder is the expected sequence, so a key that moves on the page has to move in
    // interfaceKeys() as well.
    PreferencesTest::verifyWriteOrder(m_page.get(), &InterfaceSettings::displayUpdated, *m_scope, OkOrder);
}

QTEST_MAIN(TestInterfaceSettings)
#include "tst_interfacesettings.moc"
