/*
 * Holds the one state object of the process and builds the temporary paths in it. With TMPDIR
 * "/var/tmp", tempFolder becomes "/var/tmp/" and wavPath adds the user's own folder and the file
 * name.
 */
#include "hostbridge/plugin/PluginState.h"

#include "hostbridge/TextCopy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

PluginState s_pluginState;

constexpr const char* kWavFolderPrefix = "korvane-bridge-";
constexpr const char* kWavFileName = "ProTools_Data.wav";

} // namespace

PluginState& pluginState()
{
    return s_pluginState;
}

void fillTempPaths(PluginState& state)
{
    const char* folder = getenv("TMPDIR");
    // Replacing an empty value also keeps folder[length - 1] below within the text.
    if (!folder || !*folder)
        folder = "/tmp";
    const size_t length = strlen(folder);
    char ownFolder[32];
    snprintf(ownFolder, sizeof ownFolder, "%s%lu/", kWavFolderPrefix, static_cast<unsigned long>(geteuid()));
    // The chain stops at the first text that does not fit, and both paths are then emptied, so no
    // cut path is used.
    if (!copyText(state.tempFolder, sizeof state.tempFolder, folder)
        || (folder[length - 1] != '/' && !appendText(state.tempFolder, sizeof state.tempFolder, "/"))
        || !copyText(state.wavPath, sizeof state.wavPath, state.tempFolder)
        || !appendText(state.wavPath, sizeof state.wavPath, ownFolder)
        || !appendText(state.wavPath, sizeof state.wavPath, kWavFileName)) {
        state.tempFolder[0] = '\0';
        state.wavPath[0] = '\0';
    }
}
