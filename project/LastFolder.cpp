/*
 * Keeps one folder under one key, opening the settings anew for each read and each store.
 */
#include "project/LastFolder.h"

#include "core/GuardedSettings.h"
#include "core/UserSettings.h"

#include <QCoreApplication>
#include <QDebug>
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
    // The new value is written out by save(); a failure is only logged, so the caller goes on
    // without knowing of it.
    const std::unique_ptr<GuardedSettings> settings = UserSettings::open(QCoreApplication::instance());
    settings->setValue(Key, folder);
    QString error;
    if (!settings->save(&error))
        qWarning().noquote() << "the last folder" << folder << "was not stored:" << error;
}

QString LastFolder::documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
