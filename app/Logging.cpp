#include "app/Logging.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTextStream>
#include <QTime>

#include <atomic>
#include <cstdio>

namespace {

struct Logger
{
    QMutex mutex;
    QFile file;
    QTextStream stream;
    std::atomic<bool> debug{false};
};

Logger& logger()
{
    static Logger s_logger;
    return s_logger;
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    Logger& log = logger();
    const char* tag = "DEBUG\t";
    FILE* console = stdout;
    switch (type) {
    case QtDebugMsg:
        if (!log.debug.load(std::memory_order_relaxed))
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

    const QString line = QLatin1String(tag) + message + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    QMutexLocker locker(&log.mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), console);
    std::fflush(console);
    if (log.file.isOpen()) {
        log.stream << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << '\t' << line;
        log.stream.flush();
    }
}

bool setLogFile(const QString& path, bool debug)
{
    Logger& log = logger();
    QMutexLocker locker(&log.mutex);
    log.debug.store(debug, std::memory_order_relaxed);
    log.stream.setDevice(&log.file);
    log.stream.setCodec(QTextCodec::codecForName("UTF-8"));
    if (log.file.isOpen()) {
        log.stream.flush();
        log.file.close();
        if (!path.isEmpty() && QFile::copy(log.file.fileName(), path))
            QFile::remove(log.file.fileName());
    }
    log.file.setFileName(path);
    if (path.isEmpty())
        return true;
    return log.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

QString openLogFile()
{
    Logger& log = logger();
    QMutexLocker locker(&log.mutex);
    return log.file.isOpen() ? log.file.fileName() : QString();
}

bool isDebugLogging()
{
    return logger().debug.load(std::memory_order_relaxed);
}
