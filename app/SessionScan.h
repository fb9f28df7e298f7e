#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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
// Deleting is confined to files of the folder's own top level that bear the
// session folder's own names: backups ("session_" ... "_project_" + number +
// "." + extension), their save files (a backup's name + "." + six letters or
// digits, which a file system without unnamed files shows while a backup is
// written), layer files ("layer(" + hexadecimal + ").pcm") and lock files
// (one of those names, with or without its extension, + ".lock"). Nothing a
// live backup is or names is ever deleted, so a running instance keeps its
// files, and a folder the user chose keeps the user's projects and
// recordings; beside a project, only the save files of a binary project
// that an orphaned backup was made of are ever deleted. GUI thread only.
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
    // (milliseconds since the epoch).
    void deleteExpired(qint64 nowMs) const;

    // Deletes what runs that are gone left and nothing needs; nothing that a
    // process maps or holds open:
    // - layer files whose name tells the process that made it (see
    //   SessionFolder::creatorOf), when that process no longer runs, left no
    //   backup below the folder (its session is not settled until that
    //   backup was recovered or discarded; one kept as ".partial" settles
    //   it) and no backup (a ".partial" one included) names the file;
    // - backups' save files, which their writer holds open while it runs,
    //   unless they name a writer that runs (an id used again);
    // - beside the project an orphaned backup was made of (its "path"), save
    //   files of that project (its path + "." + six letters or digits) of
    //   this user that are empty or begin as a binary project does.
    // Files of other names (a journal, say) are left alone.
    void discardLeftovers() const;

    // With orphaned backups, asks "Recover Session": Yes runs `recover`
    // (when set), Reset discards the orphans, No does nothing.
    static void offerRecovery(const Settings& settings, QWidget* parent, const std::function<bool()>& recover);

    // What start-up does with the folder: discards the leftovers of runs
    // that are gone, offers the recovery, discards again what the recovered
    // or discarded backups held and nothing took over, and deletes the
    // expired files.
    static void tidyAtStart(const Settings& settings, QWidget* parent, const std::function<bool()>& recover,
                            qint64 nowMs);

    // The files a backup's layers name, as written.
    static QStringList namedFiles(const QString& path);

private:
    bool isDeletable(const QString& path) const;
    bool isOwnName(const QString& fileName) const;
    bool isDataName(const QString& fileName) const;

    Settings m_settings;
    QString m_folder;      // canonical
    QRegularExpression m_backupName;
    QRegularExpression m_backupSaveFileName;
    QStringList m_orphaned;
    QStringList m_backups; // every backup, orphaned or live, and those kept as ".partial"
    QSet<QString> m_kept;  // live backups and every file they name, canonical
    QStringList m_topLevel;
};
