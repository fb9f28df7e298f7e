/*
 * Checks inserting, deleting and cropping time in two ways. editsWithoutDialog hands a sample
 * range straight to editTimeBy and compares the layer's range, the step name and, for a crop, the
 * samples. timesOutOfReachChangeNothing goes through the dialog instead: it types texts in a given
 * time unit, accepts, and expects one warning and an untouched project. Both start from setUp,
 * which builds the project and sets the unit.
 */
#include "engine/DataManager.h"

#include "tests/support/EditFixture.h"
#include "core/Metatypes.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QtTest>

using namespace edittest;

namespace {

const qint64 Frames = 24000;

void run(DataManager* manager, DataManager::TimeEdit edit)
{
    switch (edit) {
    case DataManager::TimeEdit::Insert: manager->insertTime(); break;
    case DataManager::TimeEdit::Delete: manager->deleteTime(); break;
    case DataManager::TimeEdit::Crop: manager->cropTime(); break;
    }
}

// Finds an input by its object name and gives null if there is none. The callers use the result at
// once, so the dialogs have to keep the names "start" and "length".
QLineEditExt* field(QDialog* dialog, const char* name)
{
    return dialog->findChild<QLineEditExt*>(QLatin1String(name));
}

} // namespace

class TestTimeEdits : public QObject, private EditFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void editsWithoutDialog_data();
    void editsWithoutDialog();
    void timesOutOfReachChangeNothing_data();
    void timesOutOfReachChangeNothing();

private:
    void setUp(int timeUnit);
};

void TestTimeEdits::initTestCase()
{
    loadFixtureTool();
}

void TestTimeEdits::cleanup()
{
    tearDownProject();
}

// The unit is sent after the project is built and before a dialog opens, since it decides how
// typed texts are read. Clearing comes last, so historyNames starts empty.
void TestTimeEdits::setUp(int timeUnit)
{
    Setup setup;
    setup.frames = Frames;
    buildProject(setup);
    IEvent::send(nullptr, TimeUnitChange, timeUnit, nullptr);
    m_recorder->clear();
}

void TestTimeEdits::editsWithoutDialog_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<Range>("expected");
    QTest::addColumn<QString>("step");
    // The edit covers samples 4800 to 7200: inserting gives 24000 + 2400 = 26400 samples, deleting
    // 21600. A crop keeps its place, so the layer then starts at 4800 and not at 0.
    QTest::newRow("insert") << int(DataManager::TimeEdit::Insert) << Range{0, Frames + 2400} << "Insert Time";
    QTest::newRow("delete") << int(DataManager::TimeEdit::Delete) << Range{0, Frames - 2400} << "Delete Time";
    QTest::newRow("crop") << int(DataManager::TimeEdit::Crop) << Range{4800, 2400} << "Crop Time";
}

void TestTimeEdits::editsWithoutDialog()
{
    QFETCH(int, edit);
    QFETCH(Range, expected);
    QFETCH(QString, step);
    setUp(Convert::TimeSamples);
    const std::vector<float> before = samplesOf(m_layer);

    m_manager->editTimeBy(DataManager::TimeEdit(edit), Range{4800, 2400});
    QCOMPARE(m_layer->range(false), expected);
    QCOMPARE(m_recorder->historyNames, QStringList{step});
    // The samples of the two channels are interleaved, so sample 4800 is at index 9600 and the
    // kept part ends before index 14400. The copy in before is needed because the crop discards
    // the rest.
    if (DataManager::TimeEdit(edit) == DataManager::TimeEdit::Crop)
        QCOMPARE(samplesOf(m_layer), std::vector<float>(before.begin() + 4800 * 2, before.begin() + 7200 * 2));
}

// Typed texts that read as numbers but as no position: the command warns and
// leaves the project and the history as they were (a "nan" crop start once
// emptied the layer).
void TestTimeEdits::timesOutOfReachChangeNothing_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("length");
    const int crop = int(DataManager::TimeEdit::Crop);
    const int insert = int(DataManager::TimeEdit::Insert);
    const int remove = int(DataManager::TimeEdit::Delete);
    const int seconds = Convert::TimeSeconds;
    // A nan compares false with any bound, so a plain check for too small or too large lets it
    // through; inf and 1e300 are caught by such a check but have no sample position.
    QTest::newRow("crop nan start") << crop << seconds << "nan" << "0.05";
    QTest::newRow("crop inf start") << crop << seconds << "inf" << "0.05";
    QTest::newRow("crop 1e300 start") << crop << seconds << "1e300" << "0.05";
    QTest::newRow("crop -1e300 start") << crop << seconds << "-1e300" << "0.05";
    QTest::newRow("crop nan samples") << crop << int(Convert::TimeSamples) << "nan" << "100";
    QTest::newRow("crop nan clock") << crop << int(Convert::TimeDecimal) << "nan:00" << "0:01";
    // The number itself fits into 64 bits, so its digits alone are no reason to refuse it; the
    // position it stands for is.
    QTest::newRow("crop huge pixels") << crop << int(Convert::TimePixels) << "99999999999999999" << "4";
    QTest::newRow("insert inf custom length") << insert << int(Convert::TimeCustom) << "1" << "inf";
    QTest::newRow("insert 1e300 length") << insert << seconds << "0.1" << "1e300";
    QTest::newRow("delete -1e300 length") << remove << seconds << "0.1" << "-1e300";
    QTest::newRow("delete huge pixels length") << remove << int(Convert::TimePixels) << "1" << "-99999999999999999";
}

void TestTimeEdits::timesOutOfReachChangeNothing()
{
    QFETCH(int, edit);
    QFETCH(int, unit);
    QFETCH(QString, start);
    QFETCH(QString, length);
    setUp(unit);
    const Snapshot before = Snapshot::of(root());
    PromptRecorder prompts;

    QString title;
    // Has to exist before run, which returns once the dialog is closed. The title is kept because
    // the warning must carry the same one.
    TestSupport::ModalAnswer<> answer([&](QDialog* dialog) {
        title = dialog->windowTitle();
        field(dialog, "start")->setText(start);
        field(dialog, "length")->setText(length);
        dialog->accept();
    });
    run(m_manager.get(), DataManager::TimeEdit(edit));
    QVERIFY(answer.found());
    QVERIFY(Snapshot::of(root()) == before);
    QVERIFY(m_recorder->historyNames.isEmpty());
    // Comes before the indexing: on a mismatch QCOMPARE leaves the test, so requests[0] isn't read
    // from an empty list.
    QCOMPARE(prompts.requests.size(), 1);
    QCOMPARE(prompts.requests[0].kind, Prompt::Kind::Warning);
    QCOMPARE(prompts.requests[0].title, title);
    QCOMPARE(prompts.requests[0].text, QStringLiteral("The start or the length is out of range."));
}

QTEST_MAIN(TestTimeEdits)
#include "tst_timeedits.moc"
