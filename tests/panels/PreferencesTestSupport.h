#pragma once

// What the preferences tests share: the identity that names the user's
// store, and a reader of that store.

#include "core/UserSettings.h"
#include "tests/support/AppPropertyScope.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

#include <memory>

namespace PreferencesTest {

// The application's identity, as start-up sets it, for as long as `scope`
// lives; the user's store under it is emptied.
inline void setIdentity(TestSupport::AppPropertyScope& scope)
{
    scope.set("vendor", QStringLiteral("Test Vendor"));
    scope.set("name", QStringLiteral("Korvane"));
    scope.set("major", QStringLiteral("3"));
    scope.set("minor", QStringLiteral("1"));
    UserSettings::open(QCoreApplication::instance())->clear();
}

inline QVariant stored(const QString& key)
{
    return UserSettings::open(QCoreApplication::instance())->value(key);
}

inline QVariant appValue(const char* key)
{
    return QCoreApplication::instance()->property(key);
}

} // namespace PreferencesTest
