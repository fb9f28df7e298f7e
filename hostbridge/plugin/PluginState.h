#pragma once

#include "hostbridge/plugin/BridgeBlock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t kStateTextSize = 512;

// The plug-in-wide state. GetEffectDescriptions writes the texts and the
// mapping before the workstation creates any effect; afterwards they are
// only read. An empty text means "not found" (a path that does not fit is
// not kept). bridgeBlock and lastBridgeTick are also read and written while
// effects run, so they are atomic.
struct PluginState
{
    char moduleFolder[kStateTextSize] = {}; // this library's folder, ending with '/'
    char tempFolder[kStateTextSize] = {};   // $TMPDIR (else /tmp), ending with '/'
    char wavPath[kStateTextSize] = {};      // tempFolder + "korvane-bridge-<uid>/ProTools_Data.wav"
    char editorPath[kStateTextSize] = {};   // the installed editor's executable
    BridgeMapping bridgeMapping;            // written only by GetEffectDescriptions
    std::atomic<BridgeBuffer*> bridgeBlock { nullptr }; // null: no block, the bridge is silent
    std::atomic<uint64_t> lastBridgeTick { 0 };          // tick of the last real-time activity
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "read on another thread in one operation");

// The one instance of this process.
PluginState& pluginState();

// Fills tempFolder and wavPath from the environment.
void fillTempPaths(PluginState& state);
