#include "core/FileListing.h"

#include <QDir>
#include <QFileInfo>

namespace {

void listInto(const QString& folder, QStringList& files, QStringList& ancestors)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || ancestors.contains(canonical))
        return;
    ancestors.append(canonical);

    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            listInto(entry.absoluteFilePath(), files, ancestors);
        else
            files.append(entry.absoluteFilePath());
    }
    ancestors.removeLast();
}

} // namespace

void listFilesRecursive(const QString& folder, QStringList& files)
{
    QStringList ancestors;
    listInto(folder, files, ancestors);
}
