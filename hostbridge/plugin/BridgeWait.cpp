/*
 * Holds the host side's half of the exchange: how long to wait, the polling itself, and the copy
 * that ends it. A caller passes the non-zero count from waitForDelivery on to takeDelivery, which
 * bounds it before using it and clears it in the block. The wait never changes the block, so
 * giving up leaves a late delivery in place.
 */
#include "hostbridge/plugin/BridgeWait.h"

#include "hostbridge/Clock.h"
#include "hostbridge/plugin/BridgeBuffer.h"
#include "hostbridge/plugin/Deinterleave.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t kPollNs = 1000000;
constexpr int64_t kLongestWaitNs = int64_t(kEditorStaleMs) * 1000000;

} // namespace

int32_t truncatedRate(float rate)
{
    // NaN fails both comparisons and gives 0; converting a value outside the int32_t range would
    // be undefined.
    return rate > -2147483648.0f && rate < 2147483648.0f ? int32_t(rate) : 0;
}

// Waiting longer than the buffer lasts can't keep the track in time.
int64_t waitBoundNs(int32_t frames, float rate)
{
    // Written as a negation so that a NaN rate gives 0 too.
    if (!(rate >= 1.0f) || frames <= 0)
        return 0;
    // 512 frames at 48000 Hz give 10666666 ns; 48000 frames would give a full second and are cut
    // to 500 ms.
    return std::min<int64_t>(kLongestWaitNs, int64_t(double(frames) * 1e9 / double(rate)));
}

int32_t waitForDelivery(BridgeBuffer& block, int64_t boundNs, std::atomic<uint64_t>* activityTick)
{
    const int64_t deadline = monotonicNs() + boundNs;
    for (;;) {
        const int32_t ready = bridgeLoad(block.framesReady);
        if (ready != 0)
            return ready;
        const uint64_t now = tickMs();
        if (now - bridgeLoad(block.editorTick) >= kEditorStaleMs)
            return 0;
        if (activityTick)
            activityTick->store(now, std::memory_order_relaxed);
        const int64_t remaining = deadline - monotonicNs();
        if (remaining <= 0)
            return 0;
        // The last step is shortened to the time left, and the count is then checked once more
        // before giving up.
        sleepNs(std::min(remaining, kPollNs));
    }
}

int32_t takeDelivery(BridgeBuffer& block, int32_t ready, int32_t capacity, int channelCount, int copyCount,
                     float* const* channels, int bufferCount, int32_t length)
{
    // The count comes from another process: never read past what was asked
    // for, and never replay what the buffers held before.
    const int32_t frames = std::clamp(ready, 0, std::max(0, capacity));
    if (copyCount == channelCount) {
        deinterleave(block.outputSamples, channelCount, frames, channels);
    } else {
        // With a stride of 6 and two buffers to fill, frame 10 of channel 1 comes from sample 61.
        for (int c = 0; c < copyCount; ++c) {
            for (int32_t i = 0; i < frames; ++i)
                channels[c][i] = block.outputSamples[i * channelCount + c];
        }
    }
    silenceBuffers(channels, copyCount, frames, length);
    silenceBuffers(channels + copyCount, bufferCount - copyCount, 0, length);
    // This must come after the copy: from here on the editor side may overwrite outputSamples.
    bridgeStore(block.framesReady, 0);
    return frames;
}

void silenceBuffers(float* const* buffers, int count, int32_t from, int32_t to)
{
    // A negative difference would turn into a huge size_t in the memset below.
    if (to <= from)
        return;
    for (int c = 0; c < count; ++c)
        memset(buffers[c] + from, 0, size_t(to - from) * sizeof(float));
}
