#include "project/SampleCopy.h"

#include "core/Layer.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A write the system cuts short (the disk filled up part-way) sets no error:
// only the write of the rest gets the system's reason, which the message
// then gives instead of an unknown error.
bool writeAll(QIODevice& target, const char* bytes, qint64 count, QString* error)
{
    qint64 written = 0;
    while (written < count) {
        const qint64 step = target.write(bytes + written, count - written);
        if (step <= 0) {
            *error = step < 0 ? target.errorString() : QStringLiteral("the target takes no more bytes");
            return false;
        }
        written += step;
    }
    return true;
}

} // namespace

SampleCopy::Result SampleCopy::copy(QIODevice& source, QIODevice& target, qint64 bytes, QString* error)
{
    std::vector<char> buffer(size_t(qBound<qint64>(0, bytes, BufferBytes)));
    qint64 left = bytes;
    while (left > 0) {
        const qint64 wanted = qMin<qint64>(left, qint64(buffer.size()));
        const qint64 got = source.read(buffer.data(), wanted);
        if (got <= 0) {
            *error = got < 0 ? source.errorString() : QStringLiteral("the file ends early");
            return Result::SourceFailed;
        }
        if (!writeAll(target, buffer.data(), got, error))
            return Result::TargetFailed;
        left -= got;
    }
    return Result::Copied;
}

SampleCopy::Result SampleCopy::intoSession(QIODevice& source, qint64 bytes, QString* path, QString* error)
{
    *path = Layer::newFileName();
    if (path->isEmpty()) {
        *error = QStringLiteral("no usable session folder");
        return Result::TargetFailed;
    }
    QFile target(*path);
    Result result = Result::TargetFailed;
    // Not WriteOnly, which truncates: the file is new and empty, and some
    // file systems write a truncated file back whole as it is closed.
    if (!target.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        *error = target.errorString();
    else
        result = copy(source, target, bytes, error);
    target.close();
    if (result == Result::Copied && target.error() != QFileDevice::NoError) {
        *error = target.errorString();
        result = Result::TargetFailed;
    }
    if (result != Result::Copied) {
        QFile::remove(*path);
        path->clear();
    }
    return result;
}

bool SampleCopy::openRegular(QFile& file, const QString& path, QString* error)
{
    // Non-blocking, so a pipe put in a file's place is refused, not waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, qt_error_string(errno));
        return false;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}
