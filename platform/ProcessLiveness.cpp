#include "platform/ProcessLiveness.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

std::string executableLink(const std::string& process)
{
    return "/proc/" + process + "/exe";
}

// The link's target, without the " (deleted)" the kernel appends once the
// file was replaced, so a running instance of a rebuilt program still counts.
std::string linkTarget(const std::string& link)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    std::string target(buffer, size_t(length));
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    return target;
}

bool sameExecutable(const std::string& process)
{
    const std::string own = executableLink("self");
    const std::string other = executableLink(process);
    struct stat ownFile {};
    struct stat otherFile {};
    if (::stat(own.c_str(), &ownFile) == 0 && ::stat(other.c_str(), &otherFile) == 0
        && ownFile.st_dev == otherFile.st_dev && ownFile.st_ino == otherFile.st_ino)
        return true;
    const std::string ownPath = linkTarget(own);
    return !ownPath.empty() && ownPath == linkTarget(other);
}

} // namespace

bool isOwnProgramRunning(long long processId)
{
    // pid_t is narrower than the ids a file may hold: anything beyond it names no process.
    if (processId <= 0 || processId > INT_MAX)
        return false;
    const pid_t pid = pid_t(processId);
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    return sameExecutable(std::to_string(processId));
}
