/*
 * Turns the application's "shortcuts" property, a map from entry names to keys, into working
 * shortcuts, and lists that map in a dialog. createShortcuts first adds the plug-ins' entries and
 * writes the map back, then binds keys to actions, slots and buttons, and sets tool tips last from
 * the keys in place. Commands with a QAction carry their keys themselves; the others get QShortcut
 * objects recorded in m_shortcuts, so that a later run can replace them. showShortcuts reads the
 * same property, so plug-in commands appear there once createShortcuts has run.
 */
#include "app/MainWindow.h"

#include "app/ReadingWindowSize.h"
#include "app/ShortcutTable.h"
#include "core/AppProperties.h"
#include "engine/DeviceManager.h"
#include "widgets/QLineEditExt.h"
#include "widgets/QToolButtonExt.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMetaMethod>
#include <QShortcut>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

namespace {

// Used both to add the entry and to look up its keys, so the two must build the same name. It
// follows the button's text: another text means another entry, without the keys stored under the
// old one.
QString toolEntry(IToolPlugin* tool)
{
    return QStringLiteral("Tools/") + tool->toolButton()->text();
}

// Each Process-menu action with its entry, submenu actions one level down.
QList<ShortcutTable::ActionEntry> processEntries(const QMenu& menu)
{
    // An action "Gain" in a submenu "Level" becomes "Process/Level/Gain", and one directly in the
    // menu "Process/Gain". A submenu itself gets no entry, and an empty one adds nothing.
    QList<ShortcutTable::ActionEntry> entries;
    const QString prefix = QStringLiteral("Process/");
    const QList<QAction*> actions = menu.actions();
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu* submenu = action->menu()) {
            const QList<QAction*> inner = submenu->actions();
            for (QAction* member : inner) {
                if (!member->isSeparator())
                    entries.append({prefix + action->text() + QLatin1Char('/') + member->text(), member});
            }
        } else {
            entries.append({prefix + action->text(), action});
        }
    }
    return entries;
}

void setToolTips(const QList<QAction*>& actions, const QList<QKeySequence>& keys)
{
    for (QAction* action : actions)
        action->setToolTip(ShortcutTable::toolTip(action->text(), keys));
}

} // namespace

// May run again whenever keys change: setShortcuts replaces an action's keys, and the QShortcut
// objects of the run before are deleted before new ones are made.
void MainWindow::createShortcuts()
{
    namespace Table = ShortcutTable;
    if (!commandsBuilt())
        return;
    const MainWindowActions& a = m_actions;

    // The plug-ins' commands get entries, so that the map names them and
    // keys stored for them are bound.
    QVariantMap map = appProperty("shortcuts").toMap();
    QStringList pluginEntries;
    for (IToolPlugin* tool : qAsConst(m_toolPlugins))
        pluginEntries << toolEntry(tool);
    const QList<Table::ActionEntry> processActions = processEntries(m_processMenu);
    for (const Table::ActionEntry& entry : processActions)
        pluginEntries << entry.name;
    for (const QString& name : qAsConst(pluginEntries)) {
        // Only entries without a value are added; keys already stored for a plug-in command stay.
        if (map.value(name).isNull())
            map.insert(name, QStringLiteral(""));
    }
    // Written back before anything is bound, so that other readers of the property, such as
    // showShortcuts, find the plug-ins' names too.
    QCoreApplication::instance()->setProperty("shortcuts", map);
    const auto keysOf = [&map](const QString& name) { return Table::parseKeys(map.value(name)); };

    // A shortcut that went with its parent widget has a null pointer here, and deleting null does
    // nothing. Old ones left alive would make their keys ambiguous beside the new ones, and Qt
    // would then not emit activated.
    for (const QPointer<QShortcut>& shortcut : qAsConst(m_shortcuts))
        delete shortcut.data();
    m_shortcuts.clear();
    const auto addShortcuts = [this](const QList<QKeySequence>& keys, QWidget* parent, Qt::ShortcutContext context) {
        QList<QShortcut*> made;
        for (const QKeySequence& key : keys) {
            // One object for each key sequence, so an entry with two keys makes two. No slot is
            // given here; the caller connects the returned shortcuts.
            auto* shortcut = new QShortcut(key, parent, nullptr, nullptr, context);
            m_shortcuts.append(shortcut);
            made << shortcut;
        }
        return made;
    };

    const QList<Table::ActionEntry> entries = Table::actionEntries(a);
    for (const Table::ActionEntry& entry : entries)
        entry.action->setShortcuts(keysOf(entry.name));
    const QList<Table::GroupEntry> groups = Table::groupEntries(a);
    for (const Table::GroupEntry& group : groups) {
        const QList<QAction*> choices = group.group->actions();
        // The members of a group have no table entries of their own; the group's prefix and the
        // choice's text make the name.
        for (QAction* choice : choices)
            choice->setShortcuts(keysOf(group.prefix + choice->text()));
    }

    QAction* help = nullptr;
    // The three help commands share one entry. The first visible one gets its keys and the others
    // are cleared, since a key held by two actions would be ambiguous.
    for (QAction* candidate : {a.onlineHelp, a.userManual, a.tutorials}) {
        if (!help && candidate->isVisible())
            help = candidate;
        candidate->setShortcuts({});
    }
    if (help)
        help->setShortcuts(keysOf(Table::helpEntry()));

    const QVector<Table::ShortcutEntry>& table = Table::shortcutEntries();
    for (const Table::ShortcutEntry& entry : table) {
        // The owner is the widget whose focus or window decides when the key works; the receiver
        // holds the slot and may be the device manager instead. The display and the panel may be
        // absent, and their entries are then skipped.
        QWidget* owner = entry.owner == Table::Owner::MainWindow        ? this
                         : entry.owner == Table::Owner::ChannelsDisplay ? m_shortcutHooks.channelsDisplay.data()
                                                                        : m_shortcutHooks.displayPanel.data();
        QObject* receiver = entry.receiver == Table::Receiver::Owner ? static_cast<QObject*>(owner)
                                                                     : m_deviceManager.get();
        if (!owner || !receiver)
            continue;
        // The slot is looked up by its signature at run time, so a renamed slot still builds and
        // shows up only as the warning below.
        const int index = receiver->metaObject()->indexOfSlot(entry.slot);
        if (index < 0) {
            qWarning().noquote() << QStringLiteral("%1 has no slot %2: \"%3\" stays without keys")
                                        .arg(QLatin1String(receiver->metaObject()->className()),
                                             QLatin1String(entry.slot), QLatin1String(entry.name));
            continue;
        }
        const QMetaMethod slot = receiver->metaObject()->method(index);
        const QList<QShortcut*> made =
            addShortcuts(keysOf(QLatin1String(entry.name)), owner, Table::context(entry.owner));
        for (QShortcut* shortcut : made)
            connect(shortcut, QMetaMethod::fromSignal(&QShortcut::activated), receiver, slot);
    }

    // One entry serves the scale button and the four scaling tools: the key clicks the button, and
    // the tools show the same keys in their tool tips.
    const QList<QKeySequence> scaleKeys = keysOf(Table::scaleEntry());
    const QList<QShortcut*> scaleShortcuts = addShortcuts(scaleKeys, a.scaleButton, Qt::WindowShortcut);
    for (QShortcut* shortcut : scaleShortcuts)
        connect(shortcut, &QShortcut::activated, a.scaleButton, &QAbstractButton::click);

    QList<IToolPlugin*> keyedTools;
    for (IToolPlugin* tool : qAsConst(m_toolPlugins)) {
        QToolButton* button = tool->toolButton();
        const QList<QShortcut*> made = addShortcuts(keysOf(toolEntry(tool)), button, Qt::WindowShortcut);
        for (QShortcut* shortcut : made)
            connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        // Tools without keys are left out, so that their tool tips stay as the plug-in set them.
        if (!made.isEmpty())
            keyedTools << tool;
    }

    for (const Table::ActionEntry& entry : processActions)
        entry.action->setShortcuts(keysOf(entry.name));

    // Tool tips, once every key is in place.
    QHash<QAction*, QString> entryOf;
    // Leads from an action back to its entry name, because the tool tips below start from the
    // actions.
    for (const Table::ActionEntry& entry : entries)
        entryOf.insert(entry.action, entry.name);
    for (QAction* tool : {a.timeCursor, a.hand, a.zoom, a.displace, a.move})
        tool->setToolTip(Table::toolTip(tool->text(), keysOf(entryOf.value(tool))));
    setToolTips({a.scale, a.scaleTime, a.scaleFrequency, a.scaleProportionally}, scaleKeys);
    for (IToolPlugin* tool : qAsConst(keyedTools)) {
        QToolButton* button = tool->toolButton();
        // The keys belong to the button, so every tool behind it shows the same ones.
        setToolTips(button->menu() ? button->menu()->actions() : button->actions(), keysOf(toolEntry(tool)));
    }
    // Only bars that are direct children of the window are visited. Actions with no shortcuts of
    // their own are passed over, which keeps the tips given above to tools whose keys sit on a
    // button.
    const QList<QToolBar*> windowBars = findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolBar* bar : windowBars) {
        const QList<QAction*> barActions = bar->actions();
        for (QAction* action : barActions) {
            if (!action->shortcuts().isEmpty())
                action->setToolTip(Table::toolTip(action->text(), action->shortcuts()));
        }
    }
}

// Lists the entries as they stand when the dialog opens. The dialog lives on the stack and owns
// its widgets, so all of them go when exec returns.
void MainWindow::showShortcuts()
{
    QDialog dialog(this, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setModal(true);
    dialog.setWindowTitle(tr("Keyboard Shortcuts"));
    auto* layout = new QGridLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);

    const QVariantMap map = appProperty("shortcuts").toMap();
    auto* table = new QTableWidget(0, 2, &dialog);
    table->setHorizontalHeaderLabels({tr("Action"), tr("Shortcuts")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    int row = 0;
    // A QVariantMap runs in ascending order of entry names.
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry, ++row) {
        table->insertRow(row);
        const QString keys =
            QKeySequence::listToString(ShortcutTable::parseKeys(entry.value()), QKeySequence::NativeText);
        for (int column = 0; column < 2; ++column) {
            // Shown, not chosen or edited, but in the live text colour.
            auto* item = new QTableWidgetItem(column == 0 ? entry.key() : keys);
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(row, column, item);
        }
    }

    auto* label = new QLabel(tr("Filter:"), &dialog);
    label->setFixedWidth(50);
    auto* filter = new QLineEditExt(&dialog);
    connect(filter, &QLineEdit::textChanged, table, [table](const QString& text) {
        // Matches the name column only, in any case, so typing a key finds nothing unless a name
        // contains it. An emptied filter matches every row and shows all again.
        for (int i = 0; i < table->rowCount(); ++i)
            table->setRowHidden(i, !table->item(i, 0)->text().contains(text, Qt::CaseInsensitive));
    });
    layout->addWidget(label, 0, 0);
    layout->addWidget(filter, 0, 1);
    layout->addWidget(table, 1, 0, 1, 2);
    filter->setFocus(Qt::OtherFocusReason);

    // Every name and key whole, as many rows as the screen has room for.
    dialog.ensurePolished();
    // Columns come first, because the height a row needs can depend on the width of its cells.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    const QSize tableSize = ReadingWindowSize::tableSize(table);
    const QMargins margins = layout->contentsMargins();
    // The height adds the filter's row and the gap below it. A table of 400 x 600 with margins of
    // 3, a filter 24 high and a gap of 6 gives 406 x 636.
    const QSize content(tableSize.width() + margins.left() + margins.right(),
                        tableSize.height() + filter->sizeHint().height() + layout->verticalSpacing() + margins.top()
                            + margins.bottom());
    ReadingWindowSize::apply(&dialog, this, "shortcutswindow", content);
    dialog.exec();
}
