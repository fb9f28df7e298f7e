#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The shared block through which the editor's bridge device hands audio to
// the host plug-in. Both the 64-bit and the 32-bit build map the same bytes,
// so every offset is fixed and checked below.
//
// Exchange: the editor side fills outputSamples, then stores the frame count
// in framesReady (at least 1); from then on the host side owns outputSamples
// until it stores 0 there. framesReady and both ticks are only ever accessed
// with single atomic operations (bridgeLoad/bridgeStore); the host side never
// trusts framesReady beyond what it asked for (see BridgeProcess.h).
//
// Sharing: the block is the POSIX shared memory object kBridgeBlockName of
// exactly sizeof(BridgeBuffer) bytes, owned by the user and created 0600.
// A POSIX name outlives its users, while the block must start zeroed whenever
// nobody uses it, so every user holds a shared flock() on the object for as
// long as it has it mapped, and an opener that finds no holder (its exclusive
// non-blocking flock succeeds) zeroes the block before taking its shared lock.
struct BridgeBuffer
{
    static constexpr int32_t kSampleCapacity = 1048575;

    float inputSamples[kSampleCapacity];  // not used by the host side
    float outputSamples[kSampleCapacity]; // frame i, channel c at i * channelCount + c
    int32_t sampleRate;                   // Hz, written by the host side
    int32_t channelCount;                 // 1 to 8, written by the host side
    int32_t channelMask;                  // WAVE speaker mask; 0 from the real-time bridge
    char hostName[260];                   // NUL-terminated, written at every description
    alignas(8) uint64_t hostTick;         // tick of the host side's latest request
    int32_t framesRequested;              // frames per channel the host side wants
    char reservedText[260];               // not used by the host side
    alignas(8) uint64_t editorTick;       // stamped by the editor side while it serves
    int32_t framesReady;                  // frames per channel delivered; 0 means none
    int32_t padding;                      // declared: on i386 the tail padding would be missing
};

constexpr const char* kBridgeBlockName = "/buffer.audio.kvp";
constexpr const char kBridgeHostName[] = "Pro Tools";

// The editor side counts as gone once its stamp is this old (milliseconds).
constexpr uint64_t kEditorStaleMs = 500;

static_assert(offsetof(BridgeBuffer, inputSamples) == 0x000000, "layout");
static_assert(offsetof(BridgeBuffer, outputSamples) == 0x3FFFFC, "layout");
static_assert(offsetof(BridgeBuffer, sampleRate) == 0x7FFFF8, "layout");
static_assert(offsetof(BridgeBuffer, channelCount) == 0x7FFFFC, "layout");
static_assert(offsetof(BridgeBuffer, channelMask) == 0x800000, "layout");
static_assert(offsetof(BridgeBuffer, hostName) == 0x800004, "layout");
static_assert(offsetof(BridgeBuffer, hostTick) == 0x800108, "layout");
static_assert(offsetof(BridgeBuffer, framesRequested) == 0x800110, "layout");
static_assert(offsetof(BridgeBuffer, reservedText) == 0x800114, "layout");
static_assert(offsetof(BridgeBuffer, editorTick) == 0x800218, "layout");
static_assert(offsetof(BridgeBuffer, framesReady) == 0x800220, "layout");
static_assert(offsetof(BridgeBuffer, padding) == 0x800224, "layout");
static_assert(sizeof(BridgeBuffer) == 8389160, "layout");
static_assert(sizeof(kBridgeHostName) == 10, "the host name is stored with its NUL");

// One atomic access to a field of the block. A plain 64-bit access tears on
// i386; the ticks are 8-aligned, so these stay single lock-free operations.
template <typename T>
inline T bridgeLoad(const T& field)
{
    static_assert(__atomic_always_lock_free(sizeof(T), 0), "one operation");
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

template <typename T>
inline void bridgeStore(T& field, std::enable_if_t<true, T> value)
{
    static_assert(__atomic_always_lock_free(sizeof(T), 0), "one operation");
    __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}
