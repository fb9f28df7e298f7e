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

    // Creates a new empty file in `folder` named prefix + creatorDigits() +
    // 16 random hexadecimal digits + suffix, exclusively (it did not exist
    // before) and with mode 0600; the name is drawn again on a clash. Returns the file descriptor,
    // open for reading and writing, which the caller closes, and its path in
    // `path`; -1 on failure, with the reason in `error`.
    // 24 hexadecimal digits that name this process: 8 of its id, then 16 of
    // its start time (see processStartTime; all "f" when it cannot be read),
    // so that a later run tells the files of a process that is gone.
    static QString creatorDigits();
    // The process of a name's hexadecimal digits as createUniqueFile makes
    // them (40 digits, lower case): true with its id and start time (-1 when
    // unknown); false for other digits, as older builds made them.
    static bool creatorOf(const QString& digits, qint64* processId, qint64* startTime);

    static int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                                QString* path, QString* error);
};
