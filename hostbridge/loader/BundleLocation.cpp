/*
 * Derives the bundle's name from the loader's path and reads the files that point to another
 * library. locateBundle() yields a folder and a name, redirectionPath() joins them into a file
 * path, and readRedirection() takes the library's path from that file. The first two only handle
 * text and touch no file.
 */
#include "hostbridge/loader/BundleLocation.h"

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kBundleSuffix = ".aaxplugin";
constexpr size_t kLongestLine = 1023;

} // namespace

BundleLookup locateBundle(const std::string& loaderPath, std::string& loaderFolder, std::string& bundleName)
{
    loaderFolder.clear();
    bundleName.clear();
    const size_t lastSlash = loaderPath.rfind('/');
    if (lastSlash == std::string::npos)
        return BundleLookup::NoFolder;
    const std::string folder = loaderPath.substr(0, lastSlash + 1);
    // Only the folder is searched, so a suffix in the library's own file name doesn't count.
    // "/p/Loom.aaxplugin/Contents/x64/l.so" gives the name "Loom".
    const size_t suffix = folder.find(kBundleSuffix);
    if (suffix == std::string::npos)
        return BundleLookup::NoName;
    const size_t slashBefore = folder.rfind('/', suffix);
    if (slashBefore == std::string::npos)
        return BundleLookup::NoName;
    loaderFolder = folder;
    bundleName = folder.substr(slashBefore + 1, suffix - slashBefore - 1);
    return BundleLookup::Found;
}

std::string redirectionPath(const std::string& loaderFolder, int level, const std::string& bundleName)
{
    std::string path = loaderFolder;
    // The file system resolves the steps: from /p/Loom.aaxplugin/Contents/x64/, level 2 leads to
    // /p/Loom.aaxplugin/Loom.path.
    for (int i = 0; i < level; ++i)
        path += "../";
    return path + bundleName + ".path";
}

bool readRedirection(const std::string& filePath, std::string& libraryPath)
{
    libraryPath.clear();
    // O_NONBLOCK: a FIFO of that name must not hang the workstation's scan.
    const int descriptor = open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat info {};
    // After fdopen() succeeds the stream owns the descriptor and fclose() closes both; before that
    // it must be closed by hand.
    FILE* file = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(descriptor, "r") : nullptr;
    if (!file) {
        close(descriptor);
        return false;
    }
    char line[kLongestLine + 3]; // the line, "\r\n" and the NUL
    const bool read = fgets(line, sizeof line, file) != nullptr;
    // A last line without a newline is complete if end of file was reached; otherwise the buffer
    // filled up first.
    const bool ended = read && (strchr(line, '\n') || feof(file));
    fclose(file);
    if (!read)
        return false;
    size_t length = strcspn(line, "\r\n");
    // A line that did not end within the limit is not cut to another path.
    if (!ended || length > kLongestLine || length == 0 || line[0] != '/')
        return false;
    libraryPath.assign(line, length);
    return true;
}
