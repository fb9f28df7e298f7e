#include "core/UserSettings.h"

#include <QCoreApplication>
#include <QSettings>

QString UserSettings::applicationName(const QObject* target)
{
    return target->property("name").toString() + QLatin1Char(' ') + target->property("major").toString()
           + QLatin1Char('.') + target->property("minor").toString();
}

std::unique_ptr<QSettings> UserSettings::open(const QObject* target)
{
    return std::make_unique<QSettings>(target->property("vendor").toString(), applicationName(target));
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
