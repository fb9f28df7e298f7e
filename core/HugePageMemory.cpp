#include "core/HugePageMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

constexpr size_t s_hugePage = size_t(2) << 20;

} // namespace

HugePageMemory::~HugePageMemory()
{
    release();
}

bool HugePageMemory::reserve(size_t bytes)
{
    if (bytes == m_size && (m_data || bytes == 0))
        return true;
    release();
    if (bytes == 0)
        return true;
    // A small block (the two frames of a buffer kept small) stays on
    // ordinary pages: one huge page would cost far more than it holds.
    const bool huge = bytes >= 2 * s_hugePage;
    // With huge pages, one more than asked for, so the block can start on a
    // huge page boundary; the part before it is never touched and so costs
    // no memory.
    const size_t mappingSize = huge ? bytes + s_hugePage : bytes;
    void* mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    uintptr_t aligned = reinterpret_cast<uintptr_t>(mapping);
    if (huge) {
#if defined(MADV_HUGEPAGE)
        // Advice only: a system without transparent huge pages refuses it,
        // and the block then simply has ordinary pages.
        madvise(mapping, mappingSize, MADV_HUGEPAGE);
#endif
        aligned = (aligned + s_hugePage - 1) / s_hugePage * s_hugePage;
    }
    m_mapping = mapping;
    m_mappingSize = mappingSize;
    m_data = reinterpret_cast<char*>(aligned);
    m_size = bytes;
    return true;
}

void HugePageMemory::release()
{
    if (m_mapping)
        munmap(m_mapping, m_mappingSize);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_data = nullptr;
    m_size = 0;
}
