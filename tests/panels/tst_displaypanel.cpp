/*
 * Drives a DisplayPanel as its user and the rest of the program would, and checks what it shows
 * and what it sends. An Origin sends events on the bus, the panel reacts, and a Recorder turns
 * each display event it hears into a line of text, so that a test can compare a whole exchange,
 * order included, with a list of strings. The usual sequence is to build the panel, publish a
 * project, clear the log, act once and compare. The panel takes its starting values from
 * application properties, so tests that override a property do so before building it.
 */
#include "panels/DisplayPanel.h"

#include "app/SettingsStore.h"
#include "bench/support/LayerFixtures.h"
#include "panels/TransformValueLists.h"
#include "tests/support/AppPropertyScope.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QVector2D>

#include <memory>

using TestSupport::AppPropertyScope;
using Field = DisplayPanel::Field;
using Section = DisplayPanel::Section;

namespace {

// Six significant digits hide the rounding noise of float payloads and give the expected texts
// their form: 48000 / 4096 = 11.71875 is logged as "11.7188", and 23988.28125 as "23988.3". Values
// from 1000000 up would turn into exponent form; the project's 480000 samples stay below that.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Writes every display event it hears as a short text: "2 W1 N2048 R2 O8"
// (window, size, zero padding, overlap), "25 true", "26 -50", "31 6",
// "33 48000+96000 1000+5000" (time+length frequency+length), "34 -1 1",
// "35 0 0".
class Recorder : public IEvent
{
public:
    Recorder() : IEvent(QStringLiteral("Recorder")) {}
    ~Recorder() = default;

    // Grows in the order of delivery and holds the events of both senders, Origin's as well as the
    // panel's. Tests therefore clear it after publishing when they want the panel's answers alone.
    QStringList log;

    void onTransformChange(int, const Transform& t) override
    {
        log << QStringLiteral("2 W%1 N%2 R%3 O%4").arg(t.window).arg(t.size).arg(t.zeroPadding).arg(t.overlap);
    }
    // Several switches and values arrive through this handler and the next, so the id is written
    // from the argument. The handlers that write a fixed number leave the argument unnamed.
    void onDisplayEnable(int id, const bool& on) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(on ? "true" : "false");
    }
    void onDisplayValueChange(int id, const float& value) override
    {
        log << QStringLiteral("%1 %2").arg(id).arg(number(value));
    }
    void onDisplayColormapChange(int, const int& colormap) override { log << QStringLiteral("31 %1").arg(colormap); }
    void onDisplayAreaChange(int, const Area& a) override
    {
        log << QStringLiteral("33 %1+%2 %3+%4")
                   .arg(number(a.time), number(a.timeLength), number(a.frequency), number(a.frequencyLength));
    }
    void onDisplayPowerChange(int, const FRange& p) override
    {
        log << QStringLiteral("34 %1 %2").arg(number(p.low()), number(p.high()));
    }
    void onDisplayDisplacementChange(int, const QVector2D& d) override
    {
        log << QStringLiteral("35 %1 %2").arg(number(d.x()), number(d.y()));
    }
};

// A listener that only sends: bus events "from another part".
class Origin : public IEvent
{
public:
    Origin() : IEvent(QStringLiteral("Origin")) {}
    ~Origin() = default;

    // The call names IEvent explicitly because this template hides the send of the base class: an
    // unqualified call with four arguments would find only the two-argument version here and not
    // compile.
    template <typename T>
    void send(int id, const T& payload) { IEvent::send(this, id, payload, this); }
};

// Ten seconds at 48 kHz, one channel, real or complex.
constexpr qint64 ProjectFrames = 480000;

// The sample type decides the band the range tests work in: a real project runs from 0 to 24000
// Hz, a complex one from -24000 to 24000 Hz.
SamplingFormat projectFormat(bool complex)
{
    return TestSupport::audioFormat(48000.0, 1, 4, complex ? SamplingFormat::Complex : SamplingFormat::Real);
}

// What the project tabs publish of a project: format, transform (2048,
// padding 2, overlap 8, Blackman-Harris), layer tree, area and power range.
void publishProject(Origin& origin, bool complex, bool withLayer = true)
{
    const SamplingFormat format = projectFormat(complex);
    LayerRoot root(format);
    if (withLayer)
        root.layer(LayerRoot::Project)->appendChild(TestSupport::makeLayer(format, Range{0, ProjectFrames}, false),
                                                    false);
    origin.send(SamplingFormatChange, format);
    // The arguments run sample type, window, size, overlap, padding, whereas the Recorder writes
    // padding before overlap. This transform is logged as "2 W1 N2048 R2 O8"; swapping the last
    // two arguments would still compile.
    origin.send(TransformChange, Transform(format.sampleType, 1, 2048, 8, 2));
    origin.send(LayerRootChange, root);
    // The order is start time, bottom frequency, time length, frequency length. The area thus ends
    // at 48000 + 96000 = 144000 samples and 1000 + 5000 = 6000 Hz, the end values that later tests
    // expect in the fields.
    origin.send(DisplayAreaChange, Area{48000.0, 1000.0, 96000.0, 5000.0});
    origin.send(DisplayPowerChange, FRange{-1.0, 1.0});
}

// A typed edit: the text, then the end of editing as Return reports it.
void type(QLineEditExt* field, const QString& text)
{
    field->setText(text);
    emit field->editingFinished();
}

// Ctrl is held through the window system, where the panel's modifier query looks.
void setCtrl(QWidget& window, bool down)
{
    if (down)
        QTest::keyPress(window.windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    else
        QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
}

// Hands out a store object owned by the caller. Used in a single expression it is gone at the end
// of the statement, so each check looks through a newly opened store and not through one the panel
// holds.
std::unique_ptr<QSettings> userStore()
{
    return SettingsStore::openStore(QCoreApplication::instance());
}

} // namespace

// The Display panel over the shipped settings: its construction from the
// settings, its value lists, the events its edits, steps, resets and slots
// send, how it keeps ranges inside the project, and how it follows the bus.
class TestDisplayPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these three by name: the first once before the tests, the other two around
    // each test function and, for tests with data, around each row. No row therefore sees the
    // panel or the log of the row before.
    void initTestCase();
    void init();
    void cleanup();

    void sectionsFollowTheirSettings();
    void arrangementFollowsTheWidth();
    void defaultColormapByName_data();
    void defaultColormapByName();
    void transformValueLists();
    void transformLimitsFromBadSettings_data();
    void transformLimitsFromBadSettings();
    void samplingAndResolutionFields();

    void edits_data();
    void edits();
    void ranges_data();
    void ranges();
    void refusedRangeTexts_data();
    void refusedRangeTexts();

    void busEchoes_data();
    void busEchoes();
    void busShowsValues();
    void withoutProject();
    void resetAll();

private:
    DisplayPanel* makePanel();
    // Goes straight through m_panel, so it may be used only after makePanel.
    QLineEditExt* field(Field which) const { return m_panel->field(which); }

    std::unique_ptr<DisplayPanel> m_panel;
    std::unique_ptr<Origin> m_origin;
    std::unique_ptr<Recorder> m_recorder;
};

void TestDisplayPanel::initTestCase()
{
    // Registers the compiled-in resources by hand, which Qt requires when they come from a static
    // library. It stands first so that they are available before the settings are loaded.
    Q_INIT_RESOURCE(korvane);
    // The shipped settings as start-up loads them, and the user's store named
    // as start-up names it.
    QCoreApplication* application = QCoreApplication::instance();
    QString edition;
    // A failure here ends the whole run, since Qt Test runs no test function after a failed
    // initTestCase. The tests depend on the shipped values, such as amplitudes of -90 and -18 and
    // a transform size of 2048.
    QVERIFY(SettingsStore::load(application, &edition));
    // Has to happen before a test overrides a property: resetAll hides the Amplitude section
    // through its property and still expects the reset to bring back the shipped value.
    SettingsStore::captureDefaults(application);
    QCoreApplication::setApplicationName(application->property("name").toString());
    QCoreApplication::setOrganizationName(application->property("vendor").toString());
}

void TestDisplayPanel::init()
{
    // Hiding or showing a section writes to the store, so what an earlier test left there would
    // spoil the checks on which keys exist.
    userStore()->clear();
    m_origin = std::make_unique<Origin>();
}

// Qt Test also runs this after a test that failed and returned early, so the listeners go away in
// a fixed order either way: the Recorder first, then the panel, and the Origin last.
void TestDisplayPanel::cleanup()
{
    m_recorder.reset();
    m_panel.reset();
    m_origin.reset();
}

// The Recorder comes after the panel, so nothing sent while the panel is being built can reach the
// log. The returned pointer is only borrowed; the fixture keeps ownership and cleanup deletes the
// panel.
DisplayPanel* TestDisplayPanel::makePanel()
{
    m_panel = std::make_unique<DisplayPanel>();
    m_recorder = std::make_unique<Recorder>();
    return m_panel.get();
}

void TestDisplayPanel::sectionsFollowTheirSettings()
{
    // The setting is given as text, and "false" must count as hidden. It has to be in place before
    // makePanel, because the panel decides at construction which sections to show.
    AppPropertyScope settings{{"showtimesettings", QStringLiteral("false")}};
    DisplayPanel* panel = makePanel();
    QAction* time = panel->sectionAction(DisplayPanel::TimeRangeSection);
    const QList<QWidget*> timeWidgets = {panel->resetButton(DisplayPanel::TimeRangeSection), field(Field::StartTime),
                                         field(Field::TimeLength), field(Field::EndTime)};

    // Hidden at once, and the setting written back.
    QVERIFY(!time->isChecked());
    // The panel itself is not shown in this test, so isVisible would be false for its children in
    // any case. isHidden tells whether a widget was hidden explicitly, which is what a section
    // switch does.
    for (QWidget* widget : timeWidgets)
        QVERIFY(widget->isHidden());
    QCOMPARE(userStore()->value("showtimesettings"), QVariant(false));
    // Shown sections store nothing.
    QVERIFY(!userStore()->contains("showamplitudesettings"));
    QVERIFY(!field(Field::MinAmplitude)->isHidden());
    // The shipped hidden sections.
    QVERIFY(field(Field::LowestPower)->isHidden());
    // The Window, Wave Range and 3D Range sections start hidden in the shipped settings; one
    // widget stands for each of them here.
    QVERIFY(panel->windowBox()->isHidden());
    QVERIFY(field(Field::DisplacementX)->isHidden());

    time->setChecked(true);
    for (QWidget* widget : timeWidgets)
        QVERIFY(!widget->isHidden());
    // Switching a section on must reach two places: the application property, which the running
    // program reads, and the user's store, which outlasts it.
    QCOMPARE(QCoreApplication::instance()->property("showtimesettings"), QVariant(true));
    QCOMPARE(userStore()->value("showtimesettings"), QVariant(true));

    // The panel menu: Close, Reset All, a separator, the nine sections.
    const QList<QAction*> entries = panel->menu()->actions();
    // Three entries stand before the sections, so these take the indexes 3 to 11, from Amplitude
    // to 3D Range.
    QCOMPARE(entries.size(), 12);
    QCOMPARE(entries.at(1), panel->resetAllAction());
    QVERIFY(entries.at(2)->isSeparator());
    QCOMPARE(entries.at(3)->text(), QStringLiteral("Amplitude"));
    QCOMPARE(entries.at(11)->text(), QStringLiteral("3D Range"));
}

// Narrower than its sections side by side, the panel stands them in a
// column: a heading of reset button and name above each shown section, its
// fields one per row at the whole width, a section of one field leaving its
// label to the heading. Wide enough again, the usual rows come back.
void TestDisplayPanel::arrangementFollowsTheWidth()
{
    DisplayPanel* panel = makePanel();
    QWidget* content = panel->widget();
    // This width is the exact threshold: at this value the sections still stand side by side, and
    // one pixel less, tried below, turns them into a column.
    const int wide = panel->widthNeeded(DisplayPanel::Arrangement::SideBySide);
    panel->fitToWidth(wide);
    QCOMPARE(panel->arrangement(), DisplayPanel::Arrangement::SideBySide);
    QVERIFY(content->minimumSizeHint().width() <= wide);

    panel->fitToWidth(wide - 1);
    QCOMPARE(panel->arrangement(), DisplayPanel::Arrangement::Column);
    const int column = panel->widthNeeded(DisplayPanel::Arrangement::Column);
    QVERIFY2(column < wide, qPrintable(QStringLiteral("%1 %2").arg(column).arg(wide)));
    panel->resize(column, 2000);
    // Positions and visibility mean something only once the panel is on the screen, so it is shown
    // and exposed before the geometry is compared.
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    // Layout changes are posted events in Qt. Delivering them now brings positions and sizes up to
    // date; without this the checks below could still see the old arrangement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(content->minimumSizeHint().width(), column);
    QLineEditExt* low = field(Field::MinAmplitude);
    QLineEditExt* high = field(Field::MaxAmplitude);
    QCOMPARE(high->x(), low->x());
    QVERIFY(high->y() > low->y());
    QCOMPARE(low->width(), content->width());
    // Amplitude has two fields, so each keeps its own label under the common heading. Sampling
    // Size gives its label up, since the heading already names it.
    QVERIFY(low->isLabelShown());
    QVERIFY(!field(Field::SamplingSize)->isLabelShown());
    // Finds a section's heading among the labels beside its reset button. The headings share one
    // object name, so the text of the section's menu action picks the right one. The cast on the
    // null result gives both returns the type QLabel*, which the deduction of the return type
    // needs.
    const auto title = [panel](DisplayPanel::Section section) {
        QToolButton* reset = panel->resetButton(section);
        for (QLabel* label : reset->parentWidget()->findChildren<QLabel*>(QStringLiteral("sectiontitle"))) {
            if (label->text() == panel->sectionAction(section)->text())
                return label;
        }
        return static_cast<QLabel*>(nullptr);
    };
    QVERIFY(title(DisplayPanel::AmplitudeSection)->isVisible());
    QCOMPARE(title(DisplayPanel::AmplitudeSection)->y(), panel->resetButton(DisplayPanel::AmplitudeSection)->y());
    QVERIFY(low->y() > panel->resetButton(DisplayPanel::AmplitudeSection)->y());
    // The Window section is hidden by its shipped setting, so its heading must be hidden too, even
    // in the column, and appear as soon as the section is switched on.
    QVERIFY(!title(DisplayPanel::WindowSection)->isVisible());
    panel->sectionAction(DisplayPanel::WindowSection)->setChecked(true);
    QVERIFY(title(DisplayPanel::WindowSection)->isVisible());

    panel->fitToWidth(wide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Equal heights show that the pair is back in one row; in the column the second field stood
    // below the first. The labels return to the fields and the headings disappear again.
    QCOMPARE(high->y(), low->y());
    QVERIFY(field(Field::SamplingSize)->isLabelShown());
    QVERIFY(!title(DisplayPanel::AmplitudeSection)->isVisible());
    QCOMPARE(panel->colormapBox()->iconSize(), QSize(128, 13));
    QVERIFY(panel->compositeButton()->isVisible());
}

void TestDisplayPanel::defaultColormapByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");
    QTest::newRow("lower case") << "inferno" << 7;
    QTest::newRow("any case") << "INFERNO" << 7;
    QTest::newRow("shipped") << "CubeHelix9" << 2;
    // A name that is not known falls back to the last of the ten entries, whereas a map that is
    // known but missing from the box selects nothing. Hence 9 in this row and -1 in the next.
    QTest::newRow("unknown is grayscale") << "Sunset" << 9;
    QTest::newRow("named but not offered") << "Parula" << -1;
}

void TestDisplayPanel::defaultColormapByName()
{
    QFETCH(QString, name);
    QFETCH(int, entry);
    AppPropertyScope settings{{"defaultcolormap", name}};
    DisplayPanel* panel = makePanel();
    QCOMPARE(panel->colormapBox()->count(), 10);
    QCOMPARE(panel->colormapBox()->itemText(6), QStringLiteral("Magma"));
    QCOMPARE(panel->colormapBox()->currentIndex(), entry);
    // The box starts disabled even though it has a selection; switching the composite view on
    // enables it, as busEchoes checks.
    QVERIFY(!panel->colormapBox()->isEnabled());
}

void TestDisplayPanel::transformValueLists()
{
    const QList<double> sizes = TransformValueLists::sizes(32, 32768);
    // Each doubling is divided into four equal steps: 32, 40, 48, 56, then 64, 80 and so on. From
    // 32 to 32768 there are ten doublings, so 10 x 4 steps and the final maximum give 41 values.
    QCOMPARE(sizes.size(), 41);
    QCOMPARE(sizes.mid(0, 6), (QList<double>{32, 40, 48, 56, 64, 80}));
    QCOMPARE(sizes.mid(36), (QList<double>{16384, 20480, 24576, 28672, 32768}));
    // A minimum that is not a power of two still gives an ascending list
    // that ends at the maximum.
    QCOMPARE(TransformValueLists::sizes(48, 200),
             (QList<double>{48, 60, 64, 72, 80, 84, 96, 112, 128, 160, 192, 200}));
    // From 4 up, a quarter of the size is a whole number, so the list can begin with 4, 5, 6, 7.
    // That matches the smallest minimum size the limits accept.
    QCOMPARE(TransformValueLists::sizes(4, 16), (QList<double>{4, 5, 6, 7, 8, 10, 12, 14, 16}));
    QCOMPARE(TransformValueLists::zeroPaddings(1, 4), (QList<double>{1, 2, 3, 4}));
}

void TestDisplayPanel::transformLimitsFromBadSettings_data()
{
    // The third and fourth entries are stored under the overlap properties, yet they come back as
    // the limits of the zero padding.
    QTest::addColumn<QStringList>("settings"); // min size, max size, min padding, max padding
    QTest::addColumn<QList<int>>("limits");
    QTest::addColumn<int>("corrections");
    QTest::newRow("shipped") << QStringList{"32", "32768", "1", "4"} << QList<int>{32, 32768, 1, 4} << 0;
    QTest::newRow("minimum size below 4") << QStringList{"2", "32768", "1", "4"} << QList<int>{4, 32768, 1, 4} << 1;
    QTest::newRow("no minimum") << QStringList{"", "32768", "1", "4"} << QList<int>{4, 32768, 1, 4} << 1;
    // The program then runs transforms of 32 x 4 points at most.
    QTest::newRow("maximum size below minimum") << QStringList{"64", "32", "1", "4"} << QList<int>{64, 64, 1, 2}
                                                << 2;
    QTest::newRow("padding below 1") << QStringList{"32", "32768", "0", "4"} << QList<int>{32, 32768, 1, 4} << 1;
    QTest::newRow("maximum padding below minimum") << QStringList{"32", "32768", "3", "2"}
                                                   << QList<int>{32, 32768, 3, 3} << 1;
    // The longest transform is 2^24 points: the sizes stop there, and a
    // padding of 1 is all that fits with it.
    QTest::newRow("sizes past the longest transform")
        << QStringList{"32", "100000000", "1", "4"} << QList<int>{32, 1 << 24, 1, 1} << 2;
}

void TestDisplayPanel::transformLimitsFromBadSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(QList<int>, limits);
    QFETCH(int, corrections);
    AppPropertyScope scope{{"mintransformsize", settings.at(0)},
                           {"maxtransformsize", settings.at(1)},
                           {"minoverlap", settings.at(2)},
                           {"maxoverlap", settings.at(3)}};
    // Each call expects one warning, and Qt Test fails the row if an expected warning does not
    // come. A row with two corrections must therefore log two warnings as well as list two
    // corrections.
    for (int i = 0; i < corrections; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is used$")));
    const TransformValueLimits read = TransformValueLimits::read();
    // For a minimum of 64 and a maximum of 32, the maximum size is raised to 64. The configured
    // longest transform was 32 x 4 = 128 points, so the padding comes down to 128 / 64 = 2, which
    // is the second correction.
    QCOMPARE((QList<int>{read.minSize, read.maxSize, read.minZeroPadding, read.maxZeroPadding}), limits);
    QCOMPARE(read.corrections.size(), corrections);
    // Every list steps: each value above the one before.
    const QList<double> sizes = TransformValueLists::sizes(read.minSize, read.maxSize);
    QVERIFY(std::is_sorted(sizes.begin(), sizes.end()));
    QCOMPARE(sizes.last(), double(read.maxSize));
}

void TestDisplayPanel::samplingAndResolutionFields()
{
    makePanel();
    QLineEditExt* sampling = field(Field::SamplingSize);
    QCOMPARE(sampling->text(), QStringLiteral("2048"));
    QCOMPARE(sampling->unit(), QStringLiteral("samples"));
    QStringList steps;
    // Above 2048 a step is a quarter of 2048, that is 512, so four steps reach 4096. Below 2048
    // the quarter belongs to 1024, which is why the single step down further on lands on 1792,
    // only 256 lower.
    for (int i = 0; i < 4; ++i) {
        sampling->stepUp();
        steps << sampling->text();
    }
    QCOMPARE(steps, (QStringList{"2560", "3072", "3584", "4096"}));
    sampling->setValue(2048);
    sampling->stepDown();
    QCOMPARE(sampling->text(), QStringLiteral("1792"));
    type(sampling, QStringLiteral("3000"));
    // A size between two entries falls to the lower one: 3000 becomes 2560 although 3072 is
    // nearer.
    QCOMPARE(sampling->text(), QStringLiteral("2560"));

    QLineEditExt* resolution = field(Field::Resolution);
    QCOMPARE(resolution->text(), QStringLiteral("2"));
    // Pairs of typed and shown text. Paddings outside 1 to 4 move to the nearer limit: 7 becomes 4
    // and 0 becomes 1.
    const QList<QPair<QString, QString>> typed = {{"3", "3"}, {"7", "4"}, {"0", "1"}};
    for (const auto& entry : typed) {
        type(resolution, entry.first);
        QCOMPARE(resolution->text(), entry.second);
    }

    // Amplitudes take values beyond their ranges; the power range refuses
    // only negative widths.
    type(field(Field::MinAmplitude), QStringLiteral("-150"));
    QCOMPARE(field(Field::MinAmplitude)->text(), QStringLiteral("-150"));
    type(field(Field::PowerRange), QStringLiteral("-1"));
    // A negative width becomes zero, while 3 below is kept as typed even though the full power
    // range from -1 to 1 is only 2 wide.
    QCOMPARE(field(Field::PowerRange)->text(), QStringLiteral("0.00"));
    type(field(Field::PowerRange), QStringLiteral("3"));
    QCOMPARE(field(Field::PowerRange)->text(), QStringLiteral("3"));
    QCOMPARE(field(Field::DisplacementX)->unit(), QStringLiteral(" screen pixels"));
    QCOMPARE(field(Field::DisplacementY)->unit(), QStringLiteral("screen pixels"));
}

// Each row: bus values first ("low:-55" and the like), then one edit: a typed
// text ("MinAmplitude=-50"), a step ("SamplingSize+") or a slot by name
// ("slot:increaseWindow"); then the events the panel sent, in order, and
// optionally a field's text or unit afterwards ("MaxAmplitude=-49",
// "SamplingSize unit=...").
void TestDisplayPanel::edits_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("after");

    // The two amplitudes stay at least 1 apart, and the one being edited wins: typing -50 as the
    // minimum while the maximum is -55 moves the maximum to -49. Both values are sent on each
    // edit, even if only one has changed.
    QTest::newRow("min amplitude pushes max") << QStringList{"high:-55"} << "MinAmplitude=-50"
                                              << QStringList{"26 -50", "27 -49"} << QStringList{"MaxAmplitude=-49"};
    QTest::newRow("max amplitude pushes min") << QStringList{"low:-90"} << "MaxAmplitude=-100"
                                              << QStringList{"26 -101", "27 -100"}
                                              << QStringList{"MinAmplitude=-101"};
    QTest::newRow("amplitudes far apart") << QStringList{} << "MinAmplitude=-60" << QStringList{"26 -60", "27 -18"}
                                          << QStringList{"MaxAmplitude=-18"};
    // The field counts in powers of two around a gamma of 0.5: gamma = 0.5 x 2^value. So 0 gives
    // 0.5, 1 gives 1 and -1 gives 0.25.
    QTest::newRow("brightness 0") << QStringList{} << "BrightnessCurve=0" << QStringList{"28 0.5"} << QStringList{};
    QTest::newRow("brightness 1") << QStringList{} << "BrightnessCurve=1" << QStringList{"28 1"} << QStringList{};
    QTest::newRow("brightness -1") << QStringList{} << "BrightnessCurve=-1" << QStringList{"28 0.25"}
                                   << QStringList{};
    // The field shows per cent while the bus carries a fraction, and the one field feeds two
    // events, 29 and 30, with the same value.
    QTest::newRow("sharpness 50") << QStringList{} << "Sharpness=50" << QStringList{"29 0.5", "30 0.5"}
                                  << QStringList{};
    // The overlap follows the padding at four times its value, so a padding of 3 sends an overlap
    // of 12, and the published padding of 2 goes with 8.
    QTest::newRow("resolution 3") << QStringList{} << "Resolution=3" << QStringList{"2 W1 N2048 R3 O12"}
                                  << QStringList{};
    // The unit is worked out from the new size at 48000 Hz: 2560 / 48000 is about 53 ms, and 48000
    // / 2560 = 18.75 is shown as 19 Hz.
    QTest::newRow("sampling size up") << QStringList{} << "SamplingSize+" << QStringList{"2 W1 N2560 R2 O8"}
                                      << QStringList{"SamplingSize unit=samples (53ms/19Hz)"};
    QTest::newRow("displacement") << QStringList{} << "DisplacementX=12" << QStringList{"35 12 0"}
                                  << QStringList{};
    QTest::newRow("window box") << QStringList{} << "window:Hann" << QStringList{"2 W3 N2048 R2 O8"}
                                << QStringList{};
    QTest::newRow("colour map box") << QStringList{} << "colormap:Magma" << QStringList{"31 6"} << QStringList{};

    // The slots, each once, from the published state.
    const QList<QPair<const char*, QStringList>> slotRows = {
        {"toggleCompositeView", {"25 true"}},
        {"increaseColormap", {"31 1"}},
        {"decreaseColormap", {"31 3"}},
        {"increaseGamma", {"28 0.535887"}},
        {"decreaseGamma", {"28 0.466516"}},
        {"increaseLowestAmplitude", {"26 -87", "27 -18"}},
        {"decreaseLowestAmplitude", {"26 -93", "27 -18"}},
        {"increaseHighestAmplitude", {"26 -90", "27 -15"}},
        {"decreaseHighestAmplitude", {"26 -90", "27 -21"}},
        {"increaseSampling", {"2 W1 N2560 R2 O8"}},
        {"decreaseSampling", {"2 W1 N1792 R2 O8"}},
        {"increaseWindow", {"2 W0 N2048 R2 O8"}},
        {"decreaseWindow", {"2 W2 N2048 R2 O8"}},
        {"increaseResolution", {"2 W1 N2048 R3 O12"}},
        {"decreaseResolution", {"2 W1 N2048 R1 O4"}},
        {"increaseSharpness", {"29 0.1", "30 0.1"}},
        {"decreaseSharpness", {"29 0", "30 0"}},
    };
    // The steps in the table start from the shipped or published values. Amplitudes move by 3;
    // gamma moves by 0.1 on the field's scale, so 0.5 x 2^0.1 = 0.535887. For the colour map and
    // the window, "increase" goes up the list to a lower index, 2 to 1 and 1 to 0. Sharpness is
    // already 0, so a decrease stays there and is still sent.
    for (const auto& slot : slotRows)
        QTest::newRow(slot.first) << QStringList{} << QStringLiteral("slot:") + slot.first << slot.second
                                  << QStringList{};
    // At either end of a list the index cannot change, so no event is sent. Both ends are reached
    // by a bus event first.
    QTest::newRow("colour map up at the first entry") << QStringList{"colormap:0"} << "slot:increaseColormap"
                                                      << QStringList{} << QStringList{};
    QTest::newRow("window down at the last entry") << QStringList{"window:6"} << "slot:decreaseWindow"
                                                   << QStringList{} << QStringList{};
}

void TestDisplayPanel::edits()
{
    QFETCH(QStringList, before);
    QFETCH(QString, edit);
    QFETCH(QStringList, events);
    QFETCH(QStringList, after);

    makePanel();
    publishProject(*m_origin, false);
    // The values go through the bus, so the panel takes them over as if another part had sent
    // them. A window or colour map set this way can make the panel send an event itself, which the
    // clear below removes.
    for (const QString& value : before) {
        const QString name = value.section(QLatin1Char(':'), 0, 0);
        const double number = value.section(QLatin1Char(':'), 1).toDouble();
        if (name == QLatin1String("low"))
            m_origin->send(DisplayLowdBChange, float(number));
        else if (name == QLatin1String("high"))
            m_origin->send(DisplayHighdBChange, float(number));
        else if (name == QLatin1String("colormap"))
            m_origin->send(DisplayColormapChange, int(number));
        else if (name == QLatin1String("window"))
            m_origin->send(TransformChange, Transform(1, int(number), 2048, 8, 2));
    }
    m_recorder->log.clear();

    const QMetaEnum fields = QMetaEnum::fromType<Field>();
    if (edit.startsWith(QLatin1String("slot:"))) {
        // The slot is looked up by its name at run time, and the check catches a name that does
        // not exist. Panel and test share one thread, so the slot has finished before the log is
        // compared.
        QVERIFY(QMetaObject::invokeMethod(m_panel.get(), edit.mid(5).toLatin1().constData()));
    } else if (edit.startsWith(QLatin1String("window:"))) {
        m_panel->windowBox()->setCurrentText(edit.mid(7));
    } else if (edit.startsWith(QLatin1String("colormap:"))) {
        m_panel->colormapBox()->setCurrentText(edit.mid(9));
    } else if (edit.endsWith(QLatin1Char('+'))) {
        field(Field(fields.keyToValue(edit.chopped(1).toLatin1().constData())))->stepUp();
    } else {
        const int which = fields.keyToValue(edit.section(QLatin1Char('='), 0, 0).toLatin1().constData());
        // keyToValue gives -1 for an unknown field name, so a misspelt row fails here and does not
        // reach for a field that does not exist.
        QVERIFY(which >= 0);
        type(field(Field(which)), edit.section(QLatin1Char('='), 1));
    }
    // Compares the complete log, so an extra, missing or reordered event fails the row too.
    QCOMPARE(m_recorder->log, events);

    for (const QString& check : after) {
        if (check.contains(QLatin1String(" unit="))) {
            const int which = fields.keyToValue(check.section(QLatin1Char(' '), 0, 0).toLatin1().constData());
            QCOMPARE(field(Field(which))->unit(), check.section(QLatin1String("unit="), 1));
        } else {
            const int which = fields.keyToValue(check.section(QLatin1Char('='), 0, 0).toLatin1().constData());
            QCOMPARE(field(Field(which))->text(), check.section(QLatin1Char('='), 1));
        }
    }
}

// The project: 0 to 480000 samples, 0 to 24000 Hz (-24000 to 24000
// complex); the published area 48000+96000 1000+5000, power -1 to 1.
// Edits: "StartTime=200000" typed, "TimeLength+" a step, "TimeLength+ctrl"
// a step with Ctrl held; "area:t,f,tl,fl" and "power:lo,hi" set the kept
// values from the bus first.
void TestDisplayPanel::ranges_data()
{
    QTest::addColumn<bool>("complex");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<QStringList>("events");

    const QString unchangedArea = QStringLiteral("33 48000+96000 1000+5000");
    const QString fullPower = QStringLiteral("34 -1 1");
    // A plain step in time is one second, 48000 samples, and with Ctrl a tenth of it: 96000 + 4800
    // = 100800. Frequencies move by 100 Hz, or by 10 Hz with Ctrl. An edit of any range field here
    // sends area and power together.
    QTest::newRow("time length step") << false << QStringList{"TimeLength+"}
                                      << QStringList{"33 48000+144000 1000+5000", fullPower};
    QTest::newRow("time length step with ctrl") << false << QStringList{"TimeLength+ctrl"}
                                                << QStringList{"33 48000+100800 1000+5000", fullPower};
    // Moving the start keeps the end at 144000, so the length shrinks to 48000. The bottom
    // frequency works in the same way: 990 + 5010 is still 6000.
    QTest::newRow("start time step keeps the end") << false << QStringList{"StartTime+"}
                                                   << QStringList{"33 96000+48000 1000+5000", fullPower};
    QTest::newRow("bottom frequency down with ctrl keeps the top")
        << false << QStringList{"BottomFrequency-ctrl"} << QStringList{"33 48000+96000 990+5010", fullPower};
    QTest::newRow("top frequency step") << false << QStringList{"TopFrequency+"}
                                        << QStringList{"33 48000+96000 1000+5100", fullPower};
    // Ends typed in the wrong order are swapped, not refused. An end of 24000 before the start at
    // 48000 gives 24000 to 48000, and a start of 200000 after the end at 144000 gives 144000 to
    // 200000.
    QTest::newRow("end before start") << false << QStringList{"EndTime=24000"}
                                      << QStringList{"33 24000+24000 1000+5000", fullPower};
    QTest::newRow("start after end") << false << QStringList{"StartTime=200000"}
                                     << QStringList{"33 144000+56000 1000+5000", fullPower};
    QTest::newRow("cut at the project's end") << false << QStringList{"TimeLength=1000000"}
                                              << QStringList{"33 48000+432000 1000+5000", fullPower};
    // A kept time range that lies wholly outside the project brings back the whole project on both
    // axes, although the frequencies alone were valid. The power edit is what makes the panel send
    // the corrected area.
    QTest::newRow("outside the project") << false << QStringList{"area:600000,1000,1000,5000", "LowestPower=-0.5"}
                                         << QStringList{"33 0+480000 0+24000", "34 -0.5 1"};
    QTest::newRow("lock bottom real") << false << QStringList{"lockbottom", "TimeLength=96000"}
                                      << QStringList{"33 48000+96000 0+5000", fullPower};
    // With the lock on, a real project starts at 0 Hz. A complex one has its zero in the middle of
    // the band, so 5000 Hz are laid from -2500 to 2500.
    QTest::newRow("lock bottom complex centres") << true << QStringList{"lockbottom", "TimeLength=96000"}
                                                 << QStringList{"33 48000+96000 -2500+5000", fullPower};
    QTest::newRow("complex without lock") << true << QStringList{"BottomFrequency=-3000"}
                                          << QStringList{"33 48000+96000 -3000+9000", fullPower};
    // The edit is applied first and the centring after it: -0.2 to 0.6 is 0.8 wide, and laid
    // around zero that gives -0.4 to 0.4.
    QTest::newRow("lock centre") << false << QStringList{"lockcentre", "power:-1,0.6", "LowestPower=-0.2"}
                                 << QStringList{unchangedArea, "34 -0.4 0.4"};
    // Editing the width keeps the lower end, so -0.5 with a width of 1 ends at 0.5. A width of
    // zero or an upper end below the lower one, in the next two rows, brings back the full range;
    // power ends are not swapped as time ends are.
    QTest::newRow("power range") << false << QStringList{"power:-0.5,1", "PowerRange=1"}
                                 << QStringList{unchangedArea, "34 -0.5 0.5"};
    QTest::newRow("power range 0") << false << QStringList{"power:-0.5,1", "PowerRange=0"}
                                   << QStringList{unchangedArea, fullPower};
    QTest::newRow("highest below lowest") << false << QStringList{"power:0.5,1", "HighestPower=0.2"}
                                          << QStringList{unchangedArea, fullPower};
    // A positive span too thin to show widens to one sample, one bin of the
    // transform (48000 / 4096 Hz) or the amplitude fields' step.
    QTest::newRow("a frequency range below one bin") << false << QStringList{"FrequencyRange=0.001"}
                                                     << QStringList{"33 48000+96000 1000+11.7188", fullPower};
    QTest::newRow("slivers of time and frequency") << false << QStringList{"area:48000,1000,0.25,1e-300",
                                                                            "LowestPower=-1"}
                                                   << QStringList{"33 48000+1 1000+11.7188", fullPower};
    // One bin above 23999.9999 Hz would leave the band, so the range keeps the top at 24000 and
    // extends down: 24000 - 11.71875 = 23988.28125.
    QTest::newRow("a sliver at the top of the band grows downwards")
        << false << QStringList{"area:48000,23999.9999,96000,1e-9", "LowestPower=-1"}
        << QStringList{"33 48000+96000 23988.3+11.7188", fullPower};
    // The step is 0.01, so a range of 0.0001 from -0.5 grows to end at -0.49.
    QTest::newRow("a power range below the step") << false << QStringList{"power:-0.5,-0.4999", "LowestPower=-0.5"}
                                                  << QStringList{unchangedArea, "34 -0.5 -0.49"};
}

void TestDisplayPanel::ranges()
{
    QFETCH(bool, complex);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, events);

    DisplayPanel* panel = makePanel();
    panel->show();
    // The Ctrl steps need a real window to send the key to, so the panel must be exposed before
    // the first edit.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    publishProject(*m_origin, complex);
    const QMetaEnum fields = QMetaEnum::fromType<Field>();
    auto numbers = [](const QString& text) {
        QList<double> values;
        for (const QString& part : text.split(QLatin1Char(',')))
            values << part.toDouble();
        return values;
    };
    // Lock, area and power entries only prepare the state. An edit clears the log just before it
    // acts, so the comparison at the end sees the events of the last edit alone.
    for (const QString& edit : edits) {
        if (edit == QLatin1String("lockbottom")) {
            m_origin->send(DisplayLockBottomTo0Enable, true);
        } else if (edit == QLatin1String("lockcentre")) {
            m_origin->send(DisplayLockCenterTo0Enable, true);
        } else if (edit.startsWith(QLatin1String("area:"))) {
            const QList<double> v = numbers(edit.mid(5));
            m_origin->send(DisplayAreaChange, Area{v[0], v[1], v[2], v[3]});
        } else if (edit.startsWith(QLatin1String("power:"))) {
            const QList<double> v = numbers(edit.mid(6));
            m_origin->send(DisplayPowerChange, FRange{v[0], v[1]});
        } else if (edit.contains(QLatin1Char('='))) {
            m_recorder->log.clear();
            const int which = fields.keyToValue(edit.section(QLatin1Char('='), 0, 0).toLatin1().constData());
            QVERIFY(which >= 0);
            type(field(Field(which)), edit.section(QLatin1Char('='), 1));
        } else {
            m_recorder->log.clear();
            const bool ctrl = edit.endsWith(QLatin1String("ctrl"));
            // The suffix "ctrl" and the sign before it take five characters, a plain sign one.
            // "TimeLength+ctrl" thus yields the name "TimeLength", and the fifth character from
            // the end is the direction.
            const QString name = ctrl ? edit.chopped(5) : edit.chopped(1);
            const bool up = (ctrl ? edit.at(edit.size() - 5) : edit.back()) == QLatin1Char('+');
            const int which = fields.keyToValue(name.toLatin1().constData());
            QVERIFY(which >= 0);
            setCtrl(*panel, ctrl);
            up ? field(Field(which))->stepUp() : field(Field(which))->stepDown();
            setCtrl(*panel, false);
        }
    }
    QCOMPARE(m_recorder->log, events);
}

// Texts that read as no time or no finite frequency change nothing, and
// the field shows the kept area again.
void TestDisplayPanel::refusedRangeTexts_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("time nan") << "StartTime" << "nan" << "48000";
    // 1e300 is a valid number but lies past any sample position, so it is refused, unlike 1000000
    // in the ranges test, which is cut at the project's end. 1e400 exceeds what a double can hold
    // and is not finite.
    QTest::newRow("time past every position") << "TimeLength" << "1e300" << "96000";
    QTest::newRow("frequency nan") << "BottomFrequency" << "nan" << "1000";
    QTest::newRow("frequency overflowing") << "TopFrequency" << "1e400" << "6000";
}

void TestDisplayPanel::refusedRangeTexts()
{
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    makePanel();
    publishProject(*m_origin, false);
    m_recorder->log.clear();
    QLineEditExt* edited = field(Field(QMetaEnum::fromType<Field>().keyToValue(fieldName.toLatin1().constData())));
    type(edited, text);
    QCOMPARE(m_recorder->log, QStringList());
    QCOMPARE(edited->text(), shown);
    // The kept area is untouched: the next step starts from it.
    field(Field::TimeLength)->stepUp();
    // 96000 + 48000 shows that the step started from the kept length and not from the refused
    // text. Only the first event is looked at, since the power range follows it; value(0) gives an
    // empty string if nothing was sent.
    QCOMPARE(m_recorder->log.value(0), QStringLiteral("33 48000+144000 1000+5000"));
}

// A bus event that changes a combo box or the composite button makes the
// panel send its own event again after the delivery; the others nothing.
void TestDisplayPanel::busEchoes_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("heard");

    // The first entry is Origin's own event and the second is the panel's. Qt's buttons and combo
    // boxes signal only real changes, which is why the row that sets the state already present
    // hears one event.
    QTest::newRow("composite on") << "composite:true" << QStringList{"25 true", "25 true"};
    QTest::newRow("composite unchanged") << "composite:false" << QStringList{"25 false"};
    // The size changes to 4096 as well, and the panel's repeat must already carry it. Sending the
    // old size would undo what the other part has just set.
    QTest::newRow("transform with another window") << "window:3"
                                                   << QStringList{"2 W3 N4096 R2 O8", "2 W3 N4096 R2 O8"};
    QTest::newRow("transform with the same window") << "window:1" << QStringList{"2 W1 N4096 R2 O8"};
    QTest::newRow("another colour map") << "colormap:6" << QStringList{"31 6", "31 6"};
    QTest::newRow("the same colour map") << "colormap:2" << QStringList{"31 2"};
    QTest::newRow("a map without entry") << "colormap:-2" << QStringList{"31 -2"};
    QTest::newRow("a display value") << "low:-70" << QStringList{"26 -70"};
}

void TestDisplayPanel::busEchoes()
{
    QFETCH(QString, event);
    QFETCH(QStringList, heard);
    DisplayPanel* panel = makePanel();
    publishProject(*m_origin, false);
    m_recorder->log.clear();

    const QString name = event.section(QLatin1Char(':'), 0, 0);
    const QString value = event.section(QLatin1Char(':'), 1);
    if (name == QLatin1String("composite"))
        m_origin->send(DisplayCompositeEnable, value == QLatin1String("true"));
    else if (name == QLatin1String("window"))
        m_origin->send(TransformChange, Transform(1, value.toInt(), 4096, 8, 2));
    else if (name == QLatin1String("colormap"))
        m_origin->send(DisplayColormapChange, value.toInt());
    else
        m_origin->send(DisplayLowdBChange, value.toFloat());
    // Compared directly after the send, so the panel's own event must have arrived before send
    // returned, without a turn of the event loop.
    QCOMPARE(m_recorder->log, heard);

    if (event == QLatin1String("composite:true")) {
        QVERIFY(panel->compositeButton()->isChecked());
        QVERIFY(panel->colormapBox()->isEnabled());
    } else if (event == QLatin1String("colormap:-2")) {
        // A map the box does not offer clears the selection and is not answered; an answer would
        // replace the other part's choice.
        QCOMPARE(panel->colormapBox()->currentIndex(), -1);
    } else if (name == QLatin1String("window")) {
        QCOMPARE(field(Field::SamplingSize)->text(), QStringLiteral("4096"));
        QCOMPARE(panel->windowBox()->currentIndex(), value.toInt());
    }
}

void TestDisplayPanel::busShowsValues()
{
    DisplayPanel* panel = makePanel();
    // Until a project is published the range fields stay empty, X and Y show 0.
    QCOMPARE(field(Field::StartTime)->text(), QString());
    QCOMPARE(field(Field::LowestPower)->text(), QString());
    QCOMPARE(field(Field::DisplacementX)->text(), QStringLiteral("0"));

    publishProject(*m_origin, false);
    m_origin->send(DisplayGammaChange, 0.25f);
    m_origin->send(DisplayFreqSharpenChange, 0.3f);
    m_origin->send(DisplayDisplacementChange, QVector2D(4.0f, -6.0f));
    // The inverse of the typed direction: 0.25 = 0.5 x 2^-1 is shown as -1.0, and a sharpness of
    // 0.3 as 30 per cent.
    QCOMPARE(field(Field::BrightnessCurve)->text(), QStringLiteral("-1.0"));
    QCOMPARE(field(Field::Sharpness)->text(), QStringLiteral("30"));
    QCOMPARE(field(Field::StartTime)->text(), QStringLiteral("48000"));
    QCOMPARE(field(Field::EndTime)->text(), QStringLiteral("144000"));
    QCOMPARE(field(Field::TopFrequency)->text(), QStringLiteral("6000"));
    QCOMPARE(field(Field::DisplacementY)->text(), QStringLiteral("-6"));
    // The unit gains its figures once a sample rate is known: 2048 / 48000 is about 43 ms and
    // 48000 / 2048 about 23 Hz.
    QCOMPARE(field(Field::SamplingSize)->unit(), QStringLiteral("samples (43ms/23Hz)"));
    QVERIFY(field(Field::StartTime)->unit().endsWith(Convert::timeUnitSuffix(Convert::TimeSamples)));

    // Reset Wave Range sends -1 to 1 to every listener, the panel too.
    m_recorder->log.clear();
    panel->resetButton(DisplayPanel::WaveRangeSection)->click();
    // The panel hears its own event, which fills the three fields checked below. The log holds it
    // just once, so the panel shows the values without sending them again.
    QCOMPARE(m_recorder->log, QStringList{"34 -1 1"});
    QCOMPARE(field(Field::LowestPower)->text(), QStringLiteral("-1.00"));
    QCOMPARE(field(Field::HighestPower)->text(), QStringLiteral("1.00"));
    QCOMPARE(field(Field::PowerRange)->text(), QStringLiteral("2.00"));

    // An empty Project group clears the range and displacement fields.
    m_origin->send(LayerRootChange, LayerRoot(projectFormat(false)));
    for (Field which : {Field::LowestPower, Field::PowerRange, Field::HighestPower, Field::StartTime,
                        Field::TimeLength, Field::EndTime, Field::BottomFrequency, Field::FrequencyRange,
                        Field::TopFrequency, Field::DisplacementX, Field::DisplacementY})
        QVERIFY2(field(which)->text().isEmpty(), QMetaEnum::fromType<Field>().valueToKey(which));
    QCOMPARE(field(Field::MinAmplitude)->text(), QStringLiteral("-90"));
}

void TestDisplayPanel::withoutProject()
{
    makePanel();
    // An area alone does not make a project: with no format and no layers there are no bounds to
    // keep a range in, so edits, steps and the reset of the range fields must send nothing.
    m_origin->send(DisplayAreaChange, Area{48000.0, 1000.0, 96000.0, 5000.0});
    m_recorder->log.clear();
    type(field(Field::StartTime), QStringLiteral("1000"));
    field(Field::TimeLength)->stepUp();
    type(field(Field::LowestPower), QStringLiteral("-0.5"));
    m_panel->resetButton(DisplayPanel::TimeRangeSection)->click();
    QCOMPARE(m_recorder->log, QStringList());
    QCOMPARE(field(Field::SamplingSize)->unit(), QStringLiteral("samples"));
    QCOMPARE(field(Field::StartTime)->unit(), QString());
}

void TestDisplayPanel::resetAll()
{
    // Amplitude hidden and Window shown before; the shipped defaults say the opposite.
    AppPropertyScope settings{{"showamplitudesettings", false}, {"showwindowsettings", true}};
    DisplayPanel* panel = makePanel();
    publishProject(*m_origin, false);
    // Window, size, overlap and padding differ from the shipped values, so each reset that touches
    // the transform has something to change and shows up in the log.
    m_origin->send(TransformChange, Transform(1, 3, 4096, 4, 1));
    m_origin->send(DisplayAreaChange, Area{1000.0, 200.0, 2000.0, 300.0});
    m_origin->send(DisplayLowdBChange, -70.0f);
    m_origin->send(DisplayDisplacementChange, QVector2D(4.0f, 4.0f));
    // Emptied after the panel is built, because building it with a section hidden writes to the
    // store. The keys found later then come from the reset alone.
    userStore()->clear();
    m_recorder->log.clear();

    panel->resetAllAction()->trigger();

    // Indexed by the Section value, so this list must follow the order of that enumeration. It
    // states the shipped visibility, which the reset has to restore.
    const bool shown[DisplayPanel::SectionCount] = {true, true, false, true, true, false, true, true, false};
    for (int section = 0; section < DisplayPanel::SectionCount; ++section) {
        QCOMPARE(panel->sectionAction(Section(section))->isChecked(), shown[section]);
        QCOMPARE(panel->resetButton(Section(section))->isHidden(), !shown[section]);
    }
    // Only the two sections whose visibility really changed are written; the others already
    // matched the defaults and leave no key behind.
    QCOMPARE(userStore()->allKeys(), (QStringList{"showamplitudesettings", "showwindowsettings"}));
    QCOMPARE(userStore()->value("showamplitudesettings"), QVariant(true));
    QCOMPARE(userStore()->value("showwindowsettings"), QVariant(false));

    // All nine sections reset, in section order.
    QCOMPARE(m_recorder->log, (QStringList{
                                  "26 -90", "27 -18", "26 -90", // Amplitude: the edit, then the reset's own
                                  "26 -90", "27 -18", "27 -18",
                                  "28 0.5", "28 0.5",                                   // Brightness Curve
                                  "2 W1 N4096 R1 O4", "2 W1 N4096 R1 O4",               // Window
                                  "2 W1 N2048 R1 O4", "2 W1 N2048 R1 O4",               // Sampling
                                  "2 W1 N2048 R2 O8", "2 W1 N2048 R2 O8",               // Resolution
                                  "29 0", "30 0", "29 0", "30 0",                       // Sharpness
                                  "34 -1 1",                                            // Wave Range
                                  "33 0+480000 200+300", "34 -1 1",                     // Time Range
                                  "33 0+480000 0+24000", "34 -1 1",                     // Frequency Range
                                  "35 0 0",                                             // 3D Range
                              }));
    QCOMPARE(field(Field::MinAmplitude)->text(), QStringLiteral("-90"));
    QCOMPARE(field(Field::DisplacementX)->text(), QStringLiteral("0"));
    QCOMPARE(panel->windowBox()->currentText(), QStringLiteral("Blackman-Harris"));

    // A right-click on any reset button offers "Reset All Settings".
    QToolButton* reset = panel->resetButton(DisplayPanel::SamplingSection);
    QCOMPARE(reset->contextMenuPolicy(), Qt::CustomContextMenu);
    // The signal is emitted directly, in place of a real right-click; with the custom policy
    // checked above, Qt would raise it for such a click.
    emit reset->customContextMenuRequested(QPoint(2, 2));
    // The popup is reached as the parent of its action. The check stops the test if the parent is
    // not a menu, before the pointer is used.
    auto* popup = qobject_cast<QMenu*>(panel->resetAllSettingsAction()->parent());
    QVERIFY(popup);
    // Waits with the event loop running, as the menu need not be on the screen right after the
    // signal. It is then hidden so that no open popup remains when the panel is deleted.
    QTRY_VERIFY(popup->isVisible());
    popup->hide();
}

// Supplies a main function with a QApplication, which the widgets need. The moc output is included
// below it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDisplayPanel)
#include "tst_displaypanel.moc"
