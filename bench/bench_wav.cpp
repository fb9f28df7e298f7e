// WAV writing and reading of one minute of stereo 24-bit audio at 48 kHz,
// each beside the plain file transfer of the same bytes (the reference), in
// the benchmark's own temporary folder: once with a layer held in memory
// (the codec and file I/O alone) and once with a real, file-backed layer.

#include "core/Layer.h"
#include "bench/support/LayerFixtures.h"
#include "bench/support/StubLayer.h"
#include "core/WavFile.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <vector>

using namespace TestSupport;

namespace {

constexpr int Channels = 2;
constexpr double Rate = 48000.0;
constexpr qint64 Frames = 60 * 48000;
constexpr qint64 FileBytes = 44 + Frames * Channels * 3;

// A layer of fixed extent held in memory; only the sample transfers work.
class BenchLayer : public StubLayer
{
public:
    BenchLayer() : m_samples(size_t(Frames * Channels))
    {
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_samples[i] = float(std::sin(0.001 * double(i)) * 0.9);
    }

    SamplingFormat format() const override { return audioFormat(Rate, Channels, 3); }
    Range range(bool) const override { return Range { 0, Frames }; }
    void readSamples(float* destination, Range range, int, bool, bool, float) const override
    {
        std::memcpy(destination, m_samples.data() + range.start * Channels, size_t(range.length * Channels) * 4);
    }
    bool writeSamples(const float* source, Range range, int, bool) override
    {
        std::memcpy(m_samples.data() + range.start * Channels, source, size_t(range.length * Channels) * 4);
        return true;
    }

private:
    std::vector<float> m_samples;
};

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

QString wavPath()
{
    return benchDir().filePath(QStringLiteral("minute.wav"));
}

void BM_WavWrite(benchmark::State& state)
{
    BenchLayer layer;
    for (auto _ : state) {
        if (!writeWavSamples(wavPath(), false, 24, &layer))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// Reference: the same number of bytes saved through the same kind of file.
void BM_RawWrite(benchmark::State& state)
{
    const QByteArray bytes(int(FileBytes), '\x11');
    const QString path = benchDir().filePath(QStringLiteral("raw.bin"));
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("raw write failed");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

void BM_WavRead(benchmark::State& state)
{
    BenchLayer layer;
    if (!QFile::exists(wavPath()))
        writeWavSamples(wavPath(), false, 24, &layer);
    for (auto _ : state) {
        if (!readWavSamples(wavPath(), &layer, 0))
            state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// Reference: reading the file's bytes with one call.
void BM_RawRead(benchmark::State& state)
{
    BenchLayer layer;
    if (!QFile::exists(wavPath()))
        writeWavSamples(wavPath(), false, 24, &layer);
    QByteArray buffer(int(FileBytes), Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(wavPath());
        if (!file.open(QIODevice::ReadOnly) || file.read(buffer.data(), FileBytes) != FileBytes)
            state.SkipWithError("raw read failed");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

LayerPtr makeRealLayer(bool filled)
{
    const BenchLayer memory;
    const LayerPtr layer = newLayer(memory.format(), 0, false, QStringLiteral("bench"));
    if (layer && filled) {
        std::vector<float> samples(size_t(Frames * Channels));
        memory.readSamples(samples.data(), Range { 0, Frames }, -1, true, false, 1.0f);
        layer->writeSamples(samples.data(), Range { 0, Frames }, -1, true);
    }
    return layer;
}

void BM_WavWriteLayer(benchmark::State& state)
{
    const LayerPtr layer = makeRealLayer(true);
    const QString path = benchDir().filePath(QStringLiteral("layer.wav"));
    for (auto _ : state) {
        if (!layer || !writeWavSamples(path, false, 24, layer.data()))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

// Each pass reads into a new, empty layer, which grows as the file is read.
void BM_WavReadLayer(benchmark::State& state)
{
    BenchLayer memory;
    if (!QFile::exists(wavPath()))
        writeWavSamples(wavPath(), false, 24, &memory);
    for (auto _ : state) {
        state.PauseTiming();
        LayerPtr layer = makeRealLayer(false);
        state.ResumeTiming();
        if (!layer || !readWavSamples(wavPath(), layer.data(), 0))
            state.SkipWithError("read failed");
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes);
}

} // namespace

BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavRead)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_WavWriteLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WavReadLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Layers keep their sample files in the session folder: use our own.
    QDir().mkpath(benchDir().filePath(QStringLiteral("session")));
    app.setProperty("sessionpath", benchDir().filePath(QStringLiteral("session")));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
