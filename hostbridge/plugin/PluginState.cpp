#include "hostbridge/plugin/PluginState.h"

#include "hostbridge/TextCopy.h"

#include <cstdlib>
#include <cstring>

namespace {

PluginState s_pluginState;

constexpr const char* kWavFileName = "ProTools_Data.wav";

} // namespace

PluginState& pluginState()
{
    return s_pluginState;
}

void fillTempPaths(PluginState& state)
{
    const char* folder = getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    const size_t length = strlen(folder);
    if (!copyText(state.tempFolder, sizeof state.tempFolder, folder)
        || (folder[length - 1] != '/' && !appendText(state.tempFolder, sizeof state.tempFolder, "/"))
        || !copyText(state.wavPath, sizeof state.wavPath, state.tempFolder)
        || !appendText(state.wavPath, sizeof state.wavPath, kWavFileName)) {
        state.tempFolder[0] = '\0';
        state.wavPath[0] = '\0';
    }
}
