#pragma once

#include <cstddef>

// One block of memory for a large working set (the frames of a spectral
// buffer, the columns of a heal), in one allocation. The block is mapped
// anonymously and asks the system for huge pages where it offers them (so a
// first touch faults in 2 MiB at a time rather than 4 KiB); without them it
// falls back to ordinary pages, silently. Contents start at zero. The block
// is 64-byte aligned; not copyable; freed with the object.
class HugePageMemory
{
public:
    HugePageMemory() = default;
    ~HugePageMemory();
    HugePageMemory(const HugePageMemory&) = delete;
    HugePageMemory& operator=(const HugePageMemory&) = delete;

    // Makes the block exactly `bytes` long, keeping the present one (and its
    // contents) when it already is; 0 frees it. False, with no block, when the
    // system refuses the memory.
    bool reserve(size_t bytes);
    char* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void release();

    char* m_data = nullptr;
    size_t m_size = 0;
    void* m_mapping = nullptr;
    size_t m_mappingSize = 0;
};
