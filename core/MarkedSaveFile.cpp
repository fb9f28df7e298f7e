#include "core/MarkedSaveFile.h"

#include "core/SessionFolder.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MarkStart = QStringLiteral(".save(");
const QString MarkEnd = QStringLiteral(")");
const int MarkDigits = 40;
const int NameAttempts = 64;
std::atomic<bool> s_unnamedFilesUsed{true};

// The file a chain of symbolic links at `path` leads to (where the file will
// be, for a link to a missing file); `path` itself for a chain too long.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40; ++depth) {
        if (!info.isSymLink())
            return info.absoluteFilePath();
        info.setFile(info.symLinkTarget());
    }
    return QFileInfo(path).absoluteFilePath();
}

// A new marked name beside `target`; a clash is practically impossible, and
// the callers draw again on one.
QByteArray markedName(const QString& target)
{
    return QFile::encodeName(target + MarkStart + SessionFolder::creatorDigits()
                             + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                        QLatin1Char('0'))
                             + MarkEnd);
}

// A file without a name in `folder`, which linkat() can name later; -1 where
// the file system or the system has none.
int openUnnamed(const QByteArray& folder, mode_t mode)
{
#ifdef O_TMPFILE
    // Naming it takes the process's own descriptor folder.
    if (!s_unnamedFilesUsed || ::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    Q_UNUSED(folder);
    Q_UNUSED(mode);
    return -1;
#endif
}

} // namespace

MarkedSaveFile::MarkedSaveFile(const QString& target)
    : QFile(target)
{
}

MarkedSaveFile::~MarkedSaveFile()
{
    discard();
}

bool MarkedSaveFile::open(OpenMode mode)
{
    if (isOpen() || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(QStringLiteral("a save file opens once, for writing from its start"));
        return false;
    }
    m_target = resolvedTarget(fileName());
    const QByteArray target = QFile::encodeName(m_target);
    struct stat existing = {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        setErrorString(QStringLiteral("%1 is a folder").arg(m_target));
        return false;
    }
    if (exists && ::access(target.constData(), W_OK) != 0) {
        setErrorString(QStringLiteral("%1 is not writable").arg(m_target));
        return false;
    }
    // Closed to others until it takes the permissions of the file it replaces.
    const mode_t created = exists ? 0600 : 0666;
    int fd = openUnnamed(QFile::encodeName(QFileInfo(m_target).absolutePath()), created);
    m_unnamed = fd >= 0;
    for (int attempt = 0; fd < 0 && attempt < NameAttempts; ++attempt) {
        const QByteArray name = markedName(m_target);
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, created);
        if (fd >= 0)
            m_named = name;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setErrorString(qt_error_string(errno));
        return false;
    }
    if (exists)
        ::fchmod(fd, existing.st_mode & 07777);
    if (!QFile::open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

bool MarkedSaveFile::commit(QString* error)
{
    QString reason;
    if (!isOpen())
        reason = QStringLiteral("the save file is not open");
    else if (!flush() || QFile::error() != QFileDevice::NoError)
        reason = errorString();
    else if (::fsync(handle()) != 0)
        reason = qt_error_string(errno);
    if (reason.isEmpty() && m_unnamed) {
        // linkat() adds a name and never replaces one: the marked name first,
        // then the rename over the target.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(handle());
        for (int attempt = 0; m_named.isEmpty() && attempt < NameAttempts; ++attempt) {
            const QByteArray name = markedName(m_target);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                m_named = name;
            else if (errno != EEXIST)
                break;
        }
        if (m_named.isEmpty())
            reason = qt_error_string(errno);
    }
    if (reason.isEmpty()) {
        QFile::close();
        if (QFile::error() != QFileDevice::NoError)
            reason = errorString();
        else if (std::rename(m_named.constData(), QFile::encodeName(m_target).constData()) != 0)
            reason = qt_error_string(errno);
        else
            m_named.clear();
    }
    if (reason.isEmpty())
        return true;
    discard();
    if (error)
        *error = reason;
    return false;
}

void MarkedSaveFile::cancelWriting()
{
    discard();
}

void MarkedSaveFile::discard()
{
    if (isOpen())
        QFile::close();
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
    m_named.clear();
    m_unnamed = false;
}

void MarkedSaveFile::setUnnamedFilesUsed(bool used)
{
    s_unnamedFilesUsed = used;
}

bool MarkedSaveFile::readMark(const QString& fileName, QString* targetName, qint64* processId, qint64* startTime)
{
    const int markSize = MarkStart.size() + MarkDigits + MarkEnd.size();
    const int targetSize = fileName.size() - markSize;
    if (targetSize <= 0 || fileName.midRef(targetSize, MarkStart.size()) != MarkStart || !fileName.endsWith(MarkEnd))
        return false;
    if (!SessionFolder::creatorOf(fileName.mid(targetSize + MarkStart.size(), MarkDigits), processId, startTime))
        return false;
    *targetName = fileName.left(targetSize);
    return true;
}
