#pragma once

#include <QSettings>

// The platform's settings store (an INI file here) whose writes are checked.
// QSettings rewrites its file through a save file whose commit ignores a
// failed last buffered write: a full disk or a file size limit leaves a cut
// file in place of the old one, and QSettings reports no error. save() keeps
// the file it is about to replace by a second hard link (which takes no
// space) beside the file's path as given, lets QSettings write, reads the
// file back under a name of its own and, when it does not hold every key of
// the store with its value (and a rewritten file its last line whole), puts
// the kept file back.
//
// Every write of this object goes through save(): a call of it, the update
// QSettings posts itself after a change, and the destructor; those two log a
// failure as a warning. A plain QSettings object open on the same file
// writes unchecked. On a file system without hard links (or a settings file
// linked into another file system) nothing is kept and the file is not read
// back: the write is then QSettings' own. GUI thread only.
class GuardedSettings : public QSettings
{
public:
    // The store of `application` of `organization` in the user's scope.
    GuardedSettings(const QString& organization, const QString& application);
    ~GuardedSettings() override;
    GuardedSettings(const GuardedSettings&) = delete;
    GuardedSettings& operator=(const GuardedSettings&) = delete;

    // Writes the changes not written yet and checks the file. True when the
    // file holds the store. False when it could not be written, or was
    // written short and the previous file is back in its place byte for
    // byte (a file that did not exist before is removed again); `error`,
    // when given, then says why. Keys are compared in the group open, when
    // one is.
    bool save(QString* error = nullptr);

    // Writing goes through save().
    void sync() = delete;

    // Removes what writes of the store by processes that are gone left
    // beside its file, once no live process holds the lock every write takes
    // (the file's path as given + ".lock"; else it does nothing): the lock
    // itself when its holder is gone, and the second links save() makes,
    // beside the file's path as given (a symbolic link is not followed into
    // another folder): its name + ".kept(" or ".check(" + 40 hexadecimal
    // digits that begin with processMark() + ")", when the process they name
    // no longer runs and no process holds them open. A kept link that is no
    // longer the file itself holds the content from before a write that was
    // stopped: it is let go only when the file it gave way to ends with a
    // whole line, and otherwise left for the user. Nothing else is removed:
    // a save file QSettings left (the name + "." + six letters or digits, on
    // a file system without unnamed files) names no maker and stays, like
    // any copy of the user's. Meant for start-up.
    void removeLeftovers();

protected:
    bool event(QEvent* event) override;

private:
    enum class Check { Holds, Lacks, Unreadable };

    // The file that writes replace: the one a symbolic link points to.
    QString storedPath() const;

    void saveOrWarn();
    // Reads the file at `path` back through a second link and compares it
    // with the store; Unreadable (with errno in `readError`) when no link
    // can be made. A rewritten file must also end with a whole line.
    Check readBack(const QByteArray& path, bool rewritten, int* readError);
    // Whether the file at `copy` holds every key of the store, in the group
    // open, with its value.
    bool holds(const QString& copy, bool lastLineWhole);
};
