/*
 * Fills an object's dynamic properties in layers, the XML resource first and the user's store on
 * top. load walks the resource and leaves each setting to readSettingElement; applyStored needs
 * the loaded properties, since it compares the stored version and the map types with them.
 * captureDefaults has to run between the two if its copy is to hold the defaults alone. The
 * target's properties are what these steps share.
 */
#include "app/SettingsStore.h"

#include "core/GuardedSettings.h"
#include "core/UserSettings.h"

#include <QDebug>
#include <QFile>
#include <QObject>
#include <QSettings>
#include <QTextStream>
#include <QVariantHash>
#include <QXmlStreamReader>

const char* const SettingsStore::kResourcePath = ":/resources/settings.xml";

QString SettingsStore::editionFromFile(const QString& resourcesFolder)
{
    QFile file(resourcesFolder + QStringLiteral("/edition"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readLine().trimmed();
}

void SettingsStore::readSettingElement(QObject* target, QXmlStreamReader& reader)
{
    // Attributes and name are copied now, because readElementText below moves the reader on to the
    // end tag.
    const QXmlStreamAttributes attributes = reader.attributes();
    QString key = reader.name().toString();
    const bool hasId = attributes.hasAttribute(QLatin1String("id"));
    const bool hasPlatform = attributes.hasAttribute(QLatin1String("platform"));
    if (hasId)
        key += QLatin1Char('@') + attributes.value(QLatin1String("id"));
    if (hasPlatform && attributes.value(QLatin1String("platform")) == QLatin1String("mac")) {
        // The text is read only to reach the element's end; otherwise the caller's next
        // readNextStartElement would meet this end tag and stop early.
        reader.readElementText();
        return;
    }
    const QByteArray name = key.toLatin1();
    // True when there is nothing besides id and platform: with both present, 1 + 1 matches two
    // attributes, while id and one other attribute give 1 against 2 and make a map.
    if (attributes.size() == int(hasId) + int(hasPlatform)) {
        target->setProperty(name.constData(), reader.readElementText());
        return;
    }
    QVariantHash map;
    for (const QXmlStreamAttribute& attribute : attributes)
        map.insert(attribute.name().toString(), attribute.value().toString());
    // Inserted last, so the text wins over an attribute named "content".
    map.insert(QStringLiteral("content"), reader.readElementText());
    target->setProperty(name.constData(), map);
}

bool SettingsStore::load(QObject* target, QString* editionId, const QString& resourcePath)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("settings"))
        return false;
    bool found = false;
    while (!reader.hasError() && reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("edition")) {
            readSettingElement(target, reader);
            continue;
        }
        const QString id = reader.attributes().value(QLatin1String("id")).toString();
        // With no id given, the first edition sets it, and later editions are measured against
        // that one.
        if (editionId->isEmpty())
            *editionId = id;
        if (id != *editionId) {
            reader.skipCurrentElement();
            continue;
        }
        found = true;
        // Ends at the edition's own end tag, so the outer loop goes on with the element after it.
        // A property set later replaces an earlier one of the same name.
        while (!reader.hasError() && reader.readNextStartElement())
            readSettingElement(target, reader);
    }
    return found;
}

void SettingsStore::captureDefaults(QObject* target)
{
    QVariantHash defaults;
    for (const QByteArray& name : target->dynamicPropertyNames())
        defaults.insert(QString::fromLatin1(name), target->property(name.constData()));
    target->setProperty("defaultsettings", defaults);
}

void SettingsStore::applyStored(QObject* target, QSettings& store, bool reset)
{
    const QVariant version = target->property("settingsversion");
    if (store.value(QStringLiteral("settingsversion")).toInt() != version.toInt()) {
        store.clear();
        store.setValue(QStringLiteral("settingsversion"), version);
    }
    // The version written above goes too; an empty store then reads as version 0.
    if (reset) {
        store.clear();
        return;
    }
    // allKeys returns a list of its own, so removing a key inside the loop does not disturb the
    // iteration.
    for (const QString& key : store.allKeys()) {
        const QVariant value = store.value(key);
        // An invalid value would remove the default instead of replacing it.
        if (isRunTimeValue(key) || !value.isValid())
            continue;
        const QByteArray name = key.toLatin1();
        // Readers of a map take anything else for an empty map: a stored
        // text would leave, say, every action without its keys.
        if (isMap(target->property(name.constData())) && !isMap(value)) {
            qWarning().noquote() << QStringLiteral("settings: the stored \"%1\" is not a map; its default stays")
                                        .arg(key);
            // The next write then holds what the program reads.
            store.remove(key);
            continue;
        }
        target->setProperty(name.constData(), value);
    }
}

bool SettingsStore::isMap(const QVariant& value)
{
    // Both types count: readSettingElement makes hashes, but a store can hold maps as well.
    return value.userType() == QMetaType::QVariantMap || value.userType() == QMetaType::QVariantHash;
}

bool SettingsStore::isRunTimeValue(const QString& key)
{
    static const QStringList runTime = {
        QStringLiteral("sessionid"),     QStringLiteral("path"),       QStringLiteral("pluginspath"),
        QStringLiteral("defaultsettings"), QStringLiteral("importqueue"), QStringLiteral("tabletproximity"),
        QStringLiteral("errormessage"),
    };
    return runTime.contains(key);
}

std::unique_ptr<GuardedSettings> SettingsStore::openStore(const QObject* target)
{
    return UserSettings::open(target);
}
