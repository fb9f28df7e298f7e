#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QLineEditExt;

// The options a tool plug-in keeps between runs of the program.
//
// An option lives under "tool." + the tool's name (as Latin-1) + "." + its
// key in the program's stored-settings scope: organisation the application's
// organisation name, application its name + " " + the application properties
// "major" + "." + "minor". At start-up the program loads every stored key
// into the application property of the same name, so a tool reads its
// options from those properties (once, in its initialize) and writes each
// change straight into the store. GUI thread only.
namespace ToolOptions {

enum class Kind { Real, Integer };

QString key(const QString& toolName, const QString& option);

// What a stored value that does not read as a finite number restores as:
// nothing (the widget keeps its default), or 0, which the widget then brings
// into its range as it does a typed 0.
enum class Unreadable { KeepDefault, AsZero };

// The application property of `key` read as a finite number; nothing when
// it is missing or null, and for a value that is not such a number (texts
// from the settings file) what `unreadable` says.
std::optional<double> storedValue(const QString& key, Unreadable unreadable = Unreadable::KeepDefault);

// Writes one value into the stored-settings scope, opened for this write
// and closed again. False when the store could not be written; the stored
// settings then stay as they were.
bool store(const QString& key, const QVariant& value);

// Gives `field` its stored value (rounded for Kind::Integer; the field's own
// validation brings it into its clamped range) and stores the field's value
// (rounded text for Kind::Integer) whenever its editing finishes. Call after
// the field's range and default are set.
void bind(QLineEditExt& field, const QString& key, Kind kind);

} // namespace ToolOptions
