#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"

#include <QFile>
#include <QSemaphore>
#include <QSet>
#include <QtTest>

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

QTEST_GUILESS_MAIN(TestLayerConcurrency)
#include "tst_layerconcurrency.moc"
