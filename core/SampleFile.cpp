#include "core/SampleFile.h"

#include "core/SessionFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSync.h"
#include "platform/PositionedIo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <utility>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, qt_error_string(errno));
}

// posix_fallocate reports through its result, not errno.
bool reserve(int fd, qint64 offset, qint64 bytes, const QString& path, QString* error)
{
    if (bytes <= 0)
        return true;
    const int result = ::posix_fallocate(fd, off_t(offset), off_t(bytes));
    if (result == 0)
        return true;
    errno = result;
    *error = systemError(QStringLiteral("cannot reserve space for"), path);
    return false;
}

// Cuts the file back to the mapped size after a failed growth or a shrink.
// Should that fail, the file stays longer than the mapping, which is
// harmless: nothing mapped lies past its end.
void truncateQuietly(int fd, qint64 bytes)
{
    const bool restored = ::ftruncate(fd, off_t(bytes)) == 0;
    Q_UNUSED(restored)
}

// The files the session backups name (see keepBackupFiles): how many
// backups name each one, and those whose owner let them go meanwhile; the
// journal key of the latest backup that names each one, the journals on disk
// and the key each was begun for. s_generation counts the changes of the
// keys, so that a file finds out cheaply that its journal must follow.
//
// A backup whose files are being made durable holds their names (counted as
// named meanwhile): changes in place of a held file wait for the hold to go.
// The live writable files are listed by path for the sync a backup needs.
struct BackupFiles
{
    QMutex mutex;
    QHash<QString, QStringList> byBackup;
    QHash<QString, int> namedCount;
    QSet<QString> released;
    QHash<QString, quint64> keys;
    QHash<QString, quint64> journals;
    QHash<QString, QStringList> heldByBackup;
    QHash<QString, int> heldCount;
    QWaitCondition holdGone;
    QHash<QString, SampleFile*> live;
};

// Changed under the mutex, read without it. Trivially destroyed, so it
// outlives every file as the registry does.
std::atomic<quint64> s_generation{0};

// Never destroyed: a layer held by a static may let its file go after the
// statics of this file are gone.
BackupFiles& backupFiles()
{
    static BackupFiles* const s_files = new BackupFiles;
    return *s_files;
}

void unlinkQuietly(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// True when a backup names the file: it is then kept until none does.
bool keptForBackup(const QString& path)
{
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    if (!files.namedCount.contains(path))
        return false;
    files.released.insert(path);
    return true;
}

// Counts one name of each of `paths` off (the mutex held): a file no longer
// named loses its key, and goes to `unnamed` when its owner let it go.
void countOff(BackupFiles& files, const QStringList& paths, QStringList* unnamed)
{
    for (const QString& path : paths) {
        auto count = files.namedCount.find(path);
        if (count == files.namedCount.end() || --count.value() > 0)
            continue;
        files.namedCount.erase(count);
        files.keys.remove(path);
        if (files.released.remove(path))
            *unnamed << path;
    }
}

// The journals among those of `lists` that no longer belong to the key of
// their file, taken out of the registry (the mutex held).
void takeObsoleteJournals(BackupFiles& files, std::initializer_list<const QStringList*> lists, QStringList* obsolete)
{
    for (const QStringList* list : lists) {
        for (const QString& path : *list) {
            const auto journal = files.journals.find(path);
            if (journal != files.journals.end() && journal.value() != files.keys.value(path, 0)) {
                files.journals.erase(journal);
                *obsolete << path;
            }
        }
    }
}

void removeFiles(const QStringList& obsolete, const QStringList& unnamed)
{
    for (const QString& path : obsolete)
        SampleJournal::removeFor(path);
    for (const QString& path : unnamed)
        unlinkQuietly(path);
}

// Replaces what `backupPath` names by `paths` (none: releases it) with the
// journal key `key`, removes the journals that no longer belong to the key of
// their file and deletes the released files that no backup names any more.
void setBackupFiles(const QString& backupPath, const QStringList& paths, quint64 key)
{
    QStringList unnamed;
    QStringList obsolete;
    {
        BackupFiles& files = backupFiles();
        QMutexLocker locker(&files.mutex);
        // Counted up first, so a file both lists hold is never let go.
        for (const QString& path : paths) {
            ++files.namedCount[path];
            files.keys.insert(path, key);
        }
        const QStringList old =
            paths.isEmpty() ? files.byBackup.take(backupPath) : std::exchange(files.byBackup[backupPath], paths);
        countOff(files, old, &unnamed);
        takeObsoleteJournals(files, {&old, &paths}, &obsolete);
        s_generation.fetch_add(1, std::memory_order_acq_rel);
    }
    removeFiles(obsolete, unnamed);
}

quint64 backupGeneration()
{
    return s_generation.load(std::memory_order_acquire);
}

// The journal key of the backup that names `path` (0: none), and the
// generation it belongs to.
quint64 journalKey(const QString& path, quint64* generation)
{
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    // Held by a backup going in place: what it saw must stay until it is.
    while (files.heldCount.contains(path))
        files.holdGone.wait(&files.mutex);
    *generation = s_generation.load(std::memory_order_acquire);
    return files.keys.value(path, 0);
}

void registerJournal(const QString& path, quint64 key)
{
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    files.journals.insert(path, key);
}

// A file deleted takes its journal with it.
void forgetJournal(const QString& path)
{
    {
        BackupFiles& files = backupFiles();
        QMutexLocker locker(&files.mutex);
        if (!files.journals.remove(path))
            return;
    }
    SampleJournal::removeFor(path);
}

} // namespace

SampleFile::SampleFile(const QString& path, bool writable) : m_path(path), m_writable(writable) {}

SampleFile::~SampleFile()
{
    if (m_enlisted) {
        BackupFiles& files = backupFiles();
        QMutexLocker locker(&files.mutex);
        files.live.remove(m_path);
    }
    if (m_data)
        ::munmap(m_data, size_t(m_size));
    if (m_writable && !keptForBackup(m_path)) {
        ::unlink(QFile::encodeName(m_path).constData());
        if (m_journal.hasBegun())
            forgetJournal(m_path);
    }
}

void SampleFile::keepBackupFiles(const QString& backupPath, const QStringList& paths, quint64 journalKey)
{
    setBackupFiles(backupPath, paths, journalKey);
}

void SampleFile::releaseBackupFiles(const QString& backupPath)
{
    setBackupFiles(backupPath, QStringList(), 0);
}

void SampleFile::holdBackupFiles(const QString& backupPath, const QStringList& paths)
{
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    for (const QString& path : paths) {
        ++files.namedCount[path];
        ++files.heldCount[path];
    }
    files.heldByBackup.insert(backupPath, paths);
    // No journal is taken as up to date meanwhile: every change in place
    // asks for its key, and so waits.
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

void SampleFile::releaseHeldFiles(const QString& backupPath)
{
    QStringList unnamed;
    QStringList obsolete;
    {
        BackupFiles& files = backupFiles();
        QMutexLocker locker(&files.mutex);
        const QStringList paths = files.heldByBackup.take(backupPath);
        for (const QString& path : paths) {
            const auto held = files.heldCount.find(path);
            if (held != files.heldCount.end() && --held.value() <= 0)
                files.heldCount.erase(held);
        }
        countOff(files, paths, &unnamed);
        takeObsoleteJournals(files, {&paths}, &obsolete);
        s_generation.fetch_add(1, std::memory_order_acq_rel);
        files.holdGone.wakeAll();
    }
    removeFiles(obsolete, unnamed);
}

void SampleFile::enlist()
{
    m_entryUnsynced = true;
    noteChange(0, qMax<qint64>(m_size, 1));
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    files.live.insert(m_path, this);
    m_enlisted = true;
}

void SampleFile::noteChange(qint64 offset, qint64 bytes) const
{
    if (bytes <= 0)
        return;
    // Relaxed: the backup that takes the changes runs after the writes that
    // made them, ordered by the layers' locks and the pool's joins.
    if (!m_unsynced.load(std::memory_order_relaxed))
        m_unsynced.store(true, std::memory_order_relaxed);
    qint64 from = m_unsyncedFrom.load(std::memory_order_relaxed);
    while (offset < from && !m_unsyncedFrom.compare_exchange_weak(from, offset, std::memory_order_relaxed)) {
    }
    const qint64 end = offset + bytes;
    qint64 to = m_unsyncedTo.load(std::memory_order_relaxed);
    while (end > to && !m_unsyncedTo.compare_exchange_weak(to, end, std::memory_order_relaxed)) {
    }
}

SampleFile::SyncWork SampleFile::takeUnsynced(const QStringList& paths)
{
    SyncWork work;
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    for (const QString& path : paths) {
        SampleFile* file = files.live.value(path);
        if (!file)
            continue;
        if (file->m_entryUnsynced.exchange(false))
            work.m_folders << path;
        if (!file->m_unsynced.exchange(false))
            continue;
        const qint64 from = file->m_unsyncedFrom.exchange(std::numeric_limits<qint64>::max());
        const qint64 to = file->m_unsyncedTo.exchange(0);
        QString error;
        FileDescriptor fd = file->reopen(false, &error);
        if (!fd.isValid()) {
            work.m_error = error;
            file->noteChange(0, qMax<qint64>(file->m_size, 1));
            continue;
        }
        // A span taken apart by a change under way counts as the whole file.
        const bool whole = from >= to;
        SyncWork::File item{std::move(fd), path, whole ? 0 : from, whole ? file->m_size : qMin(to, file->m_size)};
        work.m_bytes += qMax<qint64>(0, item.to - item.from);
        work.m_files.push_back(std::move(item));
    }
    return work;
}

bool SampleFile::SyncWork::run(QString* error)
{
    if (!m_error.isEmpty()) {
        *error = m_error;
        giveBack();
        return false;
    }
    // Every range starts out before any is waited for, so the disk takes
    // them together.
    for (const File& file : m_files) {
        if (file.to > file.from)
            ::sync_file_range(file.fd.get(), off_t(file.from), off_t(file.to - file.from), SYNC_FILE_RANGE_WRITE);
    }
    for (const File& file : m_files) {
        if (::fdatasync(file.fd.get()) != 0) {
            *error = systemError(QStringLiteral("cannot sync"), file.path);
            giveBack();
            return false;
        }
    }
    QSet<QString> synced;
    for (const QString& path : qAsConst(m_folders)) {
        const QString folder = QFileInfo(path).absolutePath();
        if (synced.contains(folder))
            continue;
        synced.insert(folder);
        if (!syncFolderOf(QFile::encodeName(path).constData())) {
            *error = systemError(QStringLiteral("cannot sync the folder of"), path);
            giveBack();
            return false;
        }
    }
    return true;
}

void SampleFile::SyncWork::giveBack() const
{
    BackupFiles& files = backupFiles();
    QMutexLocker locker(&files.mutex);
    for (const File& item : m_files) {
        if (SampleFile* file = files.live.value(item.path))
            file->noteChange(0, qMax<qint64>(file->m_size, 1));
    }
    for (const QString& path : m_folders) {
        if (SampleFile* file = files.live.value(path))
            file->m_entryUnsynced = true;
    }
}

bool SampleFile::isPriorKept(qint64 offset, qint64 bytes) const
{
    if (!m_writable)
        return true;
    noteChange(offset, bytes);
    return m_journal.isKept(backupGeneration(), offset, bytes, m_size);
}

bool SampleFile::keepPrior(qint64 offset, qint64 bytes, QString* error)
{
    if (m_writable)
        noteChange(offset, bytes);
    return keepPriorBytes(offset, bytes, false, error);
}

bool SampleFile::keepPriorBytes(qint64 offset, qint64 bytes, bool sizeChanges, QString* error)
{
    if (!m_writable)
        return true;
    if (!sizeChanges && m_journal.isKept(backupGeneration(), offset, bytes, m_size))
        return true;
    quint64 generation = 0;
    const quint64 key = journalKey(m_path, &generation);
    m_journal.follow(generation, key);
    const bool begun = m_journal.hasBegun();
    if (!m_journal.keep(m_path, reinterpret_cast<const char*>(m_data), m_size, offset, bytes, sizeChanges, error))
        return false;
    if (!begun && m_journal.hasBegun())
        registerJournal(m_path, m_journal.key());
    return true;
}

std::unique_ptr<SampleFile> SampleFile::create(qint64 bytes, QString* error)
{
    const QString folder = SessionFolder::path(error);
    if (folder.isEmpty())
        return nullptr;
    QString path;
    const FileDescriptor fd(
        SessionFolder::createUniqueFile(folder, QStringLiteral("layer("), QStringLiteral(").pcm"), &path, error));
    if (!fd.isValid())
        return nullptr;
    std::unique_ptr<SampleFile> file(new SampleFile(path, true));
    if (!reserve(fd.get(), 0, bytes, path, error) || !file->map(fd.get(), bytes, error))
        return nullptr; // the destructor removes the file
    file->enlist();
    return file;
}

std::unique_ptr<SampleFile> SampleFile::open(const QString& path, qint64 bytes, bool writable, QString* error)
{
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd.isValid()) {
        *error = systemError(QStringLiteral("cannot open"), path);
        return nullptr;
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) < bytes) {
        *error = QStringLiteral("%1 is not a regular file of at least %2 bytes").arg(path).arg(bytes);
        return nullptr;
    }
    // Not yet owned: a file that fails to map is left where it was.
    std::unique_ptr<SampleFile> file(new SampleFile(path, false));
    file->m_writable = writable;
    if (!file->map(fd.get(), bytes, error)) {
        file->m_writable = false;
        return nullptr;
    }
    // Adopted: it may have been moved into its folder, or written, just now.
    if (writable)
        file->enlist();
    return file;
}

bool SampleFile::map(int fd, qint64 bytes, QString* error)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        *error = systemError(QStringLiteral("cannot inspect"), m_path);
        return false;
    }
    m_device = quint64(info.st_dev);
    m_inode = quint64(info.st_ino);
    if (bytes <= 0)
        return true;
    const int protection = m_writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* address = ::mmap(nullptr, size_t(bytes), protection, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
        *error = systemError(QStringLiteral("cannot map"), m_path);
        return false;
    }
    m_data = static_cast<float*>(address);
    m_size = bytes;
    return true;
}

FileDescriptor SampleFile::reopen(bool forWriting, QString* error) const
{
    FileDescriptor fd(::open(QFile::encodeName(m_path).constData(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd.isValid()) {
        *error = systemError(QStringLiteral("cannot open"), m_path);
        return FileDescriptor();
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0 || quint64(info.st_dev) != m_device || quint64(info.st_ino) != m_inode) {
        *error = QStringLiteral("%1 is no longer the mapped file").arg(m_path);
        return FileDescriptor();
    }
    return fd;
}

bool SampleFile::resize(qint64 bytes, QString* error)
{
    if (!m_writable) {
        *error = QStringLiteral("%1 is read-only").arg(m_path);
        return false;
    }
    if (bytes == m_size)
        return true;
    noteChange(qMin(bytes, m_size), qAbs(bytes - m_size));
    // A shrink drops bytes, a growth adds some: either way the journal
    // holds the size the file had, and what a shrink drops.
    if (!keepPriorBytes(qMin(bytes, m_size), qMax<qint64>(0, m_size - bytes), true, error))
        return false;
    if (bytes < m_size) {
        // The mapping shrinks first, so no mapped byte ever lies past the
        // file's end; it is the only step that may fail.
        if (bytes == 0) {
            ::munmap(m_data, size_t(m_size));
            m_data = nullptr;
        } else {
            void* address = ::mremap(m_data, size_t(m_size), size_t(bytes), MREMAP_MAYMOVE);
            if (address == MAP_FAILED) {
                *error = systemError(QStringLiteral("cannot remap"), m_path);
                return false;
            }
            m_data = static_cast<float*>(address);
        }
        m_size = bytes;
        QString ignored;
        if (const FileDescriptor fd = reopen(true, &ignored); fd.isValid())
            truncateQuietly(fd.get(), bytes);
        return true;
    }

    const FileDescriptor fd = reopen(true, error);
    if (!fd.isValid())
        return false;
    // An adopted file may hold a partial frame past the mapping, a shrunk
    // one the bytes it could not give back: cut them, so the added bytes
    // read as zeros.
    if (::ftruncate(fd.get(), off_t(m_size)) != 0) {
        *error = systemError(QStringLiteral("cannot resize"), m_path);
        return false;
    }
    if (!reserve(fd.get(), m_size, bytes - m_size, m_path, error)) {
        truncateQuietly(fd.get(), m_size);
        return false;
    }
    void* address = m_data ? ::mremap(m_data, size_t(m_size), size_t(bytes), MREMAP_MAYMOVE)
                           : ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED) {
        *error = systemError(QStringLiteral("cannot remap"), m_path);
        truncateQuietly(fd.get(), m_size);
        return false;
    }
    m_data = static_cast<float*>(address);
    m_size = bytes;
    return true;
}

bool SampleFile::write(qint64 offset, const void* source, qint64 bytes, QString* error)
{
    if (!m_writable || offset < 0 || bytes < 0 || offset + bytes > m_size) {
        *error = QStringLiteral("%1: no writable mapped bytes at %2").arg(m_path).arg(offset);
        return false;
    }
    if (bytes == 0)
        return true;
    if (!keepPrior(offset, bytes, error))
        return false;
    const FileDescriptor fd = reopen(true, error);
    return fd.isValid() && writeAll(fd.get(), offset, source, bytes, error);
}

bool SampleFile::writeAll(int fd, qint64 offset, const void* source, qint64 bytes, QString* error)
{
    if (writeAllAt(fd, offset, source, bytes))
        return true;
    *error = systemError(QStringLiteral("cannot write"), m_path);
    return false;
}

bool SampleFile::copyFrom(const SampleFile& source, qint64 sourceOffset, qint64 offset, qint64 bytes,
                          QString* error)
{
    if (sourceOffset < 0 || bytes < 0 || sourceOffset + bytes > source.m_size) {
        *error = QStringLiteral("%1: no mapped bytes at %2").arg(source.m_path).arg(sourceOffset);
        return false;
    }
    if (!m_writable || offset < 0 || offset + bytes > m_size) {
        *error = QStringLiteral("%1: no writable mapped bytes at %2").arg(m_path).arg(offset);
        return false;
    }
    if (bytes == 0)
        return true;
    if (!keepPrior(offset, bytes, error))
        return false;
    const FileDescriptor fd = reopen(true, error);
    if (!fd.isValid())
        return false;
    // sendfile, not copy_file_range: the latter may share the source's blocks
    // (reflink) instead of copying them, and a later write through the
    // mapping into shared blocks needs new space, which a full disk turns
    // into a fault. Without the source's file (or without sendfile for these
    // files) the bytes come from its mapping.
    off_t from = off_t(sourceOffset);
    qint64 left = bytes;
    QString ignored;
    const FileDescriptor sourceFd = source.reopen(false, &ignored);
    if (sourceFd.isValid() && ::lseek(fd.get(), off_t(offset), SEEK_SET) == off_t(offset)) {
        while (left > 0) {
            const ssize_t copied = ::sendfile(fd.get(), sourceFd.get(), &from, size_t(left));
            if (copied < 0 && errno == EINTR)
                continue;
            if (copied <= 0)
                break; // not offered for these files, or failed: writeAll() tells which
            left -= copied;
        }
    }
    const qint64 done = bytes - left;
    return writeAll(fd.get(), offset + done, reinterpret_cast<const char*>(source.m_data) + sourceOffset + done,
                    left, error);
}

void SampleFile::prepareForWriting(qint64 offset, qint64 bytes) const
{
    if (!m_data || !m_writable || bytes <= 0 || offset < 0 || offset + bytes > m_size)
        return;
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    const qint64 first = offset / page * page;
    ::madvise(reinterpret_cast<char*>(m_data) + first, size_t(offset + bytes - first), MADV_POPULATE_WRITE);
}
