#pragma once

#include <QFile>

// A file written in place of a target and put there only whole, as QSaveFile
// does, whose temporary name (when it has one) tells the process that made
// it, so that a later run can tell a save file a killed run left from a file
// of the user's that merely looks like one.
//
// The new content is written to a file in the target's folder (the folder of
// the file a symbolic link at the target leads to, which is the file
// replaced; the link stays). Where the file system has unnamed files it has
// no name until commit(), which gives it the marked name for the moment
// before it replaces the target; elsewhere it has the marked name from
// open() on. The marked name is the target's file name + ".save(" + 40
// lower-case hexadecimal digits + ")": SessionFolder::creatorDigits() and
// 16 random ones (see readMark). A new target gets the permissions a new file
// gets; an existing one keeps its own.
//
// Not committed, the new file is removed when the object goes or on
// cancelWriting(), and the target stays as it was. One thread at a time.
class MarkedSaveFile : public QFile
{
public:
    explicit MarkedSaveFile(const QString& target);
    ~MarkedSaveFile() override;
    MarkedSaveFile(const MarkedSaveFile&) = delete;
    MarkedSaveFile& operator=(const MarkedSaveFile&) = delete;

    // Creates the new file for writing; `mode` must include WriteOnly and
    // must not include Append. False with errorString() set when it cannot
    // be made (the target is a folder or not writable, the folder refuses).
    bool open(OpenMode mode) override;

    // Puts out what is still buffered, syncs it to the disk, and only then
    // renames the new file over the target. Any failure on the way (a write
    // that failed earlier, a full disk at the last buffered bytes, a failed
    // sync or rename) removes the new file and keeps the target as it was.
    // True when the target now holds everything written; otherwise false
    // with the reason in `error` (when given).
    bool commit(QString* error = nullptr);
    // Drops the new file now; the target stays as it was.
    void cancelWriting();

    // Whether the plain file name `fileName` is the marked name of a save
    // file: true with the name of the file it was to replace and its maker's
    // process id and start time (-1 when unknown), as
    // SessionFolder::creatorOf reads them.
    static bool readMark(const QString& fileName, QString* targetName, qint64* processId, qint64* startTime);

    // Whether new save files may start without a name (where the file system
    // has unnamed files; the default). Off, every save file has its marked
    // name from open() on, as on a file system without them: for tests.
    static void setUnnamedFilesUsed(bool used);

private:
    // Closing would end the writing without a decision: commit or cancel.
    using QFile::close;
    void discard();

    QString m_target;     // the file replaced: a link at the target resolved
    QByteArray m_named;   // the new file's marked name once it has one
    bool m_unnamed = false;
};
