/*
 * Reads settings from the application object's properties, and writes changes to that object and
 * to the user's store.
 */
#include "core/AppProperties.h"

#include "core/GuardedSettings.h"
#include "core/UserSettings.h"

#include <QCoreApplication>
#include <QDebug>

QVariant appProperty(const char* name, const QVariant& fallback)
{
    if (!QCoreApplication::instance())
        return fallback;
    const QVariant value = QCoreApplication::instance()->property(name);
    // An unset property reads as an invalid QVariant; a set false or 0 is valid and wins over the
    // fallback.
    return value.isValid() ? value : fallback;
}

void storeUserSetting(const QString& key, const QVariant& value)
{
    if (!QCoreApplication::instance())
        return;
    // The store start-up lays over the defaults.
    const std::unique_ptr<GuardedSettings> store = UserSettings::open(QCoreApplication::instance());
    store->setValue(key, value);
    QString error;
    if (!store->save(&error))
        qWarning().noquote() << "the setting" << key << "was not stored:" << error;
}

void setAndStoreAppProperty(const char* name, const QVariant& value)
{
    // Set before the save, so a failed save still leaves the value in force for this run.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->setProperty(name, value);
    storeUserSetting(QLatin1String(name), value);
}
