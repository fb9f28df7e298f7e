#pragma once

#include <cstddef>

// The registry key of the editor's installations, under HKEY_LOCAL_MACHINE.
// Each installation is a subkey named after its version ("5.1") whose value
// "Location" holds the installation folder.
constexpr const char* kEditorRegistryKey = "SOFTWARE\\Wow6432Node\\TRELMO\\Korvane Pro";

// The editor's executable inside an installation folder.
constexpr const char* kEditorExecutable = "bin/Korvane";

// The oldest major version that serves the host bridge.
constexpr int kOldestEditorMajor = 4;

// Finds the newest installed editor of version 4 or later: the installation
// subkey with the highest (major, minor) version, equal versions going to the
// name that sorts last. With folderOnly it writes that installation's
// "Location" as stored; otherwise it writes Location, a '/' when Location does
// not end with one, and "bin/Korvane", and succeeds only when that names an
// existing executable file. Returns false, with output empty, when no such
// installation exists, Location is empty or unreadable, or the result does not
// fit outputSize bytes.
bool FindInstalledEditor(char* output, size_t outputSize, bool folderOnly);

// Reads an installation subkey name the way the editor's installer writes
// versions: a decimal major, optionally '.' and a decimal minor (0 when
// absent); anything may follow. False when the name does not begin with a
// digit. Numbers too large for an int saturate.
bool parseEditorVersion(const char* name, int& major, int& minor);
