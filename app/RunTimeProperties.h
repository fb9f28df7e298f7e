#pragma once

#include <QString>
#include <QVariant>

class QApplication;
class QObject;

// The values start-up computes for each run and keeps as application
// properties beside the settings. GUI thread only.
namespace RunTimeProperties {

// The user's documents folder, created when missing (a fresh home has none).
QString documentsFolder();

// Sets, in this order: "sessionid"; "path" (the absolute parent of
// `executableFolder`) and "pluginspath" ("path" + "/Plugins"); "helppath",
// "manualpath" and "tutorialspath", each that is set, as a file URL below
// "path" unless it begins with "http"; "sessionpath" (the default session
// folder) and "logspath" (the documents folder + "/" + "name" + " logs");
// "shortcuts" (the default shortcut map). Needs the settings loaded.
void set(QObject* target, const QString& sessionId, const QString& executableFolder);

// The default of "logspath" for the settings of `target`.
QString defaultLogsPath(const QObject* target);

// Application name "name", version "major.minor.build", organisation
// "vendor" and its domain "vendorwebsite"; the Fusion style; high-DPI
// pixmaps and no icons in menus.
void applyIdentity(QApplication* application);

// Makes sure the folder of property `key` exists: a missing one is created
// with its parents; when that fails the property falls back to
// `defaultPath`, which is created when missing.
void ensureFolder(QObject* target, const char* key, const QString& defaultPath);

// The screen height, in pixels at the scale factor, that a window needs.
constexpr int MinimumScaledScreenHeight = 500;

// The "-dpiscaling" value of a restart for the stored factor, or empty when
// no restart is due (a factor of 0, none or one that is no number). A factor
// whose MinimumScaledScreenHeight-fold exceeds `screenHeight` is lowered
// to 1.
QVariant scaleRestartFactor(const QVariant& storedFactor, double screenHeight);

} // namespace RunTimeProperties
