#include "project/LastFolder.h"

#include "core/UserSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString Key = QStringLiteral("lastfolder");

} // namespace

QString LastFolder::read()
{
    return UserSettings::open(QCoreApplication::instance())->value(Key, documentsFolder()).toString();
}

void LastFolder::store(const QString& folder)
{
    const std::unique_ptr<QSettings> settings = UserSettings::open(QCoreApplication::instance());
    settings->setValue(Key, folder);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        qWarning().noquote() << "the last folder" << folder << "was not stored";
}

QString LastFolder::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
