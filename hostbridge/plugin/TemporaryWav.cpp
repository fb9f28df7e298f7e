#include "hostbridge/plugin/TemporaryWav.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the folder of path and writes the file's name into name; -1 when
// the folder is not one this user alone controls.
int openOwnFolder(const char* path, bool create, std::string& name)
{
    const char* slash = path ? strrchr(path, '/') : nullptr;
    if (!slash || !slash[1])
        return -1;
    name = slash + 1;
    // Without a trailing '/': with one, the last name would be resolved
    // even when it is a link, O_NOFOLLOW or not.
    const std::string folderPath = slash == path ? std::string("/") : std::string(path, size_t(slash - path));
    if (create && mkdir(folderPath.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat info {};
    bool usable = fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
    if (usable && (info.st_mode & 0077) != 0)
        usable = create ? fchmod(folder, 0700) == 0 : (info.st_mode & 0022) == 0;
    if (!usable) {
        close(folder);
        return -1;
    }
    return folder;
}

} // namespace

FILE* createTemporaryWav(const char* path)
{
    std::string name;
    const int folder = openOwnFolder(path, true, name);
    if (folder < 0)
        return nullptr;
    if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
        close(folder);
        return nullptr;
    }
    const int file = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folder);
    if (file < 0)
        return nullptr;
    FILE* stream = fdopen(file, "w+b");
    if (!stream)
        close(file);
    return stream;
}

FILE* openTemporaryWav(const char* path)
{
    std::string name;
    const int folder = openOwnFolder(path, false, name);
    if (folder < 0)
        return nullptr;
    // O_NONBLOCK: a FIFO of that name must not hang the offline thread.
    const int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(folder);
    if (file < 0)
        return nullptr;
    struct stat info {};
    FILE* stream = fstat(file, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(file, "rb") : nullptr;
    if (!stream)
        close(file);
    return stream;
}
