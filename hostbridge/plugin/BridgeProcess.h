#pragma once

#include <cstdint>

// The real-time Bridge: plays the audio that the editor's bridge device
// places in the shared block into a workstation track.

// The context record the workstation hands to each call, one pointer per
// field, in the slots the Bridge's component declares.
struct BridgeContext
{
    float* const* inputs;      // declared, never read
    float* const* outputs;     // one buffer per channel, bufferLength frames each
    int32_t* bufferLength;     // frames per buffer; receives the frames delivered
    const float* sampleRate;   // Hz
};

constexpr int32_t kContextInputs = 0;
constexpr int32_t kContextOutputs = 1;
constexpr int32_t kContextBufferLength = 2;
constexpr int32_t kContextSampleRate = 3;
static_assert(sizeof(BridgeContext) == 4 * sizeof(void*), "one pointer per slot");

// The workstation's real-time procedures; BridgeProcessN serves N channels.
// Each call serves the first context of the array and silences the others.
//
// The call asks the editor side for bufferLength frames (no more than the
// block holds for N channels; frames past that stay silent) and waits, in
// steps of at most 1 ms, until a delivery arrives, the editor side's stamp is
// 500 ms old or older, or the buffer's own duration (bufferLength / sample
// rate, at most 500 ms) has passed. A delivery already in the block is taken
// at once; one that arrives after the call gave up is taken by the next call.
// A delivery's count is clamped to [0, the frames asked for]; those frames
// are de-interleaved into the outputs, the rest of each output is zeroed, and
// bufferLength receives the count. Without a delivery, or without a block,
// the outputs are zeroed over bufferLength and bufferLength is left alone.
//
// Runs on the workstation's audio thread: allocates nothing, takes no lock.
void BridgeProcess1(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess2(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess3(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess4(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess5(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess6(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess7(void* const contextsBegin[], const void* contextsEnd);
void BridgeProcess8(void* const contextsBegin[], const void* contextsEnd);
