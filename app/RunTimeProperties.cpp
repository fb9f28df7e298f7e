/*
 * Derives the values that depend on this run, such as folders, help addresses, identity and
 * scaling, from properties already on the application object. The settings therefore have to be
 * there first: "name", the version parts and the help paths are read, not supplied. Folders fall
 * back to a default instead of reporting an error.
 */
#include "app/RunTimeProperties.h"

#include "app/DefaultShortcuts.h"
#include "app/ProgramStyle.h"
#include "core/SessionFolder.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString absoluteHelpPath(const QString& value, const QString& path)
{
    if (value.startsWith(QLatin1String("http")))
        return value;
    // A URL built by hand from a Unix path would get four slashes.
    return QUrl::fromLocalFile(path + QLatin1Char('/') + value).toString();
}

} // namespace

QString RunTimeProperties::documentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/Documents");
    // Does nothing when the folder is already there; the result is not checked, so the path is
    // returned even if it could not be created.
    QDir().mkpath(folder);
    return folder;
}

QString RunTimeProperties::defaultLogsPath(const QObject* target)
{
    return QDir::toNativeSeparators(documentsFolder() + QLatin1Char('/') + target->property("name").toString()
                                    + QStringLiteral(" logs"));
}

void RunTimeProperties::set(QObject* target, const QString& sessionId, const QString& executableFolder)
{
    target->setProperty("sessionid", sessionId);
    // Cleaning removes the "..": "/opt/app/bin" gives "/opt/app".
    const QString path = QDir::cleanPath(QDir(executableFolder).absoluteFilePath(QStringLiteral("..")));
    target->setProperty("path", path);
    target->setProperty("pluginspath", path + QStringLiteral("/Plugins"));
    // Each value is replaced by its own absolute form. A finished file URL does not begin with
    // "http" and would be prefixed again, so this must run only once on freshly loaded settings.
    for (const char* key : {"helppath", "manualpath", "tutorialspath"}) {
        const QVariant value = target->property(key);
        // A property that was never set is invalid and stays unset.
        if (value.isValid())
            target->setProperty(key, absoluteHelpPath(value.toString(), path));
    }
    target->setProperty("sessionpath", SessionFolder::defaultPath());
    target->setProperty("logspath", defaultLogsPath(target));
    target->setProperty("shortcuts", defaultShortcuts());
}

void RunTimeProperties::applyIdentity(QApplication* application)
{
    QApplication::setApplicationName(application->property("name").toString());
    // Major 2, minor 1 and build 7 give "2.1.7".
    QApplication::setApplicationVersion(application->property("major").toString() + QLatin1Char('.')
                                        + application->property("minor").toString() + QLatin1Char('.')
                                        + application->property("build").toString());
    QApplication::setOrganizationName(application->property("vendor").toString());
    QApplication::setOrganizationDomain(application->property("vendorwebsite").toString());
    // The application takes ownership of the style.
    QApplication::setStyle(new ProgramStyle);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
}

void RunTimeProperties::ensureFolder(QObject* target, const char* key, const QString& defaultPath)
{
    const QString folder = target->property(key).toString();
    // Creation is tried only for a folder that is missing; an empty property goes straight to the
    // default.
    if (!folder.isEmpty() && (QDir(folder).exists() || QDir().mkpath(folder)))
        return;
    // Set before the default folder is created, so the property names it even if that creation
    // fails.
    target->setProperty(key, defaultPath);
    if (!QDir(defaultPath).exists())
        QDir().mkpath(defaultPath);
}

QVariant RunTimeProperties::scaleRestartFactor(const QVariant& storedFactor, double screenHeight)
{
    const double factor = storedFactor.toDouble();
    // Written as a negation so that a NaN is turned away along with zero and negative factors.
    if (!(factor > 0))
        return QVariant();
    // On a screen 900 pixels high, factor 2 needs 1000 and becomes 1, while 1.5 needs 750 and is
    // kept. An exact fit is kept too.
    if (factor * MinimumScaledScreenHeight > screenHeight)
        return 1;
    // Returned as stored, so its type and notation do not change.
    return storedFactor;
}
