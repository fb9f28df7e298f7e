/*
 * Checks that a history entry takes layers and the three lists of metadata, markers and spectral
 * markers back on undo and forward on redo. The list tests prefill their output variables with
 * values that are neither old nor new, so a list the entry does not hold must come through
 * unchanged. The layer tests edit a layer first, hand it to the entry afterwards, and compare
 * fingerprints taken around the edits. The last test chains 150 such entries, undoing from the
 * newest down and redoing from the oldest up, and compares all layers with the state recorded at
 * each step.
 */
#include "core/HistoryEntry.h"
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace TestSupport;

namespace {

const MetaData oldInfo{{"INAM", "old"}};
const MetaData newInfo{{"INAM", "new"}, {"ICMT", "note"}};
const MarkerList oldMarkers{Marker(1, {10, 0}, "a"), Marker(2, {20, 5}, "b")};
const MarkerList newMarkers{Marker(1, {15, 0}, "a")};
const SpectralMarkerList oldSpectral{{1.0, 100.0, 10.0, 50.0, "s"}};
// Empty on purpose: a redo to this value has to clear the list, so an entry must tell "changed to
// empty" from "not changed".
const SpectralMarkerList newSpectral{};

// These differ from both the old and the new values, so a stray write by undo or redo shows up in
// the comparison.
const MetaData untouchedInfo{{"IART", "untouched"}};
const MarkerList untouchedMarkers{Marker(9, {99, 1}, "untouched")};
const SpectralMarkerList untouchedSpectral{{9.0, 9.0, 9.0, 9.0, "untouched"}};

} // namespace

class TestHistoryEntry : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The layers are locals of the tests, so
    // they are gone before cleanup() drops the session folder.
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup() { m_session.reset(); }

    void newEntryChangesNothing();
    void listsGoBackAndForth_data();
    void listsGoBackAndForth();
    void nullOutPointersAreSkipped();
    void addLayerKeepsTheLastState();
    void copiesShareTheSavedLayers();
    void undoAndRedoOfARandomEditSequenceAreBitExact();

private:
    QScopedPointer<SessionFolderFixture> m_session;
};

void TestHistoryEntry::newEntryChangesNothing()
{
    // Being const, the entry also shows that undo() and redo() can be called without changing the
    // entry itself.
    const HistoryEntry entry("Heal", QIcon());
    QCOMPARE(entry.name(), QString("Heal"));
    QVERIFY(entry.layers().isEmpty());
    QVERIFY(!entry.metaDataChanged() && !entry.markersChanged() && !entry.spectralMarkersChanged());
    MetaData info = untouchedInfo;
    MarkerList markers = untouchedMarkers;
    SpectralMarkerList spectral = untouchedSpectral;
    entry.undo(&info, &markers, &spectral);
    entry.redo(&info, &markers, &spectral);
    QCOMPARE(info, untouchedInfo);
    QCOMPARE(markers, untouchedMarkers);
    QCOMPARE(spectral, untouchedSpectral);
}

void TestHistoryEntry::listsGoBackAndForth_data()
{
    QTest::addColumn<int>("which"); // 0 metadata, 1 markers, 2 spectral markers
    QTest::newRow("metadata") << 0;
    QTest::newRow("markers, cleared by redo") << 1;
    QTest::newRow("spectral markers, cleared by redo") << 2;
}

// Sets one of the three lists per row and checks all three after undo and again after redo, so a
// change that leaks into another list fails as well.
void TestHistoryEntry::listsGoBackAndForth()
{
    QFETCH(int, which);
    HistoryEntry entry("Edit Markers and Regions");
    // The setters take the new value first and the old one second; swapped arguments would make
    // undo deliver the new list.
    if (which == 0)
        entry.setMetaData(newInfo, oldInfo);
    else if (which == 1)
        entry.setMarkers(newMarkers, oldMarkers);
    else
        entry.setSpectralMarkers(newSpectral, oldSpectral);

    MetaData info = untouchedInfo;
    MarkerList markers = untouchedMarkers;
    SpectralMarkerList spectral = untouchedSpectral;
    entry.undo(&info, &markers, &spectral);
    QCOMPARE(info, which == 0 ? oldInfo : untouchedInfo);
    QCOMPARE(markers, which == 1 ? oldMarkers : untouchedMarkers);
    QCOMPARE(spectral, which == 2 ? oldSpectral : untouchedSpectral);
    entry.redo(&info, &markers, &spectral);
    QCOMPARE(info, which == 0 ? newInfo : untouchedInfo);
    QCOMPARE(markers, which == 1 ? newMarkers : untouchedMarkers);
    QCOMPARE(spectral, which == 2 ? newSpectral : untouchedSpectral);
}

void TestHistoryEntry::nullOutPointersAreSkipped()
{
    HistoryEntry entry("Edit Metadata");
    entry.setMetaData(newInfo, oldInfo);
    entry.setMarkers(newMarkers, oldMarkers);
    entry.setSpectralMarkers(newSpectral, oldSpectral);
    MarkerList markers = untouchedMarkers;
    // All three lists are set in the entry, but only the markers have somewhere to go. The null
    // pointers must be skipped without keeping the markers from being restored.
    entry.undo(nullptr, &markers, nullptr);
    QCOMPARE(markers, oldMarkers);
    entry.redo(nullptr, nullptr, nullptr);
    QCOMPARE(markers, oldMarkers);
}

// Adding the same layer twice to one entry replaces its saved state. The first write grows the
// layer from 100 to 130 frames (80 + 50), the second changes its first 10 frames, and undo takes
// back the second write only.
void TestHistoryEntry::addLayerKeepsTheLastState()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, true);
    const QByteArray start = fingerprint(layer);
    HistoryEntry entry("Record");
    const QVector<float> values(50, 2.0f);
    layer->writeSamples(values.constData(), {80, 50}, -1, true);
    entry.addLayer(layer);
    const QByteArray middle = fingerprint(layer);
    layer->writeSamples(values.constData(), {0, 10}, -1, true);
    entry.addLayer(layer);
    // A null layer is ignored, so the entry still holds one layer.
    entry.addLayer(LayerPtr());
    QCOMPARE(entry.layers().size(), 1);
    // Only the second period is kept: undo goes back to the middle.
    QCOMPARE(entry.layers().value(layer).length, qint64(130));
    entry.undo(nullptr, nullptr, nullptr);
    QCOMPARE(fingerprint(layer), middle);
    QVERIFY(fingerprint(layer) != start);
}

// Entries are copied by value, yet the copies refer to the same saved layer data. That data has to
// live until the last copy goes: here the local entry and the whole list are gone before the
// remaining copy is used.
void TestHistoryEntry::copiesShareTheSavedLayers()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 1000}, true);
    const QByteArray before = fingerprint(layer);
    HistoryList history{HistoryEntry("New")};
    layer->removeTime({100, 200});
    const QByteArray after = fingerprint(layer);
    {
        HistoryEntry entry("Delete Time");
        entry.addLayer(layer);
        history.append(entry);
    }
    const HistoryEntry copy = history.last();
    QCOMPARE(copy.layers().value(layer).backup, history.last().layers().value(layer).backup);
    history.clear();
    copy.undo(nullptr, nullptr, nullptr);
    QCOMPARE(fingerprint(layer), before);
    copy.redo(nullptr, nullptr, nullptr);
    QCOMPARE(fingerprint(layer), after);
}

void TestHistoryEntry::undoAndRedoOfARandomEditSequenceAreBitExact()
{
    // The fixed seed gives the same edits on each run, so a failing step can be reproduced.
    QRandomGenerator random(20261217);
    // Mono layers over a few backup blocks, on both sides of position 0.
    const SamplingFormat format = makeFormat(1);
    const QList<LayerPtr> layers{makeLayer(format, {0, 140000}, true), makeLayer(format, {-70000, 20000}, true),
                                 makeLayer(format, {}, true)};
    // Only read, by mixFrom() and copyFrom(). It is not part of the compared state and gets no
    // history of its own.
    const LayerPtr source = makeLayer(format, {30000, 90000}, false);

    auto randomRange = [&](qint64 maxLength) {
        // The upper bounds are exclusive: starts lie in -80000 to 199999 and lengths in 1 to
        // maxLength - 1, so no range is empty.
        return Range{qint64(random.bounded(-80000, 200000)), qint64(random.bounded(1, int(maxLength)))};
    };
    QVector<float> values;
    auto edit = [&](const LayerPtr& layer) {
        const int kind = random.bounded(100);
        if (kind < 40) {
            const Range range = randomRange(4000);
            // Gives -1 or 0: all channels, or the only channel of a mono layer.
            const int channel = random.bounded(-1, 1);
            values.resize(int(range.length));
            for (float& value : values)
                value = float(random.bounded(1000)) - 500.0f;
            QVERIFY(layer->writeSamples(values.constData(), range, channel, random.bounded(2) == 0));
        } else if (kind < 55) {
            layer->mixFrom(source, random.bounded(2) == 0, random.bounded(2) == 0 ? 1.0f : -0.5f);
        } else if (kind < 65) {
            layer->insertTime(randomRange(3000));
        } else if (kind < 78) {
            layer->removeTime(randomRange(30000));
        } else if (kind < 88) {
            layer->moveBy(random.bounded(-20000, 20000));
        } else if (kind < 92) {
            layer->crop(randomRange(250000));
        } else if (kind < 96) {
            layer->setRange(randomRange(150000));
        } else if (kind < 98) {
            layer->extendRange(randomRange(5000));
        } else {
            layer->copyFrom(source, randomRange(100000));
        }
    };
    // Joins the fingerprints in the fixed order of the list, so two states can be compared as one
    // byte array.
    auto state = [&] {
        QByteArray all;
        for (const LayerPtr& layer : layers)
            all += fingerprint(layer);
        return all;
    };

    const QByteArray start = state();
    HistoryList history;
    QList<QByteArray> states{start};
    for (int step = 0; step < 150; ++step) {
        HistoryEntry entry(QStringLiteral("step %1").arg(step));
        // A step makes one to three edits and may hit a layer more than once. The set makes sure
        // each touched layer is added once, after the last edit of the step.
        QSet<LayerPtr> touched;
        const int edits = random.bounded(1, 4);
        for (int i = 0; i < edits; ++i) {
            const LayerPtr& layer = layers[random.bounded(layers.size())];
            edit(layer);
            touched.insert(layer);
        }
        for (const LayerPtr& layer : touched)
            entry.addLayer(layer);
        history.append(entry);
        // states[step] is the state before a step and states[step + 1] the one after it, hence 151
        // states for 150 steps.
        states.append(state());
    }
    QCOMPARE(states.size(), 151);
    QVERIFY(states.last() != start);

    // Newest first: an entry can only be undone from the state that its own step left behind.
    for (int step = history.size() - 1; step >= 0; --step) {
        history[step].undo(nullptr, nullptr, nullptr);
        QVERIFY2(state() == states[step], qPrintable(QStringLiteral("undo of step %1").arg(step)));
    }
    for (int step = 0; step < history.size(); ++step) {
        history[step].redo(nullptr, nullptr, nullptr);
        QVERIFY2(state() == states[step + 1], qPrintable(QStringLiteral("redo of step %1").arg(step)));
    }
    // Moving back and forth over a part again gives the same states.
    const int middle = history.size() / 2;
    // With 150 entries the middle is 75. Undoing steps 149 down to 75 leads to states[75], and
    // redoing them leads back to the last state.
    for (int step = history.size() - 1; step >= middle; --step)
        history[step].undo(nullptr, nullptr, nullptr);
    QCOMPARE(state(), states[middle]);
    for (int step = middle; step < history.size(); ++step)
        history[step].redo(nullptr, nullptr, nullptr);
    QCOMPARE(state(), states.last());
}

QTEST_GUILESS_MAIN(TestHistoryEntry)
#include "tst_historyentry.moc"
