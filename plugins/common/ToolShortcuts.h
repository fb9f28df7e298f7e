#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAction;
class QWidget;

// The keyboard shortcuts of a tool's stepping actions.
//
// The program keeps its shortcut map in the application property
// "shortcuts": menu path and action name ("Tools/Increase Primary Tool
// Setting") to key sequences in portable text, several joined by "; ". A
// tool reads it once, in its initialize. GUI thread only.
namespace ToolShortcuts {

extern const char* const IncreasePrimary;   // "Tools/Increase Primary Tool Setting"
extern const char* const DecreasePrimary;   // "Tools/Decrease Primary Tool Setting"
extern const char* const IncreaseSecondary; // "Tools/Increase Secondary Tool Setting"
extern const char* const DecreaseSecondary; // "Tools/Decrease Secondary Tool Setting"

using Map = QHash<QString, QList<QKeySequence>>;

// The map of the application property "shortcuts". An entry whose text does
// not parse (or a property that is not a map) gives no key sequence.
Map read();

// Gives `action` the sequences of `entry` (none when the entry is missing)
// and hangs one window-context QShortcut per sequence on `owner`, each
// triggering the action. Since `owner` lies on the tool's option bar, the
// keys act only while the bar and that widget are shown and enabled.
void bind(QAction* action, const Map& map, const QString& entry, QWidget* owner);

} // namespace ToolShortcuts
