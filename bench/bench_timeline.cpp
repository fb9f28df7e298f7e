// The time line's and the overview bar's repaints with many markers and
// layers. The time line is measured with its cached background clean (only
// the overlay is drawn) against the same repaint with the cache redrawn;
// the overview bar, which keeps no cache, against the floor of any repaint:
// drawing one widget-sized pixmap.

#include "bench/support/EditBenchMain.h"
#include "bench/support/LayerFixtures.h"
#include "core/LayerRoot.h"
#include "core/Transform.h"
#include "display/OverviewBar.h"
#include "display/TimeLine.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <random>

namespace {

constexpr int Width = 1600;
constexpr int TimeLineHeight = 40;
constexpr int OverviewHeight = 24;
constexpr qint64 ProjectLength = 48000 * 600;

MarkerList manyMarkers(int count)
{
    // The fixed seed gives the same markers on every call, so the time line and the overview bar
    // are measured with the same set.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> position(0, ProjectLength - 1);
    MarkerList markers;
    for (int i = 0; i < count; ++i) {
        // Every third marker, from the first on, spans 48000 samples and the rest are points: of
        // 10000, 3334 are spans. One placed near the end may run past ProjectLength.
        const qint64 length = i % 3 == 0 ? 48000 : 0;
        markers.append(Marker(i + 1, Range{position(random), length}, QStringLiteral("Marker %1").arg(i + 1)));
    }
    return markers;
}

// A project of `layers` short layers spread over ten minutes.
LayerRoot projectRoot(int layers)
{
    LayerRoot root(TestSupport::stereo());
    const LayerPtr project = root.layer(LayerRoot::Project);
    // Integer division, so layers must not be zero. With 200 layers the step is 144000, and each
    // 4800-long layer is followed by a gap of 139200.
    const qint64 step = ProjectLength / layers;
    for (int i = 0; i < layers; ++i)
        project->appendChild(TestSupport::makeLayer(TestSupport::stereo(), Range{i * step, 4800}, false), false);
    return root;
}

template <class Widget>
void publish(Widget& widget, const LayerRoot& root, const MarkerList& markers, int height)
{
    widget.resize(Width, height);
    widget.onSamplingFormatChange(SamplingFormatChange, TestSupport::stereo());
    widget.onLayerRootChange(LayerRootChange, root);
    widget.onMarkerListChange(MarkerListChange, markers);
    widget.onDisplayEnable(DisplayMarkersEnable, true);
    // The whole project lies across the 1600 pixels, 18000 samples to each, so every marker starts
    // in view.
    widget.onDisplayAreaChange(DisplayAreaChange, Area{0, 0, double(ProjectLength), 24000});
    // Works off whatever the handlers have posted, so that it does not land in the timed loops.
    QApplication::processEvents();
}

struct TimeLineFixture
{
    LayerRoot root = projectRoot(1);
    TimeLine timeline;
    QPixmap target{Width, TimeLineHeight};

    TimeLineFixture()
    {
        timeline.onTransformChange(TransformChange, Transform(1, 6, 2048, 2, 1));
        publish(timeline, root, manyMarkers(10000), TimeLineHeight);
    }
};

// A pointer, because a widget cannot be built before the application exists, as a static object
// would be.
std::unique_ptr<TimeLineFixture> s_timeLine;

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count; the clean and dirty runs share one fixture.
TimeLineFixture& timeLineFixture()
{
    if (!s_timeLine)
        s_timeLine = std::make_unique<TimeLineFixture>();
    return *s_timeLine;
}

void BM_TimeLineRepaintClean(benchmark::State& state)
{
    TimeLineFixture& fixture = timeLineFixture();
    // One untimed render fills the cache, so that even the first timed pass finds it clean.
    fixture.timeline.render(&fixture.target);
    for (auto _ : state)
        fixture.timeline.render(&fixture.target);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeLineRepaintClean)->Unit(benchmark::kMicrosecond);

void BM_TimeLineRepaintDirty(benchmark::State& state)
{
    TimeLineFixture& fixture = timeLineFixture();
    const Area area{0, 0, double(ProjectLength), 24000};
    for (auto _ : state) {
        // The same area again leaves the picture unchanged but makes the next render redraw the
        // cache; the handler's own cost is in the figure too.
        fixture.timeline.onDisplayAreaChange(DisplayAreaChange, area);
        fixture.timeline.render(&fixture.target);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TimeLineRepaintDirty)->Unit(benchmark::kMicrosecond);

struct OverviewFixture
{
    LayerRoot root = projectRoot(200);
    OverviewBar bar;
    QPixmap target{Width, OverviewHeight};

    OverviewFixture() { publish(bar, root, manyMarkers(10000), OverviewHeight); }
};

std::unique_ptr<OverviewFixture> s_overview;

void BM_OverviewBarRepaint(benchmark::State& state)
{
    if (!s_overview)
        s_overview = std::make_unique<OverviewFixture>();
    for (auto _ : state)
        s_overview->bar.render(&s_overview->target);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverviewBarRepaint)->Unit(benchmark::kMicrosecond);

// The reference: one pixmap of the bar's size drawn onto another.
void BM_DrawWidgetSizedPixmap(benchmark::State& state)
{
    QPixmap source(Width, OverviewHeight);
    source.fill(Qt::darkGray);
    QPixmap target(Width, OverviewHeight);
    for (auto _ : state) {
        // Opened and closed in each pass, so the floor includes starting and ending a painter.
        QPainter painter(&target);
        painter.drawPixmap(0, 0, source);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawWidgetSizedPixmap)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Left to static destruction, the widgets would outlive the application. A benchmark filtered
    // out leaves its pointer null, which reset accepts.
    return TestSupport::runEditBenchmarks(argc, argv, [] {
        s_timeLine.reset();
        s_overview.reset();
    });
}
