#pragma once

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include <atomic>

// The program's one message handler, for every Qt message of the process.
//
// Each message becomes one line: a tag ("DEBUG\t", "INFO\t", "WARNING\t",
// "CRITICAL\t", "FATAL\t"), the text and "\n". The line goes to the console
// (debug and info to standard output, the rest to standard error) as UTF-8,
// and, while a log file is open, to the log file with the local time
// "HH:mm:ss.zzz" and a tab in front; both are flushed after every line.
// Debug messages are dropped entirely unless debug logging is on. Writers
// are serialised, so lines of concurrent threads never interleave.
//
// messageHandler may be called from any thread. setLogFile runs on the GUI
// thread during start-up.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Sets debug logging on or off and moves the log to `path`: a log file that
// is open is closed and, when `path` is not empty, copied to `path` and
// removed once the copy succeeded (a failed copy leaves it where it was).
// Then `path` is opened for appending; a new log file is readable by its
// owner only (it holds file paths). True when `path` is empty or could be
// opened.
bool setLogFile(const QString& path, bool debug);

// Closes the log file and removes it when nothing was written to it, so a
// start that only hands its files over leaves no empty log to crowd out the
// real ones.
void closeLogFile();

// The path of the open log file; empty when none is open.
QString openLogFile();

// Whether debug lines are written; set by setLogFile. One relaxed load, so a
// dropped debug line costs next to nothing.
extern std::atomic<bool> s_debugLogging;
inline bool isDebugLogging()
{
    return s_debugLogging.load(std::memory_order_relaxed);
}

// A debug line that names where it comes from, "main+142 text": `where` is
// the function ("main", "MainWindow::sessionImport"), then "+", the source
// line and a blank. Costs one flag test when debug logging is off.
#define LOG_DEBUG(where)                                                                          \
    if (!isDebugLogging()) {                                                                      \
    } else                                                                                        \
        qDebug().noquote().nospace() << (where) << '+' << __LINE__ << ' '

// The same with a fixed number in place of the source line, for the lines
// whose number readers of the log rely on ("MainWindow::MainWindow+45
// loading plugins...").
#define LOG_DEBUG_AT(where, number)                                                               \
    if (!isDebugLogging()) {                                                                      \
    } else                                                                                        \
        qDebug().noquote().nospace() << (where) << '+' << (number) << ' '
