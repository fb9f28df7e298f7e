#include "project/SessionBackup.h"

#include "project/ProjectState.h"
#include "project/SampleCopy.h"
#include "project/XmlProjectFile.h"

#include "core/AppProperties.h"
#include "core/FileListing.h"
#include "core/SampleFile.h"
#include "core/SessionFolder.h"
#include "platform/ProcessLiveness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QXmlStreamReader>

namespace {

// No writer puts more than its declaration before the first element: a file
// that has none within this many characters is no backup.
const qint64 FirstElementLimit = 64 * 1024;

} // namespace

QString SessionBackup::fileName(quint32 projectNumber)
{
    const QString folder = SessionFolder::path();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("session_%1_project_%2.%3")
                                     .arg(appProperty("sessionid").toString())
                                     .arg(projectNumber)
                                     .arg(appProperty("backupextension").toString()));
}

bool SessionBackup::write(const ProjectState& state, const QString& path)
{
    // New at every write: a journal begun for an earlier one is told apart.
    const quint64 journalKey = QRandomGenerator::system()->generate64() | 1u;
    QStringList named;
    if (!XmlProjectFile::write(state, path, XmlProjectFile::WriteMode::Backup, nullptr, &named, journalKey))
        return false;
    SampleFile::keepBackupFiles(path, named, journalKey);
    return true;
}

void SessionBackup::release(const QString& path)
{
    SampleFile::releaseBackupFiles(path);
}

QStringList SessionBackup::orphaned()
{
    const QString extension = appProperty("backupextension").toString();
    const QString folder = SessionFolder::path();
    QStringList files;
    if (extension.isEmpty() || folder.isEmpty())
        return files;
    listFilesRecursive(folder, files);
    QStringList backups;
    for (const QString& file : qAsConst(files)) {
        const QFileInfo info(file);
        if (info.suffix() == extension && info.isFile() && !isWriterRunning(file))
            backups << file;
    }
    return backups;
}

bool SessionBackup::isWriterRunning(const QString& path)
{
    QFile file;
    QString error;
    if (!SampleCopy::openRegular(file, path, &error))
        return false;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && reader.characterOffset() < FirstElementLimit) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        bool ok = false;
        const qint64 id = attributes.value(QLatin1String("processid")).toLongLong(&ok);
        if (!ok)
            return false;
        // Written by older builds without it: any process of that id counts.
        const qint64 start = attributes.value(QLatin1String("processstart")).toLongLong(&ok);
        return ::isWriterRunning(id, ok ? start : -1);
    }
    return false;
}

void SessionBackup::retire(const QString& path, ProjectRead read, bool backedUp)
{
    if (read == ProjectRead::Partial) {
        const QString kept = path + QStringLiteral(".partial");
        QFile::remove(kept);
        if (!QFile::rename(path, kept))
            qCWarning(lcProjectFiles).noquote() << "cannot keep the damaged backup" << path << "as" << kept;
        return;
    }
    if (read == ProjectRead::Complete && backedUp)
        QFile::remove(path);
    else if (read == ProjectRead::Complete)
        qCWarning(lcProjectFiles).noquote() << "the recovered project has no new backup: keeping" << path;
}
