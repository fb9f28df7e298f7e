#include "app/SessionScan.h"

#include "app/Logging.h"
#include "core/FileListing.h"
#include "project/SessionBackup.h"
#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <limits>

namespace {

const char* const Constructor = "MainWindow::MainWindow";

const QRegularExpression& layerName()
{
    static const QRegularExpression s_pattern(QStringLiteral("^layer\\([0-9A-Fa-f]+\\)\\.pcm$"));
    return s_pattern;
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
                   + QLatin1Char('$'))
{
    if (m_folder.isEmpty() || settings.backupExtension.isEmpty())
        return;
    QStringList files;
    listFilesRecursive(m_folder, files);
    for (const QString& file : qAsConst(files)) {
        const QFileInfo info(file);
        if (info.absolutePath() == m_folder)
            m_topLevel << file;
        if (info.suffix() != settings.backupExtension || !info.isFile())
            continue;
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
    QStringList names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return names;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("layer")) {
            const QString name = reader.attributes().value(QLatin1String("path")).toString();
            if (!name.isEmpty())
                names << name;
        }
    }
    return names;
}

bool SessionScan::isDataName(const QString& fileName) const
{
    return m_backupName.match(fileName).hasMatch() || layerName().match(fileName).hasMatch();
}

bool SessionScan::isOwnName(const QString& fileName) const
{
    if (isDataName(fileName))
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
    return info.absolutePath() == m_folder && isOwnName(info.fileName())
           && !m_kept.contains(info.canonicalFilePath());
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
                QFile::remove(named);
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
