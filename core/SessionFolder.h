#pragma once

#include <QString>

// The folder that holds this session's files (the layers' raw sample files,
// project backups), and the safe creation of new files in it.
//
// The folder is the application property "sessionpath" when it is set, else
// defaultPath(). Every function may be called from any thread.
class SessionFolder
{
public:
    // The session folder, created (mode 0700) when missing. Empty when it
    // cannot be made; `error`, when given, then says why.
    static QString path(QString* error = nullptr);

    // The temporary folder + "/" + the "vendor" property + "-" + the user id,
    // created with mode 0700. When that path exists but is not a folder of
    // this user (another user's folder, a link), it is refused with a logged
    // warning and a folder below the user's cache folder is used instead.
    static QString defaultPath();

    // Creates a new empty file in `folder` named prefix + random hexadecimal
    // digits + suffix, exclusively (it did not exist before) and with mode
    // 0600; the name is drawn again on a clash. Returns the file descriptor,
    // open for reading and writing, which the caller closes, and its path in
    // `path`; -1 on failure, with the reason in `error`.
    static int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                                QString* path, QString* error);
};
