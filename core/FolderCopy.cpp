#include "core/FolderCopy.h"

#include "core/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <map>

namespace {

// Re-creates the link `link` of folder `folder` at `targetPath`, its target
// written relative to `folder`.
void copyLink(const QDir& folder, const QFileInfo& link, const QString& targetPath)
{
    QFile::link(folder.relativeFilePath(link.symLinkTarget()), targetPath);
}

class Copy
{
public:
    bool copyInto(const QString& source, const QString& target)
    {
        const QDir sourceDir(QFileInfo(source).absoluteFilePath());
        if (!sourceDir.exists())
            return false;
        if (!QDir().mkpath(target))
            return false;
        FileId id;
        if (fileIdentity(source, &id))
            m_copies.emplace(id, QFileInfo(target).absoluteFilePath());
        return copyFiles(sourceDir, source, target) && copyFolders(sourceDir, source, target);
    }

private:
    bool copyFiles(const QDir& sourceDir, const QString& source, const QString& target)
    {
        const QStringList files = sourceDir.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        for (const QString& name : files) {
            const QString sourcePath = source + QLatin1Char('/') + name;
            const QString targetPath = target + QLatin1Char('/') + name;
            const QFileInfo entry(sourcePath);
            if (entry.isSymLink()) {
                copyLink(sourceDir, entry, targetPath);
                continue;
            }
            if (QFileInfo::exists(targetPath))
                continue;
            if (!QFile::copy(sourcePath, targetPath))
                return false;
        }
        return true;
    }

    // Real folders first, so that a link beside the folder it leads to
    // finds that folder copied.
    bool copyFolders(const QDir& sourceDir, const QString& source, const QString& target)
    {
        const QStringList folders = sourceDir.entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const bool links : {false, true}) {
            for (const QString& name : folders) {
                const QString sourcePath = source + QLatin1Char('/') + name;
                const QString targetPath = target + QLatin1Char('/') + name;
                if (QFileInfo(sourcePath).isSymLink() != links)
                    continue;
                // A folder met again (a second link to it, a link or a
                // mount back up the tree) would be copied again, or for
                // ever: it becomes a link to its copy.
                FileId id;
                const auto copied = fileIdentity(sourcePath, &id) ? m_copies.find(id) : m_copies.end();
                if (copied != m_copies.end() && (links || isBeingCopied(copied->second, targetPath))) {
                    QFile::link(QDir::cleanPath(QDir(target).relativeFilePath(copied->second)), targetPath);
                    continue;
                }
                if (!copyInto(sourcePath, targetPath))
                    return false;
            }
        }
        return true;
    }

    // True when `copy` is `targetPath` or a folder above it.
    static bool isBeingCopied(const QString& copy, const QString& targetPath)
    {
        const QString path = QFileInfo(targetPath).absoluteFilePath();
        return path == copy || path.startsWith(copy + QLatin1Char('/'));
    }

    // Each folder copied, or being copied, by its identity: where its copy is.
    std::map<FileId, QString> m_copies;
};

} // namespace

bool copyFolder(const QString& source, const QString& target)
{
    return Copy().copyInto(source, target);
}
