#pragma once

// File helpers of the host bridge's Qt-free test programs.

#include <string>

#include <sys/types.h>

// A new empty folder below $TMPDIR (else /tmp); empty when none could be made.
std::string makeTempFolder();

// Makes the folder and every missing folder above it (0700).
void makeFolders(const std::string& path);

// Writes content to path (created or truncated) and sets its mode; false
// when that fails.
bool writeFile(const std::string& path, const std::string& content, mode_t mode);

// The whole file; empty when it can't be read.
std::string readFile(const std::string& path);

bool fileExists(const std::string& path);
