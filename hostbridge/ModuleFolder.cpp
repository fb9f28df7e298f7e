/*
 * Asks the dynamic linker which file contains this function and keeps that file's path up to its
 * last slash.
 */
#include "hostbridge/ModuleFolder.h"

#include <cstring>

#include <dlfcn.h>

bool GetModuleFolder(char* output, size_t outputSize)
{
    if (outputSize == 0)
        return false;
    output[0] = '\0';
    Dl_info module {};
    // Any address inside this code names the module that contains it.
    if (!dladdr(reinterpret_cast<void*>(&GetModuleFolder), &module) || !module.dli_fname)
        return false;
    const char* lastSlash = strrchr(module.dli_fname, '/');
    if (!lastSlash)
        return false;
    const size_t length = size_t(lastSlash - module.dli_fname) + 1;
    // length counts the slash but not the NUL: "/a/b.so" gives 3 and needs 4 bytes, so equality
    // already fails.
    if (length >= outputSize)
        return false;
    memcpy(output, module.dli_fname, length);
    output[length] = '\0';
    return true;
}
