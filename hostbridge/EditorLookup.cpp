/*
 * Chooses one installation among the registry's subkeys and turns its stored folder into a path.
 * FindInstalledEditor() empties the output and keeps exceptions from its caller, while
 * findEditor() does the search. That ranks the subkeys by what parseEditorVersion() reads from
 * their names, reads the winner's Location straight into the caller's buffer and, unless only the
 * folder is wanted, appends the executable there. When the winner turns out unusable the search
 * fails; the next best is not tried.
 */
#include "hostbridge/EditorLookup.h"

#include "hostbridge/Registry.h"
#include "hostbridge/TextCopy.h"

#include <climits>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSubkeyNameLimit = 511;

// Moves c past the digits so that the caller can read on from there. On failure c and value stay
// as they were.
bool readDecimal(const char*& c, int& value)
{
    if (*c < '0' || *c > '9')
        return false;
    long long number = 0;
    // The cap is tested before each multiplication, so number can't outgrow a long long. Digits
    // after the cap are still consumed, which leaves c at the end of the number.
    for (; *c >= '0' && *c <= '9'; ++c)
        number = number >= INT_MAX ? INT_MAX : number * 10 + (*c - '0');
    value = number > INT_MAX ? INT_MAX : int(number);
    return true;
}

bool isExecutableFile(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

bool findEditor(char* output, size_t outputSize, bool folderOnly)
{
    RegistryKey editorKey;
    if (!editorKey.open("HKEY_LOCAL_MACHINE", kEditorRegistryKey))
        return false;

    // The file system lists subkeys in no useful order, so the choice must
    // not depend on it: the whole version decides, then the name.
    std::string best;
    int bestMajor = INT_MIN;
    int bestMinor = INT_MIN;
    for (const std::string& name : editorKey.subkeyNames()) {
        int major = 0;
        int minor = 0;
        if (name.size() > kSubkeyNameLimit || !parseEditorVersion(name.c_str(), major, minor))
            continue;
        // Parts compare as numbers, so 5.10 beats 5.9. The names 5.1 and 5.1b tie as versions, and
        // 5.1b wins as the greater string.
        const bool newer = major != bestMajor ? major > bestMajor
            : minor != bestMinor             ? minor > bestMinor
                                             : name > best;
        if (newer) {
            best = name;
            bestMajor = major;
            bestMinor = minor;
        }
    }
    // The highest version is too old only when all are, so one test after the loop is enough.
    if (best.empty() || bestMajor < kOldestEditorMajor)
        return false;

    RegistryKey installation;
    if (!installation.openSubkey(editorKey, best) || !installation.readValue("Location", output, outputSize))
        return false;
    if (!output[0])
        return false;
    if (folderOnly)
        return true;

    // The test for an empty Location above makes output[length - 1] a valid access.
    const size_t length = strlen(output);
    if ((output[length - 1] != '/' && !appendText(output, outputSize, "/"))
        || !appendText(output, outputSize, kEditorExecutable) || !isExecutableFile(output)) {
        output[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

bool parseEditorVersion(const char* name, int& major, int& minor)
{
    const char* c = name;
    if (!readDecimal(c, major))
        return false;
    minor = 0;
    if (*c == '.') {
        ++c;
        // The result can be ignored: for "5." or "5.x" the failed read leaves minor at 0.
        readDecimal(c, minor);
    }
    return true;
}

bool FindInstalledEditor(char* output, size_t outputSize, bool folderOnly)
{
    if (outputSize == 0)
        return false;
    output[0] = '\0';
    // The caller is a C entry point of the workstation: nothing may escape.
    try {
        return findEditor(output, outputSize, folderOnly);
    } catch (...) {
        output[0] = '\0';
        return false;
    }
}
