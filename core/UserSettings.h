#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QObject;
class QSettings;

// The user's stored settings: the platform's settings store under the
// organisation of the property "vendor" and the application "name" + " " +
// "major" + "." + "minor" (properties of the object given, the application
// object by default). Start-up lays this store over the defaults, so a value
// written here holds from the next start on.
//
// An object of this class keeps the store open while it lives and writes a
// setting to both places under the same key: the application property
// first, then the store. A failed write to the store is not reported.
// GUI thread only.
class UserSettings
{
public:
    // The store's application name.
    static QString applicationName(const QObject* target);
    // The store, whose file is readable by its owner only (settings hold
    // file paths): made so before the first write, since a rewrite of the
    // file keeps the permissions it had.
    static std::unique_ptr<QSettings> open(const QObject* target);

    UserSettings();
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    void write(const char* key, const QVariant& value);

private:
    std::unique_ptr<QSettings> m_store;
};
