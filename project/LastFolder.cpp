#include "project/LastFolder.h"

#include "core/AppProperties.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString Key = QStringLiteral("lastfolder");

QString applicationStoreName()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + appProperty("major").toString()
           + QLatin1Char('.') + appProperty("minor").toString();
}

} // namespace

QString LastFolder::read()
{
    const QSettings settings(QCoreApplication::organizationName(), applicationStoreName());
    return settings.value(Key, documentsFolder()).toString();
}

void LastFolder::store(const QString& folder)
{
    QSettings settings(QCoreApplication::organizationName(), applicationStoreName());
    settings.setValue(Key, folder);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning().noquote() << "the last folder" << folder << "was not stored";
}

QString LastFolder::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
