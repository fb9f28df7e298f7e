// Layer reads against memcpy of the same bytes, the cost of the backup that
// the first write of a stroke makes, and of the journal that the first write
// after a session backup makes. The layers live in a temporary
// session folder of their own, removed at the end.

#include "core/Layer.h"
#include "core/SampleFile.h"
#include "bench/support/LayerFixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace TestSupport;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int bigChannels = 8;
constexpr qint64 bigBytes = qint64(1) << 30;
constexpr qint64 bigFrames = bigBytes / (bigChannels * qint64(sizeof(float)));

LayerPtr emptyLayer(int channels, bool withBackup)
{
    return newLayer(makeFormat(channels), 0, withBackup, QStringLiteral("bench"));
}

// One 1 GiB layer of eight channels, the memcpy source holding the same
// floats, and a destination for both; made once, on first use.
struct BigLayer
{
    std::vector<float> source;
    std::vector<float> destination;
    LayerPtr layer;

    BigLayer()
        : source(size_t(bigBytes / qint64(sizeof(float)))), destination(source.size())
    {
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 65521) * 0.001f;
        layer = emptyLayer(bigChannels, false);
        layer->writeSamples(source.data(), {0, bigFrames}, -1, true);
        // Touch the mapping once so every run reads resident pages, as memcpy does.
        layer->readSamples(destination.data(), {0, bigFrames}, -1, true, false, 1.0f);
    }
};

std::unique_ptr<BigLayer> s_big;

BigLayer& big()
{
    if (!s_big)
        s_big = std::make_unique<BigLayer>();
    return *s_big;
}

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// readSamples of all channels (replace, gain 1) of the whole layer, timed,
// with a memcpy of the same bytes right after it in every iteration; the
// counter "vs_memcpy" is memcpy time / read time (1 = as fast as memcpy).
void BM_ReadAllChannels(benchmark::State& state)
{
    BigLayer& data = big();
    double readTime = 0.0;
    double copyTime = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        data.layer->readSamples(data.destination.data(), {0, bigFrames}, -1, true, false, 1.0f);
        const Clock::time_point read = Clock::now();
        std::memcpy(data.destination.data(), data.source.data(), size_t(bigBytes));
        benchmark::ClobberMemory();
        const Clock::time_point copied = Clock::now();
        state.SetIterationTime(seconds(start, read));
        readTime += seconds(start, read);
        copyTime += seconds(read, copied);
    }
    state.SetBytesProcessed(state.iterations() * bigBytes);
    state.counters["vs_memcpy"] = copyTime / readTime;
    state.counters["memcpy_GiBps"] = double(state.iterations()) / copyTime;
}
BENCHMARK(BM_ReadAllChannels)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reference alone: memcpy of the same 1 GiB.
void BM_MemcpyReference(benchmark::State& state)
{
    BigLayer& data = big();
    for (auto _ : state) {
        std::memcpy(data.destination.data(), data.source.data(), size_t(bigBytes));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bigBytes);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// One channel of the eight over the whole layer: 1 GiB scanned, 128 MiB out.
void BM_ReadOneChannelOfEight(benchmark::State& state)
{
    BigLayer& data = big();
    for (auto _ : state) {
        data.layer->readSamples(data.destination.data(), {0, bigFrames}, 3, true, false, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bigBytes);
    state.SetItemsProcessed(state.iterations() * bigFrames);
}
BENCHMARK(BM_ReadOneChannelOfEight)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A stroke's first write into a block of a stereo layer: 256 frames written,
// and the 65536-frame block saved into a new backup file first. With
// `state.range(0)` = 0 the block is already saved (a later write of the same
// stroke), the reference.
void BM_FirstWriteOfAStroke(benchmark::State& state)
{
    const bool firstOfStroke = state.range(0) != 0;
    const Range written{65536 + 1000, 256};
    const LayerPtr layer = emptyLayer(2, true);
    std::vector<float> values(size_t(4 * 65536 * 2), 0.25f);
    layer->writeSamples(values.data(), {0, 4 * 65536}, -1, true);
    layer->resetChanges(0);
    for (auto _ : state) {
        if (firstOfStroke) {
            state.PauseTiming();
            layer->resetBackup(); // a new stroke: nothing saved yet
            state.ResumeTiming();
        }
        layer->writeSamples(values.data(), written, -1, true);
    }
    state.SetItemsProcessed(state.iterations() * written.length);
    state.SetLabel(firstOfStroke ? "saves one block first" : "block already saved");
}
BENCHMARK(BM_FirstWriteOfAStroke)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);


// A step's first write into a stereo layer whose file the session backup
// names: 256 frames written, the journal keeping the block around them first
// (written and synced). `state.range(0)`: minutes at 48 kHz in the layer,
// which the cost does not depend on; `state.range(1)` = 0: a file no backup
// names, the reference.
void BM_FirstWriteAfterABackup(benchmark::State& state)
{
    const qint64 frames = state.range(0) * 60 * 48000;
    const bool named = state.range(1) != 0;
    const LayerPtr layer = emptyLayer(2, false);
    constexpr qint64 chunk = 65536;
    std::vector<float> values(size_t(chunk * 2), 0.25f);
    for (qint64 done = 0; done < frames; done += chunk)
        layer->writeSamples(values.data(), {done, qMin(chunk, frames - done)}, -1, true);
    const Range written{frames / 2, 256};
    const QString backup = QStringLiteral("bench.kvx");
    quint64 key = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // The step before is complete: the journal begins anew.
        if (named)
            SampleFile::keepBackupFiles(backup, {layer->fileName()}, ++key);
        state.ResumeTiming();
        layer->writeSamples(values.data(), written, -1, true);
    }
    SampleFile::releaseBackupFiles(backup);
    state.SetItemsProcessed(state.iterations() * written.length);
    state.SetLabel(named ? "keeps one block first" : "no backup names the file");
}
BENCHMARK(BM_FirstWriteAfterABackup)
    ->Args({1, 1})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();


// A layer built by writing one block after another at its end, as a file
// import or a recording does: one minute of stereo at 48 kHz in blocks of
// about 1 MiB of 24-bit frames. `state.range(0)`: 1 grows an empty layer at
// every block; 2 writes the same blocks into a layer whose range was set
// beforehand (storage reserved but never touched); 0 is the reference, the
// same blocks copied with memcpy into memory already in use.
constexpr qint64 importFrames = 60 * 48000;
constexpr qint64 importBlockFrames = (qint64(1) << 20) / 6;

void BM_GrowByBlocks(benchmark::State& state)
{
    const int mode = int(state.range(0));
    std::vector<float> values(size_t(importBlockFrames * 2));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 4099) * 0.0002f;
    std::vector<float> memory(mode == 0 ? size_t(importFrames * 2) : 0, 1.0f);
    for (auto _ : state) {
        state.PauseTiming();
        LayerPtr layer = mode == 0 ? LayerPtr() : emptyLayer(2, false);
        if (mode == 2)
            layer->setRange({0, importFrames});
        state.ResumeTiming();
        for (qint64 done = 0; done < importFrames; done += importBlockFrames) {
            const qint64 count = qMin(importBlockFrames, importFrames - done);
            if (layer)
                layer->writeSamples(values.data(), {done, count}, -1, true);
            else
                std::memcpy(memory.data() + done * 2, values.data(), size_t(count * 2) * sizeof(float));
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * importFrames * 2 * qint64(sizeof(float)));
    state.SetLabel(mode == 1 ? "grows at every block" : mode == 2 ? "range set beforehand" : "memcpy reference");
}
BENCHMARK(BM_GrowByBlocks)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SessionFolderFixture session;
    if (!session.isValid())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    s_big.reset(); // its sample file goes before the folder does
    benchmark::Shutdown();
    return 0;
}
