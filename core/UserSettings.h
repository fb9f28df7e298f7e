#pragma once

#include "core/GuardedSettings.h"

#include <QString>
#include <QVariant>

#include <memory>

class QObject;

// The user's stored settings: the platform's settings store under the
// organisation of the property "vendor" and the application "name" + " " +
// "major" + "." + "minor" (properties of the object given, the application
// object by default). Start-up lays this store over the defaults, so a value
// written here holds from the next start on.
//
// Every write of the store is checked (see GuardedSettings): a write that
// fails leaves the stored settings as they were.
//
// An object of this class keeps the store open while it lives and writes a
// setting to both places under the same key: the application property
// first, then the store, which is written when the object goes; a failed
// write is logged. GUI thread only.
class UserSettings
{
public:
    // The store's application name.
    static QString applicationName(const QObject* target);
    // The store, whose file is readable by its owner only (settings hold
    // file paths): made so before the first write, since a rewrite of the
    // file keeps the permissions it had.
    static std::unique_ptr<GuardedSettings> open(const QObject* target);

    UserSettings();
    ~UserSettings();
    UserSettings(const UserSettings&) = delete;
    UserSettings& operator=(const UserSettings&) = delete;

    void write(const char* key, const QVariant& value);

private:
    std::unique_ptr<GuardedSettings> m_store;
};
