#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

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

// `count` values of a plain type on such a block: zero until written, and
// nothing is written to make them so (a large zero-filled vector costs a
// page fault per 4 KiB at once). Throws std::bad_alloc.
template <typename T>
class HugePageArray
{
    static_assert(std::is_trivially_copyable_v<T>, "the block holds plain values");

public:
    explicit HugePageArray(size_t count) : m_count(count)
    {
        if (!m_memory.reserve(count * sizeof(T)))
            throw std::bad_alloc();
    }
    T* data() const { return reinterpret_cast<T*>(m_memory.data()); }
    size_t size() const { return m_count; }

private:
    HugePageMemory m_memory;
    size_t m_count;
};
