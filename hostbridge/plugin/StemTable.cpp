#include "hostbridge/plugin/StemTable.h"

#include "hostbridge/plugin/BridgeProcess.h"

// Speaker bits: front left 0x1, front right 0x2, front centre 0x4, low
// frequency 0x8, back left 0x10, back right 0x20, front left and right of
// centre 0x40 and 0x80, back centre 0x100, side left 0x200, side right 0x400.
// A mask only says which speakers a set holds; channels are never reordered.
const StemDescription kStems[kStemCount] = {
    { 0x00001, fourCharCode("Mono"), BridgeProcess1, 4 },
    { 0x10002, fourCharCode("Ster"), BridgeProcess2, 3 },
    { 0x20003, fourCharCode("LCR "), BridgeProcess3, 7 },
    { 0x30004, fourCharCode("LCRS"), BridgeProcess4, 263 },
    { 0x40004, fourCharCode("Quad"), BridgeProcess4, 51 },
    { 0x50005, fourCharCode("5_0 "), BridgeProcess5, 55 },
    { 0x60006, fourCharCode("5_1 "), BridgeProcess6, 63 },
    { 0x70006, fourCharCode("6_0 "), BridgeProcess6, 311 },
    { 0x80007, fourCharCode("6_1 "), BridgeProcess7, 319 },
    { 0x90007, fourCharCode("7_0S"), BridgeProcess7, 247 },
    { 0xA0008, fourCharCode("7_1S"), BridgeProcess8, 255 },
    { 0xB0007, fourCharCode("7_0D"), BridgeProcess7, 1591 },
    { 0xC0008, fourCharCode("7_1D"), BridgeProcess8, 1599 },
};
