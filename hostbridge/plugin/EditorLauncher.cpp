#include "hostbridge/plugin/EditorLauncher.h"

#include <atomic>
#include <cerrno>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::atomic<EditorStarter> s_starter { nullptr };

void reapLater(pid_t child)
{
    try {
        std::thread([child] {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the ended editor stays a zombie until this
        // process ends; that is all it costs.
    }
}

bool spawnEditor(const char* const arguments[])
{
    pid_t child = 0;
    // posix_spawn takes char* const[] for historical reasons; it does not
    // modify the texts.
    if (posix_spawn(&child, arguments[0], nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
        return false;
    reapLater(child);
    return true;
}

} // namespace

bool startEditor(const char* const arguments[])
{
    if (!arguments || !arguments[0] || !arguments[0][0])
        return false;
    const EditorStarter starter = s_starter.load();
    return starter ? starter(arguments) : spawnEditor(arguments);
}

void setEditorStarterForTesting(EditorStarter starter)
{
    s_starter.store(starter);
}
