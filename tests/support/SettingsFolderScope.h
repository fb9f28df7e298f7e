#pragma once

// The user's settings folder of the platform's store (QSettings' native
// format, user scope) moved to a folder of the test's while the object
// lives; the usual folder is back at the end.

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace TestSupport {

class SettingsFolderScope
{
public:
    explicit SettingsFolderScope(const QString& folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    }
    ~SettingsFolderScope()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    SettingsFolderScope(const SettingsFolderScope&) = delete;
    SettingsFolderScope& operator=(const SettingsFolderScope&) = delete;
};

} // namespace TestSupport
