/*
 * Both functions share one bounds check, as copyText() empties the target and then appends.
 */
#include "hostbridge/TextCopy.h"

#include <cstring>

bool copyText(char* target, size_t targetSize, const char* source)
{
    if (targetSize == 0)
        return false;
    target[0] = '\0';
    return appendText(target, targetSize, source);
}

bool appendText(char* target, size_t targetSize, const char* source)
{
    if (targetSize == 0)
        return false;
    const size_t used = strnlen(target, targetSize);
    const size_t length = strlen(source);
    // used == targetSize means the target holds no NUL. With 8 bytes and 5 used, 2 more characters
    // fit.
    if (used == targetSize || length >= targetSize - used) {
        target[0] = '\0';
        return false;
    }
    memcpy(target + used, source, length + 1);
    return true;
}
