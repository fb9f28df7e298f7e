#pragma once

// A table of floats precomputed by the program's transform (a window, its
// cumulative sums, its spectrum ...) as plug-ins read it through the
// pointers in IData. The program's own table (WindowTable) builds on this
// layout and owns `data`; a plug-in only reads it. The four fields keep this
// order and layout.
struct WindowTableLayout
{
    int size = 0;          // number of floats
    float* data = nullptr; // null when size <= 0
    float scale = 1.0f;
    bool flag = false;

    float operator[](int i) const { return data[i]; }
};
