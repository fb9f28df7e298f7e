#include "core/FolderCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// Re-creates the link `link` of folder `folder` at `targetPath`, its target
// written relative to `folder`.
void copyLink(const QDir& folder, const QFileInfo& link, const QString& targetPath)
{
    QFile::link(folder.relativeFilePath(link.symLinkTarget()), targetPath);
}

bool copyInto(const QString& source, const QString& target, QStringList& ancestors)
{
    const QDir sourceDir(QFileInfo(source).absoluteFilePath());
    if (!sourceDir.exists())
        return false;
    if (!QDir().mkpath(target))
        return false;
    ancestors.append(QFileInfo(source).canonicalFilePath());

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
        if (!QFile::copy(sourcePath, targetPath)) {
            ancestors.removeLast();
            return false;
        }
    }

    const QStringList folders = sourceDir.entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        const QString sourcePath = source + QLatin1Char('/') + name;
        const QString targetPath = target + QLatin1Char('/') + name;
        const QFileInfo entry(sourcePath);
        if (entry.isSymLink() && ancestors.contains(entry.canonicalFilePath())) {
            copyLink(sourceDir, entry, targetPath);
            continue;
        }
        if (!copyInto(sourcePath, targetPath, ancestors)) {
            ancestors.removeLast();
            return false;
        }
    }
    ancestors.removeLast();
    return true;
}

} // namespace

bool copyFolder(const QString& source, const QString& target)
{
    QStringList ancestors;
    return copyInto(source, target, ancestors);
}
