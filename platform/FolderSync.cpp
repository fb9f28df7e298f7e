/*
 * Cuts the folder out of the path, opens it read-only and calls fsync on that descriptor, which
 * closes itself on return.
 */
#include "platform/FolderSync.h"

#include "platform/FileDescriptor.h"

#include <string>
#include <fcntl.h>

bool syncFolderOf(const char* path)
{
    const std::string name(path);
    const std::string::size_type slash = name.find_last_of('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : name.substr(0, slash);
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.isValid() && ::fsync(fd.get()) == 0;
}
