// The frequency ruler's repaint: with its cache of ticks and labels clean
// (the pointer tick over the views moves, as on every pointer record), beside
// the same repaint with the cache marked dirty by an area change, which draws
// the ticks and labels again. The ratio is what the cache saves.
//
// Run offscreen (set by main when no platform is given).

#include "display/FrequencyScale.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <memory>

namespace {

const Area VisibleBand{0.0, 0.0, 48000.0, 24000.0};

std::unique_ptr<FrequencyScale> makeRuler()
{
    auto ruler = std::make_unique<FrequencyScale>(0);
    ruler->resize(60, 600);
    ruler->show();
    SamplingFormat format;
    format.sampleRate = 48000.0;
    format.channels = 1;
    format.channelsMask = 1;
    ruler->onSamplingFormatChange(SamplingFormatChange, format);
    ruler->onDisplayAreaChange(DisplayAreaChange, VisibleBand);
    return ruler;
}

MouseEvent pointerAt(double freq)
{
    MouseEvent event;
    event.freq = freq;
    event.pressure = 0.0f;
    return event;
}

void BM_FrequencyRulerRepaintClean(benchmark::State& state)
{
    auto ruler = makeRuler();
    QImage target(ruler->size(), QImage::Format_ARGB32_Premultiplied);
    double freq = 0.0;
    for (auto _ : state) {
        freq = freq < 24000.0 ? freq + 7.0 : 0.0;
        ruler->onMousePositionChange(MousePositionChange, pointerAt(freq));
        ruler->render(&target);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrequencyRulerRepaintDirty(benchmark::State& state)
{
    auto ruler = makeRuler();
    QImage target(ruler->size(), QImage::Format_ARGB32_Premultiplied);
    double freq = 0.0;
    for (auto _ : state) {
        freq = freq < 24000.0 ? freq + 7.0 : 0.0;
        ruler->onMousePositionChange(MousePositionChange, pointerAt(freq));
        ruler->onDisplayAreaChange(DisplayAreaChange, VisibleBand);
        ruler->render(&target);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_FrequencyRulerRepaintClean);
BENCHMARK(BM_FrequencyRulerRepaintDirty);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
