#pragma once

#include "hostbridge/sdk/Collection.h"

#include <cstddef>

// The stem formats the Bridge serves, in the order it registers them.
struct StemDescription
{
    StemFormat format;
    FourCharCode nativeCode;   // the component's plug-in code for this stem
    NativeProcessProc process; // BridgeProcessN for the stem's N channels
    int32_t channelMask;       // WAVE speaker bits of the stem's channels
};

constexpr size_t kStemCount = 13;
extern const StemDescription kStems[kStemCount];
