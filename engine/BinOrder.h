#pragma once

#include <vector>

class Transform;

// The bins of one frame in frequency order. A real frame's bins 0 ... N*R/2
// are already in order; a complex frame keeps its negative bins at the top
// of the array, so position p holds bin p - N*R/2 (0 Hz at position N*R/2).
struct BinOrder
{
    explicit BinOrder(const Transform& transform);

    int count; // bins of a frame (Transform::binCount)
    int zero;  // position of 0 Hz
    std::vector<int> index; // position -> storage index
};
