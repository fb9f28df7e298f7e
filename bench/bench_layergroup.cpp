/*
 * Times a group's mix of eight stereo layers against reading the same layers one by one into one
 * buffer. Both benchmarks share one lazily built set of noise layers and the same counters, so
 * their rates compare directly. The session folder has to exist before the first benchmark runs,
 * because that run creates the layers.
 */
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "bench/support/LayerFixtures.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace TestSupport;

namespace {

constexpr int Children = 8;
constexpr qint64 Frames = 10 * 48000;

struct Fixture
{
    LayerPtr group;
    QList<LayerPtr> children;

    Fixture()
    {
        group = newGroup(stereo(), QStringLiteral("G"), true, false);
        std::mt19937 generator(42);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        std::vector<float> values(size_t(Frames * 2));
        // The generator runs on from child to child, so the layers differ from each other, while
        // the fixed seed repeats them in every run.
        for (int c = 0; c < Children; ++c) {
            for (float& value : values)
                value = noise(generator);
            LayerPtr child = newLayer(stereo(), 0, false, QStringLiteral("L"));
            child->writeSamples(values.data(), {0, Frames}, -1, true);
            group->appendChild(child, false);
            children.append(child);
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void setCounters(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * Frames * Children);
    // Counts the children's samples, not the mix: 480000 frames * 8 children * 2 channels * 4
    // bytes = 30,720,000 bytes per iteration.
    state.SetBytesProcessed(state.iterations() * Frames * Children * 2 * qint64(sizeof(float)));
}

// Reference: the same children read one by one, added into one buffer.
void BM_EightLayerReads(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<float> mix(size_t(Frames * 2));
    for (auto _ : state) {
        // Child 0 replaces what the previous iteration left in the buffer and children 1 to 7 add
        // to it; otherwise the sum would grow with each iteration.
        for (int c = 0; c < Children; ++c)
            f.children[c]->readSamples(mix.data(), {0, Frames}, -1, c == 0, false, 1.0f);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_EightLayerReads)->Unit(benchmark::kMillisecond);

void BM_GroupMix(benchmark::State& state)
{
    const Fixture& f = fixture();
    std::vector<float> mix(size_t(Frames * 2));
    for (auto _ : state) {
        f.group->readSamples(mix.data(), {0, Frames}, -1, true, false, 1.0f);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    setCounters(state);
}
BENCHMARK(BM_GroupMix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SessionFolderFixture session;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
