/*
 * Checks the marker table dialog in two ways: built directly, to look at its rows, ids, file
 * import and export and layout, and opened through DataManager, to look at what reaches the event
 * bus. init() builds a new manager, project, recorders and temporary folder and replaces message
 * boxes and file choosers with callbacks. A test sets m_fileAnswer before it imports or exports,
 * then reads the warnings collected. Tests through the manager fill the project state, call
 * publish(), prepare a ModalAnswer and only then open the dialog, because it is modal.
 */
#include "engine/DataManager.h"
#include "dialogs/MarkerDialog.h"
#include "core/MarkerTable.h"

#include "tests/support/EditTestSupport.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/support/TestProject.h"

#include "widgets/Prompt.h"
#include "pluginapi/WindowType.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

SamplingFormat mono()
{
    return edittest::monoFormat();
}

// The dialog's constructor takes these settings; no test here compares a value derived from them.
TransformSettings transformSettings()
{
    TransformSettings settings;
    settings.type = 1;
    settings.window = int(WindowType::BlackmanHarris);
    settings.size = 2048;
    settings.overlap = 8;
    settings.zeroPadding = 2;
    return settings;
}

// A file that cannot be opened yields a null string, which compares equal to that of an empty
// file, so callers should compare with non-empty text.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// True only when every byte was accepted. The QFile closes as it leaves scope, which flushes its
// buffer, so the dialog can read the whole file as soon as this returns.
bool writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Columns 0 and 1 are position and length in both modes. Column 2 is the name for time markers,
// but the frequency for spectral ones, whose height is in column 3. The result is null when the
// cell holds no QLineEdit.
QLineEdit* field(const MarkerDialog& dialog, int row, int column)
{
    return qobject_cast<QLineEdit*>(dialog.table()->cellWidget(row, column));
}

// For time markers the vertical header shows the marker id, so this list gives both the ids and
// their row order.
QStringList rowHeaders(const MarkerDialog& dialog)
{
    QStringList headers;
    for (int row = 0; row < dialog.table()->rowCount(); ++row)
        headers << dialog.table()->verticalHeaderItem(row)->text();
    return headers;
}

using ModalAnswer = TestSupport::ModalAnswer<MarkerDialog>;

// Records the spectral marker lists published on the bus.
class SpectralListRecorder : public IEvent
{
public:
    SpectralListRecorder() : IEvent(QStringLiteral("SpectralListRecorder")) {}
    // Each notification appends one whole list, so the size of lists is the number of publications
    // and last() is the newest state.
    void onSpectralMarkerListChange(int, const SpectralMarkerList& markers) override { lists.append(markers); }
    QList<SpectralMarkerList> lists;
};

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a slot with the one of the same
// name ending in _data, calling it once per data row.
class TestMarkerDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and again before every data row, so no row sees markers,
    // files or warnings of an earlier one.
    void init();
    void cleanup();

    void failedFilesAreReported();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void idsContinueAfterTheLargest();
    void idsAfterTheLargestIntFillGaps();
    void deleteRemovesSelectedRows();
    void spectralExportImport();
    void okWithoutEditsPublishesNothing_data();
    void okWithoutEditsPublishesNothing();
    void editedCellsAreCommittedAsOneStep();
    void cancelLeavesTheListUnchanged();
    void spectralEditIsCommitted();
    void valueColumnsShowWholeTimes_data();
    void valueColumnsShowWholeTimes();

private:
    void publish(int timeUnit);

    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
    std::unique_ptr<SpectralListRecorder> m_spectral;
    std::unique_ptr<QTemporaryDir> m_folder;
    QList<Prompt::Request> m_warnings;
    QList<Prompt::FileRequest> m_fileRequests;
    // The path the next file prompt returns; empty stands for a chooser closed without a choice.
    QString m_fileAnswer;
};

void TestMarkerDialogs::init()
{
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(mono());
    m_recorder = std::make_unique<EventRecorder>();
    m_spectral = std::make_unique<SpectralListRecorder>();
    m_folder = std::make_unique<QTemporaryDir>();
    // If this check fails, Qt Test skips the test function, so no test runs without a folder to
    // write to.
    QVERIFY(m_folder->isValid());
    m_warnings.clear();
    m_fileRequests.clear();
    m_fileAnswer.clear();
    // Answers at once instead of showing a box, which would block the test run, and keeps the
    // request so that its text can be checked.
    Prompt::setResponder([this](const Prompt::Request& request) {
        m_warnings.append(request);
        return QMessageBox::Ok;
    });
    Prompt::setFileResponder([this](const Prompt::FileRequest& request) {
        m_fileRequests.append(request);
        return m_fileAnswer;
    });
}

// Runs after a failed test too. The responders capture this object and use its members, so they
// are taken out before anything is torn down.
void TestMarkerDialogs::cleanup()
{
    Prompt::setResponder({});
    Prompt::setFileResponder({});
    m_spectral.reset();
    m_recorder.reset();
    m_manager.reset();
    m_project.reset();
    m_folder.reset();
}

// Call it after filling the project state, since it sends that state out. The recorders are
// emptied last: the messages of this setup would otherwise be counted as results of the dialog
// under test.
void TestMarkerDialogs::publish(int timeUnit)
{
    m_project->publish();
    IEvent::send(nullptr, TimeUnitChange, timeUnit, nullptr);
    m_recorder->clear();
    m_spectral->lists.clear();
}

// ---------------------------------------------------------------------------
// Import and export

void TestMarkerDialogs::failedFilesAreReported()
{
    publish(Convert::TimeSamples);
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeSamples);
    dialog.setMarkers({Marker(1, Range{100, 0}, QStringLiteral("kept"))});

    // Export into a folder that does not exist: a warning, no file.
    m_fileAnswer = m_folder->filePath(QStringLiteral("missing/out.csv"));
    dialog.exportFile();
    QCOMPARE(m_fileRequests.size(), 1);
    QCOMPARE(m_fileRequests[0].mode, Prompt::FileMode::Save);
    QCOMPARE(m_fileRequests[0].caption, QStringLiteral("Export Markers"));
    QCOMPARE(m_fileRequests[0].filter, QStringLiteral("TXT/CSV (*.csv)"));
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY(m_warnings[0].text.contains(m_fileAnswer));
    QVERIFY(!QFile::exists(m_fileAnswer));

    // Import of a file that is not there: a warning, the table unchanged.
    m_fileAnswer = m_folder->filePath(QStringLiteral("absent.csv"));
    dialog.importFile();
    QCOMPARE(m_fileRequests.last().mode, Prompt::FileMode::Open);
    QCOMPARE(m_fileRequests.last().caption, QStringLiteral("Import Markers"));
    QCOMPARE(m_warnings.size(), 2);
    QCOMPARE(dialog.table()->rowCount(), 1);

    // No file chosen: nothing happens.
    m_fileAnswer.clear();
    // The prompts are still asked and recorded here; with an empty path neither call may warn or
    // touch the table.
    dialog.importFile();
    dialog.exportFile();
    QCOMPARE(m_warnings.size(), 2);
    QCOMPARE(dialog.table()->rowCount(), 1);
}

// A file with a time out of reach, or too many lines, is refused whole with
// a warning: no row of it joins the table.
void TestMarkerDialogs::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("reason");
    const QString outOfRange = QStringLiteral("line 3 holds a time out of range");
    QTest::newRow("nan") << QByteArray("b\tnan\t0\n") << outOfRange;
    QTest::newRow("inf") << QByteArray("b\tinf\t0\n") << outOfRange;
    // 1e300 is a finite number, so a test for nan and infinity alone would let it through; it has
    // to fail a range check.
    QTest::newRow("1e300") << QByteArray("b\t1e300\t0\n") << outOfRange;
    QTest::newRow("-1e300") << QByteArray("b\t-1e300\t0\n") << outOfRange;
    QTest::newRow("nan length") << QByteArray("b\t0:02\tnan\n") << outOfRange;
    // Together with the good row already in the file this makes MaxRows + 1 markers, the smallest
    // count that must be refused.
    QTest::newRow("too many rows") << QByteArray("b\t0:02\t0\n").repeated(MarkerTable::MaxRows)
                                   << QStringLiteral("the file holds more than 10000 markers");
}

void TestMarkerDialogs::badFilesChangeNothing()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, reason);
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeSamples);
    dialog.setMarkers({Marker(1, Range{100, 0}, QStringLiteral("kept"))});
    m_fileAnswer = m_folder->filePath(QStringLiteral("bad.csv"));
    // The good row "a" comes first on purpose: an importer that added rows while reading would
    // leave it in the table before reaching the bad line.
    QVERIFY(writeText(m_fileAnswer, "Name\tStart\tDuration\na\t0:01\t0\n" + lines));

    dialog.importFile();
    QCOMPARE(m_warnings.size(), 1);
    QCOMPARE(m_warnings[0].title, QStringLiteral("Import Markers"));
    QCOMPARE(m_warnings[0].text, QStringLiteral("Cannot read the file \"%1\": %2").arg(m_fileAnswer, reason));
    // The outer parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(dialog.markers(), (MarkerList{Marker(1, Range{100, 0}, QStringLiteral("kept"))}));
}

// ---------------------------------------------------------------------------
// The dialog's table

void TestMarkerDialogs::idsContinueAfterTheLargest()
{
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeSamples);
    // An empty table starts numbering at 1.
    dialog.addRow();
    QCOMPARE(rowHeaders(dialog), QStringList{"1"});

    // Replaces the row added above. The largest id is 7, so the imported rows get 8 and 9; the
    // gaps below 7 stay unused and the negative id is kept as it is.
    dialog.setMarkers({Marker(3, Range{0, 0}, "a"), Marker(7, Range{0, 0}, "b"), Marker(-9, Range{0, 0}, "c")});
    const QString path = m_folder->filePath(QStringLiteral("in.csv"));
    // The two rows spell times differently, in full and as minutes and seconds. At 48000 samples
    // per second, 1 s becomes 48000, 0.5 s becomes 24000 and 2 s becomes 96000.
    QVERIFY(writeText(path, "Name\tStart\tDuration\nfirst\t00:00:01.000\t00:00:00.500\nsecond\t0:02\t0\n"));
    m_fileAnswer = path;
    dialog.importFile();
    QCOMPARE(rowHeaders(dialog), (QStringList{"3", "7", "-9", "8", "9"}));
    QCOMPARE(field(dialog, 3, 0)->text(), QStringLiteral("48000"));
    QCOMPARE(field(dialog, 3, 1)->text(), QStringLiteral("24000"));
    QCOMPARE(field(dialog, 3, 2)->text(), QStringLiteral("first"));
    dialog.addRow();
    QCOMPARE(rowHeaders(dialog).last(), QStringLiteral("10"));

    const MarkerList markers = dialog.markers();
    QCOMPARE(markers.size(), 6);
    QCOMPARE(markers[3], Marker(8, Range{48000, 24000}, "first"));
    QCOMPARE(markers[4], Marker(9, Range{96000, 0}, "second"));
    QCOMPARE(markers[5], Marker(10, Range{0, 0}, QString()));
}

// A list from a file may hold the largest int as an id: new ids must stay
// unique and positive instead of wrapping around.
void TestMarkerDialogs::idsAfterTheLargestIntFillGaps()
{
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeSamples);
    // One past 2147483647 would overflow an int, so numbering falls back to the smallest free
    // positive id. With 1 and 3 taken, the new row gets 2, the two imported rows 4 and 5, and the
    // last row 6.
    dialog.setMarkers({Marker(2147483647, Range{0, 0}, "a"), Marker(1, Range{0, 0}, "b"), Marker(3, Range{0, 0}, "c")});
    dialog.addRow();
    QCOMPARE(rowHeaders(dialog).last(), QStringLiteral("2"));

    const QString path = m_folder->filePath(QStringLiteral("in.csv"));
    QVERIFY(writeText(path, "Name\tStart\tDuration\nfirst\t0:01\t0\nsecond\t0:02\t0\n"));
    m_fileAnswer = path;
    dialog.importFile();
    QCOMPARE(rowHeaders(dialog), (QStringList{"2147483647", "1", "3", "2", "4", "5"}));
    dialog.addRow();
    QCOMPARE(rowHeaders(dialog).last(), QStringLiteral("6"));
}

void TestMarkerDialogs::deleteRemovesSelectedRows()
{
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeSamples);
    MarkerList list;
    for (int id = 1; id <= 6; ++id)
        list.append(Marker(id, Range{id * 10, 0}, QString::number(id)));
    dialog.setMarkers(list);

    // With nothing selected, no row may go.
    dialog.deleteSelectedRows();
    QCOMPARE(dialog.table()->rowCount(), 6);

    // One selected cell is enough to mark its row. The two ranges cover rows 1, 2 and 4, which
    // hold ids 2, 3 and 5. Leaving exactly 1, 4 and 6 also shows that removing one row does not
    // shift the choice of the others.
    dialog.table()->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 0), true);
    dialog.table()->setRangeSelected(QTableWidgetSelectionRange(4, 2, 4, 2), true);
    dialog.deleteSelectedRows();
    QCOMPARE(rowHeaders(dialog), (QStringList{"1", "4", "6"}));
    QCOMPARE(dialog.markers()[1], Marker(4, Range{40, 0}, "4"));
}

void TestMarkerDialogs::spectralExportImport()
{
    SpectralMarker marker;
    // 4800 and 2400 samples are 0.1 s and 0.05 s at 48000 per second, so both survive the file's
    // millisecond times without loss.
    marker.time = 4800.0;
    marker.width = 2400.0;
    marker.freq = 1234.5678;
    marker.height = 98.7654321;
    marker.description = QStringLiteral("with\ttab");
    MarkerDialog dialog(MarkerDialog::SpectralMarkers, mono(), transformSettings(), Convert::TimeSamples);
    dialog.setSpectralMarkers({marker});
    // The cell shows one decimal while the marker keeps 1234.5678; the comparison of markers[0]
    // further down relies on that.
    QCOMPARE(field(dialog, 0, 2)->text(), QStringLiteral("1234.6"));
    // Spectral rows show a blank header instead of an id.
    QCOMPARE(dialog.table()->verticalHeaderItem(0)->text(), QStringLiteral(" "));

    const QString path = m_folder->filePath(QStringLiteral("spectral.csv"));
    QVERIFY(dialog.exportTo(path));
    // A tab separates the columns, so the one in the description is written as a space. Frequency
    // and height keep six significant digits: 1234.5678 becomes 1234.57 and 98.7654321 becomes
    // 98.7654.
    QCOMPARE(readText(path), QStringLiteral("Name\tStart\tDuration\nwith tab\t00:00:00.100\t00:00:00.050\t"
                                            "1234.57\t98.7654\n"));

    // Import appends to the rows already there, so the original marker and its rounded copy can be
    // compared side by side.
    QVERIFY(dialog.importFrom(path));
    QCOMPARE(dialog.table()->rowCount(), 2);
    QCOMPARE(field(dialog, 1, 2)->text(), QStringLiteral("1234.57"));
    const SpectralMarkerList markers = dialog.spectralMarkers();
    QCOMPARE(markers[0], marker); // untouched fields keep their exact values
    QCOMPARE(markers[1].time, 4800.0);
    QCOMPARE(markers[1].width, 2400.0);
    QCOMPARE(markers[1].freq, 1234.57);
    QCOMPARE(markers[1].height, 98.7654);
    QCOMPARE(markers[1].description, QStringLiteral("with tab"));
}

// ---------------------------------------------------------------------------
// Through the edit manager

void TestMarkerDialogs::okWithoutEditsPublishesNothing_data()
{
    QTest::addColumn<int>("timeUnit");
    QTest::newRow("samples") << int(Convert::TimeSamples);
    QTest::newRow("seconds") << int(Convert::TimeSeconds);
    QTest::newRow("clock") << int(Convert::TimeDecimal);
    QTest::newRow("pixels") << int(Convert::TimePixels);
}

void TestMarkerDialogs::okWithoutEditsPublishesNothing()
{
    QFETCH(int, timeUnit);
    // These values do not survive a trip through their cell text: 12345 samples are 0.2571875 s,
    // shown as 0.257, and reading that back gives 12336. Pressing OK must therefore keep the
    // stored value of an untouched cell instead of parsing it.
    m_project->state().markers = {Marker(1, Range{12345, 777}, "a"), Marker(4, Range{-3, 0}, "b")};
    SpectralMarker spectral;
    spectral.time = 1001.5;
    spectral.width = 33.25;
    spectral.freq = 440.123;
    spectral.height = 0.05;
    m_project->state().spectralMarkers = {spectral};
    publish(timeUnit);

    // Must exist before editMarkers(), which returns only once the dialog is closed. The null
    // callback means no edits, and found() tells a dialog that was accepted from one that never
    // opened.
    ModalAnswer time(nullptr, ModalAnswer::Close::Accept);
    m_manager->editMarkers();
    QVERIFY(time.found());
    ModalAnswer frequency(nullptr, ModalAnswer::Close::Accept);
    m_manager->editSpectralMarkers();
    QVERIFY(frequency.found());

    QCOMPARE(m_recorder->count(MarkerListChange), 0);
    QCOMPARE(m_recorder->count(SpectralMarkerListChange), 0);
    // An OK without changes must not leave an undo step either.
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestMarkerDialogs::editedCellsAreCommittedAsOneStep()
{
    m_project->state().markers = {Marker(1, Range{12345, 777}, "a"), Marker(4, Range{-3, 10}, "b")};
    publish(Convert::TimeSeconds);

    ModalAnswer answer(
        [](MarkerDialog* dialog) {
            // A failing check in this callback returns from the callback alone; the failure is
            // still recorded and the dialog still gets its answer.
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Time Markers and Regions"));
            QCOMPARE(field(*dialog, 0, 0)->text(), QStringLiteral("0.257"));
            field(*dialog, 0, 2)->setText(QStringLiteral("renamed"));
            // 2.5 s is 120000 samples. The length of this row is not edited and must stay exactly
            // 10.
            field(*dialog, 1, 0)->setText(QStringLiteral("2.5"));
            dialog->addRow();
            // The row just added has index 2 and gets id 5, one above the largest; 0.001 s is 48
            // samples.
            field(*dialog, 2, 1)->setText(QStringLiteral("0.001"));
        },
        ModalAnswer::Close::Accept);
    m_manager->editMarkers();
    QVERIFY(answer.found());

    const MarkerList expected{Marker(1, Range{12345, 777}, "renamed"), Marker(4, Range{120000, 10}, "b"),
                              Marker(5, Range{0, 48}, QString())};
    // Two edited rows and one new row must arrive as a single list and a single history entry.
    QCOMPARE(m_recorder->count(MarkerListChange), 1);
    QCOMPARE(m_recorder->markerLists.last(), expected);
    QCOMPARE(m_recorder->historyNames, QStringList{"Edit Markers and Regions"});

    // The manager works on with the committed list.
    ModalAnswer again(nullptr, ModalAnswer::Close::Accept);
    m_manager->editMarkers();
    QCOMPARE(m_recorder->count(MarkerListChange), 1);
    QCOMPARE(m_recorder->historyNames.size(), 1);
}

void TestMarkerDialogs::cancelLeavesTheListUnchanged()
{
    m_project->state().markers = {Marker(1, Range{10, 0}, "a")};
    publish(Convert::TimeSamples);
    const QString path = m_folder->filePath(QStringLiteral("in.csv"));
    QVERIFY(writeText(path, "Name\tStart\tDuration\nimported\t0:01\t0\n"));
    m_fileAnswer = path;

    ModalAnswer answer(
        [](MarkerDialog* dialog) {
            dialog->addRow();
            // Reads the file named by m_fileAnswer, so the dialog holds added, imported and edited
            // rows when it is rejected.
            dialog->importFile();
            field(*dialog, 0, 2)->setText(QStringLiteral("changed"));
        },
        ModalAnswer::Close::Reject);
    m_manager->editMarkers();
    QVERIFY(answer.found());
    QCOMPARE(m_recorder->count(MarkerListChange), 0);
    QVERIFY(m_recorder->historyNames.isEmpty());

    // The next dialog still shows the project's list.
    ModalAnswer check([](MarkerDialog* dialog) { QCOMPARE(dialog->markers().size(), 1); },
                      ModalAnswer::Close::Accept);
    m_manager->editMarkers();
    QVERIFY(check.found());
    QCOMPARE(m_recorder->count(MarkerListChange), 0);
}

void TestMarkerDialogs::spectralEditIsCommitted()
{
    SpectralMarker spectral;
    spectral.time = 480.0;
    spectral.freq = 440.123;
    spectral.height = 20.0;
    m_project->state().spectralMarkers = {spectral};
    publish(Convert::TimeSamples);

    ModalAnswer answer(
        [](MarkerDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Spectral Markers and Regions"));
            QCOMPARE(dialog->size(), QSize(700, 600));
            field(*dialog, 0, 3)->setText(QStringLiteral("25.5"));
        },
        ModalAnswer::Close::Accept);
    m_manager->editSpectralMarkers();
    QVERIFY(answer.found());

    // The published marker is expected to differ from the original in height alone; the frequency
    // stays 440.123 although its cell shows fewer digits.
    spectral.height = 25.5;
    QCOMPARE(m_spectral->lists.size(), 1);
    QCOMPARE(m_spectral->lists.last(), SpectralMarkerList{spectral});
    QCOMPARE(m_recorder->historyNames, QStringList{"Edit Spectral Markers and Regions"});
}

// ---------------------------------------------------------------------------
// Layout

void TestMarkerDialogs::valueColumnsShowWholeTimes_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("plain") << QString();
    // The padding the tablet sheet gives fields and items.
    QTest::newRow("padded") << QStringLiteral(
        "QLineEdit { padding: 6px 6px; min-height: 24px; } QAbstractItemView::item { padding: 2px 4px; }");
}

// Every position and length cell has room for its whole text inside the
// field's frame, padding and margins.
void TestMarkerDialogs::valueColumnsShowWholeTimes()
{
    QFETCH(QString, styleSheet);
    // Set before the dialog is built, so that its column widths are worked out with the padding in
    // force.
    qApp->setStyleSheet(styleSheet);
    // The 64-bit type matters: an hour is 172800000 samples, and 88 hours are 15206400000, beyond
    // a 32-bit int.
    const qint64 hour = 3600 * qint64(mono().sampleRate);
    MarkerDialog dialog(MarkerDialog::TimeMarkers, mono(), transformSettings(), Convert::TimeDecimal);
    dialog.setMarkers(
        {Marker(1, Range{10 * hour + 1234, 88 * hour}, QStringLiteral("long")), Marker(2, Range{0, 0}, {})});
    dialog.show();
    // Cells get their final geometry only once the window is shown, so measuring earlier would
    // give meaningless widths.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList cut;
    for (int row = 0; row < dialog.table()->rowCount(); ++row) {
        // Only position and length are measured; the name in column 2 may be of any length.
        for (int column = 0; column < 2; ++column) {
            QLineEdit* edit = field(dialog, row, column);
            QVERIFY(edit);
            QStyleOptionFrame option;
            option.initFrom(edit);
            // initFrom() sets the rectangle to the whole widget, so it is narrowed to the contents
            // afterwards.
            option.rect = edit->contentsRect();
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            // The style's contents rectangle already leaves out frame and style sheet padding; the
            // 4 pixels allow for the field's own inner margins, 2 on each side.
            const int room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 4;
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 1;
            // Cells that are too narrow are collected rather than failing at once, so one run
            // names each of them with its widths.
            if (needed > room)
                cut << QStringLiteral("%1 needs %2, has %3").arg(edit->text()).arg(needed).arg(room);
        }
    }
    // Restored before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the style sheet set for whatever runs next.
    qApp->setStyleSheet(QString());
    QCOMPARE(cut.join(QLatin1String("; ")), QString());
}

// With Qt Widgets in use this creates a QApplication, which the dialogs and qApp->setStyleSheet()
// need. The moc include below it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(TestMarkerDialogs)
#include "tst_markerdialogs.moc"
