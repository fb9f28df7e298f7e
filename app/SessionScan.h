#pragma once

#include "platform/FilesInUse.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>

class QWidget;

// What earlier runs left in the session folder, and the clean-up of it.
//
// Every file below the folder with the backup extension (exact case) is a
// session backup; its writer's process id is the "processid" attribute of
// its first XML element, and only that element is read. A backup whose
// writer no longer runs this program (an id that is missing, no number, or
// no live process of this program, as with a file that is no XML) is
// orphaned; the others are live.
//
// A file is deleted only when the scan can tell it made it and nothing needs
// it: a plain file of this user (never a link, never one another process
// maps or holds open) at the folder's own top level that no live backup is
// or names, and that is one of
// - a backup ("session_" ... "_project_" + number + "." + extension) whose
//   writer is gone;
// - a file whose name tells the process that made it, when that process no
//   longer runs: a layer file (see SessionFolder::creatorOf), its journal
//   (its name + ".journal"), a backup's save file (see MarkedSaveFile);
// - in a Reset, a layer or lock file an orphaned backup names.
// Beside a project, only the marked save files of that project whose maker
// is gone are ever deleted. A name without its maker (a layer file of an
// older build, a lock file, any file of the user's however it is named) is
// left alone. GUI thread only.
class SessionScan
{
public:
    struct Settings
    {
        QString folder;
        QString backupExtension;
        qint64 maxAgeDays = 0; // files older than this many days are expired
    };

    explicit SessionScan(const Settings& settings);

    // The backups whose writer is gone, in folder order.
    const QStringList& orphanedBackups() const { return m_orphaned; }

    // Deletes the orphaned backups and the layer and lock files they name.
    void discardOrphans() const;
    // Deletes the files last modified more than maxAgeDays before nowMs
    // (milliseconds since the epoch): orphaned backups, and files whose
    // maker no longer runs. A file that a backup which stays names stays.
    void deleteExpired(qint64 nowMs) const;

    // Deletes what runs that are gone left and nothing needs:
    // - layer files and journals whose maker no longer runs, when no backup
    //   (a ".partial" one included) names the layer file and the maker's run
    //   is settled: it left no backup below the folder or, once
    //   `recoveryAnswered`, only backups that could be read to their end
    //   (which keep just the files they name). One kept as ".partial"
    //   settles it;
    // - backups' save files whose maker no longer runs;
    // - beside the project an orphaned backup was made of (its "path"), the
    //   save files of that project whose maker no longer runs.
    // Files of other names are left alone.
    void discardLeftovers(bool recoveryAnswered = false) const;

    // With orphaned backups, asks "Recover Session": Yes runs `recover`
    // (when set), Reset discards the orphans, No does nothing.
    static void offerRecovery(const Settings& settings, QWidget* parent, const std::function<bool()>& recover);

    // What start-up does with the folder: discards the leftovers of runs
    // that are gone, offers the recovery, discards again what the recovered,
    // discarded or declined backups held and do not name, and deletes the
    // expired files.
    static void tidyAtStart(const Settings& settings, QWidget* parent, const std::function<bool()>& recover,
                            qint64 nowMs);

    // The files a backup's layers name, as written.
    static QStringList namedFiles(const QString& path);

private:
    bool isOwnBackup(const QString& path) const;
    // The process that a name of the folder's own tells made the file.
    bool makerOf(const QString& fileName, qint64* processId, qint64* startTime) const;
    bool isMakerRunning(const QString& fileName) const;
    // A plain file of this user at the top level, not in `inUse`, that no
    // live backup is or names (a journal: whose layer file none names).
    bool isUnused(const QString& path, const std::set<FileId>& inUse) const;

    Settings m_settings;
    QString m_folder;      // canonical
    QRegularExpression m_backupName;
    QStringList m_orphaned;
    QStringList m_backups; // every backup, orphaned or live, and those kept as ".partial"
    QSet<QString> m_kept;  // live backups and every file they name, canonical
    QStringList m_topLevel;
};
