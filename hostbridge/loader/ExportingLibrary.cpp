#include "hostbridge/loader/ExportingLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace {

bool endsWith(const char* name, const char* suffix)
{
    const size_t length = strlen(name);
    const size_t suffixLength = strlen(suffix);
    return length > suffixLength && !strcmp(name + length - suffixLength, suffix);
}

} // namespace

void* loadExport(const char* path, const char* exportName)
{
    // The dynamic loader opens the path as it is: a FIFO would hang the
    // workstation's plug-in scan until some writer came.
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    void* found = dlsym(library, exportName);
    if (!found)
        dlclose(library);
    return found;
}

void* FindExportingLibrary(const char* folder, const char* exportName)
{
    DIR* listing = opendir(folder);
    if (!listing)
        return nullptr;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (endsWith(entry->d_name, ".so"))
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    // The file system lists in no useful order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (void* found = loadExport((folder + name).c_str(), exportName))
            return found;
    }
    return nullptr;
}
