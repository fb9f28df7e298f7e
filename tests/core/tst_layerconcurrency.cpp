#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "core/Metatypes.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace TestSupport;

namespace {

// Starts `count` threads together (each waits until all are ready) and joins them.
template <typename Work>
void runTogether(int count, Work work)
{
    QSemaphore ready;
    QSemaphore go;
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&, t] {
            ready.release();
            go.acquire();
            work(t);
        });
    }
    ready.acquire(count);
    go.release(count);
    for (std::thread& thread : threads)
        thread.join();
}

// A plain layer whose change mark the test can hold: a write that reaches
// its mark waits there, as it would for a reader taking the changed range.
class MarkHeldLayer : public Layer
{
public:
    static LayerPtr create(const SamplingFormat& format) { return adopt(new MarkHeldLayer(format)); }
    QMutex& changeMark() { return m_changedMutex; }

private:
    explicit MarkHeldLayer(const SamplingFormat& format) : Layer(format) {}
};

// Joins its thread when the test leaves, after the mark is let go.
struct JoinedThread
{
    std::thread thread;
    ~JoinedThread()
    {
        if (thread.joinable())
            thread.join();
    }
};

float chunkValue(int thread, qint64 chunk, int i)
{
    return float(thread * 100000 + chunk * 10 + i) + 0.25f;
}

} // namespace

class TestLayerConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup() { m_session.reset(); }

    void layersAndBackupsCreatedAtOnceGetDistinctFiles();
    void parallelDisjointWritesWithBackupLoseNothing();
    void recordingTexturesAndHistoryRunTogether();
    void framesAreWrittenBeforeTheyAreMarkedChanged_data();
    void framesAreWrittenBeforeTheyAreMarkedChanged();

private:
    QScopedPointer<SessionFolderFixture> m_session;
};

void TestLayerConcurrency::layersAndBackupsCreatedAtOnceGetDistinctFiles()
{
    const int threadCount = 8;
    const int perThread = 24;
    const LayerPtr source = makeLayer(makeFormat(1), {0, 1000}, false);
    std::vector<QStringList> names(threadCount);
    std::vector<QList<LayerPtr>> kept(threadCount);
    std::vector<int> failures(threadCount, 0);

    runTogether(threadCount, [&](int t) {
        const float value = 1.0f;
        for (int i = 0; i < perThread; ++i) {
            const LayerPtr layer = Layer::createFromRange(source, {0, 1000}, true);
            // The first write of a period creates the backup's file.
            if (!layer || !layer->writeSamples(&value, {i, 1}, -1, true)) {
                ++failures[t];
                continue;
            }
            const LayerState state = layer->takeState();
            names[t] << layer->fileName() << state.backup->fileName() << state.current->fileName()
                     << Layer::newFileName();
            kept[t] << layer << state.backup << state.current;
        }
    });

    QSet<QString> distinct;
    int total = 0;
    for (int t = 0; t < threadCount; ++t) {
        QCOMPARE(failures[t], 0);
        for (const QString& name : names[t]) {
            QVERIFY(!name.isEmpty());
            QVERIFY2(QFile::exists(name), qPrintable(name));
            distinct.insert(name);
            ++total;
        }
    }
    QCOMPARE(total, threadCount * perThread * 4);
    QCOMPARE(distinct.size(), total);
    QCOMPARE(sampleFileCount(m_session->path()), total + 1); // and the source's

    // Every layer file goes with its layer; the reserved names stay.
    for (auto& list : kept)
        list.clear();
    QCOMPARE(sampleFileCount(m_session->path()), threadCount * perThread + 1);
}

void TestLayerConcurrency::parallelDisjointWritesWithBackupLoseNothing()
{
    const int threadCount = 8;
    const int floats = 2;
    const qint64 chunkFrames = 700;
    const qint64 stride = 1000; // slot c of thread t starts at first + (c * threadCount + t) * stride
    const qint64 first = -24000;
    const qint64 chunks = 100;
    const Range original{0, 8 * 65536};
    auto slotStart = [&](int t, qint64 c) { return first + (c * threadCount + t) * stride; };

    for (int round = 0; round < 2; ++round) {
        const LayerPtr layer = makeLayer(makeFormat(2), original, true);
        const QByteArray before = fingerprint(layer);
        std::vector<int> failures(threadCount, 0);

        // All threads start in the same block of the original range, where
        // their first backups race; then even threads go forwards and odd
        // ones backwards (wrapping round), so the layer grows at both ends
        // while other threads write and back up frames inside it.
        const qint64 startSlot = (original.start - first) / (threadCount * stride) + 2;
        runTogether(threadCount, [&](int t) {
            QVector<float> values(int(chunkFrames * floats));
            for (qint64 k = 0; k < chunks; ++k) {
                const qint64 c = (startSlot + (t % 2 == 0 ? k : chunks - k)) % chunks;
                for (int i = 0; i < values.size(); ++i)
                    values[i] = chunkValue(t, c, i);
                if (!layer->writeSamples(values.constData(), {slotStart(t, c), chunkFrames}, -1, c % 2 == 0))
                    ++failures[t];
            }
        });
        for (int t = 0; t < threadCount; ++t)
            QCOMPARE(failures[t], 0);

        const Range covered{first, slotStart(threadCount - 1, chunks - 1) + chunkFrames - first};
        QCOMPARE(layer->range(false).start, covered.start);
        QCOMPARE(layer->range(false).length, covered.length);
        const QVector<float> all = frames(layer);
        int wrong = 0;
        for (qint64 position = covered.start; position < covered.end(); ++position) {
            const qint64 slot = (position - first) / stride;
            const qint64 offset = (position - first) % stride;
            const int t = int(slot % threadCount);
            const qint64 c = slot / threadCount;
            for (int i = 0; i < floats; ++i) {
                const bool inOriginal = position >= original.start && position < original.end();
                float expected = inOriginal ? pattern(position, i) : 0.0f;
                if (offset < chunkFrames) {
                    const float written = chunkValue(t, c, int(offset * floats + i));
                    expected = c % 2 == 0 ? written : expected + written;
                }
                if (all[int((position - covered.start) * floats + i)] != expected)
                    ++wrong;
            }
        }
        QCOMPARE(wrong, 0);

        // The backup saved every overwritten frame before its first change.
        const QByteArray after = fingerprint(layer);
        const LayerState state = layer->takeState();
        layer->restoreState(state, false);
        QCOMPARE(fingerprint(layer), before);
        layer->restoreState(state, true);
        QCOMPARE(fingerprint(layer), after);
    }
}

// A recording thread appends blocks to a layer of a group, two texture
// threads read the group, a plain layer and their ranges, and the GUI thread
// meanwhile records history steps, changes the group's children, a display
// transform and a preview link. Every read sees one consistent state, and
// the steps hold every recorded block exactly once.
void TestLayerConcurrency::recordingTexturesAndHistoryRunTogether()
{
    const SamplingFormat format = makeFormat(1);
    const qint64 block = 256;
    const int blocks = 400;
    const float recorded = 0.25f;
    const qint64 below = 4096; // the group's static children cover [-below, 0)
    const ToolTransform plainView;
    const ToolTransform movedView{1000.0, 0.0, 2.0f, 1.0f};

    const LayerPtr group = newGroup(format);
    const LayerPtr target = newLayer(format, 0, true, QStringLiteral("recorded"));
    const LayerPtr still = makeLayer(format, {-below, below}, false);
    const LayerPtr toggled = newLayer(format, -below, false, QStringLiteral("toggled"));
    const QVector<float> ones(int(below), 1.0f);
    QVERIFY(toggled->writeSamples(ones.constData(), {-below, below}, -1, true));
    QVERIFY(group->appendChild(still, false));
    QVERIFY(group->appendChild(target, false));
    group->resetChanges(0);
    const LayerPtr shown = makeLayer(format, {0, 100}, false);
    const LayerPtr preview = makeLayer(format, {50, 100}, false);

    std::atomic<bool> recording{true};
    std::vector<int> faults(4, 0);
    QList<LayerState> steps;
    QList<LayerState> groupSteps;

    runTogether(4, [&](int t) {
        if (t == 0) { // the GUI thread
            for (int i = 0; recording.load() || i < 50; ++i) {
                plain(shown)->m_display = i % 2 ? movedView : plainView;
                plain(shown)->setPreview(i % 3 ? preview : LayerPtr());
                if (group->contains(toggled, 0))
                    group->removeChild(toggled, 0);
                else
                    group->insertChild(i % 3, toggled, true);
                group->moveChild(0, group->children(0).size() - 1);
                steps.append(target->takeState());
                groupSteps.append(group->takeState());
            }
        } else if (t == 1) { // the recording thread
            const QVector<float> values(int(block), recorded);
            for (int b = 0; b < blocks; ++b)
                if (!target->writeSamples(values.constData(), {b * block, block}, -1, true))
                    ++faults[t];
            recording = false;
        } else { // texture threads
            QVector<float> mix(static_cast<int>(below));
            for (int i = 0; i < 300; ++i) {
                const Range whole = group->range(false);
                if (whole.start != -below || (whole.length - below) % block != 0)
                    ++faults[t];
                group->readSamples(mix.data(), {-below, below}, -1, true, false, 1.0f);
                for (qint64 k = 0; k < below; k += 97) {
                    const float own = pattern(k - below, 0);
                    if (mix[int(k)] != own && mix[int(k)] != own + 1.0f)
                        ++faults[t];
                }
                const Range made = target->range(false);
                if (made.start != 0 || made.length % block != 0)
                    ++faults[t];
                const QVector<float> done = frames(target, made);
                for (float value : done)
                    if (value != recorded)
                        ++faults[t];
                const Range view = shown->range(true);
                const bool moved = view.start == 1000;
                if (view != (moved ? Range{1000, 300} : Range{0, 100}) && view != (moved ? Range{1000, 200} : Range{0, 150}))
                    ++faults[t];
            }
        }
    });
    for (int t = 0; t < 4; ++t)
        QCOMPARE(faults[t], 0);

    // Every block is in exactly one step: undone to the empty start, redone
    // to what was recorded.
    const QByteArray after = fingerprint(target);
    QCOMPARE(target->range(false), (Range{0, blocks * block}));
    steps.append(target->takeState());
    for (int i = steps.size() - 1; i >= 0; --i)
        target->restoreState(steps.at(i), false);
    QVERIFY(target->isEmpty());
    for (const LayerState& step : qAsConst(steps))
        target->restoreState(step, true);
    QCOMPARE(fingerprint(target), after);

    // The group's steps give back its children as they were.
    const QList<LayerPtr> children = group->children(0);
    for (int i = groupSteps.size() - 1; i >= 0; --i)
        group->restoreState(groupSteps.at(i), false);
    QCOMPARE(names(group->children(0)), (QStringList{QStringLiteral("layer"), QStringLiteral("recorded")}));
    for (const LayerState& step : qAsConst(groupSteps))
        group->restoreState(step, true);
    QCOMPARE(group->children(0), children);
}


void TestLayerConcurrency::framesAreWrittenBeforeTheyAreMarkedChanged_data()
{
    QTest::addColumn<QString>("write");
    QTest::addColumn<int>("channel");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::newRow("whole frames replaced") << "replace" << -1 << 2.0f << 2.0f;
    QTest::newRow("one channel added") << "add" << 1 << 1.0f << 3.0f;
    QTest::newRow("a held batch added") << "batch" << 0 << 3.0f << 1.0f;
}

// A reader that takes the changed range while a write is under way reads
// the frames again only at the next change: so the frames must be in place
// when the write marks them. The test holds the mark, so the write stops
// there, and the frames must then read as written.
void TestLayerConcurrency::framesAreWrittenBeforeTheyAreMarkedChanged()
{
    QFETCH(QString, write);
    QFETCH(int, channel);
    QFETCH(float, left);
    QFETCH(float, right);
    const Range range{0, 1024};
    const LayerPtr layer = MarkHeldLayer::create(makeFormat(2));
    const QVector<float> ones(int(range.length * 2), 1.0f);
    QVERIFY(layer->writeSamples(ones.constData(), range, -1, true));
    layer->takeModifiedRange();

    const QVector<float> twos(int(range.length * 2), 2.0f);
    QVector<float> expected(int(range.length * 2));
    for (int k = 0; k < expected.size(); k += 2) {
        expected[k] = left;
        expected[k + 1] = right;
    }
    JoinedThread writer;
    QMutexLocker markHeld(&static_cast<MarkHeldLayer*>(layer.data())->changeMark());
    writer.thread = std::thread([&] {
        if (write == "batch") {
            Layer::StoredWrite hold(*plain(layer), range, 1);
            if (hold.allowsStoredWrite())
                plain(layer)->addHeldSamples(twos.constData(), range, channel);
        } else {
            layer->writeSamples(twos.constData(), range, channel, write == "replace");
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(frames(layer, range) == expected, 30000);
    markHeld.unlock();
    writer.thread.join();
    const LayerRange changed = layer->takeModifiedRange();
    QCOMPARE(changed.start, range.start);
    QCOMPARE(changed.length, range.length);
}

QTEST_GUILESS_MAIN(TestLayerConcurrency)
#include "tst_layerconcurrency.moc"
