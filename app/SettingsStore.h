#pragma once

#include "core/GuardedSettings.h"

#include <QString>

#include <memory>

class QObject;
class QVariant;
class QXmlStreamReader;

// Every setting is a dynamic property of the application object, read by its
// name where it is needed. The settings resource gives the defaults (common
// settings, then those of the chosen edition); the user's stored values,
// kept in the platform's settings store, replace them at start-up.
//
// Resource format: the root element "settings"; each child element is one
// setting named after the element ("@" + the "id" attribute appended when
// there is one), except "edition" elements, each holding the settings of the
// edition of its "id". An element with platform="mac" is skipped. An element
// with attributes besides "id" and "platform" becomes a QVariantHash of all
// its attributes plus "content" (its text); any other becomes its text.
// Values stay texts; readers convert them.
//
// The application object keeps property names in the order each was first
// set: the resource's keys in document order, then the run-time values, then
// keys only the store holds. GUI thread only.
class SettingsStore
{
public:
    static const char* const kResourcePath; // ":/resources/settings.xml"

    // The edition named by the first line (white space trimmed) of the file
    // "edition" in `resourcesFolder`; empty when there is no such file.
    static QString editionFromFile(const QString& resourcesFolder);

    // Sets the property of the element at which `reader` stands, reading it
    // to its end.
    static void readSettingElement(QObject* target, QXmlStreamReader& reader);

    // Reads the resource at `resourcePath` into `target`: the common settings
    // and those of edition `*editionId`; an empty id chooses the first
    // edition and is set to it. False (nothing more to read) when no edition
    // of that id exists or the resource cannot be read; an element holding
    // elements ends the reading.
    static bool load(QObject* target, QString* editionId, const QString& resourcePath = QLatin1String(kResourcePath));

    // Stores a QVariantHash of every dynamic property as "defaultsettings".
    static void captureDefaults(QObject* target);

    // Lays the store over the properties. A store whose "settingsversion"
    // (0 when absent) differs from the property's is cleared and given the
    // property's version; `reset` then clears it (the version too) and
    // nothing is applied. Otherwise every stored key, in the store's order,
    // sets the property of that name, except the run-time values (see
    // isRunTimeValue), invalid values, and values that are no map where the
    // property is one (see isMap), which keep the default with a warning and
    // are removed from the store.
    static void applyStored(QObject* target, QSettings& store, bool reset);

    // A QVariantMap or a QVariantHash.
    static bool isMap(const QVariant& value);

    // The values start-up computes for each run, which never come from the
    // store: "sessionid", "path", "pluginspath", "defaultsettings",
    // "importqueue", "tabletproximity" and "errormessage".
    static bool isRunTimeValue(const QString& key);

    // The user's store (see UserSettings.h): organisation "vendor",
    // application "name" + " " + "major" + "." + "minor" of `target`'s
    // properties; its writes are checked (see GuardedSettings.h).
    static std::unique_ptr<GuardedSettings> openStore(const QObject* target);
};
