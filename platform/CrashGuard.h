#pragma once

#include <string>

// A guard around code that may crash the process for reasons outside the
// program (native file dialogs and their shell extensions, graphics drivers):
// while it is in force, SIGSEGV, SIGILL and SIGABRT run criticalSignalHandler,
// which writes one prepared log line, starts the program again, detached,
// with the arguments "-criticalerror", the signal number and the message, and
// ends the process with status 1.
//
// Everything the handler needs (the line and the command of each signal) is
// prepared by installCrashGuard, so the handler itself only calls
// async-signal-safe functions: write, a fork without fork handlers, setsid,
// execv and _exit. A second signal while the handler runs gets the default
// handling.
//
// Install and remove on one thread (the GUI thread); not while a guarded
// signal may be handled.

// What the guard does when a guarded signal arrives.
struct CrashRestart
{
    // The executable started again (an absolute path; no search, no shell).
    std::string program;
    // The text after the signal number, in the log line and as the last
    // argument of the restart.
    std::string message;
    // Written before "code <signal>: <message>" and the line end.
    std::string logPrefix;
    // Where the line goes; -1 writes none.
    int logDescriptor = 2;
};

// Prepares the restart and installs the handler for the three signals,
// replacing a guard in force. False, with the default handling restored,
// when a handler cannot be installed or the program is empty.
bool installCrashGuard(const CrashRestart& restart);

// Gives the three signals their default handling back.
void removeCrashGuard();

// The signals the guard catches, in this order: SIGSEGV, SIGILL, SIGABRT.
constexpr int CrashGuardSignalCount = 3;
const int* crashGuardSignals();

// The handler installed for the guarded signals. Runs only with a prepared
// restart; a signal it was not prepared for ends the process with status 1.
extern "C" void criticalSignalHandler(int signal);
