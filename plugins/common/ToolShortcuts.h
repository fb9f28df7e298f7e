#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QLineEditExt;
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

enum class Step { Up, Down };

// A stepping action: each trigger steps `field` once (which also ends its
// edit and emits its editingFinished) and then calls `afterStep`, where a
// tool asks the program to run it again at the pointer with the new value.
// The keys of `entry` are bound as by bind(), with `field` as their owner.
void bindStepping(QAction* action, const Map& map, const QString& entry, QLineEditExt& field, Step step,
                  std::function<void()> afterStep);

} // namespace ToolShortcuts
