#pragma once

struct BridgeBuffer;

// This process's mapping of the shared block (see BridgeBuffer.h).
struct BridgeMapping
{
    int descriptor = -1;             // kept open: it carries this process's shared flock
    BridgeBuffer* block = nullptr;
};

// Creates or opens the shared block and maps it read-write. When mapping
// already holds the object that the name currently stands for, it is kept
// as it is; otherwise mapping receives the new one and the old mapping stays
// mapped, since another thread may still be using it.
//
// No block (false, mapping unchanged) when the object belongs to another
// user, or has a size other than 0 or sizeof(BridgeBuffer): a short object
// would fault the audio thread on its first access. A size of 0 (an object
// just created) is set to the full size. When no other process holds the
// block, it is zeroed first, as a newly created block would be; in place,
// so that a mapping that another process holds stays valid.
bool openBridgeBlock(BridgeMapping& mapping);
