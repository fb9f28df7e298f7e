#pragma once

#include "pluginapi/ILayer.h"
#include "pluginapi/ToolTransform.h"

#include <QMutex>
#include <QReadWriteLock>
#include <QWeakPointer>

#include <atomic>
#include <memory>
#include <utility>

class SampleFile;

// A plain layer: a block of sampled data from `start` for `length` frames,
// stored in a raw little-endian float32 file of the session folder that is
// kept memory-mapped, with the settings, display transform, preview link,
// pending changed range and history backup of a layer.
//
// Ownership: held through LayerPtr only (the factories return it); the layer
// owns its sample file and deletes it whenever it drops or replaces its
// storage and when it is destroyed, an adopted file included.
//
// Threads: a layer is read from any thread (playback and recording, pool
// and texture threads) while the GUI thread edits it. The name and colour
// are written on the GUI thread only; the mixing settings and the display
// transform are atomics, each read and written whole. Storage changes (file,
// mapping, start, length, format) and the preview link take the layer's
// non-recursive write lock; every query reads them together under its read
// lock, and the writing of frames takes it too, so disjoint frames may be
// written from many threads at once. Each writeSamples() belongs wholly to
// one backup period and one frame layout: takeState() and the format changes
// wait for the writes in progress and hold new ones back until they are
// done (lock order: the period lock, then the layer's lock). The changed
// range and the backup's edited range each have their own mutex. The other
// edits are made on the GUI thread. Never call an operation of a layer while
// holding that layer's lock.
//
// Bad input: a negative length or a channel outside -1..channels-1 changes
// nothing (writeSamples returns false, readSamples with replace gives zeros).
// A sample file that cannot be created or grown (no session folder, full
// disk) is logged; the operation then changes nothing and storage stays
// consistent: writeSamples returns false, a factory returns null.
class Layer : public ILayer
{
public:
    // Settings: public data, written directly on the GUI thread.
    QString m_name;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_solo{false};
    std::atomic<int> m_polarity{1};          // +1, or -1 for an inverted layer
    std::atomic<float> m_multiplier{1.0f};   // linear gain when mixed
    QColor m_color;
    // Display offset and scale, set while a move or scale is dragged; they
    // change what range(), takeModifiedRange() and readSamples() report or
    // read, never the stored frames. Identity: offsets 0, scales 1. Written
    // and read whole, from any thread.
    std::atomic<ToolTransform> m_display{ToolTransform()};

    // The layer added when reading with the preview; may be null.
    void setPreview(const LayerPtr& preview);

    // A layer with the given settings, display identity, starting at
    // `start`. With a `filePath`, its whole frames become the samples
    // (a trailing partial frame is ignored; a file shorter than one frame
    // gives an empty layer): with `copyFile` they are copied into a new
    // session file and the given file is left as it was, otherwise the file
    // itself is adopted (mapped read-write and deleted with the layer).
    // `withBackup` keeps a history backup. Null when the file cannot be
    // opened or copied (logged).
    static LayerPtr create(SamplingFormat format, QString name, bool enabled, bool solo, int polarity,
                           float multiplier, QColor color, qint64 start, QString filePath, bool copyFile,
                           bool withBackup);
    // A layer with the source's settings, display transform and format
    // holding the source's samples (its readSamples, so a group is flattened
    // into its mix) over `range`; empty for an empty range. Null for a null
    // source or when the storage cannot be made (logged).
    static LayerPtr createFromRange(LayerPtr source, Range range, bool withBackup);
    static LayerPtr createCopy(LayerPtr source, bool withBackup); // over source->range(false)

    // The path of a new sample file in the session folder,
    // "layer(" + random hex + ").pcm", native separators. The file is created
    // empty (exclusively, mode 0600) so that no one else receives the name;
    // the caller fills it and owns it. Empty when the session folder cannot
    // be written (logged).
    static QString newFileName();

    // The frames the storage holds, {start, length}, whatever the display
    // transform shows.
    Range storedRange() const;

    // The first change of this layer that storage refused since the last
    // call, as a message that ends with the system's reason (a full disk,
    // an I/O error); empty when none was. A refused change leaves the layer
    // consistent but the edit it belonged to incomplete: its caller puts
    // the layer back (revert()) and tells the user. Clears the record.
    // Any thread.
    QString takeRefusal();

    // The LayerPtr that owns this layer; null once the last one is gone.
    LayerPtr sharedFromThis() const;
    // The LayerPtr owning a raw pointer that plug-ins hand back; null for a
    // null pointer or an object that is not a Layer.
    static LayerPtr sharedFrom(ILayer* layer);

    // Range arithmetic. A range of length <= 0 is empty. The union covers
    // both (an empty operand leaves the other); the intersection is the
    // overlap, {0, 0} when there is none.
    static Range unite(Range a, Range b);
    static Range intersect(Range a, Range b);

    ~Layer() override;

    QString name() const override;
    bool isEnabled() const override;
    bool isSolo() const override;
    int polarity() const override;
    float multiplier() const override;
    QColor color() const override;
    SamplingFormat format() const override;
    Range range(bool withPreview) const override;
    Area area(bool withPreview) const override;
    bool isEmpty() const override;
    bool isGroup() const override;
    bool isOpen() const override;

    bool containsPointer(ILayer* layer) const override;
    void copyFromPointer(ILayer* source, Range range) override;
    void copyAllFromPointer(ILayer* source) override;
    void mixFromPointer(ILayer* source, bool replace, float gain) override;

    void clear() override;
    void revert() override;

    // Reads range.length output frames (all channels, or the one channel)
    // from the storage position that the display transform maps range.start
    // to; frames the layer lacks are zeros (replace) or left alone.
    void readSamples(float* destination, Range range, int channel, bool replace, bool withPreview,
                     float gain) const override;
    // Writes range.length frames at range.start, growing the storage over
    // them; true also for an empty range. False, with nothing written, for
    // bad arguments or when the backup or the growth fails.
    bool writeSamples(const float* source, Range range, int channel, bool replace) override;
    // The stored samples that readSamples(range, channel, replace true, no
    // preview, gain 1) would copy, handed to `visit` under the read lock
    // instead of copied, for callers that transform them in one pass:
    // visit(const float* samples, qint64 frameFloats, qint64 offset,
    // qint64 count) where samples points at `channel` of the first stored
    // frame of `range`, frameFloats is the distance from one frame to the
    // next, and the stored frames are range.start + offset onward for count
    // frames; every other frame of `range` reads as zeros. With nothing
    // stored in `range`, visit gets (nullptr, frameFloats, 0, 0). False,
    // without calling visit, for a group (whose samples are its children's
    // mix, not its storage), when the display transform is not the identity,
    // the samples are not of `sampleType`, or the channel is not one of the
    // layer's: the caller then reads through readSamples. `visit` must not
    // call this layer.
    template <typename Visit>
    bool visitStoredChannel(Range range, int channel, int sampleType, Visit&& visit) const;

    // For a batch of such reads on other threads, which would otherwise
    // all meet on this layer's lock: while a StoredRead lives the storage
    // stays as it is, and visitHeldChannel() reads it without locking. Only
    // when allowsStoredRead(): the batch's threads must not call anything
    // else of this layer, which may wait for a writer that waits for the
    // hold. Held briefly: every writer waits for it.
    class StoredRead
    {
    public:
        StoredRead(const Layer& layer, int sampleType) : m_locker(&layer.m_lock)
        {
            m_allowed = !layer.isGroup() && layer.display() == ToolTransform()
                && layer.m_format.sampleType == sampleType;
            m_withoutPreview = !layer.m_preview;
        }
        bool allowsStoredRead() const { return m_allowed; }
        // allowsStoredRead(), and no preview is linked: visitHeldChannel()
        // then also reads what readSamples() with the preview would.
        bool allowsStoredReadWithPreview() const { return m_allowed && m_withoutPreview; }

    private:
        QReadLocker m_locker;
        bool m_allowed = false;
        bool m_withoutPreview = false;
    };
    // visitStoredChannel() under a StoredRead or a StoredWrite that allows
    // it; false, without calling visit, for a channel that is not one of the
    // layer's.
    template <typename Visit>
    bool visitHeldChannel(Range range, int channel, Visit&& visit) const;

    // For a batch of writes on other threads into `range`, all of which
    // belong to one period, as writeSamples() would make them one by one:
    // the range is backed up and announced once, then while a StoredWrite
    // lives the storage stays as it is and addHeldSamples() adds into it
    // without locking, and visitHeldChannel() reads it; the range is marked
    // changed when the hold ends. Only when allowsStoredWrite(): a plain
    // layer with the identity display stores the whole range (see
    // extendRange()) in samples of `sampleType`; the batch's threads then
    // call nothing else of this layer. `range` should be the hull of what
    // the batch writes: that is what the backup and the changed range would
    // hold after the single writes.
    class StoredWrite
    {
    public:
        StoredWrite(Layer& layer, Range range, int sampleType);
        ~StoredWrite();
        StoredWrite(const StoredWrite&) = delete;
        StoredWrite& operator=(const StoredWrite&) = delete;
        bool allowsStoredWrite() const { return m_allowed; }

    private:
        Layer& m_layer;
        Range m_range;
        QReadLocker m_period;
        bool m_locked = false;
        bool m_allowed = false;
    };
    // Adds `range.length` samples of `source` into `channel` (see
    // writeSamples with replace false), under a StoredWrite that allows it
    // and covers `range`.
    void addHeldSamples(const float* source, Range range, int channel);

    QList<ILayer*> childPointers(int mode) const override;

    QString fileName() const override;
    QPointF offset() const override;
    QVector2D scale() const override;
    LayerPtr preview() const override;
    bool hasModifiedRange() const override;
    LayerRange takeModifiedRange() override;
    bool hasBackup() const override;
    void resetChanges(int mode) override;
    LayerState takeState() override;
    bool setOpen(bool open) override;
    bool hasEnabledChild() const override;
    bool hasSoloChild() const override;
    bool contains(LayerPtr layer, int mode) const override;
    bool insertChild(int index, LayerPtr child, bool markChanged) override;
    bool prependChild(LayerPtr child, bool markChanged) override;
    bool appendChild(LayerPtr child, bool markChanged) override;
    bool moveChild(int from, int to) override;
    bool removeChild(LayerPtr child, int mode) override;
    bool removeAllChildren() override;
    QList<LayerPtr> children(int mode) const override;
    QList<LayerPtr> pathTo(LayerPtr layer) const override;
    LayerPtr ancestorOf(LayerPtr layer, int mode) const override;
    void moveBy(qint64 samples) override;
    void setFormat(SamplingFormat format) override;
    void convertFormat(SamplingFormat format, Matrix remix, QProgressDialog* progress) override;
    // The first half of a conversion that must happen to a whole tree or
    // not at all: makes the sample file that convertFormat(format, remix)
    // will fill, so that the conversion itself cannot fail for want of
    // space. False (logged) when the file cannot be made. A reservation
    // made for another format or remix, or dropped, is not used.
    bool reserveConversion(const SamplingFormat& format, const Matrix& remix);
    void dropReservedConversion();
    void resample(double ratio) override;
    void setRange(Range range) override;
    void extendRange(Range range) override;
    void insertTime(Range range) override;
    void removeTime(Range range) override;
    void crop(Range range) override;
    // Self-copies and self-mixes (also a group that contains this layer as
    // the source) go through a temporary copy of the source.
    void copyFrom(LayerPtr source, Range range) override;
    void copyAllFrom(LayerPtr source) override;
    void mixFrom(LayerPtr source, bool replace, float gain) override;
    void restoreState(LayerState state, bool redo) override;
    void resetBackup() override;

protected:
    explicit Layer(const SamplingFormat& format);

    // Wraps a new layer into its owning LayerPtr and sets the self-reference.
    static LayerPtr adopt(Layer* layer);
    // Keeps a history backup from now on: resetBackupLocked() starts the
    // first period.
    void attachBackup();

    // Storage changes; the caller holds the write lock. False (logged) when
    // a file cannot be made or resized; the storage is then unchanged.
    bool reallocate(Range range);
    bool grow(Range range);
    // Stores `range.length` whole frames from `source` at `range.start`
    // (inside the storage) through the file instead of the mapping, for
    // storage that was just added; the caller holds the write lock.
    void writeThroughFile(const float* source, Range range);
    // Copies the stored frames of `range` into `destination` (frame layout),
    // zeros where nothing is stored; the caller holds a lock.
    void copyStoredFrames(float* destination, Range range) const;
    // Ahead of a copy that writes every stored frame of `range` (a lock held).
    void prepareForWriting(Range range) const;
    // Stores source->readSamples of `range` (all channels, no preview) over
    // the frames of `range`, which the storage holds; the caller holds the
    // write lock and `source` does not read this layer. A copy from a plain
    // layer with the identity display that stores all of `range` is made in
    // the kernel, without touching either mapping.
    void fillFrom(const LayerPtr& source, Range range, bool replace, float gain);
    // Saves the frames of `range` into the backup, and the stored ones into
    // the sample file's journal, before they change; no lock held on entry.
    // False (logged) when the backup cannot grow or the journal cannot be
    // written.
    bool backup(Range range);
    // Records `range` as edited in this period; true when neither the
    // backup nor the journal needs anything more for it (none kept, or its
    // blocks saved). The caller holds the lock.
    bool announceLocked(Range range);
    // Keeps in the sample file's journal the stored frames of `range` before
    // they change through the mapping (see SampleFile::keepPrior); the
    // caller holds the write lock. False (logged) when it cannot.
    bool keepPriorLocked(Range range);
    // Whether keepPriorLocked() has nothing to do for `range`; a lock held.
    bool isPriorKeptLocked(Range range) const;
    // Moves the stored frames into a new sample file, which no backup names
    // yet, when the journal of the present one cannot be written because
    // something else holds its name: the named file then stays as the
    // backup saw it. The caller holds the write lock. False (logged) when
    // the new file cannot be made.
    bool relocateLocked();
    // Writes the frames of `range` that differ from `saved` (a layer of the
    // same frame layout storing all of `range`, not this one) back from it,
    // a journal block at a time; the caller holds the write lock and this
    // layer stores `range`. Blocks an edit left as they were need no
    // journal, so undoing a refused edit needs no space. A refusal stops it.
    void putBackLocked(const Layer& saved, Range range);
    // Logs a change that storage refused and keeps the first one of an edit
    // for takeRefusal(); a repeat of the kept one is logged at debug level.
    void refuse(const QString& message);
    // Stores `range.length` frames of `source` (see writeSamples) over
    // `range`, which the storage holds, and marks them changed; the caller
    // holds a lock.
    void storeLocked(const float* source, Range range, int channel, bool replace);
    // The same without marking them changed.
    void storeFramesLocked(const float* source, Range range, int channel, bool replace);
    // A plain layer with this layer's format and settings, no samples, no
    // backup and the identity display; the caller holds a lock.
    LayerPtr emptyCopyLocked() const;
    // New empty backup layer and period, when the layer keeps a backup; the
    // caller holds the write lock. A derived kind of layer that keeps
    // another kind of backup overrides it.
    virtual void resetBackupLocked();

    // The display transform, one consistent value.
    ToolTransform display() const { return m_display.load(); }

    // Changed range, under its own mutex.
    void uniteChanged(Range range);
    void replaceChanged(Range range);

    qint64 frameFloats() const { return qint64(m_format.channels) * m_format.sampleType; }
    bool sameFrameLayout(const ILayer& other) const;
    // True when reading `source` reads this layer (itself, or a group
    // holding it), which must not happen under this layer's lock.
    bool readsThis(const LayerPtr& source) const;
    // A plain layer without backup and with the identity display holding
    // source's readSamples over `range`; null on failure, which is then this
    // layer's refusal.
    LayerPtr scratchCopy(const LayerPtr& source, Range range);

    // Checked forms of the edits, used inside the edits themselves.
    bool clearChecked();
    bool setRangeChecked(Range range);
    bool copyFromChecked(const LayerPtr& source, Range range);

    SamplingFormat m_format;
    qint64 m_start = 0;
    qint64 m_length = 0;
    std::unique_ptr<SampleFile> m_file;
    float* m_samples = nullptr;      // the mapping of the whole file
    LayerPtr m_preview;
    mutable QReadWriteLock m_lock;   // non-recursive
    // Held for reading by each writeSamples(), for writing by takeState(),
    // setFormat() and convertFormat(); m_format changes only under both.
    QReadWriteLock m_periodLock;

    mutable QMutex m_changedMutex;
    Range m_changed;

    QMutex m_refusalMutex;
    QString m_refusal;

    LayerPtr m_backupLayer;
    Range m_backupRange;
    std::atomic<bool> m_keepsBackup{false};
    mutable QMutex m_editedMutex;
    Range m_edited;

    QWeakPointer<ILayer> m_self;

private:
    // What a conversion to another format makes of the stored frames.
    struct ConversionPlan
    {
        bool converts = false;
        SamplingFormat from;   // rates replaced by 1 when either is unusable
        SamplingFormat to;
        qint64 start = 0;
        qint64 length = 0;
        qint64 bytes = 0;
    };
    // The caller holds a lock.
    ConversionPlan planConversionLocked(const SamplingFormat& format, const Matrix& remix) const;

    // Made by reserveConversion for the format and remix kept beside it.
    std::unique_ptr<SampleFile> m_reservedFile;
    SamplingFormat m_reservedFormat;
    Matrix m_reservedRemix;
};

template <typename Visit>
bool Layer::visitStoredChannel(Range range, int channel, int sampleType, Visit&& visit) const
{
    if (range.length <= 0 || isGroup() || display() != ToolTransform())
        return false;
    QReadLocker locker(&m_lock);
    if (m_format.sampleType != sampleType)
        return false;
    return visitHeldChannel(range, channel, std::forward<Visit>(visit));
}

template <typename Visit>
bool Layer::visitHeldChannel(Range range, int channel, Visit&& visit) const
{
    if (range.length <= 0 || channel < 0 || channel >= m_format.channels)
        return false;
    const qint64 floats = frameFloats();
    const Range stored = intersect(range, {m_start, m_length});
    if (stored.isEmpty()) {
        visit(static_cast<const float*>(nullptr), floats, qint64(0), qint64(0));
        return true;
    }
    const float* first = m_samples + (stored.start - m_start) * floats + qint64(channel) * m_format.sampleType;
    visit(first, floats, stored.start - range.start, stored.length);
    return true;
}
