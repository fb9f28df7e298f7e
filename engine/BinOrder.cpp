/*
 * Tabulates where the bin at each position in frequency order is stored.
 */
#include "engine/BinOrder.h"

#include "core/Transform.h"

BinOrder::BinOrder(const Transform& transform)
    : count(transform.binCount()), zero(transform.isReal() ? 0 : transform.length() / 2), index(size_t(count))
{
    for (int p = 0; p < count; ++p) {
        const int bin = p - zero;
        // For a complex length of 8, position 0 is bin -4, stored at index 4.
        index[size_t(p)] = bin < 0 ? bin + transform.length() : bin;
    }
}
