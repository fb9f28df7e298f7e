#include "core/SampleJournal.h"

#include "platform/FileDescriptor.h"
#include "platform/PositionedIo.h"

#include <QFile>
#include <QVector>
#include <QtEndian>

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

void removeQuietly(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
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
    const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (begins ? O_CREAT | O_TRUNC : 0);
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), flags, 0600));
    if (!fd.isValid()) {
        *error = systemError(QStringLiteral("cannot open the journal"), path);
        return false;
    }
    const qint64 at = begins ? 0 : m_journalBytes;
    if (!writeAllAt(fd.get(), at, out.data(), qint64(out.size())) || ::fdatasync(fd.get()) != 0) {
        *error = systemError(QStringLiteral("cannot write the journal"), path);
        // A later record must follow the last whole one.
        const bool cut = ::ftruncate(fd.get(), off_t(at)) == 0;
        Q_UNUSED(cut)
        return false;
    }
    if (begins)
        m_base = base;
    m_journalBytes = at + qint64(out.size());
    for (const qint64 block : qAsConst(missing))
        m_keptBlocks.insert(block);
    return true;
}

bool SampleJournal::rollBack(const QString& samplePath, quint64 key, const QString& targetPath,
                             bool removeJournal, QString* error)
{
    const QString path = pathFor(samplePath);
    const FileDescriptor journal(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!journal.isValid())
        return true; // none, or none that can be ours
    struct stat info = {};
    char header[HeaderBytes];
    const bool usable = ::fstat(journal.get(), &info) == 0 && S_ISREG(info.st_mode)
        && readAllAt(journal.get(), 0, header, HeaderBytes) == HeaderBytes
        && std::memcmp(header, Magic, sizeof(Magic)) == 0;
    const quint64 journalKey = usable ? takeNumber(header + 8) : 0;
    const qint64 base = usable ? qint64(takeNumber(header + 16)) : -1;
    if (!usable || key == 0 || journalKey != key || base < 0) {
        // Left by a step that a later backup completed, or by no journal writer.
        if (removeJournal)
            removeQuietly(path);
        return true;
    }

    // Every whole record, in the order written; one cut short ends them.
    const qint64 journalBytes = qint64(info.st_size);
    QVector<Record> records;
    for (qint64 at = HeaderBytes; at + RecordHeaderBytes <= journalBytes;) {
        char recordHeader[RecordHeaderBytes];
        if (readAllAt(journal.get(), at, recordHeader, RecordHeaderBytes) != RecordHeaderBytes)
            break;
        Record record;
        record.offset = qint64(takeNumber(recordHeader));
        record.length = qint64(takeNumber(recordHeader + 8));
        record.journalOffset = at + RecordHeaderBytes;
        if (record.offset < 0 || record.length <= 0 || record.length > base - record.offset
            || record.length > journalBytes - record.journalOffset)
            break;
        records << record;
        at = record.journalOffset + record.length;
    }

    const FileDescriptor target(::open(QFile::encodeName(targetPath).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!target.isValid()) {
        *error = systemError(QStringLiteral("cannot open"), targetPath);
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
        removeQuietly(path);
    return true;
}
