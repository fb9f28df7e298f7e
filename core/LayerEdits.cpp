// The edits that reshape a layer's storage. Each announces the frames it is
// about to overwrite, move or drop to the backup before it changes them, and
// changes nothing when that fails.

#include "core/Layer.h"

#include "core/SampleFile.h"

#include <QLoggingCategory>

// Most edits follow one pattern: read the range, call backup with no lock held (it takes m_lock
// itself), then take the write lock and read the members again, since another thread may have run
// in between. Inserting and removing time build a new file and swap it in once all copies have
// succeeded, while a plain shift changes only m_start. The exception is setFormat, which saves
// nothing and begins a new backup period.
Q_DECLARE_LOGGING_CATEGORY(lcLayer)

void Layer::clear()
{
    clearChecked();
}

bool Layer::clearChecked()
{
    if (!backup(storedRange()))
        return false;
    QWriteLocker locker(&m_lock);
    // Recorded while m_start and m_length still describe the old frames.
    replaceChanged({m_start, m_length});
    m_file.reset();
    m_samples = nullptr;
    m_start = 0;
    m_length = 0;
    return true;
}

void Layer::copyFrom(LayerPtr source, Range range)
{
    copyFromChecked(source, range);
}

bool Layer::copyFromChecked(const LayerPtr& source, Range range)
{
    // Checked before anything is cleared, so that an unsuitable source leaves the layer as it was.
    if (!source || range.length < 0 || !sameFrameLayout(*source))
        return false;
    if (readsThis(source)) {
        // Clearing first would lose the very frames to be copied.
        const LayerPtr copy = scratchCopy(source, intersect(range, source->range(false)));
        return copy && copyFromChecked(copy, range);
    }
    if (!clearChecked())
        return false;
    if (!range.isEmpty() && !setRangeChecked(range))
        return false;
    // The source may hold only part of the range: for 0 to 100 and a source from 40 to 140, only
    // frames 40 to 100 are filled, though the layer spans the whole range.
    const Range common = intersect(range, source->range(false));
    if (common.isEmpty())
        return true;
    QWriteLocker locker(&m_lock);
    if (intersect(common, {m_start, m_length}) != common)
        return false; // another thread reshaped the layer meanwhile
    fillFrom(source, common, true, 1.0f);
    return true;
}

void Layer::copyAllFrom(LayerPtr source)
{
    if (source)
        copyFrom(source, source->range(false));
}

void Layer::crop(Range range)
{
    if (range.length < 0)
        return;
    const Range old = storedRange();
    // Frames about to be dropped are saved before the changed range is replaced, so that a refused
    // backup leaves that untouched too.
    if (!range.isEmpty() && (old.isEmpty() || intersect(old, range) != old)) {
        if (!backup(old))
            return;
    }
    replaceChanged(range.isEmpty() ? old : unite(range, old));
    // The intersection keeps a crop from growing the layer: cropping 0 to 100 to the range 50 to
    // 150 leaves 50 to 100.
    setRangeChecked(intersect(old, range));
}

void Layer::setRange(Range range)
{
    setRangeChecked(range);
}

bool Layer::setRangeChecked(Range range)
{
    if (range.length < 0)
        return false;
    const Range old = storedRange();
    if (range == old)
        return true;
    // The dropped frames too, so that undoing a shrink brings them back.
    if (!backup(unite(old, range)))
        return false;
    QWriteLocker locker(&m_lock);
    return reallocate(range);
}

void Layer::extendRange(Range range)
{
    if (range.length < 0 || !backup(range))
        return;
    QWriteLocker locker(&m_lock);
    grow(range);
}

// Moves the frames from range.start on later by range.length. A start inside the layer splits it,
// one at or before its first frame only shifts m_start, and one at or past its end changes
// nothing.
void Layer::insertTime(Range range)
{
    if (range.isEmpty())
        return;
    const Range before = storedRange();
    if (range.start >= before.end())
        return;
    // Reaches from the insertion point to the new end: 10 frames inserted at 30 into 0 to 100
    // announce 30 to 110.
    if (!backup({range.start, qMax<qint64>(0, range.length + before.end() - range.start)}))
        return;

    QWriteLocker locker(&m_lock);
    const Range old{m_start, m_length};
    if (!m_file || old.length <= 0 || range.start >= old.end())
        return;
    if (old.start < range.start) {
        const qint64 floats = frameFloats();
        QString error;
        std::unique_ptr<SampleFile> file =
            SampleFile::create((old.length + range.length) * floats * qint64(sizeof(float)), &error);
        if (!file) {
            refuse(QStringLiteral("cannot insert time into layer %1 - %2").arg(m_name, error));
            return;
        }
        const qint64 frameBytes = floats * qint64(sizeof(float));
        const qint64 head = range.start - old.start;
        // In that example head is 30: frames 0 to 30 stay, 30 to 100 go to 40 to 110, and nothing
        // is copied into the gap.
        if (!file->copyFrom(*m_file, 0, 0, head * frameBytes, &error)
            || !file->copyFrom(*m_file, head * frameBytes, (head + range.length) * frameBytes,
                               (old.length - head) * frameBytes, &error)) {
            refuse(QStringLiteral("cannot insert time into layer %1 - %2").arg(m_name, error));
            return;
        }
        m_file = std::move(file);
        m_samples = m_file->data();
        m_length += range.length;
    } else {
        m_start += range.length;
    }
    replaceChanged({old.start, old.length + range.length + 1});
}

void Layer::removeTime(Range range)
{
    if (range.isEmpty())
        return;
    const Range before = storedRange();
    if (range.start >= before.end())
        return;
    if (!backup({range.start, qMax<qint64>(0, before.end() - range.start)}))
        return;

    QWriteLocker locker(&m_lock);
    const Range old{m_start, m_length};
    if (!m_file || old.length <= 0 || range.start >= old.end())
        return;
    // With the check above, this means that the range and the layer overlap. Otherwise the range
    // lies wholly before the layer, which only shifts.
    if (old.start < range.end()) {
        const Range removed = intersect(range, old);
        const qint64 floats = frameFloats();
        const qint64 remaining = qMax<qint64>(0, old.length - removed.length);
        QString error;
        std::unique_ptr<SampleFile> file =
            SampleFile::create(remaining * floats * qint64(sizeof(float)), &error);
        if (!file) {
            refuse(QStringLiteral("cannot remove time from layer %1 - %2").arg(m_name, error));
            return;
        }
        const qint64 frameBytes = floats * qint64(sizeof(float));
        const qint64 head = removed.start - old.start;
        if (!file->copyFrom(*m_file, 0, 0, head * frameBytes, &error)
            || !file->copyFrom(*m_file, (head + removed.length) * frameBytes, head * frameBytes,
                               (old.end() - removed.end()) * frameBytes, &error)) {
            refuse(QStringLiteral("cannot remove time from layer %1 - %2").arg(m_name, error));
            return;
        }
        m_file = std::move(file);
        m_samples = m_file->data();
        // A range that begins before the layer also moves its start: removing -10 to 20 from 0 to
        // 100 drops 20 frames, and old frame 20 lands at -10.
        m_start = qMin(old.start, range.start);
        m_length = remaining;
    } else {
        m_start -= range.length;
    }
    replaceChanged(m_length == 0 ? old : unite(old, {m_start, m_length}));
}

// No frame is copied, yet the old and the new place are both announced and marked as changed: 0 to
// 100 moved by 50 gives 0 to 150.
void Layer::moveBy(qint64 samples)
{
    const Range old = storedRange();
    if (!backup(unite(old, {old.start + samples, old.length})))
        return;
    QWriteLocker locker(&m_lock);
    const Range before{m_start, m_length};
    replaceChanged(before);
    m_start += samples;
    if (m_length > 0)
        replaceChanged(unite(before, {m_start, m_length}));
}

// Reinterprets the stored floats without converting them, unlike convertFormat.
void Layer::setFormat(SamplingFormat format)
{
    QWriteLocker periodLocker(&m_periodLock);
    QWriteLocker locker(&m_lock);
    const qint64 newFloats = qint64(format.channels) * format.sampleType;
    if (m_file && newFloats != frameFloats()) {
        // The same bytes read as frames of another size: keep the whole
        // frames only, so that no frame reaches past the mapping.
        const Range old{m_start, m_length};
        const qint64 frameBytes = newFloats * qint64(sizeof(float));
        // 1000 frames of two floats are 8000 bytes; read as three floats each they make 666
        // frames, and the last 8 bytes are trimmed.
        m_length = frameBytes > 0 ? m_file->size() / frameBytes : 0;
        QString error;
        if (!m_file->resize(m_length * frameBytes, &error))
            qCWarning(lcLayer).noquote() << "cannot trim layer" << m_name << "-" << error;
        m_samples = m_file->data();
        uniteChanged(unite(old, {m_start, m_length}));
    }
    // Set only now, as the size check above needs the old format, and before the reset, which
    // copies the new one into the backup.
    m_format = format;
    resetBackupLocked();
}
