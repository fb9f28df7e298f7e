#include "hostbridge/plugin/BridgeProcess.h"

#include "hostbridge/Clock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/Deinterleave.h"
#include "hostbridge/plugin/PluginState.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kPollNs = 1000000;
constexpr int64_t kLongestWaitNs = int64_t(kEditorStaleMs) * 1000000;

void silence(const BridgeContext& context, int channels, int32_t from, int32_t to)
{
    if (to <= from)
        return;
    for (int c = 0; c < channels; ++c)
        memset(context.outputs[c] + from, 0, size_t(to - from) * sizeof(float));
}

int32_t truncatedRate(float rate)
{
    return rate > -2147483648.0f && rate < 2147483648.0f ? int32_t(rate) : 0;
}

// The buffer's own duration: waiting longer can't keep the track in time.
int64_t waitBoundNs(int32_t frames, float rate)
{
    if (!(rate >= 1.0f))
        return 0;
    return std::min<int64_t>(kLongestWaitNs, int64_t(double(frames) * 1e9 / double(rate)));
}

// Returns the editor side's frame count, or 0 when none arrived in time.
int32_t waitForDelivery(BridgeBuffer& block, PluginState& state, int64_t boundNs)
{
    const int64_t deadline = monotonicNs() + boundNs;
    for (;;) {
        // The count comes first, so a delivery made before the call is taken
        // even from an editor side that has gone stale since.
        const int32_t ready = bridgeLoad(block.framesReady);
        if (ready != 0)
            return ready;
        const uint64_t now = tickMs();
        if (now - bridgeLoad(block.editorTick) >= kEditorStaleMs)
            return 0;
        state.lastBridgeTick.store(now, std::memory_order_relaxed);
        const int64_t remaining = deadline - monotonicNs();
        if (remaining <= 0)
            return 0;
        sleepNs(std::min(remaining, kPollNs));
    }
}

void serveBridge(int channels, void* const contextsBegin[], const void* contextsEnd)
{
    PluginState& state = pluginState();
    const uint64_t entryTick = tickMs();
    state.lastBridgeTick.store(entryTick, std::memory_order_relaxed);

    const auto* end = static_cast<void* const*>(contextsEnd);
    if (!contextsBegin || end <= contextsBegin)
        return;
    // Only the first instance is served; the others must not play whatever
    // their buffers held.
    for (void* const* other = contextsBegin + 1; other < end; ++other) {
        const auto& context = *static_cast<const BridgeContext*>(*other);
        silence(context, channels, 0, *context.bufferLength);
    }

    const auto& context = *static_cast<const BridgeContext*>(contextsBegin[0]);
    const int32_t length = std::max<int32_t>(0, *context.bufferLength);
    BridgeBuffer* block = state.bridgeBlock.load(std::memory_order_acquire);
    if (!block) {
        silence(context, channels, 0, length);
        return;
    }
    const int32_t capacity = std::min(length, BridgeBuffer::kSampleCapacity / channels);
    const float rate = *context.sampleRate;

    bridgeStore(block->channelCount, channels);
    bridgeStore(block->sampleRate, truncatedRate(rate));
    bridgeStore(block->channelMask, 0);
    bridgeStore(block->hostTick, entryTick);
    bridgeStore(block->framesRequested, capacity);

    const int32_t ready = waitForDelivery(*block, state, waitBoundNs(length, rate));
    if (ready == 0) {
        silence(context, channels, 0, length);
        return;
    }
    // The count comes from another process: never read past what was asked
    // for, and never replay what the outputs held before.
    const int32_t frames = std::clamp(ready, 0, capacity);
    deinterleave(block->outputSamples, channels, frames, context.outputs);
    silence(context, channels, frames, length);
    *context.bufferLength = frames;
    bridgeStore(block->framesReady, 0);
}

} // namespace

void BridgeProcess1(void* const contextsBegin[], const void* contextsEnd) { serveBridge(1, contextsBegin, contextsEnd); }
void BridgeProcess2(void* const contextsBegin[], const void* contextsEnd) { serveBridge(2, contextsBegin, contextsEnd); }
void BridgeProcess3(void* const contextsBegin[], const void* contextsEnd) { serveBridge(3, contextsBegin, contextsEnd); }
void BridgeProcess4(void* const contextsBegin[], const void* contextsEnd) { serveBridge(4, contextsBegin, contextsEnd); }
void BridgeProcess5(void* const contextsBegin[], const void* contextsEnd) { serveBridge(5, contextsBegin, contextsEnd); }
void BridgeProcess6(void* const contextsBegin[], const void* contextsEnd) { serveBridge(6, contextsBegin, contextsEnd); }
void BridgeProcess7(void* const contextsBegin[], const void* contextsEnd) { serveBridge(7, contextsBegin, contextsEnd); }
void BridgeProcess8(void* const contextsBegin[], const void* contextsEnd) { serveBridge(8, contextsBegin, contextsEnd); }
