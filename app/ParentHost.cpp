/*
 * Finds the parent process's executable through the proc file system and matches its path against
 * a fixed table of hosts. The two steps are separate, so the matching works on any path without a
 * process behind it.
 */
#include "app/ParentHost.h"

#include <QFile>

#include <unistd.h>

namespace {

struct KnownHost
{
    // Returned to the caller as it stands here.
    const char* name;
    // Must be lower case, since the path is lowered before the search; a null marks an unused
    // place.
    const char* fragments[2];
};

// The workstation, between the audio editors of our own house.
constexpr KnownHost kKnownHosts[] = {
    {"Trelmo Studio", {"trelmostudio", "trelmo studio"}},
    {"Pro Tools", {"protools", "pro tools"}},
    {"Trelmo Restore", {"trelmorestore", "trelmo restore"}},
    {"Trelmo Mastering", {"trelmomastering", nullptr}},
};

} // namespace

QString ParentHost::parentProcessPath()
{
    const pid_t parent = ::getppid();
    // The parent id is 0 when the parent lives outside this process's PID namespace.
    if (parent <= 0)
        return QString();
    char target[4096];
    const QByteArray link = "/proc/" + QByteArray::number(qint64(parent)) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
    // readlink() adds no terminating zero, so the length it returns sets the end of the path.
    if (length <= 0)
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

QString ParentHost::hostNameFor(const QString& executablePath)
{
    if (executablePath.isEmpty())
        return QString();
    const QString path = executablePath.toLower();
    for (const KnownHost& host : kKnownHosts) {
        for (const char* fragment : host.fragments) {
            if (fragment && path.contains(QLatin1String(fragment)))
                return QLatin1String(host.name);
        }
    }
    return QString();
}
