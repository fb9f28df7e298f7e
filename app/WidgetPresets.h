#pragma once

class QObject;

// Settings that switch parts of the interface on or off, or give an option
// a starting value, by object name:
// - "show@<name>": every widget named <name> is shown or hidden, every
//   action made visible or invisible. The value counts as false when it is
//   empty, "0" or "false" in any case, true otherwise ("no" is true); a
//   setting named "show@" alone matches every object without a name.
// - "default@<name>": every line edit named <name> takes the value as its
//   text (textChanged, never editingFinished); every check box is checked
//   when the value is exactly "true" or "1", unchecked otherwise.
// Names are compared exactly; a setting that matches nothing, or matches an
// object of another kind, is ignored.
class WidgetPresets
{
public:
    // Applies the settings among `settings`' dynamic properties to the
    // objects below `root`, depth first in child order; `root` itself is
    // never matched, and objects outside its tree are never reached.
    static void apply(QObject* root, const QObject* settings);
};
