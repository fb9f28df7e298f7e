#include "core/SaveFileCommit.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

bool commitSaveFile(QSaveFile& file, QString* error)
{
    QString reason;
    if (!file.flush())
        reason = file.errorString();
    // The commit syncs too but ignores a failure, which would let a file that
    // never reached the disk replace the old one.
    else if (::fsync(file.handle()) != 0)
        reason = qt_error_string(errno);
    if (reason.isEmpty()) {
        if (file.commit())
            return true;
        reason = file.errorString();
    } else {
        file.cancelWriting();
        file.commit(); // removes the temporary file now, not when the object goes
    }
    if (error)
        *error = reason;
    return false;
}
