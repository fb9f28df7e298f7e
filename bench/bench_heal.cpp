// Heal through the edit manager: a stereo layer of noise with a 1 kHz tone,
// the tone selected over the whole argument's seconds (plus a second of
// noise on either side), healed in both directions with the heal transform
// of the shipped default (2048 samples). Reported: the time of one heal and
// its peak resident memory above what the process held before it (the
// peak is reset through /proc/self/clear_refs before each heal). Reference:
// one read of the whole project's samples, the cost below any heal.

#include "engine/DataManager.h"
#include "bench/support/EditBenchMain.h"
#include "tests/support/TestProject.h"
#include "bench/support/SignalFixtures.h"

#include "core/Layer.h"
#include "pluginapi/ILayer.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const double SampleRate = 48000.0;

// A field of /proc/self/status in kB, 0 when missing.
qint64 statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

struct HealFixture
{
    explicit HealFixture(double seconds)
    {
        const SamplingFormat format = TestSupport::stereo(SampleRate);
        project = std::make_unique<TestSupport::TestProject>(format);
        const qint64 margin = qint64(SampleRate);
        const qint64 selected = qint64(seconds * SampleRate);
        const qint64 frames = selected + 2 * margin;
        const std::vector<float> noise = TestSupport::randomFloats(size_t(2 * frames), 7, -0.1f, 0.1f);
        std::vector<float> mixed(noise.size());
        std::vector<float> tone(size_t(2 * selected));
        for (qint64 i = 0; i < frames; ++i) {
            const float sine = float(0.3 * std::sin(2.0 * M_PI * 1000.0 * double(i) / SampleRate));
            for (int c = 0; c < 2; ++c) {
                mixed[size_t(2 * i + c)] = noise[size_t(2 * i + c)] + sine;
                if (i >= margin && i < margin + selected)
                    tone[size_t(2 * (i - margin) + c)] = sine;
            }
        }
        active = project->addLayer(QStringLiteral("A"), mixed);
        project->root().setActiveLayer(active);
        selection = project->root().layer(LayerRoot::Selection);
        selection->writeSamples(tone.data(), Range{margin, selected}, -1, true);
        selection->resetChanges(0);
        activeCopy = Layer::createCopy(active, false);
        selectionCopy = Layer::createCopy(selection, false);
    }

    // Puts the layers back as they were before a heal and publishes them to
    // a fresh manager.
    void prepare()
    {
        manager = std::make_unique<DataManager>();
        active->copyAllFrom(activeCopy);
        active->resetChanges(0);
        selection->copyAllFrom(selectionCopy);
        selection->resetChanges(0);
        project->publish();
    }

    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    LayerPtr active;
    LayerPtr selection;
    LayerPtr activeCopy;
    LayerPtr selectionCopy;
};

void BM_Heal(benchmark::State& state)
{
    HealFixture fixture(double(state.range(0)));
    qint64 peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.prepare();
        resetPeak();
        const qint64 before = statusKb("VmRSS");
        state.ResumeTiming();
        fixture.manager->heal();
        state.PauseTiming();
        peakKb = std::max(peakKb, statusKb("VmHWM") - before);
        fixture.manager.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peakKb) / 1024.0;
    state.SetItemsProcessed(state.iterations() * state.range(0) * qint64(SampleRate) * 2);
}
BENCHMARK(BM_Heal)->Arg(10)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ReadReference(benchmark::State& state)
{
    HealFixture fixture(double(state.range(0)));
    const Range range = fixture.active->range(false);
    std::vector<float> samples(size_t(2 * range.length));
    for (auto _ : state) {
        fixture.active->readSamples(samples.data(), range, -1, true, false, 1.0f);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(state.iterations() * range.length * 2);
}
BENCHMARK(BM_ReadReference)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv);
}
