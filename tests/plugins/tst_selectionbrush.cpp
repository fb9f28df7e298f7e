// What the selection brush paints. With spectra of known bins in place of
// the edit manager's buffers: replace, add and subtract per cell, the modes
// the keys choose, the footprints of a drag, the hover preview and its
// bound, the pen pressure and the refusals. Through the edit manager: a
// stroke and "Deselect", each one history step.
//
// Transform: 2048 samples, overlap 8 (hop 256), zero padding 2, at 48 kHz,
// so bin b is b x 11.71875 Hz and frame f is centred on sample f x 256.
// The brush is the default one at 100 samples and 40 Hz per pixel (a = 6,
// b = 54) unless a case sets another.

#include "tests/plugins/BrushBar.h"
#include "tests/plugins/FakeSpectrum.h"
#include "tests/support/EditFixture.h"

#include <QPainterPath>

using namespace edittest;
using namespace BrushBar;

namespace {

constexpr int Hop = 256;
constexpr double BinHz = 48000.0 / 4096.0;

enum Mode { ReplaceMode, AddMode, SubtractMode };

MouseEvent record(const MouseEvent& previous, int frame, int bin, float pressure, int modifiers = 0)
{
    MouseEvent event = previous;
    event.advance(double(frame) * Hop, bin * BinHz, 0.0, 0.0, 100.0, 40.0, pressure, modifiers);
    return event;
}

float magnitude(FakeSpectrum& spectrum, int frame, int channel, int bin)
{
    return spectrum.magnitude(frame, channel, bin);
}

} // namespace

class TestSelectionBrush : public QObject, public EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void strokeKeepsTheStrongerOrTheWeaker_data();
    void strokeKeepsTheStrongerOrTheWeaker();
    void modifiersChooseTheModeForOneRecord();
    void dragPaintsFootprintsHalfAWidthApart();
    void hoverPreviewsTheChange_data();
    void hoverPreviewsTheChange();
    void penPressureScalesTheCopy();
    void refused_data();
    void refused();
    void strokeAndDeselectAreHistorySteps();
    void strokeLosingItsLayerEndsItsStep();

private:
    // Runs the records directly on the tool; true answers and cursors.
    QList<bool> run(const QList<MouseEvent>& events, QList<Qt::CursorShape>* cursors = nullptr,
                    QPainterPath* drawing = nullptr);
    void useFakes();
    int checkedMode() const;
    // The active spectrum `level` in every cell (both parts), the selection
    // `held` in every cell.
    void fill(float level, float held);

    QPluginLoader m_brushLoader{QStringLiteral(KORVANE_DORVEL_PLUGIN)};
    IToolPlugin* m_brush = nullptr;
    std::unique_ptr<FakeSpectrum> m_active;
    std::unique_ptr<FakeSpectrum> m_selection;
    std::unique_ptr<FakeSpectrum> m_selectionPreview;
    std::unique_ptr<FakeSpectrum> m_activePreview;
};

void TestSelectionBrush::initTestCase()
{
    loadFixtureTool();
    m_brush = loadTool(m_brushLoader);
    QVERIFY2(m_brush, qPrintable(m_brushLoader.errorString()));
    m_tool = m_brush;
}

void TestSelectionBrush::init()
{
    for (auto* fake : {&m_active, &m_selection, &m_selectionPreview, &m_activePreview})
        *fake = std::make_unique<FakeSpectrum>(2, -120, 520, 200);
    Setup setup;
    setup.attachTool = true;
    buildProject(setup);
}

void TestSelectionBrush::cleanup()
{
    m_brush->resetSettings();
    menuAction(m_brush, QStringLiteral("Deselect"))->setChecked(false);
    qApp->setProperty("wysiwyglimit", QStringLiteral("2000000"));
    tearDownProject();
}

void TestSelectionBrush::useFakes()
{
    m_brush->activeBuffer = m_active.get();
    m_brush->selectionBuffer = m_selection.get();
    m_brush->selectionPreviewBuffer = m_selectionPreview.get();
    m_brush->activePreviewBuffer = m_activePreview.get();
}

void TestSelectionBrush::fill(float level, float held)
{
    for (int frame = 0; frame < 200; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            for (int bin = 0; bin <= 200; ++bin) {
                m_active->set(frame, channel, bin, Complex{level, level});
                m_selection->set(frame, channel, bin, Complex{held, 0.0f});
            }
        }
    }
}

int TestSelectionBrush::checkedMode() const
{
    for (ModeEntry entry : {Replace, Add, Subtract}) {
        if (modeButton(m_brush, entry)->isChecked())
            return int(entry);
    }
    return -1;
}

QList<bool> TestSelectionBrush::run(const QList<MouseEvent>& events, QList<Qt::CursorShape>* cursors,
                                    QPainterPath* drawing)
{
    QList<bool> results;
    QPainterPath path;
    for (MouseEvent event : events) {
        QCursor cursor;
        results << m_brush->execute(&event, &cursor, drawing ? drawing : &path, nullptr, -1);
        if (cursors)
            *cursors << cursor.shape();
    }
    return results;
}

void TestSelectionBrush::strokeKeepsTheStrongerOrTheWeaker_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("centre");     // what the centre cell holds after the click
    QTest::addColumn<float>("corner");     // a cell of weight 0 inside the footprint's square
    QTest::addColumn<float>("elsewhere");  // a cell outside the footprint
    // Active bins of magnitude 1 (1 + 1i / sqrt 2 each part), selection 2 (or 0.5) everywhere.
    QTest::newRow("replace: cleared, then the copy") << 0 << 1.0f << 0.0f << 0.0f;
    QTest::newRow("add: the stronger stays") << int(Qt::ShiftModifier) << 2.0f << 2.0f << 2.0f;
    QTest::newRow("subtract at full strength leaves 0") << int(Qt::AltModifier) << 0.0f << 1.0f << 2.0f;
}

void TestSelectionBrush::strokeKeepsTheStrongerOrTheWeaker()
{
    QFETCH(int, modifiers);
    QFETCH(float, centre);
    QFETCH(float, corner);
    QFETCH(float, elsewhere);
    useFakes();
    type(m_brush, Hardness, QStringLiteral("100"));
    fill(float(M_SQRT1_2), 2.0f);
    MouseEvent event;
    const QList<bool> results = run({event = record(event, 100, 100, 1.0f, modifiers),
                                     event = record(event, 100, 100, 0.0f, modifiers)});
    QCOMPARE(results, (QList<bool>{false, true}));
    for (int channel = 0; channel < 2; ++channel) {
        COMPARE_NEAR(magnitude(*m_selection, 100, channel, 100), centre, 1e-6);
        COMPARE_NEAR(magnitude(*m_selection, 106, channel, 154), corner, 1e-6);
        COMPARE_NEAR(magnitude(*m_selection, 107, channel, 100), elsewhere, 1e-6);
    }

    // With a weaker selection, add takes the copy where it is stronger.
    if (modifiers == int(Qt::ShiftModifier)) {
        fill(float(M_SQRT1_2), 0.5f);
        run({event = record(event, 100, 100, 1.0f, modifiers)});
        COMPARE_NEAR(magnitude(*m_selection, 100, 0, 100), 1.0f, 1e-6);
        COMPARE_NEAR(magnitude(*m_selection, 106, 0, 154), 0.5f, 1e-6);
    }
}

void TestSelectionBrush::modifiersChooseTheModeForOneRecord()
{
    useFakes();
    QTest::mouseClick(modeButton(m_brush, Add), Qt::LeftButton);
    const QList<QPair<int, int>> steps = {
        {0, AddMode},
        {int(Qt::AltModifier), SubtractMode},
        {int(Qt::ShiftModifier | Qt::AltModifier), SubtractMode},
        {0, AddMode},
        {int(Qt::ControlModifier | Qt::AltModifier), ReplaceMode},
        {int(Qt::ControlModifier), ReplaceMode},
        {int(Qt::ShiftModifier), AddMode},
        {0, AddMode},
    };
    MouseEvent event;
    for (const auto& [modifiers, mode] : steps) {
        run({event = record(event, 100, 100, 0.0f, modifiers)});
        QCOMPARE(checkedMode(), mode);
    }
    // The reset chooses replace for good.
    m_brush->resetSettings();
    run({event = record(event, 100, 100, 0.0f)});
    QCOMPARE(checkedMode(), int(ReplaceMode));
}

void TestSelectionBrush::dragPaintsFootprintsHalfAWidthApart()
{
    useFakes();
    // Five frames by five bins: a = b = 2.
    box(m_brush, Unit)->setCurrentIndex(1);
    type(m_brush, Width, QString::number(5.0 * Hop / 48000.0, 'f', 6));
    type(m_brush, Height, QString::number(5.0 * BinHz, 'f', 3));
    MouseEvent event;
    run({event = record(event, 10, 85, 1.0f)});
    QCOMPARE(m_selection->writes(), 25 * 2);
    // Ten half widths in frames: 11 footprints, every cell written.
    run({event = record(event, 30, 85, 1.0f)});
    QCOMPARE(m_selection->writes(), 25 * 2 + 11 * 25 * 2);
    std::set<int> frames;
    for (int frame = 10; frame <= 32; ++frame)
        frames.insert(frame);
    frames.insert(8);
    frames.insert(9);
    QCOMPARE(m_selection->writtenFrames(1), frames);
}

void TestSelectionBrush::hoverPreviewsTheChange_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<float>("pressure");
    QTest::addColumn<float>("raised");  // the change where the selection holds 0.5 (channel 0)
    QTest::addColumn<float>("strong");  // the change where it holds 3 (channel 1)
    QTest::addColumn<bool>("outlined");
    // 2 channels x 3200 samples x overlap 8 x zero padding 2 = 102400.
    QTest::newRow("replace") << 0 << QVariant("102401") << 0.0f << 1.5f << 0.0f << true;
    QTest::newRow("subtract") << int(Qt::AltModifier) << QVariant("102401") << 0.0f << -0.5f << -3.0f << true;
    QTest::newRow("at the limit: outline only") << 0 << QVariant("102400") << 0.0f << 0.0f << 0.0f << true;
    QTest::newRow("pointer outside") << 0 << QVariant("102401") << -1.0f << 0.0f << 0.0f << false;
}

void TestSelectionBrush::hoverPreviewsTheChange()
{
    QFETCH(int, modifiers);
    QFETCH(QVariant, limit);
    QFETCH(float, pressure);
    QFETCH(float, raised);
    QFETCH(float, strong);
    QFETCH(bool, outlined);
    useFakes();
    qApp->setProperty("wysiwyglimit", limit);
    // The centre at full weight (hardness 50): the copy is the active bin.
    m_active->set(100, 0, 100, Complex{2.0f, 0.0f});
    m_selection->set(100, 0, 100, Complex{0.5f, 0.0f});
    m_active->set(100, 1, 100, Complex{2.0f, 0.0f});
    m_selection->set(100, 1, 100, Complex{3.0f, 0.0f});
    m_selectionPreview->set(20, 0, 20, Complex{1.0f, 0.0f});

    MouseEvent event;
    QList<Qt::CursorShape> cursors;
    QPainterPath drawing;
    QCOMPARE(run({event = record(event, 100, 100, pressure, modifiers)}, &cursors, &drawing), QList<bool>{false});
    QCOMPARE(cursors, QList<Qt::CursorShape>{Qt::BlankCursor});
    QCOMPARE(m_selectionPreview->bin(20, 0, 20).re, 0.0f);
    const bool previewed = raised != 0.0f || strong != 0.0f;
    QCOMPARE(m_selectionPreview->writes(), previewed ? 13 * 109 * 2 : 0);
    QCOMPARE(m_selectionPreview->bin(100, 0, 100).re, raised);
    QCOMPARE(m_selectionPreview->bin(100, 1, 100).re, strong);
    QCOMPARE(m_selection->writes(), 0);
    QCOMPARE(drawing.isEmpty(), !outlined);
    if (outlined)
        QCOMPARE(drawing.boundingRect(), QRectF(100.0 * Hop - 1600.0, 100 * BinHz - 640.0, 3200.0, 1280.0));
}

void TestSelectionBrush::penPressureScalesTheCopy()
{
    useFakes();
    m_active->set(100, 0, 100, Complex{2.0f, 0.0f});
    MouseEvent event;
    run({event = record(event, 100, 100, 0.25f)});
    QCOMPARE(m_selection->bin(100, 0, 100).re, 0.5f);
    penButton(m_brush)->setChecked(false);
    run({event = record(event, 100, 100, 0.0f), event = record(event, 100, 100, 0.25f)});
    QCOMPARE(m_selection->bin(100, 0, 100).re, 2.0f);
}

void TestSelectionBrush::refused_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("muted active layer") << 0;
    QTest::newRow("no channel heard") << 1;
    QTest::newRow("no buffer for the preview") << 2;
    QTest::newRow("hop of 0") << 3;
    QTest::newRow("sample rate not a number") << 4;
    QTest::newRow("no active layer") << 5;
}

void TestSelectionBrush::refused()
{
    QFETCH(int, fault);
    useFakes();
    fill(1.0f, 0.5f);
    menuAction(m_brush, QStringLiteral("Deselect"))->setChecked(true);
    switch (fault) {
    case 0: static_cast<Layer*>(m_layer.data())->m_enabled = false; break;
    case 1: m_brush->channelsMode.enabled.fill(false); break;
    case 2: m_brush->selectionPreviewBuffer = nullptr; break;
    case 3: m_brush->transformSettings.overlap = 4096; break;
    case 4: m_brush->format.sampleRate = std::nan(""); break;
    case 5: m_brush->activeLayer = nullptr; break;
    }
    QPainterPath drawing;
    drawing.addRect(1.0, 2.0, 3.0, 4.0);
    const QPainterPath kept = drawing;
    MouseEvent event;
    QList<Qt::CursorShape> cursors;
    const QList<bool> results = run({event = record(event, 100, 100, 0.0f), event = record(event, 100, 100, 1.0f),
                                     event = record(event, 100, 100, 0.0f)},
                                    &cursors, &drawing);
    QCOMPARE(results, (QList<bool>{false, false, false}));
    QCOMPARE(cursors, QVector<Qt::CursorShape>(3, Qt::ForbiddenCursor).toList());
    QCOMPARE(drawing, kept);
    QCOMPARE(m_selection->writes() + m_selectionPreview->writes(), 0);
    QCOMPARE(m_selection->clears(), 0);
    // Deselect waits for a record that can carry it out.
    QVERIFY(menuAction(m_brush, QStringLiteral("Deselect"))->isChecked());
}

void TestSelectionBrush::strokeAndDeselectAreHistorySteps()
{
    box(m_brush, Unit)->setCurrentIndex(1);
    type(m_brush, Width, QStringLiteral("0.05"));
    type(m_brush, Height, QStringLiteral("400"));
    MouseEvent event;
    for (float pressure : {0.0f, 1.0f, 0.0f}) {
        event = record(event, 47, 85, pressure);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Selection Brush")});
    QVERIFY(!selection()->isEmpty());
    // The 1 kHz sine of amplitude 0.5 at the centre of the stroke.
    const double selected = rms(readChannel(selection(), Range{47 * Hop - 256, 512}, 1));
    QVERIFY2(selected > 0.3 && selected < 0.4, qPrintable(QString::number(selected)));
    // Released, the pointer previews again; leaving the view ends that.
    QVERIFY(!root().layer(LayerRoot::SelectionPreview)->isEmpty());
    event = record(event, 47, 85, -1.0f);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    QVERIFY(root().layer(LayerRoot::SelectionPreview)->isEmpty());
    QCOMPARE(m_recorder->historyNames.size(), 1);

    QAction* deselect = menuAction(m_brush, QStringLiteral("Deselect"));
    deselect->setChecked(true);
    event = record(event, 47, 85, 0.0f);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    QCOMPARE(m_recorder->historyNames,
             (QStringList{QStringLiteral("Selection Brush"), QStringLiteral("Selection Brush")}));
    QVERIFY(selection()->isEmpty());
    QVERIFY(!deselect->isChecked());

    m_history->undo();
    QVERIFY(!selection()->isEmpty());
}

// The active layer is muted between the press and the release: the release
// is refused, but the step of what the press painted is still recorded, and
// undoing it leaves no selection behind.
void TestSelectionBrush::strokeLosingItsLayerEndsItsStep()
{
    box(m_brush, Unit)->setCurrentIndex(1);
    type(m_brush, Width, QStringLiteral("0.05"));
    type(m_brush, Height, QStringLiteral("400"));
    MouseEvent event;
    for (float pressure : {0.0f, 1.0f}) {
        event = record(event, 47, 85, pressure);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    QVERIFY(!selection()->isEmpty());
    static_cast<Layer*>(m_layer.data())->m_enabled = false;
    event = record(event, 47, 85, 0.0f);
    IEvent::send(nullptr, MousePositionChange, event, nullptr);
    QCOMPARE(m_recorder->lastCursor.shape(), Qt::ForbiddenCursor);
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Selection Brush")});
    m_history->undo();
    QVERIFY(selection()->isEmpty());
}

QTEST_MAIN(TestSelectionBrush)
#include "tst_selectionbrush.moc"
