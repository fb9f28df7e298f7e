/*
 * Runs one audio callback of the real-time bridge. The eight entry points forward to one routine
 * that silences the instances after the first, posts a request in the shared block, waits for the
 * editor side's frame count and has the frames copied into the outputs. The block pointer comes
 * from the plug-in-wide state, and while it is null the callback plays silence. The request must
 * be complete before the wait starts, since the wait looks only at the editor side's fields.
 */
#include "hostbridge/plugin/BridgeProcess.h"

#include "hostbridge/Clock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/BridgeWait.h"
#include "hostbridge/plugin/PluginState.h"

#include <algorithm>

namespace {

void silence(const BridgeContext& context, int channels, int32_t from, int32_t to)
{
    silenceBuffers(context.outputs, channels, from, to);
}

void serveBridge(int channels, void* const contextsBegin[], const void* contextsEnd)
{
    PluginState& state = pluginState();
    const uint64_t entryTick = tickMs();
    state.lastBridgeTick.store(entryTick, std::memory_order_relaxed);

    // contextsEnd points one past the last context pointer, so an end equal to contextsBegin means
    // an empty call.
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
    // The division keeps frames times channels inside the sample area: two channels allow 524287
    // frames, eight allow 131071.
    const int32_t capacity = std::min(length, BridgeBuffer::kSampleCapacity / channels);
    const float rate = *context.sampleRate;

    bridgeStore(block->channelCount, channels);
    bridgeStore(block->sampleRate, truncatedRate(rate));
    bridgeStore(block->channelMask, 0);
    bridgeStore(block->hostTick, entryTick);
    bridgeStore(block->framesRequested, capacity);

    const int32_t ready = waitForDelivery(*block, waitBoundNs(length, rate), &state.lastBridgeTick);
    // A negative count also goes on to takeDelivery, which clamps it to 0 frames, silences the
    // outputs and resets the count.
    if (ready == 0) {
        silence(context, channels, 0, length);
        return;
    }
    *context.bufferLength = takeDelivery(*block, ready, capacity, channels, channels, context.outputs, channels, length);
}

} // namespace

// The context record carries no channel count, so each count needs an entry point of its own.
void BridgeProcess1(void* const contextsBegin[], const void* contextsEnd) { serveBridge(1, contextsBegin, contextsEnd); }
void BridgeProcess2(void* const contextsBegin[], const void* contextsEnd) { serveBridge(2, contextsBegin, contextsEnd); }
void BridgeProcess3(void* const contextsBegin[], const void* contextsEnd) { serveBridge(3, contextsBegin, contextsEnd); }
void BridgeProcess4(void* const contextsBegin[], const void* contextsEnd) { serveBridge(4, contextsBegin, contextsEnd); }
void BridgeProcess5(void* const contextsBegin[], const void* contextsEnd) { serveBridge(5, contextsBegin, contextsEnd); }
void BridgeProcess6(void* const contextsBegin[], const void* contextsEnd) { serveBridge(6, contextsBegin, contextsEnd); }
void BridgeProcess7(void* const contextsBegin[], const void* contextsEnd) { serveBridge(7, contextsBegin, contextsEnd); }
void BridgeProcess8(void* const contextsBegin[], const void* contextsEnd) { serveBridge(8, contextsBegin, contextsEnd); }
