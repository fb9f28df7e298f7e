#include "core/GuardedSettings.h"

#include "platform/FilesInUse.h"
#include "platform/ProcessLiveness.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileIdentity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool isSameFile(const FileIdentity& other) const
    {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

FileIdentity identify(const QByteArray& path)
{
    FileIdentity identity;
    struct stat info = {};
    if (::stat(path.constData(), &info) == 0) {
        identity.exists = true;
        identity.device = info.st_dev;
        identity.inode = info.st_ino;
    }
    return identity;
}

const int LinkAttempts = 64;

// A second link to the file at `source`, made beside the store's file as
// given (`given`, never in the folder a symbolic link there leads to) under a
// name that tells this process: the file name + "." + `purpose` + "(" + 40
// hexadecimal digits + ")", processMark() and 16 random ones, so that it is
// never a name used before. Its name, or empty with errno set when no link
// can be made.
QByteArray secondLink(const QByteArray& source, const QString& given, const char* purpose)
{
    for (int attempt = 0; attempt < LinkAttempts; ++attempt) {
        const QByteArray name =
            QFile::encodeName(given + QLatin1Char('.') + QLatin1String(purpose) + QLatin1Char('(')
                              + QString::fromStdString(processMark())
                              + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                         QLatin1Char('0'))
                              + QLatin1Char(')'));
        if (::link(source.constData(), name.constData()) == 0)
            return name;
        if (errno != EEXIST)
            break;
    }
    return QByteArray();
}

// Whether `landed`, read back from the file, is `written` as the file's text
// form keeps it: numbers, truth values and texts come back as texts, lists
// as lists of texts (one item as that text, none as no value); other types
// come back whole. A number the file already held in its typed form, which
// no write has rewritten since, comes back as that number.
bool sameStoredValue(const QVariant& written, const QVariant& landed)
{
    switch (written.userType()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence:
        if (landed.userType() == written.userType())
            return landed == written;
        return landed.userType() == QMetaType::QString && landed.toString() == written.toString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return written == landed || (written.toList().isEmpty() && !landed.isValid());
    default:
        return written == landed;
    }
}

// Whether the file at `path` ends with a whole line, as every file the store
// writes does (an empty one aside).
bool endsWithWholeLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.size() == 0 || (file.seek(file.size() - 1) && file.read(1) == "\n");
}

// Puts the previous file, kept as `kept`, back in place of the new one at
// `path` (removes the new one when there was none) and says how that went,
// to end an error text. `keepLink` is set when `kept` is the only name left
// of the previous content.
QString putBack(const QByteArray& path, const QByteArray& kept, bool existed, bool keptBefore, bool* keepLink)
{
    if (!existed) {
        ::unlink(path.constData());
        return QStringLiteral(" and was removed again");
    }
    if (!keptBefore)
        return QStringLiteral("; its previous content could not be kept");
    if (::rename(kept.constData(), path.constData()) == 0)
        return QStringLiteral("; its previous content is back");
    *keepLink = true;
    return QStringLiteral("; its previous content could not be put back (%1) and is in \"%2\"")
        .arg(qt_error_string(errno), QFile::decodeName(kept));
}

} // namespace

GuardedSettings::GuardedSettings(const QString& organization, const QString& application)
    : QSettings(organization, application)
{
}

GuardedSettings::~GuardedSettings()
{
    saveOrWarn();
}

bool GuardedSettings::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        saveOrWarn();
        return true;
    }
    return QSettings::event(event);
}

void GuardedSettings::saveOrWarn()
{
    QString error;
    if (!save(&error))
        qWarning().noquote() << "settings:" << error;
}

bool GuardedSettings::save(QString* error)
{
    const QString path = storedPath();
    const QByteArray native = QFile::encodeName(path);
    const FileIdentity before = identify(native);
    const QByteArray kept = before.exists ? secondLink(native, fileName(), "kept") : QByteArray();
    const bool keptBefore = !kept.isEmpty();

    QSettings::sync();

    // The save file of QSettings always puts a new file in place.
    const FileIdentity after = identify(native);
    const bool rewritten = after.exists && !after.isSameFile(before);
    int readError = 0;
    const Check check = readBack(native, rewritten, &readError);
    QString reason;
    bool keepLink = false;
    if (check == Check::Unreadable && !(rewritten && keptBefore)) {
        // Without a way to read the file back (no hard links here) only
        // QSettings' own report is left.
        if (status() == QSettings::AccessError)
            reason = QStringLiteral("\"%1\" could not be written").arg(path);
    } else if (check != Check::Holds) {
        // A new file that cannot be confirmed gives way to the kept one too.
        reason = check == Check::Unreadable ? QStringLiteral("\"%1\" could not be read back after writing (%2)")
                                                  .arg(path, qt_error_string(readError))
                 : rewritten               ? QStringLiteral("\"%1\" was written short").arg(path)
                                           : QStringLiteral("\"%1\" could not be written").arg(path);
        if (rewritten)
            reason += putBack(native, kept, before.exists, keptBefore, &keepLink);
    }
    if (keptBefore && !keepLink)
        ::unlink(kept.constData());
    if (error)
        *error = reason;
    return reason.isEmpty();
}

QString GuardedSettings::storedPath() const
{
    // The save file of QSettings replaces the file a symbolic link points
    // to, not the link: that is the file to keep.
    const QFileInfo info(fileName());
    return info.isSymLink() && info.exists() ? info.canonicalFilePath() : fileName();
}

void GuardedSettings::removeLeftovers()
{
    // The lock every write of the store takes: QSettings locks the file's
    // path as given, a symbolic link included. With it held here no write
    // is under way, and a lock whose holder is gone is broken on the way
    // (the holder's process id, and that it runs the same program, decide,
    // not the lock's age).
    const QFileInfo info(fileName());
    QLockFile lock(info.absoluteFilePath() + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    std::set<FileId> inUse;
    if (!lock.tryLock(0) || !filesInUse(&inUse))
        return;
    const QString path = storedPath();
    const FileIdentity stored = identify(QFile::encodeName(path));
    const QString prefix = info.fileName() + QLatin1Char('.');
    static const QRegularExpression s_link(QStringLiteral("^(kept|check)\\(([0-9a-f]{40})\\)$"));
    const QStringList names = info.dir().entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = s_link.match(name.mid(prefix.size()));
        long long processId = 0;
        long long startTime = -1;
        if (!match.hasMatch() || !readProcessMark(match.captured(2).toStdString(), &processId, &startTime)
            || isWriterRunning(processId, startTime))
            continue;
        const QByteArray beside = QFile::encodeName(info.dir().filePath(name));
        struct stat besideInfo = {};
        if (::lstat(beside.constData(), &besideInfo) != 0 || !S_ISREG(besideInfo.st_mode)
            || besideInfo.st_uid != ::getuid()
            || inUse.count({quint64(besideInfo.st_dev), quint64(besideInfo.st_ino)}) != 0)
            continue;
        const bool kept = match.captured(1) == QLatin1String("kept");
        if (kept && !identify(beside).isSameFile(stored) && !endsWithWholeLine(path)) {
            qWarning().noquote() << "settings: the content from before an interrupted write is in"
                                 << QFile::decodeName(beside);
            continue;
        }
        ::unlink(beside.constData());
    }
}

GuardedSettings::Check GuardedSettings::readBack(const QByteArray& path, bool rewritten, int* readError)
{
    // QSettings keeps every file it read by its path (and a closed file for
    // a while) and would answer from what it kept: read the file under a
    // name never used before, in this copy of the code or another one (a
    // plug-in's).
    const QByteArray copy = secondLink(path, fileName(), "check");
    if (copy.isEmpty()) {
        *readError = errno;
        return Check::Unreadable;
    }
    const bool same = holds(QFile::decodeName(copy), rewritten);
    ::unlink(copy.constData());
    return same ? Check::Holds : Check::Lacks;
}

bool GuardedSettings::holds(const QString& copy, bool lastLineWhole)
{
    // A file short of its last line break alone still holds every key and
    // value; one cut anywhere else lacks a key or a value's end.
    if (lastLineWhole && !endsWithWholeLine(copy))
        return false;
    QSettings landed(copy, QSettings::IniFormat);
    if (!group().isEmpty())
        landed.beginGroup(group());
    // The file alone, without the organisation's and the system's stores
    // that a read of this store falls back on.
    const bool fallbacks = fallbacksEnabled();
    setFallbacksEnabled(false);
    const QStringList keys = allKeys();
    bool same = keys == landed.allKeys();
    for (int i = 0; same && i < keys.size(); ++i)
        same = sameStoredValue(value(keys.at(i)), landed.value(keys.at(i)));
    setFallbacksEnabled(fallbacks);
    return same;
}
