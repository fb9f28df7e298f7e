/*
 * Chooses the folder for the session's files and creates files whose names carry a mark of the
 * creating process. path() takes the "sessionpath" property and turns to defaultPath() only when
 * it is empty; defaultPath() tries the temporary folder, then the cache, passing each candidate
 * through ensurePrivateFolder(). createUniqueFile() works in the folder it is handed and does not
 * create it, so a caller obtains the folder first. No result is kept between calls: each one reads
 * the properties and examines the disk anew.
 */
#include "core/SessionFolder.h"

#include "core/AppProperties.h"
#include "platform/ProcessLiveness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSession, "korvane.session")

namespace {

QString vendorName()
{
    QString vendor = appProperty("vendor", QStringLiteral("Korvane")).toString();
    // The vendor names one folder, never a path.
    vendor.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The cache fallback uses this name as a whole path component, so ".." would put the session
    // folder beside the cache folder instead of below it.
    if (vendor.isEmpty() || vendor == QLatin1String(".") || vendor == QLatin1String(".."))
        vendor = QStringLiteral("Korvane");
    return vendor;
}

// Makes `path` a private folder of this user: created with 0700 when missing,
// accepted only when it is a real folder (not a link) owned by this user.
bool ensurePrivateFolder(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure here, since an earlier run may have left the folder; the
    // checks below decide whether it is accepted. mkdir makes one level only, so the parent must
    // exist.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    struct stat info = {};
    // lstat examines a link itself, so a link to a folder fails the folder test below.
    if (::lstat(native.constData(), &info) != 0) {
        *error = QStringLiteral("cannot examine %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = QStringLiteral("%1 is not a folder").arg(path);
        return false;
    }
    if (info.st_uid != ::getuid()) {
        *error = QStringLiteral("%1 belongs to another user").arg(path);
        return false;
    }
    // The mask picks the group and other bits: mode 0755 gives 0055 and is narrowed, while 0700
    // gives 0 and skips the chmod.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        *error = QStringLiteral("cannot make %1 private: %2").arg(path, qt_error_string(errno));
        return false;
    }
    return true;
}

} // namespace

QString SessionFolder::defaultPath()
{
    const QString vendor = vendorName();
    // A temporary folder that does not exist reads as empty: the preferred
    // place would then sit at the file-system root, so the cache takes over.
    const QString temporary = QDir::tempPath();
    const QString preferred =
        temporary + QLatin1Char('/') + vendor + QLatin1Char('-') + QString::number(::getuid());
    // This text stays only when the temporary folder is empty, because the condition below then
    // never calls ensurePrivateFolder(), which otherwise replaces it with its own reason on
    // failure.
    QString error = QStringLiteral("the temporary folder does not exist");
    if (!temporary.isEmpty() && ensurePrivateFolder(preferred, &error))
        return QDir::toNativeSeparators(preferred);

    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    // Makes the parents that ensurePrivateFolder() cannot make. The result needs no check: a
    // parent still missing makes the mkdir there fail with a reason.
    QDir().mkpath(cache + QLatin1Char('/') + vendor);
    const QString fallback = cache + QLatin1Char('/') + vendor + QStringLiteral("/session");
    QString fallbackError;
    if (ensurePrivateFolder(fallback, &fallbackError)) {
        qCWarning(lcSession).noquote() << "session folder refused:" << error << "- using" << fallback;
        return QDir::toNativeSeparators(fallback);
    }
    qCWarning(lcSession).noquote() << "no usable session folder:" << error << "and" << fallbackError;
    return QString();
}

QString SessionFolder::path(QString* error)
{
    QString folder = appProperty("sessionpath").toString();
    if (folder.isEmpty()) {
        folder = defaultPath();
        if (folder.isEmpty() && error)
            *error = QStringLiteral("no usable session folder");
        return folder;
    }
    // The cleaned form serves the check and the creation only; the caller gets the folder as the
    // property spells it.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    if (!QFileInfo(clean).isDir()) {
        // Created private, like the default one; an existing folder chosen by
        // the user is taken as it is.
        if (!QDir().mkpath(clean)) {
            if (error)
                *error = QStringLiteral("cannot create the session folder %1").arg(clean);
            return QString();
        }
        ::chmod(QFile::encodeName(clean).constData(), 0700);
    }
    return folder;
}

QString SessionFolder::creatorDigits()
{
    return QString::fromStdString(processMark());
}

bool SessionFolder::creatorOf(const QString& digits, qint64* processId, qint64* startTime)
{
    long long id = 0;
    long long start = -1;
    // The outputs are written only after a successful read, so on false the caller's variables
    // keep their values.
    if (!readProcessMark(digits.toStdString(), &id, &start))
        return false;
    *processId = id;
    *startTime = start;
    return true;
}

int SessionFolder::createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                                    QString* path, QString* error)
{
    const QString base = QDir::fromNativeSeparators(folder) + QLatin1Char('/') + prefix;
    // A 64-bit name from the system source makes a clash practically
    // impossible; O_EXCL makes it harmless when it happens anyway.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Zero padding keeps the random part at 16 digits, so 255 becomes 00000000000000ff and the
        // digits total the 40 that creatorOf() is meant for.
        const QString candidate = base + creatorDigits()
                                  + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                             QLatin1Char('0'))
                                  + suffix;
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            *path = QDir::toNativeSeparators(candidate);
            return fd;
        }
        // Only a clash is worth another draw; a missing folder or a full disk would fail for the
        // next name too.
        if (errno != EEXIST) {
            *error = QStringLiteral("cannot create a file in %1: %2").arg(folder, qt_error_string(errno));
            return -1;
        }
    }
    *error = QStringLiteral("cannot find an unused file name in %1").arg(folder);
    return -1;
}
