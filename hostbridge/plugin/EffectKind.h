#pragma once

#include <cstdint>

// The three effects of the host plug-in.
enum class EffectKind : int32_t {
    Edit = 0,   // offline: hands the selection to the editor for editing
    Send = 1,   // offline: hands the selection to the editor's open project
    Bridge = 2, // real-time: plays the editor's output
};
