#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QAction;
class QActionGroup;
struct MainWindowActions;

// Which command each entry of the shortcut map (see DefaultShortcuts.h)
// gives its keys to. The entry names are fixed and never derived from the
// actions' texts, so every named entry is listed here against its own
// action; the texts of several actions repeat ("&Duplicate", "&Heal").
namespace ShortcutTable {

struct ActionEntry
{
    QString name;
    QAction* action = nullptr;
};

// The named entries that each give their keys to one action of the window,
// in the order of the menus. Null actions stand where `actions` is not
// built yet.
QList<ActionEntry> actionEntries(const MainWindowActions& actions);

// The View menu's choices: the entry of each action of `group` is the
// prefix followed by the action's text, which is the unit converter's
// untranslated name.
struct GroupEntry
{
    QString prefix;
    QActionGroup* group = nullptr;
};
QList<GroupEntry> groupEntries(const MainWindowActions& actions);

// The commands that have no action of their own get QShortcut objects,
// parented to their owner's widget. The channels display's and the main
// window's take Qt::WidgetWithChildrenShortcut (they act only while the
// focus is inside that widget), the Display panel's Qt::WindowShortcut
// (they act while the panel is shown).
enum class Owner { ChannelsDisplay, MainWindow, DisplayPanel };
// Whose slot a key calls: the owner's own or the transport's.
enum class Receiver { Owner, DeviceManager };

struct ShortcutEntry
{
    const char* name;
    Owner owner;
    Receiver receiver;
    const char* slot; // normalised signature, "moveLeft()"
};
const QVector<ShortcutEntry>& shortcutEntries();
Qt::ShortcutContext context(Owner owner);

// The entry of the first visible help action ("Online &Help", "&User
// Manual", "&Tutorials", in that order).
QString helpEntry();
// The entry of the scale tool button, which repeats the scale variant last
// chosen.
QString scaleEntry();
// The four entries that the tool plug-ins with settings to step bind
// themselves when they are initialised; the window never binds them.
QStringList toolSettingEntries();

// A stored value as key sequences: the portable text split at "; ".
// Empty parts and parts that do not parse give no sequence.
QList<QKeySequence> parseKeys(const QVariant& value);
// `text` without its "&" marks, then " (" and the keys in native text
// between "; " and ")" when there are keys.
QString toolTip(const QString& text, const QList<QKeySequence>& keys);

} // namespace ShortcutTable
