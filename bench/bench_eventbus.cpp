// Event bus delivery rates: top-level posts (no copy) and posts queued during
// a delivery (copied, delivered first in, first out), each beside a bare loop
// of the same virtual calls.

#include "core/IEvent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int listenerCount = 30;
constexpr int nestedPerTrigger = 16;

// Stores what it is given, as a view would before asking for a repaint.
class PointerListener : public IEvent
{
public:
    PointerListener() : IEvent(QStringLiteral("PointerListener")) {}
    ~PointerListener() = default;

    void onMousePositionChange(int, const MouseEvent& event) override
    {
        m_time = event.time;
        benchmark::DoNotOptimize(m_time);
    }

private:
    double m_time = 0.0;
};

// On a tool activation, posts a run of pointer records; being inside a
// delivery, they are queued.
class TriggerListener : public IEvent
{
public:
    TriggerListener() : IEvent(QStringLiteral("TriggerListener")) {}
    ~TriggerListener() = default;

    void onToolActivate(int, const int&) override
    {
        for (int i = 0; i < nestedPerTrigger; ++i) {
            m_event.time += 1.0;
            IEvent::send(this, MousePositionChange, m_event, this);
        }
    }

private:
    MouseEvent m_event;
};

std::vector<std::unique_ptr<PointerListener>> makeListeners()
{
    std::vector<std::unique_ptr<PointerListener>> listeners;
    for (int i = 0; i < listenerCount; ++i)
        listeners.push_back(std::make_unique<PointerListener>());
    return listeners;
}

void BM_TopLevelMouseEvent(benchmark::State& state)
{
    const auto listeners = makeListeners();
    MouseEvent event;
    for (auto _ : state) {
        event.time += 1.0;
        IEvent::send(nullptr, MousePositionChange, event, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["listeners"] = listenerCount;
}
BENCHMARK(BM_TopLevelMouseEvent);

// The floor: the same virtual calls over a plain array, no bus.
void BM_ReferenceVirtualLoop(benchmark::State& state)
{
    const auto listeners = makeListeners();
    std::vector<IEvent*> targets;
    for (const auto& listener : listeners)
        targets.push_back(listener.get());
    MouseEvent event;
    for (auto _ : state) {
        event.time += 1.0;
        for (IEvent* target : targets)
            target->onMousePositionChange(MousePositionChange, event);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceVirtualLoop);

// Items are the queued MouseEvent deliveries (each to 30 listeners); the
// triggering top-level post is included in the time.
void BM_QueuedMouseEvent(benchmark::State& state)
{
    TriggerListener trigger;
    const auto listeners = makeListeners();
    for (auto _ : state)
        IEvent::send(nullptr, ToolNoneActivate, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * nestedPerTrigger);
    state.counters["listeners"] = listenerCount;
}
BENCHMARK(BM_QueuedMouseEvent);

} // namespace

BENCHMARK_MAIN();
