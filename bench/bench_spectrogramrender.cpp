// The spectrogram's GL side under Mesa's software renderer (run it under
// xvfb-run; regression figures, not the speed of a graphics card), each
// beside its reference in the same run:
// - a 512 x 256 frame of one tile through the 64- and the 128-tap
//   displacement shaders, against the same frame without taps;
// - the upload of a 1920 x 400 tile into its R32F texture, against copying
//   its bytes.
#include "display/SpectrogramRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QSurfaceFormat>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Target, viewport and drawn tile all take this size, so the tile holds one value for each pixel
// of the frame.
constexpr int FrameWidth = 512;
constexpr int FrameHeight = 256;
constexpr int TileColumns = 1920;
constexpr int TileRows = 400;

// The fixed seed gives the same values on every call, so the upload and its copy reference move
// identical data.
std::vector<float> tileValues(int columns, int rows)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> magnitude(0.0f, 2.0f);
    std::vector<float> values(size_t(columns) * size_t(rows));
    for (float& value : values)
        value = magnitude(random);
    return values;
}

// A current GL 3.3 context with a 512 x 256 target, the renderer and one
// full-view tile.
struct GlBench
{
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> target;
    SpectrogramRenderer renderer;
    std::unique_ptr<QOpenGLTexture> tile;

    // The context has to be current before the target, the renderer and the tile are made, as all
    // three work through it.
    GlBench()
    {
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        surface.setFormat(format);
        surface.create();
        context.setFormat(format);
        if (!context.create() || !context.makeCurrent(&surface))
            qFatal("no OpenGL context: run under xvfb-run");
        target = std::make_unique<QOpenGLFramebufferObject>(FrameWidth, FrameHeight);
        // Stays bound from here on: drawFrame() binds no target itself and relies on this one.
        target->bind();
        renderer.initialize(QStringLiteral("(bench)"));
        tile = makeTexture(FrameWidth, FrameHeight);
        const std::vector<float> values = tileValues(FrameWidth, FrameHeight);
        tile->setData(QOpenGLTexture::Red, QOpenGLTexture::Float32, static_cast<const void*>(values.data()));
    }
    // GL objects can only be freed with their context current, so they go here by hand. Left to
    // the member destructors, they would go after doneCurrent().
    ~GlBench()
    {
        context.makeCurrent(&surface);
        tile.reset();
        renderer.destroy();
        target.reset();
        context.doneCurrent();
    }

    static std::unique_ptr<QOpenGLTexture> makeTexture(int columns, int rows)
    {
        auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
        texture->setFormat(QOpenGLTexture::R32F);
        // Width and height are swapped on purpose: a tile of 1920 columns by 400 rows becomes a
        // texture 400 wide and 1920 high, so each run of 400 consecutive floats is one column.
        texture->setSize(rows, columns, 1);
        // Format and size must be set before this call, which fixes the storage. Later setData()
        // calls only fill it.
        texture->allocateStorage(QOpenGLTexture::Red, QOpenGLTexture::Float32);
        texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
        // Lookups beyond the tile's edge read the border colour, zero by default, instead of
        // repeating the edge values.
        texture->setWrapMode(QOpenGLTexture::ClampToBorder);
        return texture;
    }

    void drawFrame(QVector2D displacement)
    {
        QOpenGLFunctions* gl = context.functions();
        SpectrogramRenderer::View view;
        // The layer below gets the same area, so the tile exactly fills the frame.
        view.visible = Area{0.0, 0.0, 1000.0, 1000.0};
        view.size = QSize(FrameWidth, FrameHeight);
        view.displacement = displacement;
        view.lowdB = -90.0f;
        view.highdB = -18.0f;
        view.gamma = 0.5f;
        SpectrogramRenderer::Layer layer;
        layer.texture = tile.get();
        layer.area = view.visible;
        layer.color = Qt::white;
        gl->glViewport(0, 0, FrameWidth, FrameHeight);
        // Blending adds to what the target holds, so without the clear each frame would pile up on
        // the one before.
        gl->glClear(GL_COLOR_BUFFER_BIT);
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_ONE, GL_ONE);
        renderer.drawSpectrogram(view, {layer});
        // Waits until the frame is really drawn; otherwise the loop would time little more than
        // the queuing of commands.
        gl->glFinish();
    }
};

// Made at the first use, destroyed by main() while the application lives.
std::unique_ptr<GlBench> s_glBench;

// Benchmarks that never call this, such as the copy reference, run without a GL context.
GlBench& glBench()
{
    if (!s_glBench)
        s_glBench = std::make_unique<GlBench>();
    return *s_glBench;
}

// Argument: the displacement in pixels (0: no taps, 10: 64 taps, 100: 128).
void BM_Frame(benchmark::State& state)
{
    GlBench& bench = glBench();
    const QVector2D displacement(float(state.range(0)), 0.0f);
    // One untimed frame first keeps the costs of a first draw out of the loop.
    bench.drawFrame(displacement);
    for (auto _ : state)
        bench.drawFrame(displacement);
    state.counters["taps"] = bench.renderer.lastTapCount();
    // Items are pixels: 512 * 256 = 131072 per iteration.
    state.SetItemsProcessed(state.iterations() * FrameWidth * FrameHeight);
}
// The renderer's threads do the work: wall-clock time.
BENCHMARK(BM_Frame)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TileUpload(benchmark::State& state)
{
    GlBench& bench = glBench();
    const std::vector<float> values = tileValues(TileColumns, TileRows);
    // Made before the loop, so that only the transfer is timed and not the allocation. It needs
    // the context that glBench() has made current.
    std::unique_ptr<QOpenGLTexture> texture = GlBench::makeTexture(TileColumns, TileRows);
    for (auto _ : state) {
        texture->setData(QOpenGLTexture::Red, QOpenGLTexture::Float32, static_cast<const void*>(values.data()));
        bench.context.functions()->glFinish();
    }
    texture.reset();
    // 1920 * 400 floats of 4 bytes are 3072000 bytes per iteration, the same as in the copy
    // reference, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * int64_t(values.size() * sizeof(float)));
}
BENCHMARK(BM_TileUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TileCopyReference(benchmark::State& state)
{
    const std::vector<float> values = tileValues(TileColumns, TileRows);
    // The vector zeroes its memory, so the pages are already touched before the first timed copy.
    std::vector<float> copy(values.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), values.data(), values.size() * sizeof(float));
        // Nothing reads the copy, so these two calls keep the compiler from dropping the memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(values.size() * sizeof(float)));
}
BENCHMARK(BM_TileCopyReference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(korvane);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to come before the return: `app` is destroyed there, while a static would live on past
    // it. Does nothing if no benchmark made the context.
    s_glBench.reset();
    return 0;
}
