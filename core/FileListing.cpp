#include "core/FileListing.h"

#include "core/FileIdentity.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace {

struct Budget
{
    QString folder;
    int entries = 0;
    int files = 0;
    // Something was left out: entries past maxEntries, files past maxFiles.
    bool entriesCut = false;
    bool filesCut = false;
};

// A folder that is listed: its files and the folders listed below it, in
// listing order.
struct Folder
{
    QString path;
    struct Item
    {
        QString file;     // a file's absolute path, or
        int folder = -1;  // the index of a folder listed below
    };
    std::vector<Item> items;
};

// Folders are read nearest the root first, so that where a bound cuts, the
// files nearer the root are the ones kept; the files are then given in the
// listing's own order, each folder's subfolders first.
class Listing
{
public:
    Listing(const QString& root, QStringList& files, const FileListingLimits& limits)
        : m_root(QFileInfo(root).canonicalFilePath()), m_rootPath(root), m_files(files), m_limits(limits)
    {
    }

    void run()
    {
        FileId rootId;
        if (m_root.isEmpty() || !fileIdentity(m_root, &rootId))
            return;
        m_visited.insert(rootId);
        for (const QString& name : m_limits.ownBudgets) {
            FileId id;
            if (fileIdentity(m_root + QLatin1Char('/') + name, &id))
                m_ownPlaces.insert(id);
        }
        m_budgets.push_back({m_rootPath});
        m_folders.push_back({m_rootPath, {}});
        m_toRead.push_back({0, 0, &m_budgets.back()});
        while (!m_toRead.empty()) {
            const ToRead next = m_toRead.front();
            m_toRead.pop_front();
            read(next);
        }
        give(m_folders.front());
        warn();
    }

private:
    struct ToRead
    {
        int folder;
        int depth;
        Budget* budget;
    };

    void warn() const
    {
        if (m_depthCut)
            qWarning().noquote() << QStringLiteral("file listing: folders of %1 deeper than %2 levels are left out")
                                        .arg(m_rootPath)
                                        .arg(m_limits.maxDepth);
        const QString files = m_limits.fileEnding.isEmpty()
                                  ? QStringLiteral("files")
                                  : QStringLiteral("files ending in \"%1\"").arg(m_limits.fileEnding);
        for (const Budget& budget : m_budgets) {
            if (budget.entriesCut)
                qWarning().noquote() << QStringLiteral("file listing: %1 holds more than %2 entries; the rest is left out")
                                            .arg(budget.folder)
                                            .arg(m_limits.maxEntries);
            if (budget.filesCut)
                qWarning().noquote() << QStringLiteral("file listing: %1 holds more than %2 %3; the rest is left out")
                                            .arg(budget.folder)
                                            .arg(m_limits.maxFiles)
                                            .arg(files);
        }
    }

    bool isInsideRoot(const QString& canonical) const
    {
        return canonical == m_root || canonical.startsWith(m_root + QLatin1Char('/'))
               || (m_root == QLatin1String("/") && canonical.startsWith(m_root));
    }

    bool isOwnFolder(const QFileInfo& entry, int depth) const
    {
        return depth == 0 && entry.isDir() && m_limits.ownBudgets.contains(entry.fileName());
    }

    // The folder's entries in listing order, read no further than `budget`
    // allows: a folder over it is cut where the file system's order ends it.
    // The root's folders with budgets of their own are always among them.
    QFileInfoList entriesOf(const QString& folder, int depth, Budget& budget) const
    {
        const int room = m_limits.maxEntries - budget.entries;
        QFileInfoList entries;
        QDirIterator iterator(folder, QDir::AllEntries | QDir::NoDotAndDotDot);
        while (iterator.hasNext()) {
            if (entries.size() >= room) {
                budget.entriesCut = true;
                break;
            }
            iterator.next();
            entries.append(iterator.fileInfo());
        }
        if (depth == 0) {
            for (const QString& name : m_limits.ownBudgets) {
                const QFileInfo own(folder + QLatin1Char('/') + name);
                const auto same = [&](const QFileInfo& entry) { return entry.fileName() == name; };
                if (own.isDir() && std::none_of(entries.cbegin(), entries.cend(), same))
                    entries.append(own);
            }
        }
        // As QDir sorts by name with directories first.
        std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            if (a.isDir() != b.isDir())
                return a.isDir();
            return a.fileName() < b.fileName();
        });
        return entries;
    }

    // The budget that lists the folder `entry` of a folder at `depth`, or
    // null when the folder is not listed from here.
    Budget* budgetFor(const QFileInfo& entry, int depth, Budget& current)
    {
        const QString target = entry.canonicalFilePath();
        FileId id;
        if (target.isEmpty() || !isInsideRoot(target) || !fileIdentity(target, &id) || m_visited.count(id) != 0)
            return nullptr;
        const bool ownPlace = m_ownPlaces.count(id) != 0;
        if (ownPlace && !isOwnFolder(entry, depth))
            return nullptr;
        if (depth + 1 > m_limits.maxDepth) {
            m_depthCut = true;
            return nullptr;
        }
        m_visited.insert(id);
        if (!ownPlace)
            return &current;
        m_budgets.push_back({entry.absoluteFilePath()});
        return &m_budgets.back();
    }

    void addFolder(const ToRead& parent, const QFileInfo& entry, Budget* budget)
    {
        const int index = int(m_folders.size());
        m_folders.push_back({entry.absoluteFilePath(), {}});
        m_folders[size_t(parent.folder)].items.push_back({QString(), index});
        m_toRead.push_back({index, parent.depth + 1, budget});
    }

    void read(const ToRead& folder)
    {
        Budget& budget = *folder.budget;
        const QFileInfoList entries = entriesOf(m_folders[size_t(folder.folder)].path, folder.depth, budget);
        for (const QFileInfo& entry : entries) {
            // Listed on their own budgets, whatever is left of this one.
            if (isOwnFolder(entry, folder.depth)) {
                if (Budget* own = budgetFor(entry, folder.depth, budget))
                    addFolder(folder, entry, own);
                continue;
            }
            if (budget.filesCut)
                continue;
            if (budget.entries >= m_limits.maxEntries) {
                budget.entriesCut = true;
                continue;
            }
            ++budget.entries;
            if (!entry.isDir()) {
                if (!entry.fileName().endsWith(m_limits.fileEnding))
                    continue;
                if (budget.files >= m_limits.maxFiles) {
                    budget.filesCut = true;
                    continue;
                }
                ++budget.files;
                m_folders[size_t(folder.folder)].items.push_back({entry.absoluteFilePath(), -1});
                continue;
            }
            if (Budget* below = budgetFor(entry, folder.depth, budget))
                addFolder(folder, entry, below);
        }
    }

    void give(const Folder& folder)
    {
        for (const Folder::Item& item : folder.items) {
            if (item.folder < 0)
                m_files.append(item.file);
            else
                give(m_folders[size_t(item.folder)]);
        }
    }

    const QString m_root;
    const QString m_rootPath;
    QStringList& m_files;
    const FileListingLimits m_limits;
    // Appended to only: the folders to read hold pointers to their budgets.
    std::deque<Budget> m_budgets;
    std::vector<Folder> m_folders;
    std::deque<ToRead> m_toRead;
    std::set<FileId> m_visited;
    std::set<FileId> m_ownPlaces;
    bool m_depthCut = false;
};

} // namespace

void listFilesRecursive(const QString& folder, QStringList& files, const FileListingLimits& limits)
{
    Listing(folder, files, limits).run();
}
