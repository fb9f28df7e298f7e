// The main window's share of every pointer event: a stream of
// MousePositionChange records through the event bus to the whole window (its
// handler stores the record and, at most every 100 ms of the day, writes the
// status text), and to the window's handler alone, with the status text
// throttled as in use and with a text for every record; beside the bus's
// delivery of the same stream to one empty listener, the floor.
//
// And a switch of the interface layout, desktop to tablet and back, in the
// window with the staged plug-ins and a stereo file open: from the action to
// the window laid out and painted again, what the event loop does before it
// serves the user once more; beside a repaint of the unchanged window, the
// floor.
//
// Run offscreen (set by main when no platform is given), or under xvfb-run
// with QT_QPA_PLATFORM=xcb for the platform the user meets.

#include "app/MainWindow.h"
#include "app/SettingsStore.h"
#include "tests/app/TwoSineWav.h"

#include <benchmark/benchmark.h>

#include <QAction>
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

// The window as a user opens a file in it, with the staged plug-ins.
std::unique_ptr<MainWindow> makeWindowWithFile(const QTemporaryDir& folder)
{
    QCoreApplication* application = QCoreApplication::instance();
    const QVariant plugins = application->property("pluginspath");
    application->setProperty("pluginspath", QStringLiteral(KORVANE_STAGED_PLUGINS));
    auto window = std::make_unique<MainWindow>();
    application->setProperty("pluginspath", plugins);
    const QString path = folder.filePath(QStringLiteral("stereo.wav"));
    const double hz[2] = {440.0, 1500.0};
    if (!writeTwoSines(path, hz) || !window->projectHooks().parse(path, 0, 0, QString(), QString()))
        return nullptr;
    return window;
}

// What the event loop does before it waits again: the posted layouts and
// polish, then a paint of the whole window.
void serve(QWidget* window)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

void BM_RepaintWindow(benchmark::State& state)
{
    const QTemporaryDir folder;
    const auto window = makeWindowWithFile(folder);
    if (!window) {
        state.SkipWithError("the file did not open");
        return;
    }
    serve(window.get());
    for (auto _ : state)
        serve(window.get());
    state.SetItemsProcessed(state.iterations());
}

// Argument 1: to the tablet layout (the way back untimed); 0: to the desktop.
void BM_LayoutSwitch(benchmark::State& state)
{
    const bool toTablet = state.range(0) == 1;
    const QTemporaryDir folder;
    const auto window = makeWindowWithFile(folder);
    if (!window) {
        state.SkipWithError("the file did not open");
        return;
    }
    QAction* timed = toTablet ? window->actions().tablet : window->actions().desktop;
    QAction* back = toTablet ? window->actions().desktop : window->actions().tablet;
    serve(window.get());
    for (auto _ : state) {
        state.PauseTiming();
        back->trigger();
        serve(window.get());
        state.ResumeTiming();
        timed->trigger();
        serve(window.get());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BusToEmptyListener);
BENCHMARK(BM_BusToWindow);
BENCHMARK(BM_WindowHandlerThrottled);
BENCHMARK(BM_WindowHandlerTextEveryRecord);
BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutSwitch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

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
