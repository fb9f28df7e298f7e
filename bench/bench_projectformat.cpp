// The whole-project commands on a ten-minute 48 kHz stereo project of four
// layers, each beside its reference in the same run: the format change to
// 44.1 kHz (Resample) beside the resampler alone over the same frames,
// Duplicate Project beside copying the layers' bytes into new session
// files, and PNG and PDF reports of an 1800 × 1200 capture with every
// section and 100 history steps beside QImage::save of the capture.

#include "core/Layer.h"
#include "core/Resampler.h"
#include "core/SampleFile.h"
#include "project/ProjectTabs.h"
#include "project/ReportOptions.h"
#include "tests/support/ProjectDefaults.h"

#include "pluginapi/ILayer.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr qint64 Frames = 600 * 48000;
constexpr int LayerCount = 4;
// 230,400,000 bytes a layer, so 921,600,000 for the four that each round of the resample and
// duplicate benchmarks counts.
constexpr qint64 LayerBytes = Frames * 2 * qint64(sizeof(float));

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

SamplingFormat stereo(double rate)
{
    SamplingFormat format;
    format.sampleRate = rate;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// 57,600,000 floats from a fixed seed, made once. The references read this buffer directly and the
// layers are filled from it, so both sides work on the same samples.
std::vector<float>& noise()
{
    static std::vector<float> samples;
    if (samples.empty()) {
        samples.resize(size_t(Frames * 2));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        for (float& sample : samples)
            sample = value(random);
    }
    return samples;
}

// All layers get the same noise and differ only in name.
LayerPtr noiseLayer(const QString& name)
{
    const LayerPtr layer =
        Layer::create(stereo(48000), name, true, false, 1, 1.0f, Qt::white, 0, QString(), false, true);
    const std::vector<float>& samples = noise();
    constexpr qint64 Block = 48000;
    // Positions are in frames, the pointer in floats, hence the factor of two: the block at frame
    // 48,000 starts at value 96,000. Frames must stay a multiple of Block, or the last write would
    // read past the end of the noise.
    for (qint64 start = 0; start < Frames; start += Block)
        layer->writeSamples(samples.data() + start * 2, Range{start, Block}, -1, true);
    layer->resetChanges(0);
    return layer;
}

// Kept apart from tabs() so that main can look at the holder and empty it without building the
// project when no benchmark needed it.
std::unique_ptr<ProjectTabs>& tabsHolder()
{
    static std::unique_ptr<ProjectTabs> s_tabs;
    return s_tabs;
}

// The project tabs holding the four-layer project in tab 0.
ProjectTabs& tabs()
{
    std::unique_ptr<ProjectTabs>& s_tabs = tabsHolder();
    if (!s_tabs) {
        s_tabs = std::make_unique<ProjectTabs>();
        // Replaces the backup with one that writes nothing and reports success, so no backup
        // document is written within the timed commands.
        s_tabs->setBackupWriter([](const ProjectState&) { return true; });
        ProjectState state = s_tabs->newProjectState();
        state.setFormat(stereo(48000));
        for (int i = 0; i < LayerCount; ++i)
            state.layerRoot.layer(LayerRoot::Project)->appendChild(noiseLayer(QStringLiteral("take %1").arg(i)), false);
        // These are the 100 steps that the reports print; the current row below is the last of
        // them, counted from 0.
        for (int i = 0; i < 100; ++i)
            state.history.append(HistoryEntry(QStringLiteral("Step %1").arg(i), QIcon()));
        state.historyRow = 99;
        // Only a path: no project file is written here.
        state.filePath = benchDir().filePath(QStringLiteral("song.kvp"));
        s_tabs->addProject(state);
    }
    return *s_tabs;
}

void BM_ResampleReference(benchmark::State& state)
{
    const Matrix identity(2, 2);
    // Multiplying first keeps the division exact: 28,800,000 × 44,100 / 48,000 is 26,460,000
    // frames. The product, about 1.27 × 10^12, needs the 64 bits of Frames.
    const qint64 outFrames = Frames * 44100 / 48000;
    std::vector<float> out(size_t(outFrames * 2));
    for (auto _ : state) {
        for (int i = 0; i < LayerCount; ++i) {
            // A new resampler for each layer, so none carries state over from the one before. The
            // four results overwrite each other in `out`, as only the time matters.
            Resampler resampler(stereo(48000), stereo(44100), identity, true);
            resampler.processAll(noise().data(), Frames, out.data(), outFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * LayerCount * LayerBytes);
}

void BM_FormatChangeResample(benchmark::State& state)
{
    // Fetched ahead of the loop, so building the project is not timed.
    ProjectTabs& projects = tabs();
    for (auto _ : state) {
        if (!projects.changeFormat(0, stereo(44100), false, Matrix(2, 2)))
            state.SkipWithError("format change failed");
        state.PauseTiming();
        // Sets the format back to 48 kHz outside the timing. Without it, the second round would
        // ask for 44.1 kHz on a project already at that rate.
        projects.changeFormat(0, stereo(48000), true, Matrix());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * LayerCount * LayerBytes);
}

void BM_DuplicateReference(benchmark::State& state)
{
    const std::vector<float>& samples = noise();
    for (auto _ : state) {
        // Lives within the round, so letting go of the four files is part of the measured time.
        std::vector<std::unique_ptr<SampleFile>> copies;
        for (int i = 0; i < LayerCount; ++i) {
            QString error;
            copies.push_back(SampleFile::create(LayerBytes, &error));
            std::memcpy(copies.back()->data(), samples.data(), size_t(LayerBytes));
        }
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetBytesProcessed(state.iterations() * LayerCount * LayerBytes);
}

void BM_DuplicateProject(benchmark::State& state)
{
    ProjectTabs& projects = tabs();
    for (auto _ : state) {
        if (!projects.duplicateProject(0))
            state.SkipWithError("duplicate failed");
        state.PauseTiming();
        // The project sits in tab 0 and its duplicate in tab 1. Closing the duplicate untimed
        // brings the next round back to a single project.
        projects.close(1, true);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * LayerCount * LayerBytes);
}

QPixmap& reportCapture()
{
    static QPixmap picture;
    // A null pixmap means not made yet. It is first asked for inside a benchmark, when the
    // QApplication that a QPixmap needs exists.
    if (picture.isNull()) {
        QImage image(1800, 1200, QImage::Format_ARGB32);
        // A repeatable pattern whose channels wrap at 256: at x = 40, y = 100 red is 280 & 255 =
        // 24, green 300 & 255 = 44 and blue 140.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x + y) & 255));
        picture = QPixmap::fromImage(image);
    }
    return picture;
}

void BM_ImageSaveReference(benchmark::State& state)
{
    // Converted once before the loop, so that the reference times the encoding and writing alone.
    // With no format named, QImage::save goes by the suffix.
    const QImage image = reportCapture().toImage();
    const QString path = benchDir().filePath(QStringLiteral("reference.png"));
    for (auto _ : state)
        benchmark::DoNotOptimize(image.save(path, nullptr, 95));
}

// The PNG and PDF runs differ in nothing but `name`, the report's file name; the options and the
// capture are the same.
void BM_Report(benchmark::State& state, const char* name)
{
    ProjectTabs& projects = tabs();
    ReportOptions options;
    options.includeHeader = options.includeLegend = options.includeHistory = true;
    // The same as the capture's own width.
    options.imageWidth = 1800;
    const QString path = benchDir().filePath(QString::fromLatin1(name));
    for (auto _ : state) {
        if (!projects.writeReport(0, reportCapture(), options, path))
            state.SkipWithError("report failed");
    }
}

} // namespace

// Two rounds only, as each one resamples 115,200,000 frames over the four layers. Real time also
// counts waiting and work done on other threads.
BENCHMARK(BM_ResampleReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FormatChangeResample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_DuplicateReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DuplicateProject)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImageSaveReference)->Unit(benchmark::kMillisecond)->UseRealTime();
// The second argument becomes part of the benchmark's name, the third is passed to BM_Report as
// `name`.
BENCHMARK_CAPTURE(BM_Report, png, "report.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Report, pdf, "report.pdf")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to come before the QApplication, which picks its platform when constructed; offscreen
    // lets the widgets work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TestSupport::setProjectDefaults();
    // Set before a benchmark can build the tabs and their layers.
    application.setProperty("sessionpath", benchDir().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The tabs and the project's layers go before the application does.
    if (ProjectTabs* projects = tabsHolder().get()) {
        // From the last tab down, so that closing one does not shift the index of those still to
        // be closed.
        for (int tab = projects->count() - 1; tab >= 0; --tab)
            projects->close(tab, true);
    }
    // Done here because the static holder would otherwise outlive `application`, which is local to
    // main, and destroy the tabs after it.
    tabsHolder().reset();
    return 0;
}
