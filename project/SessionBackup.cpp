#include "project/SessionBackup.h"

#include "project/ProjectState.h"
#include "project/SampleCopy.h"
#include "project/XmlProjectFile.h"

#include "core/AppProperties.h"
#include "core/FileListing.h"
#include "core/MarkedSaveFile.h"
#include "core/SampleFile.h"
#include "core/SessionFolder.h"
#include "platform/FolderSync.h"
#include "platform/ProcessLiveness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>

namespace {

// No writer puts more than its declaration before the first element: a file
// that has none within this many characters is no backup.
const qint64 FirstElementLimit = 64 * 1024;

// The writes that sync on a thread of their own, one at a time; by backup
// path. GUI thread.
QHash<QString, QFuture<bool>>& pendingWrites()
{
    static QHash<QString, QFuture<bool>> s_pending;
    return s_pending;
}

// Never destroyed: a write may still be waited for while statics go. Its
// thread ends with each write, so none is left idle at exit.
QThreadPool& writerPool()
{
    static QThreadPool* const s_pool = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(0);
        return pool;
    }();
    return *s_pool;
}

// The document written whole beside `path`, synced, and renamed over it,
// then the rename synced; readable by its owner only.
bool writeDocument(const QString& path, const QByteArray& document, QString* error)
{
    MarkedSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size()
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit(error))
        return false;
    if (!syncFolderOf(QFile::encodeName(path).constData())) {
        *error = QStringLiteral("cannot sync the folder: ") + qt_error_string(errno);
        return false;
    }
    return true;
}

// Syncs what the backup relies on, puts its document in place and makes its
// files the ones kept for it. Any thread.
bool putInPlace(const QString& path, const QByteArray& document, const QStringList& named, quint64 journalKey,
                SampleFile::SyncWork& work)
{
    QString error;
    if (!work.run(&error) || !writeDocument(path, document, &error)) {
        qCWarning(lcProjectFiles).noquote() << "cannot write" << path << "-" << error;
        return false;
    }
    SampleFile::keepBackupFiles(path, named, journalKey);
    return true;
}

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

bool SessionBackup::write(const ProjectState& state, const QString& path, Completion completion)
{
    finish(path);
    // New at every write: a journal begun for an earlier one is told apart.
    const quint64 journalKey = QRandomGenerator::system()->generate64() | 1u;
    QStringList named;
    const QByteArray document = XmlProjectFile::backupDocument(state, path, &named, journalKey);
    if (document.isEmpty())
        return false;
    auto work = std::make_shared<SampleFile::SyncWork>(SampleFile::takeUnsynced(named));
    if (completion == Completion::Later && work->bytes() >= BackgroundSyncBytes) {
        SampleFile::holdBackupFiles(path, named);
        pendingWrites().insert(path, QtConcurrent::run(&writerPool(), [=] {
            const bool written = putInPlace(path, document, named, journalKey, *work);
            SampleFile::releaseHeldFiles(path);
            return written;
        }));
        return true;
    }
    return putInPlace(path, document, named, journalKey, *work);
}

bool SessionBackup::finish(const QString& path)
{
    const auto pending = pendingWrites().constFind(path);
    if (pending == pendingWrites().cend())
        return true;
    QFuture<bool> write = pending.value();
    pendingWrites().erase(pending);
    write.waitForFinished();
    return write.result();
}

void SessionBackup::release(const QString& path)
{
    finish(path);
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
