#pragma once

#include "project/ProjectFileRules.h"

#include <QString>
#include <QStringList>

struct ProjectState;

// The session backups: while the program runs, each open project has an XML
// project document in the session folder that names its layers' own sample
// files, rewritten whole after every step, so that a crash loses at most the
// step in progress; a later run recovers the backups whose writer is gone.
// GUI thread only; the syncing of a backup may run on a thread of its own.
class SessionBackup
{
public:
    // "session_<sessionid>_project_<number>.<backupextension>" in the session
    // folder; empty when there is no usable session folder.
    static QString fileName(quint32 projectNumber);

    // When write() may return before the backup is in place.
    enum class Completion { Now, Later };

    // Writes the backup of `state` to `path`, replacing the former one only
    // once it is complete. The sample files it names stay on disk, even when
    // their layers let them go, until the next backup to `path` no longer
    // names them or release() lets the backup go; until the next backup they
    // journal what they held before changing in place (see SampleJournal),
    // so that recovering the backup never finds a step half applied.
    //
    // Before it replaces the former backup, what it relies on is made
    // durable against a power cut: the changes of the sample files it names
    // since their last sync, the folder entries of files new there, then
    // the document itself and its folder entry. With Completion::Later and
    // much to sync, that runs on another thread and write() returns at
    // once (true): until the backup is in place its files stay as it saw
    // them (a change in place waits; see SampleFile::holdBackupFiles), and
    // the next write(), release() or finish() of the same path waits for
    // it. False when the backup cannot be written (logged); the former one
    // then stays.
    static bool write(const ProjectState& state, const QString& path, Completion completion = Completion::Now);
    // Waits for a write of `path` still under way; false when it failed.
    static bool finish(const QString& path);
    static void release(const QString& path);

    // The changed bytes of its sample files above which a backup written
    // with Completion::Later syncs them on another thread.
    static constexpr qint64 BackgroundSyncBytes = qint64(16) << 20;

    // Every backup below the session folder, sub-folders included, whose
    // writer no longer runs, in folder order.
    static QStringList orphaned();
    // Whether the process that wrote the backup still runs, told by the
    // "processid" and "processstart" attributes of its first element (see
    // isWriterRunning in platform/ProcessLiveness.h); false for a file
    // without a usable process id.
    static bool isWriterRunning(const QString& path);

    // What becomes of a recovered backup once its project was given a tab:
    // removed when the whole of it was read and the project was backed up
    // anew; kept, renamed to its name + ".partial" so that it is not offered
    // again, when only part of it could be read; left as it is when the new
    // backup failed.
    static void retire(const QString& path, ProjectRead read, bool backedUp);
};
