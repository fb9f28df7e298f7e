#pragma once

#include <atomic>
#include <cstdint>

struct BridgeBuffer;

// The host side's wait for the editor side's delivery, shared by the
// real-time Bridge and the offline preview.

// The sample rate truncated to whole Hz; 0 for a value out of range.
int32_t truncatedRate(float rate);

// How long a request for frames at rate may wait: the buffer's own duration,
// at most 500 ms; 0 for a rate below 1 Hz.
int64_t waitBoundNs(int32_t frames, float rate);

// Waits, in steps of at most 1 ms, for the editor side's frame count to
// become non-zero. Returns it as stored (unclamped), or 0 once the editor
// side's stamp is 500 ms old or older, or boundNs has passed. The count is
// checked first, so a delivery already made is taken even from an editor
// side that has gone stale since. While waiting, activityTick (when not
// null) receives the current tick, so others see the block in use.
int32_t waitForDelivery(BridgeBuffer& block, int64_t boundNs, std::atomic<uint64_t>* activityTick);

// Takes a delivery of ready frames for a request of capacity frames into
// channelCount of the channels buffers, each of length frames: the count is
// clamped to [0, capacity], those frames are de-interleaved into the first
// copyCount buffers (channelCount is the block's stride), everything else of
// every buffer is zeroed, and the block's count is set back to 0. Returns
// the frames taken.
int32_t takeDelivery(BridgeBuffer& block, int32_t ready, int32_t capacity, int channelCount, int copyCount,
                     float* const* channels, int bufferCount, int32_t length);

// Zeroes frames [from, to) of count buffers.
void silenceBuffers(float* const* buffers, int count, int32_t from, int32_t to);
