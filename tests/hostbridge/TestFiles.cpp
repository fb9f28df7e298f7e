/*
 * Wraps the POSIX file calls the test programs need, reporting failure through an empty or false
 * result instead of an error code; makeFolders reports nothing.
 */
#include "tests/hostbridge/TestFiles.h"

#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string makeTempFolder()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostbridge.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable copy with its end mark.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void makeFolders(const std::string& path)
{
    // Starts past a leading slash: "/a/b" makes "/a", then "/a/b". For a folder that exists mkdir
    // just fails, which is ignored.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}

bool writeFile(const std::string& path, const std::string& content, mode_t mode)
{
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (file < 0)
        return false;
    const bool written = write(file, content.data(), content.size()) == ssize_t(content.size());
    // open applies the umask and ignores mode for an existing file, so the mode is set here.
    const bool moded = fchmod(file, mode) == 0;
    close(file);
    return written && moded;
}

std::string readFile(const std::string& path)
{
    std::string content;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    for (ssize_t got; file >= 0 && (got = read(file, chunk, sizeof chunk)) > 0;)
        content.append(chunk, size_t(got));
    if (file >= 0)
        close(file);
    return content;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    // lstat doesn't follow links, so a link counts even when its target is missing.
    return lstat(path.c_str(), &info) == 0;
}
