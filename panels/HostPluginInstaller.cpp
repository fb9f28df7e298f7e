/*
 * Finds a plug-in bundle and up to two workstation folders, then copies the bundle there or
 * deletes it. Each public function starts from folders(), which reads the settings and the disk
 * again, so no state is shared between them. The checks build on each other: installing requires
 * "installable", which requires "folder found". The file work is done by copyBundle and
 * removeInstalled, which handle a link apart from a real folder; the first failure raises the
 * warning and ends the call.
 */
#include "panels/HostPluginInstaller.h"

#include "core/AppProperties.h"
#include "core/FolderCopy.h"
#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantHash>
#include <QVariantMap>

namespace {

struct Folders
{
    QString source;
    QString bundleName; // empty: no bundle
    QString x64;
    QString x86;
};

QString includePath(const QVariant& setting)
{
    // The setting may be held as a map or as a hash. A type that converts to neither ends up as an
    // empty hash, and so as an empty path.
    if (setting.type() == QVariant::Map)
        return setting.toMap().value(QStringLiteral("path")).toString();
    return setting.toHash().value(QStringLiteral("path")).toString();
}

bool folderExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString firstBundle(const QString& source)
{
    // An empty path has to stop here, because QDir takes it as the current directory and would
    // list the bundles there.
    if (!folderExists(source))
        return QString();
    const QStringList bundles = QDir(source).entryList({QStringLiteral("*.aaxplugin")},
                                                       QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                                       QDir::Name);
    // For an empty list value(0) gives an empty string, which the callers read as "no bundle".
    return bundles.value(0);
}

Folders folders()
{
    Folders result;
    const QVariant include = appProperty("include@aaxplugin");
    if (include.isValid())
        result.source = QCoreApplication::applicationDirPath() + QStringLiteral("/../") + includePath(include);
    result.bundleName = firstBundle(result.source);
    result.x64 = appProperty("avidfolder@x64").toString();
    result.x86 = appProperty("avidfolder@x86").toString();
    return result;
}

QString installedPath(const QString& workstationFolder, const QString& bundleName)
{
    return QDir::toNativeSeparators(workstationFolder + QLatin1Char('/') + bundleName);
}

bool lacksBundle(const QString& workstationFolder, const QString& bundleName)
{
    // isDir() follows links, so a link to a real folder would pass it and needs the second test. A
    // plain file of that name also counts as lacking.
    const QFileInfo installed(installedPath(workstationFolder, bundleName));
    return !installed.isDir() || installed.isSymLink();
}

// The second folder, unless it is the first one again.
bool isSecondFolder(const Folders& found)
{
    return folderExists(found.x86) && found.x86 != found.x64;
}

void warnFailure()
{
    Prompt::warning(nullptr, QStringLiteral("Pro Tools Plugin"),
                    QStringLiteral("Could not install the plugin. Retry by running ")
                        + QCoreApplication::applicationName() + QStringLiteral(" with admin privileges."));
}

// Removes the installed bundle; a link of its name is unlinked, never
// followed (removing recursively through it would empty its target).
bool removeInstalled(const QString& path)
{
    const QFileInfo installed(path);
    // Tested before isDir(), which would report a link to a folder as a folder.
    if (installed.isSymLink())
        return QFile::remove(path);
    // Nothing there, or only a plain file of that name, counts as removed; such a file is left in
    // place.
    if (!installed.isDir())
        return true;
    return QDir(path).removeRecursively();
}

bool copyBundle(const Folders& found, const QString& workstationFolder)
{
    const QString target = installedPath(workstationFolder, found.bundleName);
    // Copying through a link would write into whatever it points to.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target))
        return false;
    const QString bundle = QDir::toNativeSeparators(
        QFileInfo(found.source + QLatin1Char('/') + found.bundleName).absoluteFilePath());
    return copyFolder(bundle, target);
}

} // namespace

bool hostPluginFolderFound()
{
    const Folders found = folders();
    if (found.source.isEmpty() || !folderExists(found.source))
        return false;
    return folderExists(found.x64) || folderExists(found.x86);
}

bool hostPluginInstallable()
{
    if (!hostPluginFolderFound())
        return false;
    const Folders found = folders();
    if (found.bundleName.isEmpty())
        return false;
    // One lacking folder is enough: with the bundle in x64 but not in x86 the answer is still
    // true, and installHostPlugin then goes over both.
    if (folderExists(found.x64) && lacksBundle(found.x64, found.bundleName))
        return true;
    return folderExists(found.x86) && lacksBundle(found.x86, found.bundleName);
}

bool installHostPlugin()
{
    if (!hostPluginInstallable())
        return false;
    const Folders found = folders();
    if (folderExists(found.x64) && !copyBundle(found, found.x64)) {
        warnFailure();
        return false;
    }
    if (isSecondFolder(found) && !copyBundle(found, found.x86)) {
        warnFailure();
        return false;
    }
    return true;
}

bool uninstallHostPlugin()
{
    const Folders found = folders();
    // With an empty name installedPath would give the workstation folder itself, and
    // removeInstalled would delete all of it.
    if (found.bundleName.isEmpty())
        return false;
    if (folderExists(found.x64) && !removeInstalled(installedPath(found.x64, found.bundleName))) {
        warnFailure();
        return false;
    }
    if (isSecondFolder(found) && !removeInstalled(installedPath(found.x86, found.bundleName))) {
        warnFailure();
        return false;
    }
    // When neither workstation folder exists, nothing was removed and this gives false.
    return hostPluginInstallable();
}
