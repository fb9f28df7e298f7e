#pragma once

#include "pluginapi/Area.h"
#include "pluginapi/LayerPtr.h"

#include <QSize>

#include <memory>
#include <utility>
#include <vector>

// The allocator of a tile's values: sizing the array leaves them
// uninitialised, since a pass writes every one of them on the pool threads;
// zeroing megabytes first would hold up the texture thread alone.
template <typename T>
struct UninitialisedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }

    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One spectrogram tile that a SpectralTexture hands to its view: one float
// per pixel, column by column (the `size.height()` rows of column 0 first),
// row 0 at the lowest frequency of `area`. Time runs along the columns.
//
// The record owns its values and a counted reference to the layer. Once
// queued it belongs to the thread's tile queue; whoever takes it out of the
// queue deletes it. An empty tile has no values, the size (-1, -1), a zero
// area and filtering 0: the layer has nothing to show there.
struct SpectralTextureData
{
    LayerPtr layer;
    Area area;                   // time and time length in samples, frequency and its length in Hz
    QSize size{-1, -1};          // width = columns (time), height = rows (frequency)
    int filtering = 0;           // Convert::Filtering of the pass; Raw asks for nearest sampling
    std::vector<float, UninitialisedAllocator<float>> data; // width x height values, or none for an empty tile

    bool isEmpty() const { return data.empty(); }
};
