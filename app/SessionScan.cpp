/*
 * Looks through a session folder for backups and the files they name, and removes what ended runs
 * left behind. Construction sorts the files once into backups, orphans whose writer no longer
 * runs, and files kept for running writers; the deleting methods then judge candidates against
 * these lists and a fresh set of files in use, and do nothing when that set cannot be had. At a
 * start, leftovers are first cleared with care, then recovery is offered, and a new scan clears
 * the rest and what has grown too old.
 */
#include "app/SessionScan.h"

#include "app/Logging.h"
#include "core/FileListing.h"
#include "core/MarkedSaveFile.h"
#include "core/SessionFolder.h"
#include "platform/FilesInUse.h"
#include "platform/ProcessLiveness.h"
#include "project/SessionBackup.h"
#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Constructor = "MainWindow::MainWindow";

const QRegularExpression& layerName()
{
    // The captured digits are what makerOf() hands on to learn the creator: "layer(1a2b).pcm"
    // gives "1a2b".
    static const QRegularExpression s_pattern(QStringLiteral("^layer\\(([0-9A-Fa-f]+)\\)\\.pcm$"));
    return s_pattern;
}

// A layer file's journal: what a step under way had changed in it. It lives
// and goes with its layer file.
const QString JournalEnding = QStringLiteral(".journal");

// "layer(1f).pcm.journal" gives "layer(1f).pcm". The result for other names is null, which callers
// test with isEmpty() to mean that the name is no journal.
QString journaledLayer(const QString& fileName)
{
    if (!fileName.endsWith(JournalEnding))
        return QString();
    const QString layer = fileName.chopped(JournalEnding.size());
    return layerName().match(layer).hasMatch() ? layer : QString();
}

void removeWithJournal(const QString& layerPath)
{
    // The layer goes first: if the run stops between the two, a journal is left without its layer,
    // which can still be judged by its name, rather than a layer without its journal. A journal
    // that does not exist just makes the second call fail.
    QFile::remove(layerPath);
    QFile::remove(layerPath + JournalEnding);
}

// What a backup tells of the run that wrote it.
struct BackupFacts
{
    bool hasWriter = false;
    bool whole = false; // read to its end without an error
    qint64 processId = 0;
    qint64 startTime = -1; // -1: not recorded
    QString projectPath;
    QStringList namedFiles;
};

BackupFacts readBackup(const QString& path)
{
    // A file that cannot be opened returns these defaults: no writer, no names and not whole.
    BackupFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    QXmlStreamReader reader(&file);
    bool first = true;
    // An XML error also ends this loop, so what was read before the damage is kept and only
    // `whole` tells that the rest is missing.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (first) {
            first = false;
            // The first element is taken as the root whatever its name. Without a readable
            // "processid" the conversion fails and leaves hasWriter false.
            facts.processId = attributes.value(QLatin1String("processid")).toLongLong(&facts.hasWriter);
            bool ok = false;
            const qint64 start = attributes.value(QLatin1String("processstart")).toLongLong(&ok);
            facts.startTime = ok ? start : -1;
        } else if (reader.name() == QLatin1String("project")) {
            facts.projectPath = attributes.value(QLatin1String("path")).toString();
        } else if (reader.name() == QLatin1String("layer")) {
            const QString name = attributes.value(QLatin1String("path")).toString();
            if (!name.isEmpty())
                facts.namedFiles << name;
        }
    }
    facts.whole = !reader.hasError();
    return facts;
}

// The same process, where either side may not know the start time.
bool isSameProcess(qint64 id, qint64 start, qint64 otherId, qint64 otherStart)
{
    // An unknown start counts as a match, which errs towards keeping files: id 40 with start -1
    // equals id 40 with start 900, while starts 900 and 950 mean that two processes had the same
    // id in turn.
    return id == otherId && (start < 0 || otherStart < 0 || start == otherStart);
}

// A plain file of this user (no link, no folder, nothing another user put
// there) that no process maps or holds open.
bool isFreeFile(const QString& path, const std::set<FileId>& inUse)
{
    // lstat() looks at a link itself instead of its target, so links fail the test for a regular
    // file. Comparing device and inode finds a file in use even when it was opened under another
    // name.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
           && info.st_uid == ::getuid() && inUse.count({quint64(info.st_dev), quint64(info.st_ino)}) == 0;
}

// A plain file name: no folder part, nothing that leaves the folder.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

// The limit as milliseconds, in 64 bits: 30 days already exceed a 32-bit
// count.
qint64 ageLimitMs(qint64 maxAgeDays)
{
    // 30 days are 2,592,000,000 ms, above the 32-bit maximum of 2,147,483,647. Limiting the days
    // before multiplying keeps the 64-bit product from overflowing, however large the setting.
    const qint64 dayMs = 86400000;
    const qint64 dayLimit = std::numeric_limits<qint64>::max() / dayMs;
    return qBound(-dayLimit, maxAgeDays, dayLimit) * dayMs;
}

} // namespace

SessionScan::SessionScan(const Settings& settings)
    : m_settings(settings),
      m_folder(QFileInfo(settings.folder).canonicalFilePath()),
      m_backupName(QStringLiteral("^session_.+_project_[0-9]+\\.") + QRegularExpression::escape(settings.backupExtension)
                   + QLatin1Char('$'))
{
    // The canonical path of a folder that does not exist is empty; all lists then stay empty and
    // the scan finds nothing.
    if (m_folder.isEmpty() || settings.backupExtension.isEmpty())
        return;
    QStringList files;
    listFilesRecursive(m_folder, files);
    const QString partial = QLatin1Char('.') + settings.backupExtension + QStringLiteral(".partial");
    for (const QString& file : qAsConst(files)) {
        const QFileInfo info(file);
        if (info.absolutePath() == m_folder)
            m_topLevel << file;
        // With the extension "bak", a file ending in ".bak.partial" has the suffix "partial". It
        // is therefore listed as a backup whose names count, but the test below passes it over, so
        // it never becomes an orphan.
        if (info.fileName().endsWith(partial) && info.isFile())
            m_backups << file;
        if (info.suffix() != settings.backupExtension || !info.isFile())
            continue;
        m_backups << file;
        if (!SessionBackup::isWriterRunning(file)) {
            m_orphaned << file;
            continue;
        }
        // Paths are kept in canonical form because isUnused() looks them up that way. A named file
        // that does not exist has an empty canonical path and is left out.
        m_kept.insert(info.canonicalFilePath());
        const QDir folder = info.absoluteDir();
        for (const QString& name : namedFiles(file)) {
            const QString named = QFileInfo(folder.filePath(name)).canonicalFilePath();
            if (!named.isEmpty())
                m_kept.insert(named);
        }
    }
}

QStringList SessionScan::namedFiles(const QString& path)
{
    return readBackup(path).namedFiles;
}

bool SessionScan::isOwnBackup(const QString& path) const
{
    // The extension alone is not enough to delete a backup: it must lie directly in the session
    // folder, not in a subfolder, and have a name of the full pattern.
    const QFileInfo info(path);
    return info.absolutePath() == m_folder && m_backupName.match(info.fileName()).hasMatch();
}

bool SessionScan::makerOf(const QString& fileName, qint64* processId, qint64* startTime) const
{
    const QString journaled = journaledLayer(fileName);
    // A layer's own name tells its maker, and a journal is judged by the name of its layer. Other
    // names must carry a save mark whose target is named like a backup; failing that, the maker is
    // unknown and the result is false.
    const QRegularExpressionMatch layer = layerName().match(journaled.isEmpty() ? fileName : journaled);
    if (layer.hasMatch())
        return SessionFolder::creatorOf(layer.captured(1), processId, startTime);
    QString target;
    return MarkedSaveFile::readMark(fileName, &target, processId, startTime) && m_backupName.match(target).hasMatch();
}

bool SessionScan::isMakerRunning(const QString& fileName) const
{
    qint64 id = 0;
    qint64 start = -1;
    // An unknown maker counts as not running, so discardOrphans() may still remove a lock file
    // whose name tells none. The other deleting methods call makerOf() themselves, because they
    // require a known maker.
    return makerOf(fileName, &id, &start) && ::isWriterRunning(id, start);
}

bool SessionScan::isUnused(const QString& path, const std::set<FileId>& inUse) const
{
    const QFileInfo info(path);
    if (info.absolutePath() != m_folder || !isFreeFile(path, inUse))
        return false;
    // A journal stays as long as the layer file it can restore.
    const QString journaled = journaledLayer(info.fileName());
    // The layer's path is put together from the folder instead of being resolved, since the layer
    // may be gone and its canonical path would then be empty.
    return !m_kept.contains(journaled.isEmpty() ? info.canonicalFilePath() : QDir(m_folder).filePath(journaled));
}

void SessionScan::discardOrphans() const
{
    std::set<FileId> inUse;
    // Without a way to tell the files in use, nothing is proven unused.
    if (!filesInUse(&inUse))
        return;
    for (const QString& backup : m_orphaned) {
        if (!isOwnBackup(backup) || !isUnused(backup, inUse))
            continue;
        const QDir folder = QFileInfo(backup).absoluteDir();
        for (const QString& name : namedFiles(backup)) {
            // Names are read from the backup and joined to its folder, so one with a folder part,
            // such as "../a.lock", is passed over.
            if (!isPlainName(name))
                continue;
            const bool layerOrLock = layerName().match(name).hasMatch() || name.endsWith(QLatin1String(".lock"));
            const QString named = folder.filePath(name);
            if (layerOrLock && isUnused(named, inUse) && !isMakerRunning(name))
                removeWithJournal(named);
        }
        // The backup goes last: if the run stops midway, it still names its files and a later call
        // can finish the work.
        QFile::remove(backup);
    }
}

void SessionScan::deleteExpired(qint64 nowMs) const
{
    std::set<FileId> inUse;
    if (m_folder.isEmpty() || !filesInUse(&inUse))
        return;
    const qint64 maxAgeMs = ageLimitMs(m_settings.maxAgeDays);
    const auto isExpired = [&](const QString& file) {
        const QFileInfo info(file);
        // The age must exceed the limit: with one day, a file exactly 86,400,000 ms old stays.
        return info.exists() && nowMs - info.lastModified().toMSecsSinceEpoch() > maxAgeMs;
    };
    const auto goes = [&](const QString& backup) {
        return m_orphaned.contains(backup) && isOwnBackup(backup) && isExpired(backup) && isUnused(backup, inUse);
    };
    // A file that a backup which stays names stays with it, however old:
    // a layer file unchanged for weeks may belong to yesterday's backup.
    QSet<QString> held;
    // The names are gathered before the first deletion, because several backups may name the same
    // layer and a single one that stays is enough to hold it.
    for (const QString& backup : m_backups) {
        if (goes(backup))
            continue;
        const QDir folder = QFileInfo(backup).absoluteDir();
        for (const QString& name : namedFiles(backup))
            held.insert(QFileInfo(folder.filePath(name)).canonicalFilePath());
    }
    for (const QString& file : m_topLevel) {
        const QString fileName = QFileInfo(file).fileName();
        const QString journaled = journaledLayer(fileName);
        const QString layerFile = QDir(m_folder).filePath(journaled.isEmpty() ? fileName : journaled);
        // Backups name layers, not journals, so a journal is looked up under the path of its layer
        // and stays with it.
        if (held.contains(journaled.isEmpty() ? QFileInfo(file).canonicalFilePath() : layerFile))
            continue;
        qint64 id = 0;
        qint64 start = -1;
        // A backup goes by the test above. Another file must be expired, unused and made by a
        // known process that has ended; one whose maker cannot be told stays, however old it is.
        if (goes(file)
            || (isExpired(file) && isUnused(file, inUse) && makerOf(fileName, &id, &start)
                && !::isWriterRunning(id, start)))
            QFile::remove(file);
    }
}

void SessionScan::discardLeftovers(bool recoveryAnswered) const
{
    std::set<FileId> inUse;
    // Without a way to tell the files in use, nothing is proven left over.
    if (m_folder.isEmpty() || !filesInUse(&inUse))
        return;
    // The first pass reads all backups before anything is removed: the files they name, the
    // writers whose runs are not settled, and the projects of the orphaned backups.
    QSet<QString> named;
    QList<BackupFacts> writers;
    QStringList projects;
    for (const QString& backup : m_backups) {
        const BackupFacts facts = readBackup(backup);
        const QDir folder = QFileInfo(backup).absoluteDir();
        for (const QString& name : facts.namedFiles) {
            const QString file = QFileInfo(folder.filePath(name)).canonicalFilePath();
            if (!file.isEmpty())
                named.insert(file);
        }
        // A backup keeps its run's files until the recovery was offered;
        // after the answer only those it names, unless it could not be read
        // to its end. One kept as ".partial" was recovered as far as it
        // could be: its run is settled.
        const bool holdsRun = !recoveryAnswered || !facts.whole;
        if (facts.hasWriter && holdsRun && !backup.endsWith(QStringLiteral(".partial")))
            writers << facts;
        // A relative path would be resolved against the current folder of this process, which says
        // nothing about where the project lies.
        if (m_orphaned.contains(backup) && QDir::isAbsolutePath(facts.projectPath))
            projects << facts.projectPath;
    }

    for (const QString& file : m_topLevel) {
        const QString fileName = QFileInfo(file).fileName();
        qint64 id = 0;
        qint64 start = -1;
        if (!isUnused(file, inUse) || !makerOf(fileName, &id, &start) || ::isWriterRunning(id, start))
            continue;
        // A journal is judged by its layer file, which may already be gone.
        const QString journaled = journaledLayer(fileName);
        const QString layerFileName = journaled.isEmpty() ? fileName : journaled;
        // makerOf() accepts only layers, their journals and marked saves of a backup. The last
        // kind needs no further test once its maker has ended.
        if (layerName().match(layerFileName).hasMatch()) {
            const bool settled = std::none_of(writers.cbegin(), writers.cend(), [&](const BackupFacts& writer) {
                return isSameProcess(id, start, writer.processId, writer.startTime);
            });
            if (!settled || named.contains(QDir(m_folder).filePath(layerFileName)))
                continue;
        }
        QFile::remove(file);
    }

    for (const QString& project : qAsConst(projects)) {
        const QFileInfo info(project);
        const QDir folder = info.absoluteDir();
        // Hidden files must be asked for, as entryList() otherwise leaves them out.
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QString target;
            qint64 id = 0;
            qint64 start = -1;
            const QString path = folder.filePath(name);
            // The project's folder holds files of other origin too, so only a save marked for this
            // very project is removed. isUnused() cannot serve here, since it refuses whatever
            // lies outside the session folder.
            if (MarkedSaveFile::readMark(name, &target, &id, &start) && target == info.fileName()
                && !::isWriterRunning(id, start) && isFreeFile(path, inUse))
                QFile::remove(path);
        }
    }
}

void SessionScan::tidyAtStart(const Settings& settings, QWidget* parent, const std::function<bool()>& recover,
                              qint64 nowMs)
{
    // Before the answer, the layers of the runs that backups belong to must stay, even unnamed
    // ones, because recovery may need them.
    SessionScan(settings).discardLeftovers(false);
    offerRecovery(settings, parent, recover);
    // Recovery or a reset may have changed the folder, so the lists of an earlier scan no longer
    // hold and a new one is made.
    const SessionScan after(settings);
    after.discardLeftovers(true);
    after.deleteExpired(nowMs);
}

void SessionScan::offerRecovery(const Settings& settings, QWidget* parent, const std::function<bool()>& recover)
{
    const SessionScan scan(settings);
    if (scan.orphanedBackups().isEmpty()) {
        LOG_DEBUG_AT(Constructor, 212) << "no previous sessions found";
        return;
    }
    LOG_DEBUG_AT(Constructor, 204) << "previous sessions found";
    const QMessageBox::StandardButton answer = Prompt::question(
        parent, QCoreApplication::translate("MainWindow", "Recover Session"),
        QCoreApplication::translate("MainWindow", "Old session backups found. Would you like to recover ?"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Reset, QMessageBox::Yes);
    // The answer No changes nothing here: the orphans stay and are offered again at a later start
    // for as long as they exist.
    if (answer == QMessageBox::Yes) {
        if (recover)
            recover();
    } else if (answer == QMessageBox::Reset) {
        scan.discardOrphans();
    }
}
