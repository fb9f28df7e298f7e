#pragma once

#include <string>

// Where the bundle loader lies: its library sits two folders below the
// bundle folder "<name>.aaxplugin" (in <name>.aaxplugin/Contents/x64/).

enum class BundleLookup {
    Found,
    NoFolder, // the loader's path has no '/'
    NoName,   // its folder holds no ".aaxplugin", or nothing names the bundle before it
};

// Splits the loader library's path into its folder (up to and including
// the last '/') and the bundle's name: what stands between the '/' before
// the first ".aaxplugin" of the folder and that ".aaxplugin".
BundleLookup locateBundle(const std::string& loaderPath, std::string& loaderFolder, std::string& bundleName);

// The redirection file of a bundle at the given level above the loader's
// folder: loaderFolder, "../" level times, bundleName, ".path".
std::string redirectionPath(const std::string& loaderFolder, int level, const std::string& bundleName);

// Reads the library path a redirection file names: its first line without
// the line end. False when the file can't be read or is not a regular file
// (a FIFO there would block the reader), the line is empty or longer than
// 1023 characters, or the path is not absolute (a bare name would be
// searched for in the system's library folders).
bool readRedirection(const std::string& filePath, std::string& libraryPath);
