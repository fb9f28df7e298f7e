#pragma once

// A table of floats precomputed by the transform (a window, its derivative,
// its spectrum ...). The four fields keep this order and layout: plug-ins
// read tables through pointers handed to them.
//
// The table owns `data` (a block from the FFT library's aligned allocator,
// null when size <= 0); copies and assignments copy the values into a block
// of their own.
struct WindowTable
{
    int size = 0;          // number of floats
    float* data = nullptr; // owned
    float scale = 1.0f;
    bool flag = false;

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
