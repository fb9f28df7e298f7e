#include "app/SessionScan.h"

#include "app/Logging.h"
#include "core/FileListing.h"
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
    static const QRegularExpression s_pattern(QStringLiteral("^layer\\(([0-9A-Fa-f]+)\\)\\.pcm$"));
    return s_pattern;
}

// A layer file's journal: what a step under way had changed in it. It lives
// and goes with its layer file.
const QString JournalEnding = QStringLiteral(".journal");

QString journaledLayer(const QString& fileName)
{
    if (!fileName.endsWith(JournalEnding))
        return QString();
    const QString layer = fileName.chopped(JournalEnding.size());
    return layerName().match(layer).hasMatch() ? layer : QString();
}

void removeWithJournal(const QString& layerPath)
{
    QFile::remove(layerPath);
    QFile::remove(layerPath + JournalEnding);
}

// The six letters or digits a save file adds to the name of the file it
// replaces.
const QString SaveFileEnding = QStringLiteral("\\.[A-Za-z0-9]{6}$");

// What a backup tells of the run that wrote it.
struct BackupFacts
{
    bool hasWriter = false;
    qint64 processId = 0;
    qint64 startTime = -1; // -1: not recorded
    QString projectPath;
    QStringList namedFiles;
};

BackupFacts readBackup(const QString& path)
{
    BackupFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    QXmlStreamReader reader(&file);
    bool first = true;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        if (first) {
            first = false;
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
    return facts;
}

// The same process, where either side may not know the start time.
bool isSameProcess(qint64 id, qint64 start, qint64 otherId, qint64 otherStart)
{
    return id == otherId && (start < 0 || otherStart < 0 || start == otherStart);
}

FileId fileIdOf(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {0, 0};
    return {quint64(info.st_dev), quint64(info.st_ino)};
}

// A save file left beside a project: a plain file of this user that no
// process holds open, empty or beginning as a binary project does.
bool isLeftProjectSaveFile(const QString& path, const std::set<FileId>& inUse)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::getuid() || inUse.count({quint64(info.st_dev), quint64(info.st_ino)}) != 0)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = file.read(5);
    return start.isEmpty() || start == "KVP02";
}

// A plain file name: no folder part, nothing that leaves the folder.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

SessionScan::SessionScan(const Settings& settings)
    : m_settings(settings),
      m_folder(QFileInfo(settings.folder).canonicalFilePath()),
      m_backupName(QStringLiteral("^session_.+_project_[0-9]+\\.") + QRegularExpression::escape(settings.backupExtension)
                   + QLatin1Char('$')),
      m_backupSaveFileName(QStringLiteral("^session_.+_project_[0-9]+\\.")
                           + QRegularExpression::escape(settings.backupExtension) + SaveFileEnding)
{
    if (m_folder.isEmpty() || settings.backupExtension.isEmpty())
        return;
    QStringList files;
    listFilesRecursive(m_folder, files);
    const QString partial = QLatin1Char('.') + settings.backupExtension + QStringLiteral(".partial");
    for (const QString& file : qAsConst(files)) {
        const QFileInfo info(file);
        if (info.absolutePath() == m_folder)
            m_topLevel << file;
        if (info.fileName().endsWith(partial) && info.isFile())
            m_backups << file;
        if (info.suffix() != settings.backupExtension || !info.isFile())
            continue;
        m_backups << file;
        if (!SessionBackup::isWriterRunning(file)) {
            m_orphaned << file;
            continue;
        }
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

bool SessionScan::isDataName(const QString& fileName) const
{
    return m_backupName.match(fileName).hasMatch() || layerName().match(fileName).hasMatch();
}

bool SessionScan::isOwnName(const QString& fileName) const
{
    if (isDataName(fileName) || m_backupSaveFileName.match(fileName).hasMatch())
        return true;
    const QString lock = QStringLiteral(".lock");
    if (!fileName.endsWith(lock))
        return false;
    const QString base = fileName.chopped(lock.size());
    return isDataName(base) || isDataName(base + QStringLiteral(".pcm"))
           || isDataName(base + QLatin1Char('.') + m_settings.backupExtension);
}

bool SessionScan::isDeletable(const QString& path) const
{
    const QFileInfo info(path);
    if (info.absolutePath() != m_folder)
        return false;
    // A journal stays as long as the layer file it can restore.
    const QString journaled = journaledLayer(info.fileName());
    if (!journaled.isEmpty())
        return !m_kept.contains(QDir(m_folder).filePath(journaled));
    return isOwnName(info.fileName()) && !m_kept.contains(info.canonicalFilePath());
}

void SessionScan::discardOrphans() const
{
    for (const QString& backup : m_orphaned) {
        if (!isDeletable(backup))
            continue;
        const QDir folder = QFileInfo(backup).absoluteDir();
        for (const QString& name : namedFiles(backup)) {
            if (!isPlainName(name))
                continue;
            const bool layerOrLock = layerName().match(name).hasMatch() || name.endsWith(QLatin1String(".lock"));
            const QString named = folder.filePath(name);
            if (layerOrLock && isDeletable(named))
                removeWithJournal(named);
        }
        QFile::remove(backup);
    }
}

void SessionScan::deleteExpired(qint64 nowMs) const
{
    // 64 bits: 30 days already exceed a 32-bit count of milliseconds.
    const qint64 dayMs = 86400000;
    const qint64 dayLimit = std::numeric_limits<qint64>::max() / dayMs;
    const qint64 maxAgeMs = qBound(-dayLimit, m_settings.maxAgeDays, dayLimit) * dayMs;
    for (const QString& file : m_topLevel) {
        const QFileInfo info(file);
        if (!info.exists() || !isDeletable(file))
            continue;
        if (nowMs - info.lastModified().toMSecsSinceEpoch() > maxAgeMs)
            QFile::remove(file);
    }
}

void SessionScan::discardLeftovers() const
{
    std::set<FileId> inUse;
    // Without a way to tell the files in use, nothing is proven left over.
    if (m_folder.isEmpty() || !filesInUse(&inUse))
        return;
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
        // A backup kept as ".partial" was recovered as far as it could be:
        // its run is settled, and only the files it names stay.
        if (facts.hasWriter && !backup.endsWith(QStringLiteral(".partial")))
            writers << facts;
        if (m_orphaned.contains(backup) && QDir::isAbsolutePath(facts.projectPath))
            projects << facts.projectPath;
    }

    for (const QString& file : m_topLevel) {
        const QString fileName = QFileInfo(file).fileName();
        if (inUse.count(fileIdOf(file)) != 0)
            continue;
        // A journal is judged by its layer file, which may already be gone.
        const QString journaled = journaledLayer(fileName);
        const QString layerFileName = journaled.isEmpty() ? fileName : journaled;
        const QRegularExpressionMatch layer = layerName().match(layerFileName);
        qint64 id = 0;
        qint64 start = -1;
        if (layer.hasMatch() && SessionFolder::creatorOf(layer.captured(1), &id, &start)) {
            const bool settled = std::none_of(writers.cbegin(), writers.cend(), [&](const BackupFacts& writer) {
                return isSameProcess(id, start, writer.processId, writer.startTime);
            });
            if (settled && !::isWriterRunning(id, start) && !named.contains(QDir(m_folder).filePath(layerFileName)))
                QFile::remove(file);
            continue;
        }
        // No process holds it open, so its writer is gone unless it names
        // one that runs (an id used again).
        if (m_backupSaveFileName.match(fileName).hasMatch()) {
            const BackupFacts facts = readBackup(file);
            if (!facts.hasWriter || !::isWriterRunning(facts.processId, facts.startTime))
                QFile::remove(file);
        }
    }

    for (const QString& project : qAsConst(projects)) {
        const QFileInfo info(project);
        const QRegularExpression saveFile(QLatin1Char('^') + QRegularExpression::escape(info.fileName())
                                          + SaveFileEnding);
        const QDir folder = info.absoluteDir();
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString path = folder.filePath(name);
            if (saveFile.match(name).hasMatch() && isLeftProjectSaveFile(path, inUse))
                QFile::remove(path);
        }
    }
}

void SessionScan::tidyAtStart(const Settings& settings, QWidget* parent, const std::function<bool()>& recover,
                              qint64 nowMs)
{
    SessionScan(settings).discardLeftovers();
    offerRecovery(settings, parent, recover);
    const SessionScan after(settings);
    after.discardLeftovers();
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
    if (answer == QMessageBox::Yes) {
        if (recover)
            recover();
    } else if (answer == QMessageBox::Reset) {
        scan.discardOrphans();
    }
}
