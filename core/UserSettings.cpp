/*
 * Opens the user's settings store under a name built from application properties and narrows its
 * file permissions before handing it out. A UserSettings object holds one such store, and write()
 * sends a value to the running application and to the store.
 */
#include "core/UserSettings.h"

#include "core/GuardedSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

QString UserSettings::applicationName(const QObject* target)
{
    return target->property("name").toString() + QLatin1Char(' ') + target->property("major").toString()
           + QLatin1Char('.') + target->property("minor").toString();
}

namespace {

// Creates the settings file empty, with its folder, for its owner only; an
// existing file loses any permission of others.
void makePrivate(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo::exists(path)) {
        // A file with mode 0644 is reset to 0600. The User flags describe the running user's own
        // access, so they do not count as access by others.
        if (QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
            QFile::setPermissions(path, ownerOnly);
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that already exists keeps its permissions.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, ownerOnly | QFileDevice::ExeOwner);
    // The mode applies from creation, so the file is at no moment open to others; O_EXCL makes the
    // call fail if the file has appeared meanwhile.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor >= 0)
        ::close(descriptor);
}

} // namespace

std::unique_ptr<GuardedSettings> UserSettings::open(const QObject* target)
{
    auto store = std::make_unique<GuardedSettings>(target->property("vendor").toString(), applicationName(target));
    makePrivate(store->fileName());
    return store;
}

UserSettings::UserSettings()
    : m_store(open(QCoreApplication::instance()))
{
}

UserSettings::~UserSettings() = default;

void UserSettings::write(const char* key, const QVariant& value)
{
    QCoreApplication::instance()->setProperty(key, value);
    m_store->setValue(QLatin1String(key), value);
}
