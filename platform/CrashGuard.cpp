#include "platform/CrashGuard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

const int s_signals[CrashGuardSignalCount] = {SIGSEGV, SIGILL, SIGABRT};

// Everything one signal's handling writes and runs, built before the guard
// is installed: the handler allocates nothing and formats nothing.
struct PreparedSignal
{
    int signal = 0;
    std::string line;
    std::string number;
    char* arguments[5] = {};
};

struct Prepared
{
    std::string program;
    std::string flag = "-criticalerror";
    std::string message;
    int logDescriptor = -1;
    PreparedSignal signals[CrashGuardSignalCount];
};

std::unique_ptr<Prepared> s_prepared;
std::atomic<const Prepared*> s_active{nullptr};

void writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// fork() runs the process's fork handlers, which may take locks that the
// crashed code holds; the child only needs to exec.
pid_t forkForExec()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return ::_Fork();
#else
    return ::fork();
#endif
}

bool setHandler(int signal, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return ::sigaction(signal, &action, nullptr) == 0;
}

std::unique_ptr<Prepared> prepare(const CrashRestart& restart)
{
    auto prepared = std::make_unique<Prepared>();
    prepared->program = restart.program;
    prepared->message = restart.message;
    prepared->logDescriptor = restart.logDescriptor;
    for (int i = 0; i < CrashGuardSignalCount; ++i) {
        PreparedSignal& entry = prepared->signals[i];
        entry.signal = s_signals[i];
        entry.number = std::to_string(entry.signal);
        entry.line = restart.logPrefix + "code " + entry.number + ": " + restart.message + "\n";
        entry.arguments[0] = prepared->program.data();
        entry.arguments[1] = prepared->flag.data();
        entry.arguments[2] = entry.number.data();
        entry.arguments[3] = prepared->message.data();
        entry.arguments[4] = nullptr;
    }
    return prepared;
}

} // namespace

extern "C" void criticalSignalHandler(int signal)
{
    const Prepared* prepared = s_active.load();
    const PreparedSignal* entry = nullptr;
    if (prepared) {
        for (const PreparedSignal& candidate : prepared->signals) {
            if (candidate.signal == signal)
                entry = &candidate;
        }
    }
    if (!entry)
        ::_exit(1);
    if (prepared->logDescriptor >= 0)
        writeAll(prepared->logDescriptor, entry->line.data(), entry->line.size());
    if (forkForExec() == 0) {
        // Its own session, so the new instance outlives the crashed one's
        // terminal and process group.
        ::setsid();
        ::execv(prepared->program.c_str(), entry->arguments);
        ::_exit(127);
    }
    ::_exit(1);
}

bool installCrashGuard(const CrashRestart& restart)
{
    removeCrashGuard();
    if (restart.program.empty())
        return false;
    s_prepared = prepare(restart);
    s_active.store(s_prepared.get());
    for (int signal : s_signals) {
        // One shot: a fault inside the handler ends the process the default way.
        if (!setHandler(signal, &criticalSignalHandler, SA_RESETHAND)) {
            removeCrashGuard();
            return false;
        }
    }
    return true;
}

void removeCrashGuard()
{
    for (int signal : s_signals)
        setHandler(signal, SIG_DFL, 0);
    s_active.store(nullptr);
    s_prepared.reset();
}

const int* crashGuardSignals()
{
    return s_signals;
}
