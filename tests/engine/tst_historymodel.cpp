/*
 * Drives a HistoryModel through the event bus and checks the steps it records, undoes, redoes,
 * trims and deletes. Each test starts from a fresh layer tree, model and probe, with a project of
 * one row, "New", and one layer of ten zero samples. The probe posts changes and HistoryRecord as
 * editors would, while the tests call the model's own slots for undo, redo and deletion. What the
 * model announces in return lands in the probe's lists, which the tests compare together with the
 * model's rows and signals. Order matters throughout: a change is posted before the record that is
 * to contain it.
 */
#include "engine/HistoryModel.h"
#include "core/IEvent.h"
#include "core/Layer.h"
#include "core/LayerRoot.h"
#include "core/Metatypes.h"

#include <QColor>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// The mask has one bit set, matching the single channel. emptyFormatResets starts from this format
// and zeroes one field at a time.
SamplingFormat mono()
{
    SamplingFormat format;
    format.sampleRate = 1000.0;
    format.channels = 1;
    format.channelsMask = 4;
    return format;
}

// Builds a marker whose fields all follow from its id, so two calls with the same id compare
// equal: marker(2) has Range{200, 0} and the text "m2". Passing a text replaces the "m2" part
// alone.
Marker marker(int id, const QString& text = QString())
{
    return Marker(id, Range{id * 100, 0}, text.isEmpty() ? QStringLiteral("m%1").arg(id) : text);
}

// The buffer starts at -1, a value no test writes or expects, so a read that fills nothing cannot
// pass for the 0.0 or 0.5 being checked.
float sampleAt(const LayerPtr& layer, qint64 position)
{
    float value = -1.0f;
    layer->readSamples(&value, {position, 1}, -1, true, false, 1.0f);
    return value;
}

} // namespace

// Plays the project tabs and every other listener: publishes a project,
// makes changes as the editors do and records what the model announces.
class Probe : public IEvent
{
public:
    Probe() : IEvent(QStringLiteral("Probe")) {}

    // The probe passes itself along with the payload. Checks such as the empty markerLists after a
    // post in projectHandOver depend on the probe not getting its own posts back, so the lists
    // hold the model's announcements alone.
    template <typename T>
    void post(int id, const T& payload) { IEvent::send(this, id, payload, this); }

    // Called between the set-up of a test and the action under test, so the lists compare against
    // that action alone. metaData is left as it is, since it holds the last value received and not
    // a log.
    void clear()
    {
        ids.clear();
        markerLists.clear();
        contentLayers.clear();
        activated.clear();
        rows.clear();
        listSizes.clear();
    }

    // Keeps the order of announcements across all kinds, which the lists below cannot show because
    // each holds the payloads of one kind.
    QList<int> ids;
    QList<MarkerList> markerLists;
    QList<LayerPtr> contentLayers;
    QList<LayerPtr> activated;
    QList<int> rows;
    QList<int> listSizes;
    MetaData metaData;

    void onLayerContentChange(int id, const LayerRange& range) override
    {
        ids.append(id);
        contentLayers.append(range.layer);
    }
    // Every layer event is logged in ids, but activated takes LayerActivate alone, so other layer
    // changes do not disturb the fallback check.
    void onLayerChange(int id, const LayerPtr& layer) override
    {
        ids.append(id);
        if (id == LayerActivate)
            activated.append(layer);
    }
    void onMetaDataListChange(int id, const MetaData& data) override
    {
        ids.append(id);
        metaData = data;
    }
    void onMarkerListChange(int id, const MarkerList& markers) override
    {
        ids.append(id);
        markerLists.append(markers);
    }
    void onHistoryListChange(int id, const HistoryList& history) override
    {
        ids.append(id);
        listSizes.append(history.size());
    }
    void onHistoryActivate(int id, const int& row) override
    {
        ids.append(id);
        rows.append(row);
    }
};

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and does so
// again for each row that a matching _data slot supplies. No state may pass from one test or row
// to the next.
class TestHistoryModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordTakesOnlyWhatChanged();
    void trimming_data();
    void trimming();
    void recordInTheMiddleDropsRedoBranch();
    void multiRowUndoAndRedo();
    void undoRedoSlotsAndEnabling();
    void deleteAfter();
    void deleteRefusesTheFirstState();
    void activeLayerFallback_data();
    void activeLayerFallback();
    void listComparison_data();
    void listComparison();
    void projectHandOver();
    void emptyFormatResets_data();
    void emptyFormatResets();

private:
    void publish(const HistoryList& history, int row);
    // Writes `value` over [0, 10) of the layer, announces it and records a step.
    void recordLayerStep(const QString& name, float value);
    void recordMarkerStep(const QString& name, const MarkerList& markers);

    SamplingFormat m_format;
    std::unique_ptr<LayerRoot> m_root;
    LayerPtr m_layer;
    std::unique_ptr<Probe> m_probe;
    std::unique_ptr<HistoryModel> m_model;
};

// The zeros are written and the change tracking reset before the history begins, so they are the
// starting state that undo returns to. Model and probe must both exist before publish(), which
// reaches the model through the probe's posts.
void TestHistoryModel::init()
{
    m_format = mono();
    m_root = std::make_unique<LayerRoot>(m_format);
    m_layer = Layer::create(m_format, QStringLiteral("A"), true, false, 1, 1.0f, QColor(Qt::white), 0, QString(),
                            false, true);
    QVERIFY(m_layer);
    const std::vector<float> zeros(10, 0.0f);
    QVERIFY(m_layer->writeSamples(zeros.data(), {0, 10}, -1, true));
    m_layer->resetChanges(0);
    QVERIFY(m_root->layer(0)->appendChild(m_layer, false));
    m_root->setActiveLayer(m_layer);

    m_model = std::make_unique<HistoryModel>();
    m_probe = std::make_unique<Probe>();
    publish({HistoryEntry(QStringLiteral("New"))}, 0);
}

// The limit sits on the application object and outlives a test, so it is removed here by setting
// an invalid QVariant; otherwise a limit of 5 from trimming() would shorten the histories of later
// tests. The model goes before the layer and the root, because publish() handed it that root.
void TestHistoryModel::cleanup()
{
    QCoreApplication::instance()->setProperty("maxhistory", QVariant());
    m_probe.reset();
    m_model.reset();
    m_layer.reset();
    m_root.reset();
}

// Posts a whole project in the order the model relies on. The format comes first because an empty
// one resets the history, the lists come before the steps so that they count as already recorded,
// and the row comes last because it refers to the history just posted. The final clear() drops
// whatever the model announced in reply.
void TestHistoryModel::publish(const HistoryList& history, int row)
{
    m_probe->post(SamplingFormatChange, m_format);
    m_probe->post(LayerRootChange, *m_root);
    m_probe->post(MetaDataListChange, MetaData());
    m_probe->post(MarkerListChange, MarkerList());
    m_probe->post(SpectralMarkerListChange, SpectralMarkerList());
    m_probe->post(HistoryListChange, history);
    m_probe->post(HistoryActivate, row);
    m_probe->clear();
}

// The range is taken after the write and announced before HistoryRecord, since a step is made of
// the layers announced since the previous one. A failing QVERIFY leaves just this helper; the
// calling test carries on but is still reported as failed.
void TestHistoryModel::recordLayerStep(const QString& name, float value)
{
    const std::vector<float> values(10, value);
    QVERIFY(m_layer->writeSamples(values.data(), {0, 10}, -1, true));
    m_probe->post(LayerContentChange, m_layer->takeModifiedRange());
    m_probe->post(HistoryRecord, HistoryEntry(name));
}

// Posts the complete list, not a difference. The model finds out whether markers changed by
// comparing it with the list of the last record, so posting an equal list yields a step without
// markers.
void TestHistoryModel::recordMarkerStep(const QString& name, const MarkerList& markers)
{
    m_probe->post(MarkerListChange, markers);
    m_probe->post(HistoryRecord, HistoryEntry(name));
}

void TestHistoryModel::recordTakesOnlyWhatChanged()
{
    QSignalSpy undoSpy(m_model.get(), &HistoryModel::undoEnabled);
    // A layer without a backup ("Temporary") is never part of a step.
    const std::vector<float> ones(10, 1.0f);
    // Layer 1 is changed and announced just like the drawn layer, and both are pending when the
    // step is recorded. The keys() check below then proves that this one was left out.
    QVERIFY(m_root->layer(1)->writeSamples(ones.data(), {0, 10}, -1, true));
    m_probe->post(LayerContentChange, m_root->layer(1)->takeModifiedRange());
    recordLayerStep(QStringLiteral("Draw"), 0.5f);
    QCOMPARE(m_model->history().size(), 2);
    const HistoryEntry& step = m_model->history().at(1);
    QCOMPARE(step.name(), QStringLiteral("Draw"));
    QCOMPARE(step.layers().keys(), QList<LayerPtr>{m_layer});
    QVERIFY(!step.markersChanged());
    QVERIFY(!step.metaDataChanged());
    QCOMPARE(m_model->currentRow(), 1);
    // qt_metacast returns null for a name the class does not know, so this checks that the model
    // can be reached as an IEvent from a plain QObject pointer.
    QVERIFY(m_model->qt_metacast("IEvent"));
    QCOMPARE(m_model->index(1).data().toString(), QStringLiteral("Draw"));
    QCOMPARE(m_probe->listSizes, QList<int>{2});
    QCOMPARE(m_probe->rows, QList<int>{1});
    // The last entry of the spy is the newest signal and its first argument is the flag.
    QCOMPARE(undoSpy.last().first().toBool(), true);

    // Nothing changed since: the next step holds nothing.
    m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("Nothing")));
    QVERIFY(m_model->history().at(2).layers().isEmpty());
}

// rowsBefore counts "New", so 24 rows are New and s1 to s23. Recording "last" makes 25: a limit of
// 24 drops New and leaves s1 first, while a limit of 5 keeps s20 to s23 and last. With 8 rows the
// record makes 9, and a limit of 5 keeps s4 to s7 and last.
void TestHistoryModel::trimming_data()
{
    QTest::addColumn<int>("rowsBefore");
    QTest::addColumn<int>("maxBefore");
    QTest::addColumn<int>("maxAtRecord");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<QString>("firstRow");
    QTest::newRow("24 rows at 24 drop the oldest") << 24 << 24 << 24 << 24 << "s1";
    QTest::newRow("23 rows at 24 keep all") << 23 << 24 << 24 << 24 << "New";
    QTest::newRow("lowered to 5 takes effect at the next record") << 24 << 24 << 5 << 5 << "s20";
    QTest::newRow("0 counts as the least the field takes, 5") << 8 << 24 << 0 << 5 << "s4";
    QTest::newRow("negative counts as 5") << 8 << 24 << -3 << 5 << "s4";
}

void TestHistoryModel::trimming()
{
    QFETCH(int, rowsBefore);
    QFETCH(int, maxBefore);
    QFETCH(int, maxAtRecord);
    QFETCH(int, rowsAfter);
    QFETCH(QString, firstRow);
    QCoreApplication::instance()->setProperty("maxhistory", maxBefore);
    // Starts at 1 because init() already published "New" as row 0, which also makes the name s<i>
    // equal to the row number until rows are dropped.
    for (int i = 1; i < rowsBefore; ++i)
        m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("s%1").arg(i)));
    QCOMPARE(m_model->history().size(), rowsBefore);
    QCoreApplication::instance()->setProperty("maxhistory", maxAtRecord);
    QCOMPARE(m_model->history().size(), rowsBefore); // read only when recording
    m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("last")));
    QCOMPARE(m_model->history().size(), rowsAfter);
    // The row count and index(0) are checked beside history() because the view side must lose the
    // same rows as the list behind it.
    QCOMPARE(m_model->rowCount(), rowsAfter);
    QCOMPARE(m_model->history().first().name(), firstRow);
    QCOMPARE(m_model->index(0).data().toString(), firstRow);
    QCOMPARE(m_model->currentRow(), rowsAfter - 1);
    QCOMPARE(m_model->history().last().name(), QStringLiteral("last"));
}

// Six rows, New and s1 to s5, with row 2 (s2) made current. Recording there discards s3 to s5
// before appending, so "branch" becomes row 3 of four.
void TestHistoryModel::recordInTheMiddleDropsRedoBranch()
{
    for (int i = 1; i < 6; ++i)
        m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("s%1").arg(i)));
    m_probe->post(HistoryActivate, 2);
    m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("branch")));
    QStringList names;
    for (const HistoryEntry& step : m_model->history())
        names.append(step.name());
    QCOMPARE(names, (QStringList{"New", "s1", "s2", "branch"}));
    QCOMPARE(m_model->rowCount(), 4);
    QCOMPARE(m_model->currentRow(), 3);
}

// Mixes marker and layer steps so that the order of announcements is visible: row 1 is m1, row 2
// the drawing, row 3 m2. A jump over several rows has to apply each step in between, not just the
// target.
void TestHistoryModel::multiRowUndoAndRedo()
{
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    recordLayerStep(QStringLiteral("draw"), 0.5f);
    recordMarkerStep(QStringLiteral("m2"), {marker(1), marker(2)});
    m_probe->clear();

    // Three rows up: newest first, each announced before the next is undone.
    m_model->setCurrentRow(0);
    // Undoing m2 restores {1}, undoing the drawing restores the samples, and undoing m1 restores
    // the empty list. The row is announced once, after the last step, not per step.
    QCOMPARE(m_probe->ids, (QList<int>{MarkerListChange, LayerContentChange, MarkerListChange, HistoryActivate}));
    QCOMPARE(m_probe->markerLists, (QList<MarkerList>{{marker(1)}, {}}));
    QCOMPARE(m_probe->contentLayers, QList<LayerPtr>{m_layer});
    QCOMPARE(m_probe->rows, QList<int>{0});
    QCOMPARE(sampleAt(m_layer, 5), 0.0f);

    // And back, in the order they were recorded.
    m_probe->clear();
    m_model->setCurrentRow(3);
    QCOMPARE(m_probe->ids, (QList<int>{MarkerListChange, LayerContentChange, MarkerListChange, HistoryActivate}));
    // Redo hands out the list after each step, so m1 gives {1} and m2 gives {1, 2}; undo gave the
    // list before each.
    QCOMPARE(m_probe->markerLists, (QList<MarkerList>{{marker(1)}, {marker(1), marker(2)}}));
    QCOMPARE(m_probe->rows, QList<int>{3});
    QCOMPARE(sampleAt(m_layer, 5), 0.5f);

    // The restored lists are the recorded ones: recording again finds no change.
    m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("same")));
    QVERIFY(!m_model->history().last().markersChanged());
    QVERIFY(m_model->history().last().layers().isEmpty());
}

// Undo and redo each move by one row and do nothing at the ends. Undo is enabled above row 0 and
// redo below the last row, so at row 1 of rows 0 to 2 both are on.
void TestHistoryModel::undoRedoSlotsAndEnabling()
{
    QSignalSpy undoSpy(m_model.get(), &HistoryModel::undoEnabled);
    QSignalSpy redoSpy(m_model.get(), &HistoryModel::redoEnabled);
    m_model->undo(); // row 0: nothing
    QCOMPARE(m_model->currentRow(), 0);
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    recordMarkerStep(QStringLiteral("m2"), {marker(1), marker(2)});
    m_model->redo(); // last row: nothing
    QCOMPARE(m_model->currentRow(), 2);

    m_probe->clear();
    m_model->undo();
    QCOMPARE(m_model->currentRow(), 1);
    QCOMPARE(m_probe->markerLists, (QList<MarkerList>{{marker(1)}}));
    QCOMPARE(undoSpy.last().first().toBool(), true);
    QCOMPARE(redoSpy.last().first().toBool(), true);
    m_model->undo();
    QCOMPARE(undoSpy.last().first().toBool(), false);
    m_model->redo();
    m_model->redo();
    QCOMPARE(m_model->currentRow(), 2);
    QCOMPARE(redoSpy.last().first().toBool(), false);
    // One announcement per move: two undos give 1 and 0, two redos give 1 and 2. The rows
    // announced while recording were cleared before.
    QCOMPARE(m_probe->rows, (QList<int>{1, 0, 1, 2}));

    // A row from the bus applies nothing; a row past the end changes nothing.
    m_probe->clear();
    m_probe->post(HistoryActivate, 0);
    QCOMPARE(m_model->currentRow(), 0);
    QVERIFY(m_probe->markerLists.isEmpty());
    QCOMPARE(undoSpy.last().first().toBool(), false);
    QCOMPARE(redoSpy.last().first().toBool(), true);
    m_probe->post(HistoryActivate, 7);
    QCOMPARE(m_model->currentRow(), 0);
}

// Step s<i> records markers 1 to i, so the restored list tells which step was undone last.
void TestHistoryModel::deleteAfter()
{
    for (int i = 1; i < 5; ++i) {
        MarkerList markers;
        for (int m = 1; m <= i; ++m)
            markers.append(marker(m));
        recordMarkerStep(QStringLiteral("s%1").arg(i), markers);
    }
    // Undoes s4 and s3, leaving s2 current and {1, 2} as the marker list.
    m_model->setCurrentRow(2);
    QSignalSpy undoSpy(m_model.get(), &HistoryModel::undoEnabled);
    QSignalSpy redoSpy(m_model.get(), &HistoryModel::redoEnabled);
    m_probe->clear();
    // Deletes the current row as well as those after it. From row 2 of five, s2 is undone first,
    // which restores {1}, then s2, s3 and s4 go, leaving New and s1 with s1 current and nothing to
    // redo.
    m_model->deleteStatesAfter();
    QCOMPARE(m_model->history().size(), 2);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->currentRow(), 1);
    QCOMPARE(m_probe->markerLists, (QList<MarkerList>{{marker(1)}})); // step 2 was undone
    QCOMPARE(m_probe->listSizes, QList<int>{2});
    QCOMPARE(undoSpy.last().first().toBool(), true);
    QCOMPARE(redoSpy.last().first().toBool(), false);
}

// Row 0 has no earlier state to go back to, so the call returns false, keeps the row and announces
// nothing.
void TestHistoryModel::deleteRefusesTheFirstState()
{
    QVERIFY(!m_model->deleteStatesAfter());
    QCOMPARE(m_model->history().size(), 1);
    QVERIFY(m_probe->ids.isEmpty());
}

void TestHistoryModel::activeLayerFallback_data()
{
    QTest::addColumn<bool>("emptyProject");
    QTest::newRow("first child of Project becomes active") << false;
    QTest::newRow("empty Project keeps the active layer") << true;
}

// After an undo the model checks that the active layer is still in the tree and otherwise
// activates the first child of Project. layer(5) reads the active layer back.
void TestHistoryModel::activeLayerFallback()
{
    QFETCH(bool, emptyProject);
    // Gives undo a step to work on. Being a marker step, it touches no layer, so any change of the
    // active layer comes from the fallback.
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    // The active layer leaves the tree (as when a step that added it is undone).
    LayerPtr orphan = Layer::create(m_format, QStringLiteral("B"), true, false, 1, 1.0f, QColor(Qt::white), 0,
                                    QString(), false, true);
    m_root->setActiveLayer(orphan);
    // Without a child in Project there is nothing to fall back to, so the orphan has to stay
    // active and no activation may be announced.
    if (emptyProject)
        QVERIFY(m_root->layer(0)->removeChild(m_layer, 0));
    m_probe->clear();
    m_model->undo();
    if (emptyProject) {
        QCOMPARE(m_root->layer(5), orphan);
        QVERIFY(m_probe->activated.isEmpty());
    } else {
        QCOMPARE(m_root->layer(5), m_layer);
        QCOMPARE(m_probe->activated, QList<LayerPtr>{m_layer});
    }
    QVERIFY(!m_probe->ids.contains(LayerContentChange)); // a marker-only step
}

// Each row says what the second of two steps should report. markerCase is a word from which the
// test builds the marker list, while the metadata is passed as it is. The two flags differ between
// rows so that a change in one list is not reported for the other.
void TestHistoryModel::listComparison_data()
{
    QTest::addColumn<bool>("metaDataChanged");
    QTest::addColumn<bool>("markersChanged");
    QTest::addColumn<MetaData>("metaData");
    QTest::addColumn<QString>("markerCase");
    MetaData ordered;
    ordered.insert(QStringLiteral("INAM"), QStringLiteral("Title"));
    ordered.insert(QStringLiteral("ICMT"), QStringLiteral("Note"));
    MetaData reordered;
    reordered.insert(QStringLiteral("ICMT"), QStringLiteral("Note"));
    reordered.insert(QStringLiteral("INAM"), QStringLiteral("Title"));
    MetaData other = ordered;
    other.insert(QStringLiteral("INAM"), QStringLiteral("Other"));
    QTest::newRow("same pairs in another order") << false << false << reordered << "same";
    QTest::newRow("changed value") << true << false << other << "same";
    QTest::newRow("changed marker description") << false << true << reordered << "renamed";
    QTest::newRow("one marker fewer") << false << true << ordered << "fewer";
}

// The first step makes the ordered metadata and markers 1 and 2 the recorded state, and the second
// is compared with it. The metadata is posted before recordMarkerStep() because that call also
// records.
void TestHistoryModel::listComparison()
{
    QFETCH(bool, metaDataChanged);
    QFETCH(bool, markersChanged);
    QFETCH(MetaData, metaData);
    QFETCH(QString, markerCase);
    MarkerList markers{marker(1), marker(2)};
    // Changes the text alone; id and range stay the same, so a comparison that skipped the
    // description would miss it.
    if (markerCase == QLatin1String("renamed"))
        markers[1].description = QStringLiteral("renamed");
    else if (markerCase == QLatin1String("fewer"))
        markers.removeLast();
    MetaData ordered;
    ordered.insert(QStringLiteral("INAM"), QStringLiteral("Title"));
    ordered.insert(QStringLiteral("ICMT"), QStringLiteral("Note"));
    m_probe->post(MetaDataListChange, ordered);
    recordMarkerStep(QStringLiteral("first"), {marker(1), marker(2)});
    m_probe->post(MetaDataListChange, metaData);
    recordMarkerStep(QStringLiteral("second"), markers);
    const HistoryEntry& step = m_model->history().last();
    QCOMPARE(step.metaDataChanged(), metaDataChanged);
    QCOMPARE(step.markersChanged(), markersChanged);
    QVERIFY(!step.spectralMarkersChanged());
    // oldMarkers() is what undo gives back, so it must be the list from before the step, not the
    // shortened or renamed one.
    if (markersChanged)
        QCOMPARE(step.oldMarkers(), (MarkerList{marker(1), marker(2)}));
}

// Switches to a second project and back, as when tabs change. Each switch posts the lists, then
// the steps, then the row, the same order as publish().
void TestHistoryModel::projectHandOver()
{
    recordLayerStep(QStringLiteral("draw"), 0.5f);
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    // Keeps its own list of three steps, New, draw and m1, to publish again after the model has
    // moved on to another project.
    const HistoryList first = m_model->history();

    // Another project: its lists arrive before its steps and become the recorded ones.
    HistoryList other{HistoryEntry(QStringLiteral("Open")), HistoryEntry(QStringLiteral("x")),
                      HistoryEntry(QStringLiteral("y"))};
    QSignalSpy undoSpy(m_model.get(), &HistoryModel::undoEnabled);
    QSignalSpy redoSpy(m_model.get(), &HistoryModel::redoEnabled);
    m_probe->post(MarkerListChange, MarkerList{marker(7)});
    m_probe->post(HistoryListChange, other);
    // Row 1 of three lies in the middle, so undo and redo must both be enabled.
    m_probe->post(HistoryActivate, 1);
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_model->index(2).data().toString(), QStringLiteral("y"));
    QCOMPARE(m_model->currentRow(), 1);
    QCOMPARE(undoSpy.last().first().toBool(), true);
    QCOMPARE(redoSpy.last().first().toBool(), true);
    QVERIFY(m_probe->markerLists.isEmpty()); // taking over applies nothing
    // Marker 7 was never recorded as a step, yet "z" must not report a marker change: taking over
    // the history made the posted list the recorded one.
    m_probe->post(HistoryRecord, HistoryEntry(QStringLiteral("z")));
    QVERIFY(!m_model->history().last().markersChanged());

    // Back to the first project at its last row.
    m_probe->post(MarkerListChange, MarkerList{marker(1)});
    m_probe->post(HistoryListChange, first);
    m_probe->post(HistoryActivate, 2);
    QCOMPARE(m_model->history().size(), 3);
    QCOMPARE(m_model->currentRow(), 2);
    QCOMPARE(redoSpy.last().first().toBool(), false);
    // Going from row 2 to row 1 undoes m1, which brings back the empty list from before it. That
    // shows the steps still carry their old lists after the round trip.
    m_model->setCurrentRow(1);
    QCOMPARE(m_probe->markerLists.last(), MarkerList());
}

// A format counts as empty when any one of rate, channels or mask is 0, so each of the first three
// rows zeroes one of them. The mask needs the qint64 casts because Qt Test requires the type of a
// value to match its column.
void TestHistoryModel::emptyFormatResets_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("mask");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("rate 0") << 0.0 << 1 << qint64(4) << true;
    QTest::newRow("no channels") << 1000.0 << 0 << qint64(4) << true;
    QTest::newRow("mask 0") << 1000.0 << 1 << qint64(0) << true;
    QTest::newRow("a usable format") << 48000.0 << 2 << qint64(3) << false;
}

void TestHistoryModel::emptyFormatResets()
{
    QFETCH(double, rate);
    QFETCH(int, channels);
    QFETCH(qint64, mask);
    QFETCH(bool, emptied);
    // Adds a second row, so undo is enabled beforehand and turning it off is a real change.
    recordMarkerStep(QStringLiteral("m1"), {marker(1)});
    QSignalSpy undoSpy(m_model.get(), &HistoryModel::undoEnabled);
    QSignalSpy redoSpy(m_model.get(), &HistoryModel::redoEnabled);
    SamplingFormat format = m_format;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = mask;
    m_probe->post(SamplingFormatChange, format);
    QCOMPARE(m_model->history().isEmpty(), emptied);
    QCOMPARE(m_model->rowCount(), emptied ? 0 : 2);
    if (emptied) {
        // Emptying the history must announce the undo state exactly once, not once per removed
        // row.
        QCOMPARE(undoSpy.size(), 1);
        QCOMPARE(undoSpy.last().first().toBool(), false);
        QCOMPARE(redoSpy.last().first().toBool(), false);
    } else {
        // A usable format, even one that differs from the project's, leaves both rows alone and
        // sends no undo signal.
        QVERIFY(undoSpy.isEmpty());
    }
}

// Creates the application object on which trimming() and cleanup() set the limit. The moc output
// is included below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestHistoryModel)
#include "tst_historymodel.moc"
