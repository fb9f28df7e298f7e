#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A read-only view of the stand-in registry: a folder tree under the folder
// that $KORVANE_REGISTRY_ROOT names. The key "HKEY_LOCAL_MACHINE\A\B" is the
// folder <root>/HKEY_LOCAL_MACHINE/A/B; a key's subkeys are its subfolders and
// each of its values is a regular file named after the value that holds the
// value's text exactly (a NUL, when stored, ends the text). With the variable
// unset or empty there is no registry and every key is missing.
class RegistryKey
{
public:
    // Opens hive\path (backslash-separated) for reading; false when the key
    // does not exist.
    bool open(const char* hive, const char* path);

    // Opens a subkey of an open key; false when it does not exist.
    bool openSubkey(const RegistryKey& parent, const std::string& name);

    bool isOpen() const { return !m_folder.empty(); }

    // The names of the subkeys, in the file system's order.
    std::vector<std::string> subkeyNames() const;

    // Reads the value's text into target (targetSize bytes, NUL included).
    // False, with target empty, when the value is missing, is not a regular
    // file, or does not fit.
    bool readValue(const char* name, char* target, size_t targetSize) const;

private:
    std::string m_folder;
};
