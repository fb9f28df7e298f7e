// The waveform texture thread zoomed out, beside a memory copy in the same
// run: a 1920-column row over ten minutes of 48 kHz stereo reads 15000
// samples of one channel a column.
// - the column loop alone (readSamples, then the finite minimum and
//   maximum), on one thread;
// - a whole pass of the thread (the cache dropped before each pass);
// - memcpy of the bytes those reads touch (both channels' frames of every
//   column), from a heap copy of the same size.
// Each reports samples per second: the ratio of the first to the third is
// the figure to watch.
#include "bench/support/LayerFixtures.h"
#include "display/WaveformColumn.h"
#include "display/WaveformTexture.h"
#include "display/WaveformTextureData.h"
#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QSemaphore>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace TestSupport;

namespace {

constexpr double sampleRate = 48000.0;
constexpr qint64 tenMinutes = qint64(600 * 48000);
constexpr int columns = 1920;
constexpr qint64 columnSamples = tenMinutes / columns; // 15000

// Ten minutes of stereo noise in a layer of the program, written in blocks.
LayerPtr longLayer()
{
    static LayerPtr layer = [] {
        LayerPtr l = newLayer(stereo(sampleRate), 0, false, QStringLiteral("noise"));
        const qint64 block = 1 << 20;
        for (qint64 start = 0; start < tenMinutes; start += block) {
            const qint64 length = std::min(block, tenMinutes - start);
            const std::vector<float> noise = randomFloats(size_t(length * 2), unsigned(start / block) + 1);
            l->writeSamples(noise.data(), Range{start, length}, -1, true);
        }
        l->resetChanges(0);
        return l;
    }();
    return layer;
}

void columnLoop(benchmark::State& state)
{
    const LayerPtr layer = longLayer();
    std::vector<float> samples(static_cast<size_t>(columnSamples));
    for (auto _ : state) {
        for (qint64 column = 0; column < columns; ++column) {
            layer->readSamples(samples.data(), Range{column * columnSamples, columnSamples}, 0, true, true, 1.0f);
            benchmark::DoNotOptimize(waveformColumnTexel(samples.data(), int(columnSamples), false));
        }
    }
    state.SetItemsProcessed(state.iterations() * columns * columnSamples);
}

void texturePass(benchmark::State& state)
{
    WaveformTexture texture(longLayer(), 0);
    QSemaphore delivered;
    QObject::connect(&texture, &WaveformTexture::textureAvailable, &texture, [&delivered] { delivered.release(); },
                     Qt::DirectConnection);
    for (auto _ : state) {
        texture.requestTex(FRange{0.0, double(tenMinutes)}, columns, Convert::FilteringLinear);
        delivered.acquire();
        state.PauseTiming();
        texture.takeNewestRow();
        texture.clean();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * columns * columnSamples);
}

void memcpyReference(benchmark::State& state)
{
    static const std::vector<float> mapped = randomFloats(size_t(tenMinutes * 2), 7);
    std::vector<float> target(static_cast<size_t>(columnSamples * 2));
    for (auto _ : state) {
        for (qint64 column = 0; column < columns; ++column) {
            std::memcpy(target.data(), mapped.data() + column * columnSamples * 2, target.size() * sizeof(float));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * columns * columnSamples);
    state.SetBytesProcessed(state.iterations() * columns * columnSamples * 2 * qint64(sizeof(float)));
}

} // namespace

BENCHMARK(columnLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(texturePass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(memcpyReference)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SessionFolderFixture session;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
