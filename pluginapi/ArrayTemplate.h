#pragma once

#include "pluginapi/Complex.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// The program's owning array of floats or Complex values, aligned for SIMD
// and FFT use. Float elements start uninitialised (every user fills them
// before reading); Complex elements start at zero. resize() keeps the
// allocation when the count is unchanged, so per-frame buffers are reused.
template <typename T>
class ArrayTemplate
{
    static_assert(std::is_trivially_copyable<T>::value, "plain element types only");

public:
    int count = 0;
    T* data = nullptr; // owned; null when count <= 0

    explicit ArrayTemplate(int elementCount = 0) { allocate(elementCount); }
    ~ArrayTemplate() { std::free(data); }

    ArrayTemplate(const ArrayTemplate&) = delete;
    ArrayTemplate& operator=(const ArrayTemplate&) = delete;

    // Drops the old elements; the new ones are set up as by the constructor.
    void resize(int elementCount)
    {
        if (elementCount == count)
            return;
        std::free(data);
        data = nullptr;
        count = 0;
        allocate(elementCount);
    }

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }

private:
    static constexpr size_t alignment = 64;

    void allocate(int elementCount)
    {
        if (elementCount <= 0)
            return;
        const size_t bytes = (size_t(elementCount) * sizeof(T) + alignment - 1) / alignment * alignment;
        data = static_cast<T*>(std::aligned_alloc(alignment, bytes));
        count = elementCount;
        if (!std::is_same<T, float>::value)
            std::memset(static_cast<void*>(data), 0, bytes);
    }
};
