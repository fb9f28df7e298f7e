/*
 * Receives Qt's messages, turns each into a tagged line and writes it to the console and, if one
 * is open, to a log file. One Logger object holds the file, its path and a cached clock text, and
 * its mutex is taken by every function that touches them. The debug flag lies outside as an
 * atomic, so it can be tested without the lock.
 */
#include "app/Logging.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::atomic<bool> s_debugLogging{false};

namespace {

struct Logger
{
    // Guards all the other members. It is not recursive, so code that holds it must not send a Qt
    // message: the handler would wait for its own thread.
    QMutex mutex;
    QFile file;
    // The open file's path: a file opened from a descriptor has no name.
    QString path;
    // The local "HH:mm:ss" of the second `second`: reading the local time
    // zone on every line would cost more than the rest of the line.
    qint64 second = -1;
    QByteArray secondText;
};

// Never destroyed: destructors of other static objects may still log while
// the process ends.
Logger& logger()
{
    static Logger& s_logger = *new Logger;
    return s_logger;
}

// "HH:mm:ss.zzz\t" of the local time now. Called with the mutex held.
QByteArray timeStamp(Logger& log)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = now / 1000;
    if (second != log.second) {
        log.second = second;
        log.secondText =
            QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("HH:mm:ss")).toLatin1();
    }
    const int milliseconds = int(now % 1000);
    // The digits are cut out by division: 123 gives '1', 12 % 10 = '2' and '3'. The array has no
    // closing zero, hence the explicit length below.
    const char fraction[] = {'.', char('0' + milliseconds / 100), char('0' + milliseconds / 10 % 10),
                             char('0' + milliseconds % 10), '\t'};
    return log.secondText + QByteArray(fraction, int(sizeof(fraction)));
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    Logger& log = logger();
    const char* tag = "DEBUG\t";
    FILE* console = stdout;
    switch (type) {
    case QtDebugMsg:
        // Leaves before the line is built or the lock is taken.
        if (!isDebugLogging())
            return;
        break;
    case QtInfoMsg:
        tag = "INFO\t";
        break;
    case QtWarningMsg:
        tag = "WARNING\t";
        console = stderr;
        break;
    case QtCriticalMsg:
        tag = "CRITICAL\t";
        console = stderr;
        break;
    case QtFatalMsg:
        tag = "FATAL\t";
        console = stderr;
        break;
    }

    // Built before locking, so other threads wait only for the output itself.
    const QString line = QLatin1String(tag) + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    QMutexLocker locker(&log.mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), console);
    std::fflush(console);
    if (log.file.isOpen()) {
        log.file.write(timeStamp(log) + bytes);
        // Qt ends the process once the handler returns from a fatal message; flushing here gets
        // that line out of the program's buffer first.
        log.file.flush();
    }
}

bool setLogFile(const QString& path, bool debug)
{
    Logger& log = logger();
    QMutexLocker locker(&log.mutex);
    s_debugLogging.store(debug, std::memory_order_relaxed);
    if (log.file.isOpen()) {
        log.file.close();
        // QFile::copy() never overwrites, so when `path` already exists the old log stays in place
        // and the new lines are appended to the existing file.
        if (!path.isEmpty() && QFile::copy(log.path, path))
            QFile::remove(log.path);
    }
    log.path.clear();
    if (path.isEmpty())
        return true;
    // Opened by descriptor so that the owner-only mode applies from the moment of creation; a file
    // that already exists keeps its permissions. O_CLOEXEC keeps the descriptor out of programs
    // started later.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // The previous log is closed by now, so after a failure lines go to the console only, while
    // the new debug setting stays in force.
    if (descriptor < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; only a failed open leaves that to
    // the call below.
    if (log.file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text,
                      QFileDevice::AutoCloseHandle)) {
        log.path = path;
        return true;
    }
    ::close(descriptor);
    return false;
}

void closeLogFile()
{
    Logger& log = logger();
    QMutexLocker locker(&log.mutex);
    if (!log.file.isOpen())
        return;
    // The size includes what an appended file held before, so an older log with content is not
    // removed.
    const bool empty = log.file.size() == 0;
    log.file.close();
    if (empty)
        QFile::remove(log.path);
    log.path.clear();
}

QString openLogFile()
{
    Logger& log = logger();
    QMutexLocker locker(&log.mutex);
    return log.file.isOpen() ? log.path : QString();
}
