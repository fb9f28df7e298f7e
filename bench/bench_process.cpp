// The process plug-ins' work, each beside its reference in the same run.
//
// Reverb Reduction on 60 s of a 48 kHz stereo project (a 440 Hz sine with
// noise; transform of 2048 samples, overlap 16, zero padding 2: hop 128,
// 4096-point spectra, 22,501 frames per channel):
//   Processing: one final run (revert, the copy into the Temporary layer,
//     the envelope over every frame, flush, apply), with the dialog's first
//     values (Reduce Reverb 75 %, -10 dB, 1.5 s).
//   Analysis: both passes, as the Analyze button runs them.
//   Reference: the spectral buffer's own analysis and resynthesis of the
//     same frames of a copy of the layer: prefetched in blocks, every
//     spectrum set back, flushed.
// Channels Remixer: one final run over 10 s of a 12-channel 48 kHz project
// (the identity, still a 12 x 12 mix per frame), beside memcpy of those
// 23 MB.
//
// Every measurement is one run, timed in process CPU time with Qt's pool
// limited to one thread: repetitions of a single iteration, reported as
// median and 95th percentile.

#include "app/PluginUtilities.h"
#include "bench/support/EditBenchMain.h"
#include "bench/support/RecordTiming.h"
#include "bench/support/SignalFixtures.h"
#include "core/Layer.h"
#include "core/SpectralBuffer.h"
#include "engine/DataManager.h"
#include "engine/HistoryModel.h"
#include "tests/support/TestProject.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/IProcessDialogPlugin.h"

#include <QApplication>
#include <QPluginLoader>
#include <QPushButton>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using TestSupport::p50;
using TestSupport::p95;
using TestSupport::timeOnce;

constexpr double Rate = 48000.0;
constexpr qint64 ReverbFrames = 60 * 48000;
constexpr qint64 RemixFrames = 10 * 48000;
constexpr int RemixChannels = 12;
constexpr int PrefetchFrames = 128;

std::vector<float> toneWithNoise(const SamplingFormat& format, qint64 frames)
{
    std::vector<float> samples = TestSupport::sineFrames(format, frames, 440.0);
    const std::vector<float> noise = TestSupport::randomFloats(samples.size(), 7, -0.01f, 0.01f);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] += noise[i];
    return samples;
}

// A staged process plug-in on a project of its own, readied as the main
// window readies it, with the edit manager that refreshes its data.
struct ProcessFixture
{
    ProcessFixture(const char* library, const SamplingFormat& format, qint64 frames, const Transform& transform)
        : loader(QString::fromLatin1(library))
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        plugin = qobject_cast<IProcessPlugin*>(loader.instance());
        fillPluginUtilities(plugin);
        plugin->initialize(QString(), nullptr);
        process = static_cast<IProcessDialogPlugin*>(loader.instance()->qt_metacast("IProcessDialogPlugin"));

        history = std::make_unique<HistoryModel>();
        manager = std::make_unique<DataManager>();
        project = std::make_unique<TestSupport::TestProject>(format);
        project->state().transform = transform;
        samples = toneWithNoise(format, frames);
        layer = project->addLayer(QStringLiteral("A"), samples);
        project->root().setActiveLayer(layer);
        project->publish();
        manager->updatePluginData(plugin);
        process->prepare(action(), nullptr, nullptr, nullptr);
    }

    QString action() const { return plugin->actions().value(0); }

    // A final run as OK makes it, and the manager's commit after it
    // (untimed) that announces the change without recording a step.
    void run(benchmark::State& state)
    {
        manager->updatePluginData(plugin);
        timeOnce(state, [&] { process->runProcess(action(), false, false); });
        manager->commit(QString(), QIcon());
    }

    QPluginLoader loader;
    IProcessPlugin* plugin = nullptr;
    IProcessDialogPlugin* process = nullptr;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<DataManager> manager;
    std::unique_ptr<TestSupport::TestProject> project;
    std::vector<float> samples;
    LayerPtr layer;
};

const Transform& reverbTransform()
{
    static const Transform transform(1, 1, 2048, 16, 2);
    return transform;
}

std::unique_ptr<ProcessFixture> g_reverb;
std::unique_ptr<ProcessFixture> g_remix;

// Built on first use; gone before the application object that their
// projects and plug-ins need.
ProcessFixture& reverb()
{
    if (!g_reverb) {
        g_reverb = std::make_unique<ProcessFixture>(KORVANE_JORREL_PLUGIN, TestSupport::stereo(Rate), ReverbFrames,
                                                    reverbTransform());
        qAddPostRoutine([] { g_reverb.reset(); });
    }
    return *g_reverb;
}

ProcessFixture& remix()
{
    if (!g_remix) {
        const SamplingFormat format = TestSupport::audioFormat(Rate, RemixChannels, (qint64(1) << RemixChannels) - 1);
        g_remix = std::make_unique<ProcessFixture>(KORVANE_MAVREL_PLUGIN, format, RemixFrames, Transform());
        qAddPostRoutine([] { g_remix.reset(); });
    }
    return *g_remix;
}

QPushButton* analyzeButton()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("Analyze"))
                return button;
        }
    }
    return nullptr;
}

void BM_ReverbProcessing(benchmark::State& state)
{
    ProcessFixture& f = reverb();
    for (auto _ : state)
        f.run(state);
    state.SetItemsProcessed(state.iterations() * 2 * (ReverbFrames / 128 + 1));
}

void BM_ReverbAnalysis(benchmark::State& state)
{
    ProcessFixture& f = reverb();
    QPushButton* analyze = analyzeButton();
    if (!analyze) {
        state.SkipWithError("no Analyze button");
        return;
    }
    for (auto _ : state) {
        f.manager->updatePluginData(f.plugin);
        // The passes read the active layer's frames afresh, as after a run.
        f.manager->layerSamplesChanged(f.layer);
        timeOnce(state, [&] { analyze->click(); });
    }
    state.SetItemsProcessed(state.iterations() * 2 * (ReverbFrames / 128 + 1));
}

// The spectral buffer's analysis and resynthesis of every frame the reverb
// visits, of a copy of its layer.
void BM_SpectralBufferRoundTrip(benchmark::State& state)
{
    ProcessFixture& f = reverb();
    const LayerPtr copy = Layer::createCopy(f.layer, false);
    SpectralBuffer buffer;
    buffer.setLayer(copy);
    buffer.setMaxSize(300);
    buffer.setTransform(&reverbTransform());
    const int last = int(ReverbFrames / 128);
    std::vector<Complex> spectrum(size_t(reverbTransform().binCount()));
    const QBitArray channels(2, true);
    for (auto _ : state) {
        timeOnce(state, [&] {
            for (int frame = 0; frame <= last; ++frame) {
                if (frame % PrefetchFrames == 0)
                    buffer.prefetch(frame, std::min(PrefetchFrames, last - frame + 1), channels);
                for (int channel = 0; channel < 2; ++channel) {
                    buffer.spectrum(frame, channel, spectrum.data());
                    buffer.setSpectrum(frame, channel, spectrum.data());
                }
            }
            buffer.flush();
            buffer.dropAll();
        });
    }
    state.SetItemsProcessed(state.iterations() * 2 * (last + 1));
}

void BM_Remix(benchmark::State& state)
{
    ProcessFixture& f = remix();
    for (auto _ : state)
        f.run(state);
    state.SetBytesProcessed(state.iterations() * RemixFrames * RemixChannels * qint64(sizeof(float)));
}

void BM_Memcpy(benchmark::State& state)
{
    const size_t count = size_t(RemixFrames * RemixChannels);
    const std::vector<float> source = TestSupport::randomFloats(count, 3);
    std::vector<float> target(count);
    for (auto _ : state) {
        timeOnce(state, [&] {
            std::memcpy(target.data(), source.data(), count * sizeof(float));
            benchmark::ClobberMemory();
        });
    }
    state.SetBytesProcessed(state.iterations() * qint64(count * sizeof(float)));
}

void configure(benchmark::internal::Benchmark* benchmark, int repetitions)
{
    benchmark->Iterations(1)
        ->Repetitions(repetitions)
        ->UseManualTime()
        ->ComputeStatistics("p50", p50)
        ->ComputeStatistics("p95", p95)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ReverbProcessing)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 5); });
BENCHMARK(BM_ReverbAnalysis)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 5); });
BENCHMARK(BM_SpectralBufferRoundTrip)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 5); });
BENCHMARK(BM_Remix)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 20); });
BENCHMARK(BM_Memcpy)->Apply([](benchmark::internal::Benchmark* b) { configure(b, 20); });

int main(int argc, char** argv)
{
    return TestSupport::runEditBenchmarks(argc, argv);
}
