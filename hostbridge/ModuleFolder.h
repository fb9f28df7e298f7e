#pragma once

#include <cstddef>

// Writes the folder of the library (or program) that holds this code, up to
// and including the last '/' of its file path, into output (outputSize bytes,
// NUL included). False, with output empty, when the path can't be had, has
// no '/', or does not fit.
bool GetModuleFolder(char* output, size_t outputSize);
