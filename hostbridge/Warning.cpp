/*
 * Builds one cleaned line and sends it to stderr first, then to the optional log file.
 */
#include "hostbridge/Warning.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Resumes after partial and interrupted writes; other errors end it silently.
void writeWhole(int file, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(file, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        written += size_t(done);
    }
}

} // namespace

void ShowWarning(const char* message)
{
    std::string line = "Warning: ";
    // A null message counts as empty. Without the cast, UTF-8 bytes such as 0xC3 would be negative
    // where char is signed and become spaces.
    for (const char* c = message ? message : ""; *c; ++c)
        line += (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? ' ' : *c;
    line += '\n';

    writeWhole(STDERR_FILENO, line);
    const char* logPath = getenv("KORVANE_HOSTBRIDGE_WARNINGS");
    if (!logPath || !*logPath)
        return;
    // O_APPEND puts each write at the file's current end, so several writers don't overwrite one
    // another.
    const int log = open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (log < 0)
        return;
    writeWhole(log, line);
    close(log);
}
