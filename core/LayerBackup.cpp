// The history backup of a layer. During a backup period the backup layer
// holds, in whole blocks, the frames as they were when the period began, over
// every range announced before an edit; frames it does not cover are still
// as they were. A history step takes the backup (the old frames) and a copy of
// the edited frames (the new ones) as the layer's state.
//
// Apart from it, and for every layer, the sample file's journal keeps the
// stored frames as the last session backup saw them before they change in
// place, so that a crash in the middle of a step never leaves them half
// changed (see SampleJournal).

#include "core/Layer.h"

#include "core/SampleFile.h"
#include "core/SampleJournal.h"

#include <QLoggingCategory>

#include <cstring>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcLayer)

namespace {

// Backup granularity: a stroke of many small writes copies each block once.
constexpr qint64 backupBlockFrames = 65536;

qint64 blockFloor(qint64 position)
{
    const qint64 quotient = position / backupBlockFrames;
    const qint64 floor = (position % backupBlockFrames < 0) ? quotient - 1 : quotient;
    return floor * backupBlockFrames;
}

// The blocks that must be saved before `range` changes, clipped to the range
// the layer had when the period began: frames added since have no earlier
// state.
Range neededBlocks(Range range, Range periodRange)
{
    const qint64 first = blockFloor(range.start);
    const qint64 end = blockFloor(range.end()) + backupBlockFrames;
    return Layer::intersect({first, end - first}, periodRange);
}

bool covered(Range need, Range saved)
{
    return need.isEmpty() || (!saved.isEmpty() && Layer::intersect(need, saved) == need);
}

} // namespace

bool Layer::hasBackup() const
{
    return m_keepsBackup;
}

void Layer::attachBackup()
{
    QWriteLocker locker(&m_lock);
    m_keepsBackup = true;
    resetBackupLocked();
}

LayerPtr Layer::emptyCopyLocked() const
{
    auto* layer = new Layer(m_format);
    LayerPtr pointer = adopt(layer);
    layer->m_name = m_name;
    layer->m_enabled = m_enabled.load();
    layer->m_solo = m_solo.load();
    layer->m_polarity = m_polarity.load();
    layer->m_multiplier = m_multiplier.load();
    layer->m_color = m_color;
    return pointer;
}

void Layer::resetBackupLocked()
{
    if (!m_keepsBackup)
        return;
    // The backup is read back through readSamples: it keeps the identity
    // display, whatever this layer's display transform is at the moment.
    m_backupLayer = emptyCopyLocked();
    m_backupRange = {m_start, m_length};
    QMutexLocker locker(&m_editedMutex);
    m_edited = {};
}

void Layer::resetBackup()
{
    QWriteLocker locker(&m_lock);
    resetBackupLocked();
}

void Layer::resetChanges(int mode)
{
    Q_UNUSED(mode)
    QWriteLocker locker(&m_lock);
    resetBackupLocked();
    replaceChanged({});
}

bool Layer::announceLocked(Range range)
{
    const bool kept = isPriorKeptLocked(range);
    if (!m_backupLayer)
        return kept;
    {
        QMutexLocker editedLocker(&m_editedMutex);
        m_edited = unite(m_edited, range);
    }
    const auto* saved = static_cast<const Layer*>(m_backupLayer.data());
    return kept && covered(neededBlocks(range, m_backupRange), saved->storedRange());
}

bool Layer::isPriorKeptLocked(Range range) const
{
    const Range stored = intersect(range, {m_start, m_length});
    if (!m_file || stored.isEmpty())
        return true;
    const qint64 frameBytes = frameFloats() * qint64(sizeof(float));
    return m_file->isPriorKept((stored.start - m_start) * frameBytes, stored.length * frameBytes);
}

bool Layer::keepPriorLocked(Range range)
{
    const Range stored = intersect(range, {m_start, m_length});
    if (!m_file || stored.isEmpty())
        return true;
    const qint64 frameBytes = frameFloats() * qint64(sizeof(float));
    QString error;
    if (m_file->keepPrior((stored.start - m_start) * frameBytes, stored.length * frameBytes, &error))
        return true;
    if (m_file->isJournalNameTaken() && relocateLocked())
        return true;
    refuse(QStringLiteral("no journal for the edit of layer %1 - %2").arg(m_name, error));
    return false;
}

bool Layer::relocateLocked()
{
    QString error;
    const qint64 bytes = m_file->size();
    std::unique_ptr<SampleFile> file = SampleFile::create(bytes, &error);
    if (!file || !file->copyFrom(*m_file, 0, 0, bytes, &error)) {
        qCWarning(lcLayer).noquote() << "cannot move layer" << m_name << "to a new file:" << error;
        return false;
    }
    qCInfo(lcLayer).noquote() << "layer" << m_name << "moved to a new file: the journal of its old one"
                              << m_file->path() << "cannot be written";
    m_file = std::move(file);
    m_samples = m_file->data();
    return true;
}

bool Layer::backup(Range range)
{
    if (range.isEmpty())
        return true;
    {
        QReadLocker locker(&m_lock);
        if (announceLocked(range))
            return true;
    }

    QWriteLocker locker(&m_lock);
    if (!keepPriorLocked(range))
        return false;
    if (!m_backupLayer)
        return true;
    // Decided again with the lock held: another thread may have extended the
    // backup meanwhile and then edited frames that must not be saved now.
    auto* saved = static_cast<Layer*>(m_backupLayer.data());
    const Range need = neededBlocks(range, m_backupRange);
    QWriteLocker savedLocker(&saved->m_lock);
    const Range before{saved->m_start, saved->m_length};
    if (covered(need, before))
        return true;
    const Range after = before.isEmpty() ? need : unite(before, need);
    if (!saved->reallocate(after)) {
        refuse(QStringLiteral("no backup for the edit of layer %1 - %2").arg(m_name, saved->takeRefusal()));
        return false;
    }
    const qint64 floats = frameFloats();
    const qint64 frameBytes = floats * qint64(sizeof(float));
    // Every frame outside the saved range is still unedited: fill the front
    // and the back of the grown backup from this layer. The grown parts read
    // as zeros, which is what a frame this layer does not store reads as.
    auto save = [&](Range part) {
        const Range stored = intersect(part, {m_start, m_length});
        if (stored.isEmpty())
            return;
        QString error;
        if (saved->m_file->copyFrom(*m_file, (stored.start - m_start) * frameBytes,
                                    (stored.start - after.start) * frameBytes, stored.length * frameBytes, &error))
            return;
        // The space is reserved on disk, so the mapping takes the frames safely.
        qCWarning(lcLayer).noquote() << "saving through the mapping of layer" << m_name << "instead:" << error;
        copyStoredFrames(saved->m_samples + (stored.start - after.start) * floats, stored);
    };
    if (before.isEmpty()) {
        save(after);
    } else {
        if (after.start < before.start)
            save({after.start, before.start - after.start});
        if (after.end() > before.end())
            save({before.end(), after.end() - before.end()});
    }
    saved->replaceChanged({});
    return true;
}

LayerState Layer::takeState()
{
    // No write may begin in this period and end in the next: its frames
    // would be in neither step's copy, or changed without a backup.
    QWriteLocker periodLocker(&m_periodLock);
    LayerState state;
    {
        QWriteLocker locker(&m_lock);
        if (!m_backupLayer)
            return state;
        state.backup = m_backupLayer;
        state.backupStart = m_backupRange.start;
        state.backupLength = m_backupRange.length;
    }
    {
        // The frames written in this period, as stored (never displaced).
        QReadLocker locker(&m_lock);
        Range edited;
        {
            QMutexLocker editedLocker(&m_editedMutex);
            edited = intersect(m_edited, {m_start, m_length});
        }
        state.current = emptyCopyLocked();
        auto* current = static_cast<Layer*>(state.current.data());
        QWriteLocker currentLocker(&current->m_lock);
        if (!edited.isEmpty()) {
            QString error;
            const qint64 frameBytes = frameFloats() * qint64(sizeof(float));
            if (current->reallocate(edited)) {
                if (!current->m_file->copyFrom(*m_file, (edited.start - m_start) * frameBytes, 0,
                                               edited.length * frameBytes, &error)) {
                    // The space is reserved on disk, so the mapping takes the frames safely.
                    qCWarning(lcLayer).noquote() << "copying through the mapping of layer" << m_name
                                                 << "instead:" << error;
                    copyStoredFrames(current->m_samples, edited);
                }
            }
            else
                qCWarning(lcLayer).noquote() << "the history step of layer" << m_name << "cannot be redone";
        }
        current->replaceChanged({});
    }
    QWriteLocker locker(&m_lock);
    state.start = m_start;
    state.length = m_length;
    resetBackupLocked();
    return state;
}

void Layer::restoreState(LayerState state, bool redo)
{
    LayerPtr source;
    Range range;
    if (state.isEmpty()) {
        if (redo)
            return;
        QReadLocker locker(&m_lock);
        source = m_backupLayer;
        range = m_backupRange;
    } else if (redo) {
        source = state.current;
        range = {state.start, state.length};
    } else {
        source = state.backup;
        range = {state.backupStart, state.backupLength};
    }
    if (!source || source->isGroup() || source.data() == this || range.length < 0 || !sameFrameLayout(*source))
        return;

    QWriteLocker locker(&m_lock);
    // Keeps the frames the layer already has inside the range: those the
    // period never touched.
    if (!reallocate(range))
        return;
    const Range restored = intersect(range, source->range(false));
    if (!restored.isEmpty() && state.isEmpty()) {
        putBackLocked(*static_cast<const Layer*>(source.data()), restored);
    } else if (!restored.isEmpty()) {
        fillFrom(source, restored, true, 1.0f);
        uniteChanged(restored);
    }
    resetBackupLocked();
}

void Layer::putBackLocked(const Layer& saved, Range range)
{
    QReadLocker savedLocker(&saved.m_lock);
    const qint64 floats = frameFloats();
    const qint64 frameBytes = floats * qint64(sizeof(float));
    const qint64 first = (range.start - m_start) * frameBytes;
    const qint64 bytes = range.length * frameBytes;
    const char* from = reinterpret_cast<const char*>(saved.m_samples + (range.start - saved.m_start) * floats);
    for (qint64 done = 0; done < bytes;) {
        // A journal block at a time: one the edit never changed needs no
        // keeping, and so no space.
        const qint64 at = first + done;
        const qint64 n = qMin(bytes - done, (at / SampleJournal::BlockBytes + 1) * SampleJournal::BlockBytes - at);
        char* to = reinterpret_cast<char*>(m_samples) + at;
        if (std::memcmp(to, from + done, size_t(n)) != 0) {
            QString error;
            if (!m_file->keepPrior(at, n, &error)) {
                if (!m_file->isJournalNameTaken() || !relocateLocked()) {
                    refuse(QStringLiteral("layer %1 not put back - %2").arg(m_name, error));
                    return;
                }
                to = reinterpret_cast<char*>(m_samples) + at;
            }
            std::memcpy(to, from + done, size_t(n));
            const qint64 firstFrame = at / frameBytes;
            uniteChanged({m_start + firstFrame, (at + n + frameBytes - 1) / frameBytes - firstFrame});
        }
        done += n;
    }
}

void Layer::revert()
{
    restoreState(LayerState(), false);
}
