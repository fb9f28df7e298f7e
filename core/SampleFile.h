#pragma once

#include "core/SampleJournal.h"
#include "platform/FileDescriptor.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

// A raw sample file kept memory-mapped whole (shared with the file, so the
// samples live in the file and not in memory).
//
// No file descriptor is kept between calls: a mapping stays valid without
// one, and a long history holds thousands of sample files, far more than a
// process may keep open. resize(), write() and copyFrom() open the file again
// by its path for the length of the call and refuse (changing nothing) when
// that path no longer names the file that was mapped.
//
// An owned file (created here, or an existing one opened writable, that is
// adopted) is deleted from disk when the object is destroyed; a file opened
// read-only is never written nor deleted. A file of 0 bytes has no mapping
// (data() is null). Not thread-safe: the owner serialises every call that
// changes the file; data() may be used from many threads between them.
class SampleFile
{
public:
    ~SampleFile();
    SampleFile(const SampleFile&) = delete;
    SampleFile& operator=(const SampleFile&) = delete;

    // A new file in the session folder, named "layer(" + random hex + ").pcm",
    // created exclusively with mode 0600, with `bytes` reserved on disk
    // (reading as zeros) and mapped. Null on failure, with the reason in
    // `error`.
    static std::unique_ptr<SampleFile> create(qint64 bytes, QString* error);

    // An existing regular file, mapped over its first `bytes` bytes (the file
    // must hold at least that many). With `writable` it is opened read-write
    // and adopted; otherwise read-only. Null on failure, with the reason.
    static std::unique_ptr<SampleFile> open(const QString& path, qint64 bytes, bool writable, QString* error);

    // Changes the mapped size to `bytes` (writable files only). Bytes added
    // read as zeros and are reserved on disk first, so a full disk is
    // reported here and never faults a later access. A shrink gives the
    // space back when it can; a file left longer than its mapping is
    // harmless (a later growth cuts it first). On failure the file and the
    // mapping are unchanged.
    bool resize(qint64 bytes, QString* error);

    // Copies `bytes` bytes from `source` into [offset, offset + bytes), which
    // must lie inside the mapped size (writable files only), through the file
    // rather than the mapping; the mapping shows them at once. Where the
    // pages were never touched through the mapping this spares a page fault
    // per page, which costs more than the copy itself. False, with the
    // reason, when the system refused part of it: bytes not yet written are
    // then left as they were.
    bool write(qint64 offset, const void* source, qint64 bytes, QString* error);

    // Copies `bytes` bytes of `source`, from `sourceOffset`, into
    // [offset, offset + bytes) of this file, both inside their mapped sizes,
    // in the kernel where it can (no page of either mapping is touched), else
    // through write(). A plain copy: no block is shared with the source.
    // False, with the reason, when the copy failed. `source` may be read by
    // other threads meanwhile.
    bool copyFrom(const SampleFile& source, qint64 sourceOffset, qint64 offset, qint64 bytes, QString* error);

    // A session backup names sample files by path. Every file that the last
    // backup written to `backupPath` names stays on disk when its owner lets
    // it go (a layer replacing or dropping its storage, a layer destroyed),
    // until a later call for the same backup no longer names it or
    // releaseBackupFiles() lets that backup go; it is deleted then. So a
    // crash before the next backup still finds every file the backup on disk
    // names. Paths as path() gives them; a path no SampleFile owns is never
    // deleted. Any thread.
    //
    // `journalKey` is the key the backup document carries (see
    // SampleJournal): until the next call for the same backup, each file it
    // names keeps, in its journal, what it held before it changes in place,
    // so that a crash in the middle of a step rolls it back to what the
    // backup saw. The journals of the backup's former call are removed: the
    // step they kept bytes for is complete. Call it between steps, never
    // while a write to the files is under way.
    static void keepBackupFiles(const QString& backupPath, const QStringList& paths, quint64 journalKey);
    static void releaseBackupFiles(const QString& backupPath);

    // A backup of `backupPath` naming `paths` is being made durable on
    // another thread: until releaseHeldFiles() the files stay on disk, as
    // if named, and every change in place of one of them waits (in
    // keepPrior(), resize(), write(), copyFrom()), so that they hold what
    // the new backup saw when it goes in place. keepBackupFiles() for the
    // new backup, when it went in place, comes before the release. Any
    // thread; one hold per backup.
    static void holdBackupFiles(const QString& backupPath, const QStringList& paths);
    static void releaseHeldFiles(const QString& backupPath);

    // What a backup needs synced before it replaces the former one: of the
    // files it names, the bytes changed since each was last synced, and the
    // folder entry of each file made or adopted since.
    class SyncWork
    {
    public:
        SyncWork() = default;
        SyncWork(SyncWork&&) = default;
        SyncWork(const SyncWork&) = delete;
        SyncWork& operator=(const SyncWork&) = delete;

        // The bytes between the first and the last change of each file: the
        // most that run() may write.
        qint64 bytes() const { return m_bytes; }
        // Starts the writing of every range at once, then waits for each file
        // and syncs the folders. Any thread. False, with the reason, when the
        // system refused: the files then count as unsynced again.
        bool run(QString* error);

    private:
        friend class SampleFile;
        struct File
        {
            FileDescriptor fd;
            QString path;
            qint64 from = 0;
            qint64 to = 0;
        };
        void giveBack() const;
        std::vector<File> m_files;
        QStringList m_folders; // files whose folder entry is synced
        QString m_error;       // a file that could not be opened
        qint64 m_bytes = 0;
    };
    // Takes, for the live files among `paths`, what changed since they were
    // last synced (they count as synced from now on). GUI thread.
    static SyncWork takeUnsynced(const QStringList& paths);

    // Keeps in the journal what [offset, offset + bytes) holds before it
    // changes through the mapping (write(), copyFrom() and resize() keep
    // their bytes themselves). Nothing to do for a file no backup names.
    // Like isPriorKept(), it also notes the range as changed, for the sync
    // the next backup makes (see takeUnsynced()).
    // False, with the reason, when the journal cannot be written: the
    // bytes must not change then. Serialised like the writes.
    bool keepPrior(qint64 offset, qint64 bytes, QString* error);
    // Whether the last keepPrior() (or the keeping that resize() does)
    // failed because something else holds the journal's name: the file
    // cannot change in place until it goes, and its owner moves the bytes
    // to a new file instead.
    bool isJournalNameTaken() const { return m_journal.isNameTaken(); }
    // Whether keepPrior() has nothing to do for the range. Any thread
    // between the calls that change the file.
    bool isPriorKept(qint64 offset, qint64 bytes) const;

    // Maps the pages of [offset, offset + bytes) writable at once, ahead of
    // a copy that writes them all: one call instead of a fault per page.
    // Only a hint; nothing happens where the system cannot do it.
    void prepareForWriting(qint64 offset, qint64 bytes) const;

    float* data() const { return m_data; }
    qint64 size() const { return m_size; } // mapped bytes
    QString path() const { return m_path; }

private:

    SampleFile(const QString& path, bool writable);
    // Maps the first `bytes` bytes of the open file and remembers which file it is.
    bool map(int fd, qint64 bytes, QString* error);
    // The mapped file opened again (read-write when `forWriting`); invalid,
    // with the reason, when it cannot be opened or its path now names
    // another file.
    FileDescriptor reopen(bool forWriting, QString* error) const;
    bool writeAll(int fd, qint64 offset, const void* source, qint64 bytes, QString* error);
    bool keepPriorBytes(qint64 offset, qint64 bytes, bool sizeChanges, QString* error);

    // Notes [offset, offset + bytes) as changed since the last sync; any
    // thread.
    void noteChange(qint64 offset, qint64 bytes) const;
    // Makes the file known to takeUnsynced(), with all of it and its folder
    // entry unsynced.
    void enlist();

    QString m_path;
    bool m_writable = false; // and owned: deleted with the object
    bool m_enlisted = false;
    // Changed since the last sync: the span of the changes (from > to:
    // none) and whether the folder entry is still to be synced.
    mutable std::atomic<qint64> m_unsyncedFrom{std::numeric_limits<qint64>::max()};
    mutable std::atomic<qint64> m_unsyncedTo{0};
    mutable std::atomic<bool> m_unsynced{false};
    std::atomic<bool> m_entryUnsynced{false};
    float* m_data = nullptr;
    qint64 m_size = 0;
    // The identity of the mapped file, checked whenever it is opened again.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    SampleJournal m_journal;
};
