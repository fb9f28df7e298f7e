/*
 * Sums, per slot, what changed frames wrote into the two hops of neighbours that stayed out of the
 * same write-back. target() runs first for a changed frame and resolves where its two halves go;
 * add() then sums through those stored pointers, so each write-back needs its own target() calls.
 * release() and clear() drop sums by resetting keys and flags, and of() hands out pointers into
 * the same memory.
 */
#include "core/SpectralNeighbourChanges.h"

#include <algorithm>

void SpectralNeighbourChanges::layOut(int slotCount, int hopFloats)
{
    m_memory.reserve(0);
    // Masking picks a slot correctly for a power-of-two count: with 8 slots the mask is 7 and
    // frame 13 goes to slot 5.
    m_mask = std::max(slotCount, 1) - 1;
    m_hopFloats = std::max(hopFloats, 0);
    m_slotFloats = 2 * size_t(m_hopFloats);
    m_keys.resize(size_t(std::max(slotCount, 0)));
    m_halves.assign(m_keys.size(), 0);
    m_intoPrevious.assign(m_keys.size(), nullptr);
    m_intoNext.assign(m_keys.size(), nullptr);
    for (size_t pos = 0; pos < m_keys.size(); ++pos)
        m_keys[pos] = qint64(pos) + 1;
}

void SpectralNeighbourChanges::clear()
{
    for (size_t pos = 0; pos < m_keys.size(); ++pos) {
        if (m_halves[pos] != 0)
            release(m_keys[pos]);
    }
}

SpectralNeighbourChanges::Halves SpectralNeighbourChanges::of(qint64 key) const
{
    Halves halves;
    if (m_keys.empty())
        return halves;
    const size_t pos = slotOf(key);
    if (m_keys[pos] != key)
        return halves;
    if (m_halves[pos] & Before)
        halves.before = halfAt(pos, Before);
    if (m_halves[pos] & After)
        halves.after = halfAt(pos, After);
    return halves;
}

void SpectralNeighbourChanges::target(size_t pos, std::optional<qint64> previous, std::optional<qint64> next)
{
    // The frame's first hop is the second hop of the frame before it.
    m_intoPrevious[pos] = previous ? kept(*previous, After) : nullptr;
    m_intoNext[pos] = next ? kept(*next, Before) : nullptr;
}

void SpectralNeighbourChanges::add(size_t pos, const float* change)
{
    if (float* previous = m_intoPrevious[pos]) {
        for (int i = 0; i < m_hopFloats; ++i)
            previous[i] += change[i];
    }
    if (float* next = m_intoNext[pos]) {
        for (int i = 0; i < m_hopFloats; ++i)
            next[i] += change[m_hopFloats + i];
    }
}

void SpectralNeighbourChanges::release(qint64 key)
{
    if (m_keys.empty())
        return;
    const size_t pos = slotOf(key);
    if (m_keys[pos] != key)
        return;
    m_keys[pos] = qint64(pos) + 1;
    m_halves[pos] = 0;
}

float* SpectralNeighbourChanges::kept(qint64 key, Half half)
{
    const size_t pos = slotOf(key);
    const bool free = m_halves[pos] == 0;
    if (!free && m_keys[pos] != key)
        return nullptr;
    const size_t bytes = sizeof(float) * m_slotFloats * m_keys.size();
    if (m_memory.size() != bytes && !m_memory.reserve(bytes))
        return nullptr;
    float* kept = halfAt(pos, half);
    // The slot is claimed after the memory is known to exist, so a failed reservation leaves it
    // free.
    if (free)
        m_keys[pos] = key;
    // release() leaves old sums in the memory, so a half is zeroed on its first use and later
    // changes add to it.
    if (!(m_halves[pos] & half)) {
        std::fill(kept, kept + m_hopFloats, 0.0f);
        m_halves[pos] = char(m_halves[pos] | half);
    }
    return kept;
}

float* SpectralNeighbourChanges::halfAt(size_t pos, Half half) const
{
    float* slot = reinterpret_cast<float*>(m_memory.data()) + pos * m_slotFloats;
    return half == Before ? slot : slot + m_hopFloats;
}
