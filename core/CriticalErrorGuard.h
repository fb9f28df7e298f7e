#pragma once

#include <QString>

// The crash guard (platform/CrashGuard.h) as this program uses it around
// code that a faulty driver or shell extension may crash: the application
// property "errormessage" takes the message, and a SIGSEGV, SIGILL or SIGABRT
// while the guard is in force logs "CRITICAL\t" + "code <signal>: <message>"
// on stderr and restarts the program's own executable with
// "-criticalerror", the signal number and the message, then exits with 1.
//
// The object form gives the three signals their default handling back when
// it goes, also when an exception leaves its scope. GUI thread only; one
// guard at a time (a new one replaces the one in force).
class CriticalErrorGuard
{
public:
    explicit CriticalErrorGuard(const QString& message);
    ~CriticalErrorGuard();
    CriticalErrorGuard(const CriticalErrorGuard&) = delete;
    CriticalErrorGuard& operator=(const CriticalErrorGuard&) = delete;

    // Sets "errormessage" and installs the guard; a guard that cannot be
    // installed (no application, no handler) is logged as a warning.
    static void install(const QString& message);
    // The default handling of the three signals again.
    static void remove();
};
