#pragma once

#include <QString>
#include <QtGlobal>

class QFile;
class QIODevice;

// Sample bytes streamed between files through one buffer of at most
// 1,000,000 bytes, every read and write checked. Always a plain copy: no
// block is shared with the source, so writing a mapped copy never needs new
// space later (which a full disk would turn into a fault). Any thread.
class SampleCopy
{
public:
    static constexpr qint64 BufferBytes = 1000000;

    enum class Result { Copied, SourceFailed, TargetFailed };

    // Copies `bytes` bytes from the source's current position to the
    // target's. SourceFailed when the source gives fewer (it ends early or
    // fails), TargetFailed when the target takes fewer; `error` says why.
    static Result copy(QIODevice& source, QIODevice& target, qint64 bytes, QString* error);

    // A new sample file of the session folder holding the next `bytes` bytes
    // of `source`; its path in `path`. On failure the new file is removed.
    static Result intoSession(QIODevice& source, qint64 bytes, QString* path, QString* error);

    // Opens an existing regular file for reading, following links. Anything
    // else (missing, a folder, a pipe or a device) is refused at once,
    // without waiting on it. The file's name stays empty.
    static bool openRegular(QFile& file, const QString& path, QString* error);
};
