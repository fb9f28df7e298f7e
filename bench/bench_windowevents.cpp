// The main window's share of every pointer event: a stream of
// MousePositionChange records through the event bus to the whole window (its
// handler stores the record and, at most every 100 ms of the day, writes the
// status text), and to the window's handler alone, with the status text
// throttled as in use and with a text for every record; beside the bus's
// delivery of the same stream to one empty listener, the floor.
//
// Run offscreen (set by main when no platform is given).

#include "app/MainWindow.h"
#include "app/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

class EmptyListener : public IEvent
{
public:
    EmptyListener() : IEvent(QStringLiteral("EmptyListener")) {}
    ~EmptyListener() = default;

    void onMousePositionChange(int, const MouseEvent& event) override { benchmark::DoNotOptimize(&event); }
};

// A window with an open project: 48 kHz stereo, a transform the converter
// can use, so that the status text is the real one.
std::unique_ptr<MainWindow> makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    SamplingFormat format;
    format.sampleRate = 48000.0;
    format.channels = 2;
    format.channelsMask = 3;
    IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
    IEvent::send(nullptr, TransformChange, Transform(1, 1, 4096, 4, 1), nullptr);
    return window;
}

// Each record a sample further on, as a slow drag over the view makes them.
MouseEvent nextRecord(MouseEvent event)
{
    event.advance(event.time + 1.0, 440.0, event.x + 0.01, 100.0, 1.0, 10.0, -1.0f, 0);
    return event;
}

void BM_BusToEmptyListener(benchmark::State& state)
{
    EmptyListener listener;
    MouseEvent event;
    for (auto _ : state) {
        event = nextRecord(event);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// Every listener the window brings (its project tabs, edit manager and
// panels among them) hears the record.
void BM_BusToWindow(benchmark::State& state)
{
    const auto window = makeWindow();
    MouseEvent event;
    for (auto _ : state) {
        event = nextRecord(event);
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WindowHandlerThrottled(benchmark::State& state)
{
    const auto window = makeWindow();
    MouseEvent event;
    for (auto _ : state) {
        event = nextRecord(event);
        window->onMousePositionChange(MousePositionChange, event);
    }
    state.SetItemsProcessed(state.iterations());
}

// The worst case: a clock that is always more than 100 ms on.
void BM_WindowHandlerTextEveryRecord(benchmark::State& state)
{
    const auto window = makeWindow();
    int now = 0;
    window->setTimeOfDayClock([&now] { return now = (now + 101) % 86400000; });
    MouseEvent event;
    for (auto _ : state) {
        event = nextRecord(event);
        window->onMousePositionChange(MousePositionChange, event);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BusToEmptyListener);
BENCHMARK(BM_BusToWindow);
BENCHMARK(BM_WindowHandlerThrottled);
BENCHMARK(BM_WindowHandlerTextEveryRecord);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(korvane);
    QString edition;
    if (!SettingsStore::load(&application, &edition))
        qFatal("the settings resource could not be read");
    const QTemporaryDir folder;
    application.setProperty("pluginspath", folder.filePath(QStringLiteral("Plugins")));
    application.setProperty("sessionpath", folder.path());
    // The logs of the windows' construction would drown the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
