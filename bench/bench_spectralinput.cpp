// The spectrogram view's pointer path and overlays, each beside its
// reference in the same run:
// - one pointer move over a view (record update, snapping to the grid and
//   1000 markers, the record delivered to eight views) against the bare bus
//   delivery of a MouseEvent to eight listeners;
// - a frame with 1000 markers, 1000 spectral markers and a 1000-element tool
//   path against the same frame with the spectrogram pass alone.
// Run under xvfb-run (the overlays need OpenGL); the pointer families also
// run on the offscreen platform.

#include "display/SpectralChannel.h"

#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/SpectralTexture.h"
#include "bench/support/LayerFixtures.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainterPath>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int ViewCount = 8;
constexpr int MarkerCount = 1000;
constexpr qint64 Frames = 480000;

// Stores what it is given, as a view would.
class PointerListener : public IEvent
{
public:
    PointerListener() : IEvent(QStringLiteral("PointerListener")) {}
    void onMousePositionChange(int, const MouseEvent& event) override
    {
        m_time = event.time;
        benchmark::DoNotOptimize(m_time);
    }

private:
    double m_time = 0.0;
};

// A mono project of one layer of noise, ten seconds, with markers spread
// over it, shown in `count` views 800 x 200 pixels.
struct Scene
{
    explicit Scene(int count)
    {
        format = TestSupport::makeFormat(1, SamplingFormat::Real, 48000.0);
        root = std::make_unique<LayerRoot>(format);
        layer = TestSupport::newLayer(format, 0, false, QStringLiteral("noise"));
        std::vector<float> samples(static_cast<size_t>(Frames));
        for (qint64 i = 0; i < Frames; ++i)
            samples[size_t(i)] = float(std::sin(double(i) * 0.37) * 0.3 + std::sin(double(i) * 0.011) * 0.2);
        layer->writeSamples(samples.data(), Range{0, Frames}, 0, true);
        root->layer(LayerRoot::Project)->appendChild(layer, false);
        for (int i = 0; i < count; ++i) {
            views.push_back(std::make_unique<SpectralChannel>(i));
            views.back()->resize(800, 200);
        }
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, ChannelsModeChange, ChannelsMode(1, true, false, true), nullptr);
        IEvent::send(nullptr, LayerRootChange, *root, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, double(Frames), 24000.0}, nullptr);
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
        MarkerList markers;
        SpectralMarkerList spectralMarkers;
        for (int i = 0; i < MarkerCount; ++i) {
            const qint64 position = qint64(i) * Frames / MarkerCount;
            markers.append(Marker(i + 1, Range{position, i % 2 ? 240 : 0}, QStringLiteral("m")));
            spectralMarkers.append(SpectralMarker(double(position), 1000.0 + i * 20.0, 0.0, 0.0,
                                                  i % 10 ? QString() : QStringLiteral("label %1").arg(i)));
        }
        IEvent::send(nullptr, MarkerListChange, markers, nullptr);
        IEvent::send(nullptr, SpectralMarkerListChange, spectralMarkers, nullptr);
    }

    SamplingFormat format;
    std::unique_ptr<LayerRoot> root;
    LayerPtr layer;
    std::vector<std::unique_ptr<SpectralChannel>> views;
};

void BM_BareMouseEventDelivery(benchmark::State& state)
{
    std::vector<std::unique_ptr<PointerListener>> listeners;
    for (int i = 0; i < ViewCount; ++i)
        listeners.push_back(std::make_unique<PointerListener>());
    MouseEvent event;
    for (auto _ : state) {
        event.time += 1.0;
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareMouseEventDelivery);

// A hover move over the first view with snapping to the grid and the markers
// on; the other seven views receive the record.
void BM_PointerMove(benchmark::State& state)
{
    Scene scene(ViewCount);
    IEvent::send(nullptr, DisplaySnapEnable, true, nullptr);
    IEvent::send(nullptr, DisplayGridEnable, true, nullptr);
    IEvent::send(nullptr, DisplayMarkersEnable, true, nullptr);
    IEvent::send(nullptr, DisplaySpectralMarkersEnable, state.range(0) != 0, nullptr);
    SpectralChannel& view = *scene.views.front();
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 800;
        const QPointF pos(x, 100);
        QMouseEvent event(QEvent::MouseMove, pos, pos, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1);

// One frame of a shown view, read back: the spectrogram pass alone (0) or
// with the grid, 1000 markers, 1000 spectral markers (100 of them labelled)
// and a 1000-element tool path over it (1); the same without the labels (2).
void BM_Frame(benchmark::State& state)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs OpenGL: run under xvfb-run");
        return;
    }
    Scene scene(1);
    SpectralChannel& view = *scene.views.front();
    const bool overlays = state.range(0) != 0;
    if (state.range(0) == 2) {
        SpectralMarkerList unlabelled;
        for (int i = 0; i < MarkerCount; ++i)
            unlabelled.append(SpectralMarker(double(qint64(i) * Frames / MarkerCount), 1000.0 + i * 20.0, 0.0, 0.0,
                                             QString()));
        IEvent::send(nullptr, SpectralMarkerListChange, unlabelled, nullptr);
    }
    IEvent::send(nullptr, DisplayGridEnable, overlays, nullptr);
    IEvent::send(nullptr, DisplayMarkersEnable, overlays, nullptr);
    IEvent::send(nullptr, DisplaySpectralMarkersEnable, overlays, nullptr);
    QPainterPath path;
    if (overlays) {
        path.moveTo(0.0, 1000.0);
        for (int i = 1; i < 1000; ++i)
            path.lineTo(double(i) * Frames / 1000.0, 1000.0 + 8000.0 * (i % 2));
    }
    IEvent::send(nullptr, MouseDrawingChange, path, nullptr);
    view.show();
    // The first frames ask for the tile; wait until it is on the GPU.
    SpectralTexture* thread = view.textureThread(scene.layer);
    QSignalSpy tiles(thread, &SpectralTexture::textureAvailable);
    view.grabFramebuffer();
    if (tiles.isEmpty())
        tiles.wait(30000);
    view.grabFramebuffer();
    for (auto _ : state) {
        const QImage image = view.grabFramebuffer();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("korvane.spectraltexture.debug=false"));
    Q_INIT_RESOURCE(korvane);
    TestSupport::SessionFolderFixture session;
    Transform::initialiseLibrary();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
