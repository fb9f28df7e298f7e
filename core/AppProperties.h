#pragma once

#include <QVariant>

// Settings and run-time values live as dynamic properties of the application
// object, read by name where they are needed, so a changed setting takes
// effect at its next use. With no application object, or no such property,
// the fallback is returned.
QVariant appProperty(const char* name, const QVariant& fallback = QVariant());

// The user's stored settings (see UserSettings) take `value` under `key`. A
// store that cannot be written is logged. GUI thread only.
void storeUserSetting(const QString& key, const QVariant& value);

// Sets the application property `name` and stores the value under the same
// key, so the change holds now and from the next start on.
void setAndStoreAppProperty(const char* name, const QVariant& value);
