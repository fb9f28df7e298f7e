/*
 * Maps registry lookups onto folders and files. A key is no more than its folder's path in
 * m_folder: open() builds it from the root, hive and path, openSubkey() extends a parent's, and
 * subkeyNames() and readValue() look inside it. An empty m_folder means the key is not open, so
 * both openers clear it first and set it once the folder is known to exist. No descriptor is held
 * between calls, so a folder removed later makes the key look empty.
 */
#include "hostbridge/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool RegistryKey::open(const char* hive, const char* path)
{
    m_folder.clear();
    const char* root = getenv("KORVANE_REGISTRY_ROOT");
    if (!root || !*root)
        return false;
    std::string folder = std::string(root) + '/' + hive + '/';
    for (const char* c = path; *c; ++c)
        folder += *c == '\\' ? '/' : *c;
    if (!isFolder(folder))
        return false;
    m_folder = folder;
    return true;
}

bool RegistryKey::openSubkey(const RegistryKey& parent, const std::string& name)
{
    // This runs before parent is read, so parent must be another object: a key passed as its own
    // parent would count as closed.
    m_folder.clear();
    // A name must be a single path component; a slash or ".." would reach a folder that is not a
    // direct child.
    if (!parent.isOpen() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    const std::string folder = parent.m_folder + '/' + name;
    if (!isFolder(folder))
        return false;
    m_folder = folder;
    return true;
}

std::vector<std::string> RegistryKey::subkeyNames() const
{
    std::vector<std::string> names;
    DIR* folder = isOpen() ? opendir(m_folder.c_str()) : nullptr;
    if (!folder)
        return names;
    while (const dirent* entry = readdir(folder)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
            continue;
        // Flag 0 follows symbolic links, so a link to a folder counts as a subkey, just as
        // isFolder() accepts it.
        struct stat info {};
        if (fstatat(dirfd(folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
            names.emplace_back(entry->d_name);
    }
    closedir(folder);
    return names;
}

bool RegistryKey::readValue(const char* name, char* target, size_t targetSize) const
{
    if (targetSize == 0)
        return false;
    target[0] = '\0';
    if (!isOpen())
        return false;
    // O_NONBLOCK: a value that is a FIFO must not hang the caller.
    const int file = ::open((m_folder + '/' + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0)
        return false;
    struct stat info {};
    size_t length = 0;
    bool ended = false;
    if (fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
        // read() may deliver less than asked, so this goes on until end of file, an error or a
        // full buffer. Only end of file sets ended, which keeps a failed read from passing as a
        // short value.
        while (length < targetSize) {
            const ssize_t got = read(file, target + length, targetSize - length);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ended = got == 0;
                break;
            }
            length += size_t(got);
        }
    }
    close(file);
    // A stored NUL settles the text whatever follows it. Without one, the file must have ended
    // with a byte to spare: for targetSize 4, "abc" fits, but "abcd" fills the buffer and fails.
    const void* nul = memchr(target, '\0', length);
    if (nul)
        return true;
    if (ended && length < targetSize) {
        target[length] = '\0';
        return true;
    }
    target[0] = '\0';
    return false;
}
