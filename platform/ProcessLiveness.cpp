/*
 * Identifies a process by its id together with its start time, read from /proc. The same pair is
 * written as hexadecimal digits for file names and parsed back from them. A pair read back can
 * then be passed to the liveness check, where an unknown start time of -1 leaves only the id to
 * compare.
 */
#include "platform/ProcessLiveness.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/types.h>
#include <unistd.h>

namespace {

// The start time is the 22nd field of /proc/<pid>/stat; the fields after the
// command name, which may hold spaces and parentheses, begin with the 3rd.
constexpr int StartTimeField = 22;
constexpr int FirstFieldAfterName = 3;

constexpr std::string::size_type MarkDigits = 24;
constexpr std::string::size_type NameDigits = 40;

bool isProcessId(long long processId)
{
    // pid_t is narrower than the ids a file may hold: anything beyond it names no process.
    return processId > 0 && processId <= INT_MAX;
}

} // namespace

long long processStartTime(long long processId)
{
    if (!isProcessId(processId))
        return -1;
    std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return -1;
    // The last ")" ends the command name even when the name itself holds parentheses.
    const std::string::size_type nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    // Each pass overwrites `field`, so after the 20 reads from 3 to 22 it holds the start time.
    for (int number = FirstFieldAfterName; number <= StartTimeField; ++number) {
        if (!(fields >> field))
            return -1;
    }
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it.
    errno = 0;
    const long long ticks = std::strtoll(field.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && ticks >= 0 ? ticks : -1;
}

bool isWriterRunning(long long processId, long long startTime)
{
    if (!isProcessId(processId))
        return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs
    // to another user.
    if (::kill(pid_t(processId), 0) != 0 && errno != EPERM)
        return false;
    // A start time that can't be read now is -1, which matches no recorded one.
    return startTime < 0 || processStartTime(processId) == startTime;
}

std::string processMark()
{
    static const std::string s_mark = [] {
        const long long start = processStartTime(::getpid());
        char digits[MarkDigits + 1] = {};
        std::snprintf(digits, sizeof digits, "%08llx%016llx", static_cast<unsigned long long>(::getpid()),
                      start < 0 ? ~0ULL : static_cast<unsigned long long>(start));
        return std::string(digits);
    }();
    return s_mark;
}

bool readProcessMark(const std::string& digits, long long* processId, long long* startTime)
{
    // The last 16 digits are checked but not otherwise used.
    if (digits.size() != NameDigits
        || digits.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    *processId = std::strtoll(digits.substr(0, 8).c_str(), nullptr, 16);
    // Sixteen "f" exceed LLONG_MAX and so come back as -1.
    const unsigned long long start = std::strtoull(digits.substr(8, 16).c_str(), nullptr, 16);
    *startTime = start > static_cast<unsigned long long>(LLONG_MAX) ? -1 : static_cast<long long>(start);
    return true;
}
