// Publishing a ten-minute 48 kHz stereo project to the channels display
// until both rows show their first spectrogram tile, beside the tile
// engine's passes for the same two tiles alone (one texture thread per
// channel, asked for the areas and sizes the rows asked for) in the same run.
// And one row's tile at the size its spectrogram asks for at device pixel
// ratios 1 and 2 (a column and a row per device pixel), over the whole
// project and over ten seconds of it, where the hop bounds the columns.
// Needs a display: run under xvfb-run.
#include "core/Transform.h"
#include "display/ChannelsDisplay.h"
#include "display/SpectralChannel.h"
#include "display/SpectralTexture.h"
#include "display/SpectralTextureData.h"
#include "tests/support/TestProject.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr qint64 Frames = 600 * 48000;

SamplingFormat stereo()
{
    SamplingFormat format;
    format.sampleRate = 48000.0;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

struct Scene
{
    TestSupport::TestProject project{stereo()};
    LayerPtr layer;
    ChannelsDisplay display;

    Scene()
    {
        std::vector<float> samples(size_t(Frames * 2));
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        for (float& sample : samples)
            sample = value(random);
        layer = project.addLayer(QStringLiteral("noise"), samples);
        display.resize(1600, 900);
        display.show();
        if (!QTest::qWaitForWindowExposed(&display))
            qFatal("the display was not shown");
    }

    bool bothRowsDrawn() const
    {
        if (display.rowCount() < 2)
            return false;
        for (int row = 0; row < 2; ++row) {
            if (!display.spectralChannel(row)->hasTexture(layer))
                return false;
        }
        return true;
    }
};

// A texture thread of its own for one channel of the layer, and a
// semaphore released for every tile it queues.
struct LoneThread
{
    SpectralTexture texture;
    QSemaphore delivered;

    LoneThread(const LayerPtr& layer, int channel, const Transform* transform) : texture(layer, channel, transform)
    {
        QObject::connect(&texture, &SpectralTexture::textureAvailable, &texture, [this] { delivered.release(); },
                         Qt::DirectConnection);
    }
};

std::unique_ptr<Scene>& scene()
{
    static std::unique_ptr<Scene> s_scene;
    if (!s_scene)
        s_scene = std::make_unique<Scene>();
    return s_scene;
}

// Publishes the project and runs the event loop until both rows hold a
// tile; false after a minute.
bool publishToFirstFrame(Scene& s)
{
    s.project.publish();
    QElapsedTimer timer;
    timer.start();
    while (!s.bothRowsDrawn()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_PublishToFirstFrame(benchmark::State& state)
{
    Scene& s = *scene();
    for (auto _ : state) {
        state.PauseTiming();
        s.project.tabs().postProject(ProjectState(0));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        if (!publishToFirstFrame(s))
            state.SkipWithError("no first frame within a minute");
    }
}

void BM_TileEngineAlone(benchmark::State& state)
{
    Scene& s = *scene();
    if (!s.bothRowsDrawn() && !publishToFirstFrame(s)) {
        state.SkipWithError("no first frame within a minute");
        return;
    }
    // What the rows asked for.
    const ProjectState& project = s.project.state();
    Area areas[2];
    QSize sizes[2];
    for (int row = 0; row < 2; ++row) {
        SpectralChannel* view = s.display.spectralChannel(row);
        areas[row] = view->textureArea(s.layer);
        sizes[row] = view->size() * view->devicePixelRatioF();
    }
    const Transform transform = project.transform;
    state.counters["tile_width"] = sizes[0].width();
    state.counters["tile_height"] = sizes[0].height();
    for (auto _ : state) {
        state.PauseTiming();
        LoneThread left(s.layer, 0, &transform);
        LoneThread right(s.layer, 1, &transform);
        state.ResumeTiming();
        const auto scale = Convert::FreqScale(project.freqScale);
        const auto filtering = Convert::Filtering(project.filtering);
        left.texture.requestTex(areas[0], sizes[0], project.timeSharpen, project.freqSharpen, scale, filtering);
        right.texture.requestTex(areas[1], sizes[1], project.timeSharpen, project.freqSharpen, scale, filtering);
        left.delivered.acquire();
        right.delivered.acquire();
        state.PauseTiming();
        left.texture.takeNewestTile();
        right.texture.takeNewestTile();
        state.ResumeTiming();
    }
}

// Arguments: the device pixel ratio, and 1 for the whole project or 0 for
// its first ten seconds. From an empty cache, as after a zoom.
void BM_RowTileAtPixelRatio(benchmark::State& state)
{
    Scene& s = *scene();
    if (!s.bothRowsDrawn() && !publishToFirstFrame(s)) {
        state.SkipWithError("no first frame within a minute");
        return;
    }
    const int ratio = int(state.range(0));
    const bool wholeProject = state.range(1) != 0;
    state.SetLabel(wholeProject ? "whole project" : "ten seconds");
    const ProjectState& project = s.project.state();
    const Transform transform = project.transform;
    const QSize size = s.display.spectralChannel(0)->size() * ratio;
    const Area area{0.0, 0.0, wholeProject ? double(Frames) : 10.0 * 48000.0, 24000.0};
    QSize tile;
    for (auto _ : state) {
        state.PauseTiming();
        auto thread = std::make_unique<LoneThread>(s.layer, 0, &transform);
        state.ResumeTiming();
        thread->texture.requestTex(area, size, project.timeSharpen, project.freqSharpen,
                                   Convert::FreqScale(project.freqScale), Convert::Filtering(project.filtering));
        thread->delivered.acquire();
        state.PauseTiming();
        tile = thread->texture.takeNewestTile()->size;
        thread.reset();
        state.ResumeTiming();
    }
    state.counters["ratio"] = ratio;
    state.counters["tile_columns"] = tile.width();
    state.counters["tile_rows"] = tile.height();
}

} // namespace

BENCHMARK(BM_TileEngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PublishToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RowTileAtPixelRatio)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(korvane);
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    QTemporaryDir session;
    application.setProperty("sessionpath", session.path());
    Transform::initialiseLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The views and the project go before the application does.
    scene().reset();
    return 0;
}
