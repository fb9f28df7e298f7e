#pragma once

#include <cstddef>

// Bounded text copies into fixed buffers. A text that does not fit whole is
// never cut: the call fails and leaves the buffer empty, so a path that does
// not fit is simply not found.

// Copies source into target (targetSize bytes, room for the NUL included).
bool copyText(char* target, size_t targetSize, const char* source);

// Appends source to the NUL-terminated text already in target.
bool appendText(char* target, size_t targetSize, const char* source);
