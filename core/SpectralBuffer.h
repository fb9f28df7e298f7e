#pragma once

#include "pluginapi/ArrayTemplate.h"
#include "pluginapi/Complex.h"
#include "pluginapi/ISpectralBuffer.h"
#include "pluginapi/LayerPtr.h"
#include "pluginapi/Range.h"
#include "core/HugePageMemory.h"
#include "core/SpectralNeighbourChanges.h"

#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class ISpectralBufferTransform;
class QRunnable;

// What a spectral buffer's running batch holds of its plain layer's storage
// (Layer::StoredRead, Layer::StoredWrite), which the batch's frames then
// read or add into without the layer's locks.
struct SpectralHeldStorage
{
    bool read = false;
    bool write = false;
};
class Layer;
class Transform;
struct SamplingFormat;
struct TransformSettings;

// A cache of the short-time spectra of one layer that callers may read and
// change bin by bin; flush() adds each changed frame's difference back into
// the layer, weighted so that overlapping frames sum to the change, so
// untouched frames and samples stay bit-exact. A changed frame whose slot
// another frame needs is written back first (with every other changed one);
// a frame analysed after a neighbour was so written measures its own change
// without that neighbour's, until flush() (see SpectralNeighbourChanges).
//
// The cache is direct-mapped: key = frame * channels + channel (64-bit; frame
// may be negative) lives in slot key & (slotCount - 1). slotCount is a power
// of two fitted to the memory limit (at least 2), counting
// 2 * N / O + 3 * N * R floats a frame; of a limit above 300 MB (the
// shipped one), only as much as it takes to give every frame of the layer's
// samples a slot of its own (a layer that grew gets more at its next
// dropAll()). A frame holds less: its spectrum and
// the 2 * N / O samples around its centre; the time blocks of an analysis or
// a write-back are per-thread scratch, and a flush holds the 2 * N / O
// changed samples of each odd frame until its neighbours are written.
//
// Without a layer or a transform (or with a transform without a plan or hop,
// or one that does not suit the layer's samples, see suits()) there are no
// slots: bin() gives 0, spectrum() zeros, changes are ignored. A frame whose
// layer no longer suits its transform when it is analysed or written back
// (the layer was converted and dropAll() was not yet called) reads as zeros
// and writes nothing.
// A group layer's buffer reads but ignores changes (a group mixes its
// children and has no samples of its own). Writing back needs an overlap of
// at least 2; with less, changes are discarded at flush.
//
// A layer converted to another channel count or sample type keeps its
// buffer: dropAll() then lays the slots out for its new format.
//
// Not thread-safe: one thread at a time (the GUI thread). prefetch() and
// flush() run their frames on Qt's global thread pool and wait for them.
// A buffer that caches nothing costs little: the frames' memory is reserved
// when the first frame is placed, and the block of zeros spectrum() hands
// out without slots at its first use. Memory refused then leaves the buffer
// without slots, as if its layout had none.
// The frames' memory is one block per buffer, kept while the layout (slot
// count and frame geometry) stays the same, also across setLayer().
// The transform is not owned and must outlive the buffer or be replaced with
// setTransform() after dropAll().
class SpectralBuffer final : public ISpectralBuffer
{
public:
    SpectralBuffer();
    ~SpectralBuffer() override;

    // True when frames of `transform` hold samples of `format`: a real
    // transform for real samples, a complex one for complex samples.
    static bool suits(const TransformSettings& transform, const SamplingFormat& format);

    // Drops every cached frame (writing changes back into the previous layer)
    // and lays the slots out for the new one.
    void setLayer(const LayerPtr& layer);
    LayerPtr layer() const { return m_layer; }
    // The memory limit in megabytes (0 still gives two slots).
    void setMaxSize(int megabytes);
    // Drops every cached frame, then lays the slots out for `transform`.
    void setTransform(const Transform* transform);
    const Transform* transform() const { return m_transform; }

    int slotCount() const { return m_slotCount; }
    qint64 maxBytes() const { return m_maxBytes; }

    Complex bin(int frame, int channel, int bin) override;
    void setBin(int frame, int channel, int bin, Complex value) override;
    Complex* spectrum(int frame, int channel, Complex* destination) override;
    void setSpectrum(int frame, int channel, const Complex* source) override;
    void prefetch(int frame, int count, QBitArray channels) override;

    // prefetch() in two steps, for a caller that runs the analyses of
    // several prefetches, of this buffer and others, as one batch beside
    // its own work: placePrefetch() places the frames as prefetch() would
    // and leaves their analyses pending; takePending() hands them out. The
    // caller runs each once, on any threads, while a PendingRead of this
    // buffer lives, before it calls the buffer again. Whatever is still
    // pending when the buffer is next used runs first, so the buffer reads
    // and writes as if each prefetch had run at once.
    void placePrefetch(int frame, int count, QBitArray channels);
    // True when prefetch() of these frames would write nothing back first
    // and place each frame in a slot of its own.
    bool prefetchesCleanly(int frame, int count, const QBitArray& channels) const;
    // True when the frame is cached and analysed: reading it places no
    // frame, so every spectrum handed out stays as it is.
    bool holds(int frame, int channel) const;
    QVector<QRunnable*> takePending();
    // Holds the layer's storage for the pending analyses to read, as
    // prefetch() does for its own.
    class PendingRead
    {
    public:
        explicit PendingRead(SpectralBuffer& buffer);
        ~PendingRead();
        PendingRead(const PendingRead&) = delete;
        PendingRead& operator=(const PendingRead&) = delete;

    private:
        struct Hold;
        SpectralBuffer& m_buffer;
        std::unique_ptr<Hold> m_hold;
    };

    void clear() override;
    void flush() override;
    void dropAll() override;

private:
    bool hasSlots() const { return m_slotCount > 0; }
    bool acceptsChanges() const;
    qint64 keyOf(int frame, int channel) const;
    qint64 frameOfKey(qint64 key) const;
    std::unique_ptr<ISpectralBufferTransform> createFrame(size_t pos, qint64 firstSample, int channel, qint64 key);
    ISpectralBufferTransform* placeFrame(qint64 key);
    ISpectralBufferTransform* frameFor(qint64 key);
    void markDirty(qint64 key);
    bool isEvenFrame(qint64 key) const;
    // An odd frame's part in a flush, by slot.
    struct OddFrame
    {
        // How many arrivals its change waits for: its own (the change
        // taken) and one from each changed even neighbour (that neighbour
        // written); 0 outside a flush.
        int waitsFor = 0;
        std::atomic<int> arrived{0};
        bool writes = false;
        // Where its change is held: the held-th stride of m_held.
        int held = 0;
    };
    // Runs frames placed for analysis on the pool.
    void runLoaded(const QVector<QRunnable*>& loaded);
    // Runs the analyses placePrefetch() left pending, if any.
    void settlePending();
    // Evicting: the write-back that frees a changed slot for another frame;
    // what the written frames change next to the frames not written with
    // them is kept for those (see SpectralNeighbourChanges). Flushing:
    // flush(), after which nothing is kept.
    enum class WriteBack { Evicting, Flushing };
    // flush() without settling what is pending.
    void writeBackChanges(WriteBack kind);
    // Writes the dirty frames back on the pool; `span` is what they may
    // write, grown and backed up (empty when they write nothing).
    void runWriteBack(Range span);
    void prepareOddFrames();
    void prepareNeighbourChanges(WriteBack kind);
    // Writes back the dirty frames [begin, end) of m_dirtyKeys.
    void writeBack(qint64 begin, qint64 end);
    // One arrival for the odd frame; the last one writes its change.
    void arrive(qint64 oddKey);
    float* heldChange(const OddFrame& odd);
    void layOut();
    // The no-slot layout (nothing cached, nothing to cache).
    void forgetSlots();
    // True when there are slots and their memory is reserved, which the
    // first call does; without memory, the buffer has no slots from then on.
    bool readySlots();
    // Writes dirty frames back and forgets every cached frame (their
    // objects stay, to be placed again).
    void dropFrames();
    Complex* zeroScratch();

    qint64 m_maxBytes = 0;
    LayerPtr m_layer;
    // The layer as a program layer, whose stored samples frames read without
    // a copy where it allows (not a group); null for any other kind (a
    // plug-in's own layer).
    Layer* m_plainLayer = nullptr;
    SpectralHeldStorage m_heldStorage;
    const Transform* m_transform = nullptr;
    // The zeros spectrum() hands out without slots, and how many values it
    // must hold once it is allocated.
    ArrayTemplate<Complex> m_scratch;
    int m_scratchCount = 0;
    int m_slotCount = 0;
    int m_channels = 0;
    int m_sampleType = 0;
    qint64 m_mask = 0;
    std::vector<std::unique_ptr<ISpectralBufferTransform>> m_slots;
    HugePageMemory m_slotMemory;
    size_t m_slotBytes = 0;
    std::vector<qint64> m_keys;
    // Frames placed by placePrefetch() and not yet analysed, and their slots.
    QVector<QRunnable*> m_pending;
    std::vector<char> m_pendingSlots;
    bool m_loaded = false;
    std::vector<char> m_dirty;
    int m_dirtyCount = 0;
    std::vector<qint64> m_dirtyKeys;
    std::unique_ptr<OddFrame[]> m_oddFrames;
    SpectralNeighbourChanges m_neighbourChanges;
    std::vector<float> m_held;
    size_t m_heldStride = 0;
    qint64 m_lowestDirtyKey = 0;
    qint64 m_highestDirtyKey = 0;
};
