/*
 * Walks the numbered folders of /proc, one per process, and gathers a set of device and inode
 * pairs from two sources: the memory map listing and the open descriptors. Both helpers add to the
 * caller's one set, so a file found many times appears once. A process that ends during the walk
 * or denies access adds nothing more, and the walk goes on.
 */
#include "platform/FilesInUse.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// An empty name is no number; "." and "..", which readdir also returns, fail at their first
// character.
bool isNumber(const char* name)
{
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c) {
        if (!std::isdigit(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

// Each line: address range, permissions, offset, "major:minor" in
// hexadecimal, inode (0 for memory that is no file), then the path.
void addMapped(const std::string& process, std::set<FileId>* files)
{
    std::ifstream maps(process + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device;
        unsigned long long inode = 0;
        // Inode 0 marks memory without a file, such as the heap or stack; the path is never
        // needed.
        if (!(fields >> range >> permissions >> offset >> device >> inode) || inode == 0)
            continue;
        const std::string::size_type colon = device.find(':');
        if (colon == std::string::npos)
            continue;
        const unsigned long major = std::strtoul(device.substr(0, colon).c_str(), nullptr, 16);
        const unsigned long minor = std::strtoul(device.substr(colon + 1).c_str(), nullptr, 16);
        // makedev packs the two halves as stat packs st_dev, so a file mapped and also open yields
        // the same pair: "fd:01" becomes major 253, minor 1.
        files->insert({static_cast<unsigned long long>(makedev(major, minor)), inode});
    }
}

void addOpen(const std::string& process, std::set<FileId>* files)
{
    const std::string folder = process + "/fd";
    DIR* descriptors = ::opendir(folder.c_str());
    if (!descriptors)
        return;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (!isNumber(entry->d_name))
            continue;
        // stat follows the descriptor's link to the file itself, also to
        // one whose name is gone.
        struct stat info = {};
        // Pipes, sockets and devices are left out here.
        if (::stat((folder + '/' + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files->insert({static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)});
    }
    ::closedir(descriptors);
}

} // namespace

bool filesInUse(std::set<FileId>* files)
{
    files->clear();
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return false;
    while (const dirent* entry = ::readdir(processes)) {
        if (!isNumber(entry->d_name))
            continue;
        const std::string process = std::string("/proc/") + entry->d_name;
        addMapped(process, files);
        addOpen(process, files);
    }
    ::closedir(processes);
    return true;
}
