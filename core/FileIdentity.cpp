/*
 * Asks stat for the device and inode numbers; on failure *id keeps its old value.
 */
#include "core/FileIdentity.h"

#include <QFile>

#include <sys/stat.h>

bool fileIdentity(const QString& path, FileId* id)
{
    struct stat info = {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *id = {quint64(info.st_dev), quint64(info.st_ino)};
    return true;
}
