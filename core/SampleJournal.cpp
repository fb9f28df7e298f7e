#include "core/SampleJournal.h"

#include "core/SessionFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSync.h"
#include "platform/PositionedIo.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Magic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '1', '\n'};
constexpr qint64 HeaderBytes = 8 + 8 + 8;
constexpr qint64 RecordHeaderBytes = 8 + 8;
// Bytes moved through memory at a time while a journal is applied.
constexpr qint64 CopyBytes = 1 << 20;

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, qt_error_string(errno));
}

void putNumber(std::vector<char>& out, quint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.insert(out.end(), bytes, bytes + 8);
}

quint64 takeNumber(const char* bytes)
{
    return qFromLittleEndian<quint64>(bytes);
}

struct Record
{
    qint64 journalOffset = 0; // of its bytes
    qint64 offset = 0;
    qint64 length = 0;
};

// Opens `path` without following a link or waiting for a FIFO's writer,
// and fills `info`; invalid unless it is a regular file of this user with
// no other name (whose bytes would be someone else's too).
FileDescriptor openOwnFile(const QString& path, int flags, struct stat* info)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.isValid() || ::fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode) || info->st_uid != ::geteuid()
        || info->st_nlink != 1)
        return FileDescriptor();
    return fd;
}

bool hasMagic(int fd)
{
    char magic[sizeof(Magic)];
    return readAllAt(fd, 0, magic, sizeof(Magic)) == qint64(sizeof(Magic))
           && std::memcmp(magic, Magic, sizeof(Magic)) == 0;
}

// Whether the entry at `path` is a journal this program may replace: a file
// openOwnFile() opens, empty or begun as a journal.
bool isReplaceableJournal(const QString& path)
{
    struct stat info = {};
    const FileDescriptor fd = openOwnFile(path, O_RDONLY, &info);
    return fd.isValid() && (info.st_size == 0 || hasMagic(fd.get()));
}

// The bytes of the records, in order: whole records only. A record cut short
// by the journal's end, or an empty one (a crash while it was appended), ends
// them; a whole one that reaches outside `base` bytes is a fault.
bool readRecords(int fd, qint64 journalBytes, qint64 base, QVector<Record>* records)
{
    for (qint64 at = HeaderBytes; at + RecordHeaderBytes <= journalBytes;) {
        char recordHeader[RecordHeaderBytes];
        if (readAllAt(fd, at, recordHeader, RecordHeaderBytes) != RecordHeaderBytes)
            return true;
        Record record;
        record.offset = qint64(takeNumber(recordHeader));
        record.length = qint64(takeNumber(recordHeader + 8));
        record.journalOffset = at + RecordHeaderBytes;
        if (record.length == 0 || record.length > journalBytes - record.journalOffset)
            return true;
        if (record.offset < 0 || record.length < 0 || record.offset > base || record.length > base - record.offset)
            return false;
        *records << record;
        at = record.journalOffset + record.length;
    }
    return true;
}

// Whether the records hold every byte of [from, to).
bool covers(QVector<Record> records, qint64 from, qint64 to)
{
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.offset < b.offset; });
    for (const Record& record : qAsConst(records)) {
        if (from >= to || record.offset > from)
            break;
        from = qMax(from, record.offset + record.length);
    }
    return from >= to;
}

} // namespace

QString SampleJournal::pathFor(const QString& samplePath)
{
    return samplePath + QStringLiteral(".journal");
}

bool SampleJournal::isKept(quint64 generation, qint64 offset, qint64 bytes, qint64 fileBytes) const
{
    if (generation != m_generation)
        return false;
    if (m_key == 0 || bytes <= 0)
        return true;
    const qint64 base = m_base >= 0 ? m_base : fileBytes;
    const qint64 end = qMin(offset + bytes, base);
    if (end <= offset)
        return true;
    if (m_base < 0)
        return false;
    for (qint64 block = offset / BlockBytes; block * BlockBytes < end; ++block) {
        if (!m_keptBlocks.contains(block))
            return false;
    }
    return true;
}

void SampleJournal::follow(quint64 generation, quint64 key)
{
    m_generation = generation;
    if (key == m_key)
        return;
    m_key = key;
    m_base = -1;
    m_journalBytes = 0;
    m_keptBlocks.clear();
}

bool SampleJournal::keep(const QString& samplePath, const char* mapped, qint64 fileBytes, qint64 offset,
                         qint64 bytes, bool sizeChanges, QString* error)
{
    m_nameTaken = false;
    if (m_key == 0)
        return true;
    const qint64 base = m_base >= 0 ? m_base : fileBytes;
    // Bytes past the mapping were either kept when it shrank or never held
    // anything the backup relies on.
    const qint64 end = qMin(qMin(offset + bytes, base), fileBytes);
    QVector<qint64> missing;
    for (qint64 block = qMax<qint64>(0, offset) / BlockBytes; block * BlockBytes < end; ++block) {
        if (!m_keptBlocks.contains(block))
            missing << block;
    }
    if (missing.isEmpty() && (m_base >= 0 || !sizeChanges))
        return true;

    std::vector<char> out;
    const bool begins = m_base < 0;
    if (begins) {
        out.insert(out.end(), Magic, Magic + sizeof(Magic));
        putNumber(out, m_key);
        putNumber(out, quint64(base));
    }
    // Adjacent blocks make one record.
    for (int i = 0; i < missing.size();) {
        int j = i + 1;
        while (j < missing.size() && missing.at(j) == missing.at(j - 1) + 1)
            ++j;
        const qint64 first = missing.at(i) * BlockBytes;
        const qint64 last = qMin(missing.at(j - 1) * BlockBytes + BlockBytes, qMin(base, fileBytes));
        putNumber(out, quint64(first));
        putNumber(out, quint64(last - first));
        out.insert(out.end(), mapped + first, mapped + last);
        i = j;
    }

    const QString path = pathFor(samplePath);
    if (!(begins ? begin(path, out, error) : append(path, out, error)))
        return false;
    if (begins)
        m_base = base;
    m_journalBytes = (begins ? 0 : m_journalBytes) + qint64(out.size());
    for (const qint64 block : qAsConst(missing))
        m_keptBlocks.insert(block);
    return true;
}

bool SampleJournal::begin(const QString& path, const std::vector<char>& out, QString* error)
{
    // Made whole under a name of its own first: a crash leaves either no
    // journal or a whole one at the journal's name, and nothing already
    // there is written through or truncated. The name is that of a layer
    // file of this process, which no backup names: a crash's leftover goes
    // with the leftover layer files.
    QString made;
    QString reason;
    const FileDescriptor fd(SessionFolder::createUniqueFile(QFileInfo(path).absolutePath(), QStringLiteral("layer("),
                                                            QStringLiteral(").pcm"), &made, &reason));
    if (!fd.isValid()) {
        *error = QStringLiteral("cannot begin the journal %1: %2").arg(path, reason);
        return false;
    }
    const QByteArray madeName = QFile::encodeName(made);
    const QByteArray name = QFile::encodeName(path);
    auto fail = [&](const QString& what) {
        *error = systemError(what, path);
        ::unlink(madeName.constData());
        return false;
    };
    struct stat info = {};
    if (!writeAllAt(fd.get(), 0, out.data(), qint64(out.size())) || ::fdatasync(fd.get()) != 0
        || ::fstat(fd.get(), &info) != 0)
        return fail(QStringLiteral("cannot write the journal"));
    struct stat present = {};
    if (::lstat(name.constData(), &present) == 0 && !isReplaceableJournal(path)) {
        m_nameTaken = true;
        ::unlink(madeName.constData());
        *error = QStringLiteral("%1 is taken by something that is no journal of this program").arg(path);
        return false;
    }
    if (::rename(madeName.constData(), name.constData()) != 0)
        return fail(QStringLiteral("cannot put in place the journal"));
    if (!syncFolderOf(name.constData())) {
        *error = systemError(QStringLiteral("cannot sync the folder of the journal"), path);
        return false;
    }
    m_device = quint64(info.st_dev);
    m_inode = quint64(info.st_ino);
    return true;
}

bool SampleJournal::append(const QString& path, const std::vector<char>& out, QString* error)
{
    struct stat info = {};
    const FileDescriptor fd = openOwnFile(path, O_WRONLY, &info);
    if (!fd.isValid() || quint64(info.st_dev) != m_device || quint64(info.st_ino) != m_inode) {
        struct stat present = {};
        m_nameTaken = ::lstat(QFile::encodeName(path).constData(), &present) == 0;
        *error = QStringLiteral("%1 is no longer the journal begun for the file").arg(path);
        return false;
    }
    if (!writeAllAt(fd.get(), m_journalBytes, out.data(), qint64(out.size())) || ::fdatasync(fd.get()) != 0) {
        *error = systemError(QStringLiteral("cannot write the journal"), path);
        // A later record must follow the last whole one.
        const bool cut = ::ftruncate(fd.get(), off_t(m_journalBytes)) == 0;
        Q_UNUSED(cut)
        return false;
    }
    return true;
}

void SampleJournal::removeFor(const QString& samplePath)
{
    const QString path = pathFor(samplePath);
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid())
        ::unlink(QFile::encodeName(path).constData());
}

bool SampleJournal::rollBack(const QString& samplePath, quint64 key, const QString& targetPath,
                             bool removeJournal, QString* error, qint64 frameBytes, qint64 backupBytes)
{
    // A document without a key has no journal: nothing beside it is read.
    if (key == 0)
        return true;
    const QString path = pathFor(samplePath);
    struct stat info = {};
    const FileDescriptor journal = openOwnFile(path, O_RDONLY, &info);
    char header[HeaderBytes];
    if (!journal.isValid() || readAllAt(journal.get(), 0, header, HeaderBytes) != HeaderBytes
        || std::memcmp(header, Magic, sizeof(Magic)) != 0)
        return true; // none, or none that this program wrote
    if (takeNumber(header + 8) != key) {
        // Left by a step that a later backup completed.
        if (removeJournal)
            removeFor(samplePath);
        return true;
    }

    const qint64 base = qint64(takeNumber(header + 16));
    const FileDescriptor target(::open(QFile::encodeName(targetPath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat targetInfo = {};
    if (!target.isValid() || ::fstat(target.get(), &targetInfo) != 0) {
        *error = systemError(QStringLiteral("cannot open"), targetPath);
        return false;
    }
    // Whatever the journal says, the file is never grown past what it holds,
    // nor cut to a size its layer cannot have had.
    QVector<Record> records;
    const qint64 targetBytes = qint64(targetInfo.st_size);
    QString misfit;
    if (base < 0 || frameBytes <= 0 || base % frameBytes != 0)
        misfit = QStringLiteral("a size of %1 bytes, no whole number of frames").arg(base);
    else if (backupBytes >= 0 && base != backupBytes)
        misfit = QStringLiteral("a size of %1 bytes where the backup has %2").arg(base).arg(backupBytes);
    else if (!readRecords(journal.get(), qint64(info.st_size), base, &records))
        misfit = QStringLiteral("a record outside the file's %1 bytes").arg(base);
    else if (base > targetBytes && !covers(records, targetBytes, base))
        misfit = QStringLiteral("a size of %1 bytes without the bytes past the file's %2").arg(base).arg(targetBytes);
    if (!misfit.isEmpty()) {
        *error = QStringLiteral("the journal %1 does not fit the file: %2").arg(path, misfit);
        return false;
    }

    if (::ftruncate(target.get(), off_t(base)) != 0) {
        *error = systemError(QStringLiteral("cannot resize"), targetPath);
        return false;
    }
    // Last first: should a range have been kept twice, the earliest bytes win.
    std::vector<char> buffer(size_t(qMin<qint64>(CopyBytes, base)));
    for (int i = records.size() - 1; i >= 0; --i) {
        const Record& record = records.at(i);
        for (qint64 done = 0; done < record.length;) {
            const qint64 n = qMin<qint64>(CopyBytes, record.length - done);
            if (readAllAt(journal.get(), record.journalOffset + done, buffer.data(), n) != n) {
                *error = systemError(QStringLiteral("cannot read the journal"), path);
                return false;
            }
            if (!writeAllAt(target.get(), record.offset + done, buffer.data(), n)) {
                *error = systemError(QStringLiteral("cannot write"), targetPath);
                return false;
            }
            done += n;
        }
    }
    if (::fsync(target.get()) != 0) {
        *error = systemError(QStringLiteral("cannot sync"), targetPath);
        return false;
    }
    if (removeJournal)
        removeFor(samplePath);
    return true;
}
