#pragma once

#include "pluginapi/WindowTableLayout.h"

#include <type_traits>

// The program's table of floats precomputed by the transform, on the layout
// that plug-ins read (WindowTableLayout): it adds ownership of `data` and no
// field, so a pointer to it is a pointer to that layout.
//
// The table owns `data` (a block from the FFT library's aligned allocator,
// null when size <= 0); copies and assignments copy the values into a block
// of their own.
struct WindowTable : WindowTableLayout
{
    WindowTable() = default;
    // `count` zeroed floats (none when count <= 0).
    WindowTable(int count, float tableScale = 1.0f, bool tableFlag = false);
    WindowTable(const WindowTable& other);
    WindowTable(WindowTable&& other) noexcept;
    WindowTable& operator=(const WindowTable& other);
    WindowTable& operator=(WindowTable&& other) noexcept;
    ~WindowTable();

    float& operator[](int i) { return data[i]; }
    float operator[](int i) const { return data[i]; }

private:
    void release();
    void allocate(int count);
};

static_assert(std::is_standard_layout<WindowTable>::value && sizeof(WindowTable) == sizeof(WindowTableLayout),
              "plug-ins read a WindowTable through its layout");
