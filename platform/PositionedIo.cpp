/*
 * Loops over pwrite and pread with explicit offsets, so the descriptor's own file position is
 * neither used nor moved.
 */
#include "platform/PositionedIo.h"

#include <cerrno>
#include <unistd.h>

bool writeAllAt(int fd, int64_t offset, const void* data, int64_t bytes)
{
    const char* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(fd, from, size_t(bytes), off_t(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        // After 4 of 10 bytes at offset 100, the next call writes 6 at 104.
        from += written;
        offset += written;
        bytes -= written;
    }
    return true;
}

int64_t readAllAt(int fd, int64_t offset, void* data, int64_t bytes)
{
    char* to = static_cast<char*>(data);
    int64_t done = 0;
    while (done < bytes) {
        const ssize_t got = ::pread(fd, to + done, size_t(bytes - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // An error discards the count so far, though `data` may already be partly filled.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
