/*
 * Checks which metadata fields the dialog offers for a channel type and what an edit through it
 * writes back. Apart from fieldSets, which builds the dialog itself, the tests put metadata into a
 * project, prepare an answer and then call editMetaData on the manager; the answer's lambda reads
 * or fills the table while the dialog is open. The recorder then shows whether a metadata list was
 * published and a history step recorded. The channel type travels through a property of the
 * application object, so it has to be set before editMetaData runs.
 */
#include "engine/DataManager.h"
#include "dialogs/MetaDataDialog.h"

#include "tests/support/EditTestSupport.h"
#include "tests/fixtures/EventRecorder.h"
#include "tests/support/TestProject.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

SamplingFormat mono()
{
    SamplingFormat format;
    format.sampleType = SamplingFormat::Real;
    format.sampleRate = 48000.0;
    format.channels = 1;
    format.channelsMask = 4;
    return format;
}

// The member order matters: rowsOf fills a Row by position in braces, so swapping two of these
// strings would still compile but mix up the comparisons.
struct Row
{
    QString label;
    // Kept apart from the visible label, which may differ: the key "ICMT" is shown as "Comments",
    // while the extra key "XTRA" is shown as itself.
    QString key;
    QString tooltip;
    QString text;
};

// Copies the table from top to bottom, so an index into the result is the table row. Each row
// needs a vertical header item; an empty table gives an empty list.
QList<Row> rowsOf(const MetaDataDialog& dialog)
{
    QList<Row> rows;
    const QTableWidget* table = dialog.table();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* header = table->verticalHeaderItem(row);
        // The cast gives null for an empty cell as well as for a widget of another class. The
        // placeholder text then fails a comparison where a null pointer would crash.
        const auto* field = qobject_cast<const QLineEdit*>(table->cellWidget(row, 0));
        rows.append({header->text(), header->data(Qt::UserRole).toString(), header->toolTip(),
                     field ? field->text() : QStringLiteral("<no field>")});
    }
    return rows;
}

// Keeps order and duplicates, so one comparison with a key list checks the names, their sequence
// and their count.
QStringList keysOf(const QList<Row>& rows)
{
    QStringList keys;
    for (const Row& row : rows)
        keys << row.key;
    return keys;
}

using ModalAnswer = TestSupport::ModalAnswer<MetaDataDialog>;

// The order is the expected row order, and tests address rows by number: INAM is row 3, ICMT is
// row 6, and with 17 keys the first key outside the set lands in row 17.
const QStringList AudioKeys{"ICRD", "IENG", "ISFT", "INAM", "IART", "ICOP", "ICMT", "ISRC", "TRCK",
                            "IGNR", "ITCH", "IKEY", "TURL", "ISBJ", "LOCA", "TVER", "TORG"};
// These are 23 keys; the tests rely on IPNM being row 6, IPWT row 9 and ICMT row 22.
const QStringList EcgKeys{"ICRD", "ITZN", "IPHS", "ITCH", "IINS", "IRID", "IPNM", "IPID",
                          "IPBD", "IPWT", "IPHT", "IPGD", "IPHN", "IPSK", "IPAL", "IPDG",
                          "IPMD", "IMNM", "IMMD", "IMVS", "IMSN", "IIND", "ICMT"};

} // namespace

class TestMetaDataDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fieldSets_data();
    void fieldSets();
    void audioSetWithAnExtraKey();
    void ecgSetShowsEnglishLabels();
    void unchangedMetaDataPublishesNothing_data();
    void unchangedMetaDataPublishesNothing();
    void editedFieldIsCommitted();
    void cancelLeavesMetaDataUnchanged();

private:
    void publish(const MetaData& metaData);

    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
};

// The property belongs to the application object and outlives a test, so it is put back to "audio"
// before each one. Tests for another type overwrite it.
void TestMetaDataDialog::init()
{
    qApp->setProperty("channelstype", QStringLiteral("audio"));
    m_manager = std::make_unique<DataManager>();
    m_project = std::make_unique<TestSupport::TestProject>(mono());
    m_recorder = std::make_unique<EventRecorder>();
}

// Releases the manager before the project it worked on. Left to the member destructors, which run
// in reverse order of declaration, the project would go first.
void TestMetaDataDialog::cleanup()
{
    m_recorder.reset();
    m_manager.reset();
    m_project.reset();
}

// Clearing the recorder comes last, so that what publishing itself recorded does not count towards
// the edit under test.
void TestMetaDataDialog::publish(const MetaData& metaData)
{
    m_project->state().metaData = metaData;
    m_project->publish();
    m_recorder->clear();
}

void TestMetaDataDialog::fieldSets_data()
{
    QTest::addColumn<QString>("channelsType");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("audio") << "audio" << AudioKeys;
    QTest::newRow("ecg") << "ecg" << EcgKeys;
    QTest::newRow("generic") << "generic" << QStringList();
    QTest::newRow("case matters") << "Audio" << QStringList();
}

void TestMetaDataDialog::fieldSets()
{
    QFETCH(QString, channelsType);
    QFETCH(QStringList, keys);
    const MetaDataDialog dialog(MetaData(), channelsType);
    QCOMPARE(keysOf(rowsOf(dialog)), keys);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Information"));
    QCOMPARE(dialog.size(), QSize(500, 600));
}

void TestMetaDataDialog::audioSetWithAnExtraKey()
{
    publish({{"ICMT", "a comment"}, {"XTRA", "extra"}});

    // The answer is set up before editMetaData because its lambda has to run while the dialog is
    // open. A failing QCOMPARE inside returns from the lambda alone; the test function goes on.
    ModalAnswer answer(
        [](MetaDataDialog* dialog) {
            const QList<Row> rows = rowsOf(*dialog);
            QCOMPARE(keysOf(rows), AudioKeys + QStringList{"XTRA"});
            QCOMPARE(rows[6].label, QStringLiteral("Comments"));
            QCOMPARE(rows[6].text, QStringLiteral("a comment"));
            QCOMPARE(rows[2].tooltip,
                     QStringLiteral("Identifies the name of the software package usd to create the file."));
            QCOMPARE(rows[17].label, QStringLiteral("XTRA"));
            QCOMPARE(rows[17].tooltip, QStringLiteral("XTRA"));
            QCOMPARE(rows[17].text, QStringLiteral("extra"));
        },
        ModalAnswer::Close::Accept);
    m_manager->editMetaData();
    QVERIFY(answer.found());

    // Every field of the set now has an entry, the untouched ones empty.
    QCOMPARE(m_recorder->metaDataLists.size(), 1);
    const MetaData published = m_recorder->metaDataLists.last();
    QCOMPARE(published.size(), 18);
    QCOMPARE(published.value("ICMT"), QStringLiteral("a comment"));
    QCOMPARE(published.value("XTRA"), QStringLiteral("extra"));
    int empty = 0;
    // Of the 18 entries, 17 from the set plus XTRA, two carry text, which leaves 16 empty ones.
    for (const QString& text : published)
        empty += text.isEmpty() ? 1 : 0;
    QCOMPARE(empty, 16);
    QCOMPARE(m_recorder->historyNames, QStringList{"Edit Metadata"});
}

void TestMetaDataDialog::ecgSetShowsEnglishLabels()
{
    qApp->setProperty("channelstype", QStringLiteral("ecg"));
    publish({{"IPWT", "72"}});

    ModalAnswer answer(
        [](MetaDataDialog* dialog) {
            const QList<Row> rows = rowsOf(*dialog);
            QCOMPARE(keysOf(rows), EcgKeys);
            QCOMPARE(rows[0].label, QStringLiteral("Record Date"));
            QCOMPARE(rows[0].tooltip, QStringLiteral("Specifies the date file was created (yyyy-MM-dd HH:mm:ss)."));
            QCOMPARE(rows[9].label, QStringLiteral("Patient Weight"));
            QCOMPARE(rows[9].text, QStringLiteral("72"));
            QCOMPARE(rows[22].label, QStringLiteral("Comments"));
            qobject_cast<QLineEdit*>(dialog->table()->cellWidget(6, 0))->setText(QStringLiteral("Jane Roe"));
        },
        ModalAnswer::Close::Accept);
    m_manager->editMetaData();
    QVERIFY(answer.found());

    QCOMPARE(m_recorder->metaDataLists.size(), 1);
    QCOMPARE(m_recorder->metaDataLists.last().size(), 23);
    QCOMPARE(m_recorder->metaDataLists.last().value("IPNM"), QStringLiteral("Jane Roe"));
    QCOMPARE(m_recorder->metaDataLists.last().value("IPWT"), QStringLiteral("72"));
}

void TestMetaDataDialog::unchangedMetaDataPublishesNothing_data()
{
    QTest::addColumn<QString>("channelsType");
    QTest::addColumn<bool>("fullSet");
    QTest::newRow("generic and empty") << "generic" << false;
    QTest::newRow("generic with keys") << "generic" << true;
    QTest::newRow("audio set complete") << "audio" << true;
}

// Accepting must count as no change when the fields give back the same map. The audio row
// therefore needs the complete set: with a key missing, accepting would add an empty entry, as
// audioSetWithAnExtraKey shows.
void TestMetaDataDialog::unchangedMetaDataPublishesNothing()
{
    QFETCH(QString, channelsType);
    QFETCH(bool, fullSet);
    qApp->setProperty("channelstype", channelsType);
    MetaData metaData;
    if (fullSet) {
        for (const QString& key : AudioKeys)
            metaData.insert(key, key == "INAM" ? QStringLiteral("Title") : QString());
    }
    publish(metaData);

    ModalAnswer answer(
        [&](MetaDataDialog* dialog) { QCOMPARE(dialog->table()->rowCount(), metaData.size()); },
        ModalAnswer::Close::Accept);
    m_manager->editMetaData();
    QVERIFY(answer.found());
    QCOMPARE(m_recorder->count(MetaDataListChange), 0);
    QVERIFY(m_recorder->historyNames.isEmpty());
}

void TestMetaDataDialog::editedFieldIsCommitted()
{
    qApp->setProperty("channelstype", QStringLiteral("generic"));
    publish({{"INAM", "old"}});

    ModalAnswer answer(
        [](MetaDataDialog* dialog) {
            QCOMPARE(dialog->table()->rowCount(), 1);
            qobject_cast<QLineEdit*>(dialog->table()->cellWidget(0, 0))->setText(QStringLiteral("new"));
        },
        ModalAnswer::Close::Accept);
    m_manager->editMetaData();
    QVERIFY(answer.found());
    const MetaData expected{{"INAM", "new"}};
    // Comparing with a list of one element checks the number of publications and the content
    // together.
    QCOMPARE(m_recorder->metaDataLists, QList<MetaData>{expected});
    QCOMPARE(m_recorder->historyNames, QStringList{"Edit Metadata"});
}

void TestMetaDataDialog::cancelLeavesMetaDataUnchanged()
{
    publish({{"INAM", "old"}});

    ModalAnswer answer(
        [](MetaDataDialog* dialog) {
            // Row 3 of the audio set chosen by init is INAM, so the typed text would replace "old"
            // if the dialog were accepted.
            qobject_cast<QLineEdit*>(dialog->table()->cellWidget(3, 0))->setText(QStringLiteral("typed"));
        },
        ModalAnswer::Close::Reject);
    m_manager->editMetaData();
    QVERIFY(answer.found());
    QCOMPARE(m_recorder->count(MetaDataListChange), 0);
    QVERIFY(m_recorder->historyNames.isEmpty());

    // The next opening shows the project's metadata, read under the new type.
    qApp->setProperty("channelstype", QStringLiteral("generic"));
    // The generic type shows just the stored key, so a single row proves that the new type was
    // read, and "old" proves that the typed text is gone.
    ModalAnswer again(
        [](MetaDataDialog* dialog) {
            const QList<Row> rows = rowsOf(*dialog);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].text, QStringLiteral("old"));
        },
        ModalAnswer::Close::Reject);
    m_manager->editMetaData();
    QVERIFY(again.found());
}

QTEST_MAIN(TestMetaDataDialog)
#include "tst_metadatadialog.moc"
