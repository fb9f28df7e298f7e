/*
 * Manages the memory behind a window table. Constructors and copy assignment obtain a block
 * through allocate, moves hand it over, and release gives it back. An empty table has null data
 * and size 0.
 */
#include "core/WindowTable.h"

#include <fftw3.h>

#include <cstring>
#include <utility>

WindowTable::WindowTable(int count, float tableScale, bool tableFlag)
    : WindowTableLayout{0, nullptr, tableScale, tableFlag}
{
    allocate(count);
    if (data)
        std::memset(data, 0, sizeof(float) * size_t(size));
}

WindowTable::WindowTable(const WindowTable& other)
    : WindowTableLayout{0, nullptr, other.scale, other.flag}
{
    allocate(other.size);
    if (data)
        std::memcpy(data, other.data, sizeof(float) * size_t(size));
}

// The source is left empty, so its destructor frees nothing; it keeps its scale and flag.
WindowTable::WindowTable(WindowTable&& other) noexcept
    : WindowTableLayout{std::exchange(other.size, 0), std::exchange(other.data, nullptr), other.scale, other.flag}
{
}

WindowTable& WindowTable::operator=(const WindowTable& other)
{
    // Without this check release would free the very values about to be copied.
    if (this == &other)
        return *this;
    release();
    scale = other.scale;
    flag = other.flag;
    allocate(other.size);
    if (data)
        std::memcpy(data, other.data, sizeof(float) * size_t(size));
    return *this;
}

WindowTable& WindowTable::operator=(WindowTable&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    size = std::exchange(other.size, 0);
    data = std::exchange(other.data, nullptr);
    scale = other.scale;
    flag = other.flag;
    return *this;
}

WindowTable::~WindowTable()
{
    release();
}

void WindowTable::release()
{
    if (data)
        fftwf_free(data);
    data = nullptr;
    size = 0;
}

// Expects an empty table: a block still held would be leaked, and a count of 0 or less changes
// nothing.
void WindowTable::allocate(int count)
{
    if (count <= 0)
        return;
    data = static_cast<float*>(fftwf_malloc(sizeof(float) * size_t(count)));
    size = count;
}
