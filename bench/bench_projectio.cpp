// Import and export of a 10-minute stereo WAV file (48 kHz, 24-bit) through
// the project tabs and the WAV file plug-in, each beside its reference: the
// plug-in's own conversion of the same samples, called directly (WAV to raw
// samples for the import, raw samples to WAV for the export).
//
// The import through the tabs adds the checks of the plug-in's report and the
// new layer over the plug-in's target file; the export adds the copy of the
// project's mix into a sample file of its own. Files are written to the
// session folder (the temporary folder); their removal, and the making of
// the new project that each import fills, are not timed.

#include "app/PluginUtilities.h"
#include "project/ProjectTabs.h"
#include "tests/support/ProjectDefaults.h"
#include "tests/support/TestProject.h"

#include "pluginapi/IFilePlugin.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr double Rate = 48000.0;
constexpr qint64 Frames = qint64(10 * 60 * Rate);
const QString Filter = QStringLiteral("Microsoft WAV (*.wav)");

SamplingFormat stereo()
{
    SamplingFormat format;
    format.sampleRate = Rate;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// The plug-in, its files and a project tab bar, made once for all runs.
struct Fixture
{
    QPluginLoader loader{QStringLiteral(KORVANE_FILE_PLUGIN)};
    IFilePlugin* plugin = nullptr;
    QTemporaryDir dir;
    QString wav;      // the 10-minute file to import
    QString raw;      // its samples as raw floats, the export reference's source
    std::unique_ptr<ProjectTabs> tabs;
    ProjectState project; // the file imported, for the exports

    bool prepare()
    {
        plugin = qobject_cast<IFilePlugin*>(loader.instance());
        if (!plugin)
            return false;
        fillPluginUtilities(plugin);
        if (!plugin->initialize(loader.fileName(), nullptr))
            return false;
        raw = dir.filePath(QStringLiteral("take.pcm"));
        wav = dir.filePath(QStringLiteral("take.wav"));
        const std::vector<float> samples = TestSupport::sineFrames(stereo(), Frames, 440.0);
        QFile file(raw);
        const qint64 bytes = qint64(samples.size() * sizeof(float));
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes)
            return false;
        file.close();
        if (!plugin->exportFile(Filter, raw, wav, stereo(), {}, {}, {}, 24, false))
            return false;
        tabs = std::make_unique<ProjectTabs>();
        tabs->setFilePlugins({plugin});
        project = tabs->newProjectState();
        return tabs->importFile(project, wav, Filter) == ProjectTabs::ImportOutcome::Imported;
    }
};

// Made at the first run and gone before the application: the tab bar is a widget.
std::unique_ptr<Fixture> s_fixture;

Fixture& fixture()
{
    if (!s_fixture) {
        s_fixture = std::make_unique<Fixture>();
        if (!s_fixture->prepare())
            qFatal("the benchmark's WAV plug-in or files could not be prepared");
    }
    return *s_fixture;
}

void BM_ImportThroughTabs(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<ProjectState>(f.tabs->newProjectState());
        state.ResumeTiming();
        if (f.tabs->importFile(*project, f.wav, Filter) != ProjectTabs::ImportOutcome::Imported)
            state.SkipWithError("import failed");
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void BM_ImportFixtureAlone(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("imported.pcm"));
    for (auto _ : state) {
        SamplingFormat format;
        MetaData metaData;
        MarkerList markers;
        SpectralMarkerList spectralMarkers;
        int bits = 0;
        bool isFloat = false;
        if (!f.plugin->importFile(Filter, f.wav, target, &format, &metaData, &markers, &spectralMarkers, &bits,
                                  &isFloat))
            state.SkipWithError("import failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void BM_ExportThroughTabs(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("exported.wav"));
    for (auto _ : state) {
        if (!f.tabs->exportFile(f.project, target, Filter, false))
            state.SkipWithError("export failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

void BM_ExportFixtureAlone(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("exported.wav"));
    for (auto _ : state) {
        if (!f.plugin->exportFile(Filter, f.raw, target, stereo(), {}, {}, {}, 0, false))
            state.SkipWithError("export failed");
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Frames);
}

} // namespace

BENCHMARK(BM_ImportThroughTabs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportFixtureAlone)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportThroughTabs)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExportFixtureAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestSupport::setProjectDefaults();
    application.setProperty("sessionpath", QDir::tempPath());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    s_fixture.reset();
    return 0;
}
