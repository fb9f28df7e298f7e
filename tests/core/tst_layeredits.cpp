/*
 * Tests the edits of a single layer: the range and frames they leave, the range they mark as
 * modified, and whether a history state undoes and redoes them exactly. Several tests run an edit
 * through checkUndoRedo, which leaves it undone, and then apply it again to inspect the result.
 * The expected frames come from a pattern that depends on the position, so a frame that is lost or
 * shifted shows up in the comparison. A fresh session folder is set up before each test row and
 * dropped after it.
 */
#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"

#include <QFile>
#include <QtTest>

#include <functional>

using namespace TestSupport;

namespace {

// Runs an edit as one history step: the state taken afterwards must undo to
// the exact frames and range before it and redo to those after it.
void checkUndoRedo(const LayerPtr& layer, const std::function<void()>& edit)
{
    // The fingerprint stands for the range and frames together, so one comparison covers both.
    const QByteArray before = fingerprint(layer);
    edit();
    const QByteArray after = fingerprint(layer);
    // Taking the state closes the step and must come after the second fingerprint, since the state
    // describes the layer as the edit left it.
    const LayerState state = layer->takeState();
    layer->restoreState(state, false);
    // A failing QCOMPARE returns from this helper alone. A caller that must stop as well has to
    // check QTest::currentTestFailed() afterwards.
    QCOMPARE(fingerprint(layer), before);
    layer->restoreState(state, true);
    QCOMPARE(fingerprint(layer), after);
    // Undoing a second time shows that the state is not used up by a round trip. The layer is left
    // as it was before the edit, which callers rely on when they apply the edit again.
    layer->restoreState(state, false);
    QCOMPARE(fingerprint(layer), before);
}

// Counts floats, not frames: 50 frames of silence in a stereo layer need zeros(100).
QVector<float> zeros(int count)
{
    return QVector<float>(count, 0.0f);
}

} // namespace

class TestLayerEdits : public QObject
{
    Q_OBJECT

private slots:
    // The layers are locals of the test functions, so they are released before cleanup removes the
    // folder.
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup() { m_session.reset(); }

    void backupCoversWholeBlocks_data();
    void backupCoversWholeBlocks();
    void insertTimeState();
    void insertTime_data();
    void insertTime();
    void removeTime_data();
    void removeTime();
    void crop_data();
    void crop();
    void undoOfAShrinkRestoresTheDroppedFrames();
    void extendAndClear();
    void moveByShiftsWithoutTouchingFrames();
    void copyFromFillsTheRangeFromTheSource();
    void revertReturnsToThePeriodStart();
    void layerWithoutBackupKeepsNoHistory();
    void setFormatStartsANewPeriod();
    void setFormatOfAnotherFrameSizeKeepsWholeFrames();

private:
    QScopedPointer<SessionFolderFixture> m_session;
};

void TestLayerEdits::backupCoversWholeBlocks_data()
{
    QTest::addColumn<QVector<qlonglong>>("writes"); // start, length pairs
    QTest::addColumn<qint64>("savedStart");
    QTest::addColumn<qint64>("savedLength");

    // The backup saves whole blocks of 65536 frames. Frame 70000 lies in [65536, 131072), so that
    // block is saved for a write of just 10 frames.
    QTest::newRow("inside the second block") << QVector<qlonglong>{70000, 10} << qint64(65536) << qint64(65536);
    QTest::newRow("then in the first block") << QVector<qlonglong>{70000, 10, 10, 10} << qint64(0) << qint64(131072);
    QTest::newRow("at 65536 exactly") << QVector<qlonglong>{65536, 1} << qint64(65536) << qint64(65536);
    // A write that ends on a block boundary also saves the block after it: [131062, 131072) gives
    // [65536, 196608), a length of 131072.
    QTest::newRow("ending at 131072 exactly") << QVector<qlonglong>{131062, 10} << qint64(65536) << qint64(131072);
    // The last block would run from 196608 to 262144, but the layer ends at 200000, which leaves
    // 3392 frames to save.
    QTest::newRow("clipped at the layer's end") << QVector<qlonglong>{199990, 10} << qint64(196608) << qint64(3392);
    // Where the layer had no frames there is nothing to save, and undo just has to cut the range
    // back.
    QTest::newRow("past the layer") << QVector<qlonglong>{300000, 10} << qint64(0) << qint64(0);
    QTest::newRow("before the layer") << QVector<qlonglong>{-100, 10} << qint64(0) << qint64(0);
    QTest::newRow("across the start") << QVector<qlonglong>{-10, 20} << qint64(0) << qint64(65536);
    // Frame 150000 saves [131072, 196608) and frame 10 then saves the first block. The untouched
    // block between them is saved too, so that the backup stays one contiguous range.
    QTest::newRow("far apart, contiguous") << QVector<qlonglong>{150000, 1, 10, 1} << qint64(0) << qint64(196608);
}

void TestLayerEdits::backupCoversWholeBlocks()
{
    QFETCH(QVector<qlonglong>, writes);
    QFETCH(qint64, savedStart);
    QFETCH(qint64, savedLength);

    const Range original{0, 200000};
    const LayerPtr layer = makeLayer(makeFormat(1), original, true);
    const QByteArray before = fingerprint(layer);
    for (int i = 0; i < writes.size(); i += 2) {
        const Range range{writes[i], writes[i + 1]};
        // The value -1 replaces the pattern, so a backup taken after the write instead of before
        // it would be noticed.
        const QVector<float> values(int(range.length), -1.0f);
        QVERIFY(layer->writeSamples(values.constData(), range, -1, true));
    }
    const LayerState state = layer->takeState();
    // These two give the layer's range at the start of the period. The part actually saved is the
    // range of state.backup, which can be much smaller.
    QCOMPARE(state.backupStart, original.start);
    QCOMPARE(state.backupLength, original.length);
    const Range saved = state.backup->range(false);
    QCOMPARE(saved.length, savedLength);
    // An empty backup has no meaningful start, so only its length is checked.
    if (savedLength > 0) {
        QCOMPARE(saved.start, savedStart);
        QCOMPARE(frames(state.backup), patternFrames(saved, 1)); // the old frames
    }
    // Undo drops frames added outside the original range.
    layer->restoreState(state, false);
    QCOMPARE(fingerprint(layer), before);
}

void TestLayerEdits::insertTimeState()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 1000}, true);
    layer->insertTime({100, 50});
    const LayerState state = layer->takeState();
    QCOMPARE(state.backupStart, qint64(0));
    QCOMPARE(state.backupLength, qint64(1000));
    // The state carries both ends of the step: backupStart and backupLength describe the layer
    // before the edit, start and length after it, here 1000 + 50 frames.
    QCOMPARE(state.start, qint64(0));
    QCOMPARE(state.length, qint64(1050));

    layer->restoreState(state, false);
    QCOMPARE(layer->range(false).length, qint64(1000));
    QCOMPARE(frames(layer), patternFrames({0, 1000}, 2));

    layer->restoreState(state, true);
    QCOMPARE(layer->range(false).length, qint64(1050));
    QVector<float> expected = patternFrames({0, 100}, 2);
    // Fifty inserted stereo frames are 100 floats, placed between frames 99 and 100 of the old
    // content.
    expected += zeros(100);
    expected += patternFrames({100, 900}, 2);
    QCOMPARE(frames(layer), expected);
}

void TestLayerEdits::insertTime_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("newStart");
    QTest::addColumn<qint64>("silenceAt"); // -1: none
    QTest::addColumn<bool>("changes");

    // The layer covers [1000, 2000).
    QTest::newRow("inside") << qint64(1100) << qint64(50) << qint64(1000) << qint64(1100) << true;
    // Time inserted at or before the start moves the layer later, 1000 + 50 = 1050, and adds no
    // silence to it.
    QTest::newRow("before the start") << qint64(500) << qint64(50) << qint64(1050) << qint64(-1) << true;
    QTest::newRow("at the start") << qint64(1000) << qint64(50) << qint64(1050) << qint64(-1) << true;
    // The end is exclusive, so frame 2000 is already outside the layer and an insertion there
    // changes nothing.
    QTest::newRow("at the end") << qint64(2000) << qint64(50) << qint64(1000) << qint64(-1) << false;
    QTest::newRow("empty range") << qint64(1100) << qint64(0) << qint64(1000) << qint64(-1) << false;
}

void TestLayerEdits::insertTime()
{
    QFETCH(qint64, at);
    QFETCH(qint64, length);
    QFETCH(qint64, newStart);
    QFETCH(qint64, silenceAt);
    QFETCH(bool, changes);

    const LayerPtr layer = makeLayer(makeFormat(1), {1000, 1000}, true);
    checkUndoRedo(layer, [&] { layer->insertTime({at, length}); });
    QVERIFY(!QTest::currentTestFailed());

    // checkUndoRedo left the layer undone, so this applies the edit to the original content again.
    layer->insertTime({at, length});
    QCOMPARE(layer->hasModifiedRange(), changes);
    if (changes) {
        const LayerRange changed = layer->takeModifiedRange();
        QCOMPARE(changed.start, qint64(1000));
        // The marked range runs from the old start to one frame past the new end: with 50 frames
        // inserted it is [1000, 2051), although the layer ends at 2050 at the latest.
        QCOMPARE(changed.length, 1000 + length + 1);
    }
    QCOMPARE(layer->range(false).start, newStart);
    QVector<float> expected = patternFrames({1000, 1000}, 1);
    // The position is turned into an index by taking off the layer's start: silence at 1100 goes
    // to index 100. One channel means one float for each frame.
    if (silenceAt >= 0)
        expected.insert(int(silenceAt - 1000), int(length), 0.0f);
    QCOMPARE(frames(layer), expected);
}

void TestLayerEdits::removeTime_data()
{
    QTest::addColumn<qint64>("at");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("newStart");
    QTest::addColumn<qint64>("newLength");
    QTest::addColumn<qint64>("firstKept"); // first frame after the cut (the cut's start when none)
    QTest::addColumn<qint64>("changedStart");
    QTest::addColumn<qint64>("changedLength");

    // The layer covers [1000, 2000).
    QTest::newRow("whole layer") << qint64(500) << qint64(3000) << qint64(500) << qint64(0) << qint64(2000)
                                 << qint64(1000) << qint64(1000);
    // The layer moves from 1000 to 700. The marked range covers both the old and the new place,
    // [700, 2000), hence the length of 1300.
    QTest::newRow("before the layer") << qint64(0) << qint64(300) << qint64(700) << qint64(1000) << qint64(1000)
                                      << qint64(700) << qint64(1300);
    QTest::newRow("inside") << qint64(1200) << qint64(100) << qint64(1000) << qint64(900) << qint64(1300)
                            << qint64(1000) << qint64(1000);
    // The cut [900, 1100) takes the first 100 frames, and the other 900 close up to its start. The
    // old and new places together span [900, 2000).
    QTest::newRow("across the start") << qint64(900) << qint64(200) << qint64(900) << qint64(900) << qint64(1100)
                                      << qint64(900) << qint64(1100);
    QTest::newRow("empty range") << qint64(1200) << qint64(0) << qint64(1000) << qint64(1000) << qint64(1200)
                                 << qint64(0) << qint64(0);
    QTest::newRow("at the end") << qint64(2000) << qint64(10) << qint64(1000) << qint64(1000) << qint64(2000)
                                << qint64(0) << qint64(0);
}

void TestLayerEdits::removeTime()
{
    QFETCH(qint64, at);
    QFETCH(qint64, length);
    QFETCH(qint64, newStart);
    QFETCH(qint64, newLength);
    QFETCH(qint64, firstKept);
    QFETCH(qint64, changedStart);
    QFETCH(qint64, changedLength);

    const LayerPtr layer = makeLayer(makeFormat(1), {1000, 1000}, true);
    checkUndoRedo(layer, [&] { layer->removeTime({at, length}); });
    QVERIFY(!QTest::currentTestFailed());

    layer->removeTime({at, length});
    QCOMPARE(layer->range(false).start, newStart);
    QCOMPARE(layer->range(false).length, newLength);
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, changedStart);
    QCOMPARE(changed.length, changedLength);
    QVector<float> expected = patternFrames({1000, 1000}, 1);
    // The cut is limited to the layer before it becomes an index. For a cut at 900, this gives 0,
    // and with the first kept frame at 1100 it removes 100 frames. For one at 1200 it gives 200
    // and again removes 100.
    const int cut = int(qBound<qint64>(1000, at, 2000) - 1000);
    expected.remove(cut, int(firstKept - 1000) - cut);
    QCOMPARE(frames(layer), expected);
}

void TestLayerEdits::crop_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("changedStart");
    QTest::addColumn<qint64>("changedLength");

    // The layer covers [1000, 2000).
    QTest::newRow("containing the layer") << qint64(0) << qint64(5000) << qint64(0) << qint64(5000);
    QTest::newRow("inside") << qint64(1200) << qint64(100) << qint64(1000) << qint64(1000);
    QTest::newRow("empty") << qint64(1500) << qint64(0) << qint64(1000) << qint64(1000);
    // The gap is included: [1000, 2000) and [5000, 5010) give [1000, 5010), a length of 4010.
    QTest::newRow("disjoint") << qint64(5000) << qint64(10) << qint64(1000) << qint64(4010);
}

void TestLayerEdits::crop()
{
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, changedStart);
    QFETCH(qint64, changedLength);

    const LayerPtr layer = makeLayer(makeFormat(2), {1000, 1000}, true);
    checkUndoRedo(layer, [&] { layer->crop({start, length}); });
    QVERIFY(!QTest::currentTestFailed());

    // Read right before the second crop, so that the check below judges this crop and not the undo
    // and redo before it.
    const QString file = layer->fileName();
    layer->crop({start, length});
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, changedStart);
    QCOMPARE(changed.length, changedLength);
    const Range kept = Layer::intersect({1000, 1000}, {start, length});
    QCOMPARE(layer->range(false).length, kept.length);
    if (!kept.isEmpty())
        QCOMPARE(frames(layer), patternFrames(kept, 2));
    // A length of 1000 means that the crop dropped nothing, which holds for the containing row
    // alone.
    if (kept.length == 1000)
        QCOMPARE(layer->fileName(), file); // storage kept
}

void TestLayerEdits::undoOfAShrinkRestoresTheDroppedFrames()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 150000}, true);
    // The shrink drops frames on both sides of [1000, 1500), across several backup blocks, and
    // undo has to bring all of them back.
    checkUndoRedo(layer, [&] { layer->setRange({1000, 500}); });
    // The new range [-70000, 230000) adds frames before and after the layer, which undo has to
    // remove again.
    checkUndoRedo(layer, [&] { layer->setRange({-70000, 300000}); });
    QCOMPARE(frames(layer), patternFrames({0, 150000}, 1));
}

void TestLayerEdits::extendAndClear()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, true);
    checkUndoRedo(layer, [&] { layer->extendRange({200, 10}); });
    layer->extendRange({200, 10});
    // The layer grows to reach the end of the given range: [0, 100) extended by [200, 210) becomes
    // [0, 210), and the gap counts as silence, 110 frames in all.
    QCOMPARE(layer->range(false).length, qint64(210));
    QCOMPARE(frames(layer).mid(100), zeros(110));
    // Starts a new period, so that the undo of the clear below returns to the extended 210 frames
    // and not to the first 100.
    layer->takeState();

    checkUndoRedo(layer, [&] { layer->clear(); });
    // Empties the mark, so that the range read after the clear comes from the clear alone: the
    // whole range the layer had before.
    layer->takeModifiedRange();
    layer->clear();
    QVERIFY(layer->isEmpty());
    QVERIFY(layer->fileName().isEmpty());
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, qint64(0));
    QCOMPARE(changed.length, qint64(210));
}

void TestLayerEdits::moveByShiftsWithoutTouchingFrames()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 100}, true);
    checkUndoRedo(layer, [&] { layer->moveBy(-70000); });
    layer->moveBy(50);
    QCOMPARE(layer->range(false).start, qint64(50));
    // The frames still hold the pattern of positions 0 to 99 although the layer now starts at 50.
    QCOMPARE(frames(layer), patternFrames({0, 100}, 2));
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, qint64(0));
    // The old place [0, 100) and the new one [50, 150) together give [0, 150).
    QCOMPARE(changed.length, qint64(150));
}

void TestLayerEdits::copyFromFillsTheRangeFromTheSource()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, true);
    const LayerPtr source = makeLayer(makeFormat(1), {500, 100}, false);
    // The source ends at 600, so half of the requested [550, 650) has frames and the rest is
    // filled with silence. The layer's own old frames are gone.
    checkUndoRedo(layer, [&] { layer->copyFrom(source, {550, 100}); });
    layer->copyFrom(source, {550, 100});
    QCOMPARE(layer->range(false).start, qint64(550));
    QVector<float> expected = patternFrames({550, 50}, 1);
    expected += zeros(50);
    QCOMPARE(frames(layer), expected);

    // Copying an empty range leaves the layer empty rather than unchanged.
    layer->copyFrom(source, {0, 0});
    QVERIFY(layer->isEmpty());
    layer->copyAllFrom(source);
    QCOMPARE(frames(layer), frames(source));
}

void TestLayerEdits::revertReturnsToThePeriodStart()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {-5000, 140000}, true);
    const QByteArray start = fingerprint(layer);
    const QVector<float> values(2000, 3.0f);
    // The edits pile up in one period without a state being taken between them. The range goes
    // from [-5000, 135000) by way of [-128456, 501000) to [-100000, 50000), so revert has to put
    // back frames as well as the range.
    layer->writeSamples(values.constData(), {100000, 1000}, -1, false);
    layer->insertTime({-4000, 70000});
    layer->removeTime({10, 20});
    layer->moveBy(-123456);
    layer->writeSamples(values.constData(), {500000, 1000}, -1, true);
    layer->crop({-100000, 150000});
    // Makes sure that the edits had an effect, or the comparison after revert would prove nothing.
    QVERIFY(fingerprint(layer) != start);
    layer->revert();
    QCOMPARE(fingerprint(layer), start);
    // The revert began a new period: a second one keeps what is there.
    layer->revert();
    QCOMPARE(fingerprint(layer), start);
}

void TestLayerEdits::layerWithoutBackupKeepsNoHistory()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, false);
    QVERIFY(!layer->hasBackup());
    layer->clear();
    const LayerState state = layer->takeState();
    QVERIFY(state.isEmpty());
    const QVector<float> values(10, 1.0f);
    layer->writeSamples(values.constData(), {0, 10}, -1, true);
    const QByteArray now = fingerprint(layer);
    // Neither the empty state taken from the layer nor a default one may touch it, and revert has
    // nothing to go back to.
    layer->restoreState(state, true);
    layer->restoreState(LayerState(), true);
    layer->revert();
    QCOMPARE(fingerprint(layer), now);
}

void TestLayerEdits::setFormatStartsANewPeriod()
{
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 100}, true);
    const QVector<float> values(10, 1.0f);
    layer->writeSamples(values.constData(), {0, 10}, -1, true);
    const QByteArray edited = fingerprint(layer);
    SamplingFormat format = makeFormat(1, SamplingFormat::Real, 44100.0);
    // The channel count stays at one, so the frames remain as they are and only their format
    // changes.
    layer->setFormat(format);
    QCOMPARE(layer->format(), format);
    QCOMPARE(fingerprint(layer), edited);
    const LayerState state = layer->takeState();
    // The write made before setFormat can no longer be undone: both halves of the state are empty,
    // and revert keeps the edited frames.
    QVERIFY(state.current->isEmpty());
    QVERIFY(state.backup->isEmpty());
    layer->revert();
    QCOMPARE(fingerprint(layer), edited);
}

void TestLayerEdits::setFormatOfAnotherFrameSizeKeepsWholeFrames()
{
    const LayerPtr layer = makeLayer(makeFormat(2), {0, 11}, true);
    const QVector<float> stored = frames(layer);
    layer->setFormat(makeFormat(4));
    // The stored floats are divided anew: 11 stereo frames are 22 floats, which make 5 frames of
    // four channels, and the 2 left over are dropped. As mono the remaining 20 floats become 20
    // frames.
    QCOMPARE(layer->range(false).length, qint64(5));
    QCOMPARE(frames(layer), stored.mid(0, 20));
    layer->setFormat(makeFormat(1));
    QCOMPARE(layer->range(false).length, qint64(20));
    QCOMPARE(frames(layer), stored.mid(0, 20));
    // A state of the old layout is not forced into the new one.
    const LayerPtr stereo = makeLayer(makeFormat(2), {0, 4}, false);
    // The state is put together by hand with a stereo layer, while the layer it is restored into
    // is mono by now.
    LayerState foreign;
    foreign.current = stereo;
    foreign.length = 4;
    const QByteArray before = fingerprint(layer);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("refused to copy between layers"));
    layer->restoreState(foreign, true);
    QCOMPARE(fingerprint(layer), before);
}

// No widgets are involved here, so a core application is enough.
QTEST_GUILESS_MAIN(TestLayerEdits)
#include "tst_layeredits.moc"
