// The real-time Bridge with an editor side that delivers just in time: a
// device thread of this process that answers each request as soon as it
// sees it, as the editor's bridge device would. Per call at 64, 256 and 1024
// frames of 48 kHz stereo: wait plus copy as a fraction of the buffer period
// (p50, p99, max), and the reaction from the device's store to the end of
// the copy against one nanosleep(1 ms) measured in the same run. Beside it
// the de-interleave against memcpy of the same bytes.
//
// The 32-bit build has no Google Benchmark here: bench/hostbridge_figures.sh
// takes the same figures from the fake workstation for both builds.

#include "hostbridge/Clock.h"
#include "hostbridge/plugin/BridgeBlock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/BridgeProcess.h"
#include "hostbridge/plugin/Deinterleave.h"
#include "hostbridge/plugin/PluginState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr float kRate = 48000.0f;

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

double medianSleep1msNs()
{
    std::vector<double> sleeps;
    for (int i = 0; i < 100; ++i) {
        const int64_t start = monotonicNs();
        sleepNs(1000000);
        sleeps.push_back(double(monotonicNs() - start));
    }
    return percentile(sleeps, 0.5);
}

// The editor side: stamps, and answers every request at once.
class JustInTimeDevice
{
public:
    JustInTimeDevice(BridgeBuffer& block, int channels) : m_block(block)
    {
        bridgeStore(m_block.editorTick, tickMs());
        m_thread = std::thread([this, channels] { serve(channels); });
    }
    ~JustInTimeDevice()
    {
        m_running = false;
        m_thread.join();
    }
    int64_t lastStoreNs() const { return m_lastStore.load(std::memory_order_acquire); }

private:
    void serve(int channels)
    {
        while (m_running) {
            bridgeStore(m_block.editorTick, tickMs());
            const int32_t frames = bridgeLoad(m_block.framesRequested);
            if (frames > 0 && bridgeLoad(m_block.framesReady) == 0) {
                for (int32_t k = 0; k < frames * channels; ++k)
                    m_block.outputSamples[k] = float(k);
                bridgeStore(m_block.framesRequested, 0);
                m_lastStore.store(monotonicNs(), std::memory_order_release);
                bridgeStore(m_block.framesReady, frames);
            }
            std::this_thread::yield();
        }
    }
    BridgeBuffer& m_block;
    std::atomic<bool> m_running { true };
    std::atomic<int64_t> m_lastStore { 0 };
    std::thread m_thread;
};

void BM_bridgeJustInTime(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    shm_unlink(kBridgeBlockName);
    BridgeMapping mapping;
    if (!openBridgeBlock(mapping)) {
        state.SkipWithError("no shared block");
        return;
    }
    pluginState().bridgeBlock.store(mapping.block);
    const double sleepNs = medianSleep1msNs();
    const double periodNs = double(frames) * 1e9 / double(kRate);

    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    float* outputs[2] = { left.data(), right.data() };
    int32_t length = frames;
    float rate = kRate;
    BridgeContext context { nullptr, outputs, &length, &rate };
    void* contexts[1] = { &context };

    std::vector<double> fractions;
    std::vector<double> reactions;
    int64_t silent = 0;
    {
        JustInTimeDevice device(*mapping.block, 2);
        for (auto _ : state) {
            length = frames;
            const int64_t start = monotonicNs();
            BridgeProcess2(contexts, contexts + 1);
            const int64_t end = monotonicNs();
            fractions.push_back(double(end - start) / periodNs);
            const int64_t stored = device.lastStoreNs();
            if (length != frames)
                ++silent;
            else if (stored >= start && stored <= end)
                reactions.push_back(double(end - stored) / sleepNs);
        }
    }
    pluginState().bridgeBlock.store(nullptr);
    munmap(mapping.block, sizeof(BridgeBuffer));
    close(mapping.descriptor);
    shm_unlink(kBridgeBlockName);

    state.counters["period_us"] = periodNs / 1e3;
    state.counters["sleep1ms_us"] = sleepNs / 1e3;
    state.counters["call/period_p50"] = percentile(fractions, 0.5);
    state.counters["call/period_p99"] = percentile(fractions, 0.99);
    state.counters["call/period_max"] = percentile(fractions, 1.0);
    state.counters["reaction/sleep_p50"] = percentile(reactions, 0.5);
    state.counters["reaction/sleep_p99"] = percentile(reactions, 0.99);
    state.counters["reaction/sleep_max"] = percentile(reactions, 1.0);
    state.counters["silent"] = double(silent);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_bridgeJustInTime)->Arg(64)->Arg(256)->Arg(1024)->Iterations(1000)->UseRealTime();

// Bytes counted are those read plus those written.
void BM_deinterleave(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const int32_t frames = int32_t(state.range(1));
    std::vector<float> interleaved(size_t(frames * channels), 0.25f);
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    std::vector<float*> outputs;
    for (auto& buffer : buffers)
        outputs.push_back(buffer.data());
    for (auto _ : state) {
        deinterleave(interleaved.data(), channels, frames, outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frames) * channels * int64_t(sizeof(float)) * 2);
}
BENCHMARK(BM_deinterleave)->ArgsProduct({ { 2, 8 }, { 64, 256, 1024 } });

void BM_memcpy(benchmark::State& state)
{
    const size_t samples = size_t(state.range(0) * state.range(1));
    std::vector<float> source(samples, 0.25f);
    std::vector<float> target(samples);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), samples * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(samples * sizeof(float)) * 2);
}
BENCHMARK(BM_memcpy)->ArgsProduct({ { 2, 8 }, { 64, 256, 1024 } });

} // namespace

BENCHMARK_MAIN();
