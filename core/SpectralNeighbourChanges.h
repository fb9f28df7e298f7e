#pragma once

#include "core/HugePageMemory.h"

#include <QtGlobal>

#include <optional>
#include <vector>

// What changed frames of a spectral buffer wrote back next to a frame that
// was not written back with them.
//
// A frame writes the 2 * hop samples around its centre: the first hop is
// shared with the frame before it, the second with the frame after it. The
// two changes of a shared hop add up to the change of both frames only when
// both were measured against the same samples. A buffer writes its changed
// frames back when it needs their slots; a neighbour it analyses after that
// would find the written change among its own samples and, once changed
// itself, take it back out in proportion to its own weight there (a
// neighbour that is then erased would keep a quarter of the sound at the
// middle of the shared hop). So, while such a frame has written back no
// change of its own, the buffer keeps here what its neighbours wrote into
// its two hops since, and the frame's analysis subtracts it: the frame reads
// the samples it would have read before those write-backs.
//
// Kept in the slot the frame maps to (key & (slotCount - 1), as in the
// buffer), one frame's changes per slot: a frame whose slot keeps another
// frame's goes without. The memory (2 * hop samples per slot) is reserved
// when the first change is kept. The buffer's thread, but for of() and
// add() as they say.
class SpectralNeighbourChanges
{
public:
    struct Halves
    {
        const float* before = nullptr; // the first hop, written by the frame before
        const float* after = nullptr;  // the second hop, written by the frame after
    };

    // Forgets everything and lays out `slotCount` slots for frames whose hop
    // holds `hopFloats` floats (hop * floats per sample).
    void layOut(int slotCount, int hopFloats);
    // Forgets every kept change, keeping the layout.
    void clear();

    // The changes kept for frame `key`; null halves where none. Any number
    // of threads may ask while no write-back runs.
    Halves of(qint64 key) const;

    // Before a write-back, on the buffer's thread, for each changed frame
    // it writes (in slot `pos`): the first hop of the frame's change is kept
    // for frame `previous` and the second for frame `next`, each where given
    // (a neighbour not written back with it).
    void target(size_t pos, std::optional<qint64> previous, std::optional<qint64> next);
    // During the write-back, from the thread that writes the frame in slot
    // `pos`: adds its change (2 * hop samples) where target() said.
    void add(size_t pos, const float* change);
    // After the write-back: frame `key` wrote back a change of its own,
    // measured against its samples without what was kept for it; nothing
    // is kept for it from now on.
    void release(qint64 key);

private:
    enum Half : char { Before = 1, After = 2 };
    size_t slotOf(qint64 key) const { return size_t(key & m_mask); }
    // The kept half of frame `key`, made (zero) when its slot keeps nothing;
    // null when the slot keeps another frame's or there is no memory.
    float* kept(qint64 key, Half half);
    float* halfAt(size_t pos, Half half) const;

    qint64 m_mask = 0;
    int m_hopFloats = 0;
    size_t m_slotFloats = 0;
    // By slot: the frame whose changes it keeps (pos + 1, which no frame of
    // the slot has, when none) and which halves hold one.
    std::vector<qint64> m_keys;
    std::vector<char> m_halves;
    // By slot, set by target(): where the frame there adds each half.
    std::vector<float*> m_intoPrevious;
    std::vector<float*> m_intoNext;
    HugePageMemory m_memory;
};
