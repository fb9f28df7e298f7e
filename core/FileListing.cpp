#include "core/FileListing.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

class Listing
{
public:
    Listing(const QString& root, QStringList& files, const FileListingLimits& limits)
        : m_root(QFileInfo(root).canonicalFilePath()), m_rootPath(root), m_files(files), m_limits(limits)
    {
    }

    void run()
    {
        if (!m_root.isEmpty())
            listInto(m_rootPath, m_root, 0);
        if (m_depthCut)
            qWarning().noquote() << QStringLiteral("file listing: folders of %1 deeper than %2 levels are left out")
                                        .arg(m_rootPath)
                                        .arg(m_limits.maxDepth);
        if (m_countCut)
            qWarning().noquote() << QStringLiteral("file listing: %1 holds more than %2 entries; the rest is left out")
                                        .arg(m_rootPath)
                                        .arg(m_limits.maxEntries);
    }

private:
    bool isInsideRoot(const QString& canonical) const
    {
        return canonical == m_root || canonical.startsWith(m_root + QLatin1Char('/'))
               || (m_root == QLatin1String("/") && canonical.startsWith(m_root));
    }

    void listInto(const QString& folder, const QString& canonical, int depth)
    {
        m_ancestors.append(canonical);
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
        for (const QFileInfo& entry : entries) {
            if (m_entries >= m_limits.maxEntries) {
                m_countCut = true;
                break;
            }
            ++m_entries;
            if (!entry.isDir()) {
                m_files.append(entry.absoluteFilePath());
                continue;
            }
            const QString target = entry.canonicalFilePath();
            if (target.isEmpty() || m_ancestors.contains(target) || !isInsideRoot(target))
                continue;
            if (depth + 1 > m_limits.maxDepth) {
                m_depthCut = true;
                continue;
            }
            listInto(entry.absoluteFilePath(), target, depth + 1);
        }
        m_ancestors.removeLast();
    }

    const QString m_root;
    const QString m_rootPath;
    QStringList& m_files;
    const FileListingLimits m_limits;
    QStringList m_ancestors;
    int m_entries = 0;
    bool m_depthCut = false;
    bool m_countCut = false;
};

} // namespace

void listFilesRecursive(const QString& folder, QStringList& files, const FileListingLimits& limits)
{
    Listing(folder, files, limits).run();
}
