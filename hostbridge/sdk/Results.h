#pragma once

#include <cstdint>

// Result codes exchanged with the workstation. Only the codes the host
// plug-in returns are declared.
using HostResult = int32_t;

constexpr HostResult kResultSuccess = 0;
constexpr HostResult kResultDescriptionFailed = -20004; // an effect could not be described
constexpr HostResult kResultBadWavHeader = -20007;      // the exchanged WAV file has a bad header
constexpr HostResult kResultWrongWavFormat = -20009;    // wrong WAV sample format or channel count
