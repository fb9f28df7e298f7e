#pragma once

// The selection tool's option bar and menus as a user reaches them. The
// tool's widget classes are its own build, so tests reach them through the
// Qt base classes, by their place on the bar.

#include "pluginapi/IToolPlugin.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace BrisleBar {

enum Entry {
    Replace,
    Add,
    Subtract,
    Separator,
    Tolerance,
    TimeLimit,
    Spread,
    AutoRank,
    MasterRank,
    Count,
    RejectHarmonics,
    LockFrequency,
    EntryCount
};

inline QAction* entryAction(IToolPlugin* tool, Entry entry)
{
    return tool->toolBar()->actions().value(entry);
}

inline QWidget* widget(IToolPlugin* tool, Entry entry)
{
    return tool->toolBar()->widgetForAction(entryAction(tool, entry));
}

inline QLineEdit* field(IToolPlugin* tool, Entry entry)
{
    return qobject_cast<QLineEdit*>(widget(tool, entry));
}

inline QAbstractButton* button(IToolPlugin* tool, Entry entry)
{
    return qobject_cast<QAbstractButton*>(widget(tool, entry));
}

// Types a value into a field and finishes the edit, as a user does.
inline void type(IToolPlugin* tool, Entry entry, const QString& text)
{
    QLineEdit* edit = field(tool, entry);
    edit->setText(text);
    emit edit->editingFinished();
}

// The action of that text in the tool button's mode menu or the context menu.
inline QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Puts the tool's mode actions into an exclusive group, as the main window
// puts every tool action into its own.
inline void joinToolGroup(IToolPlugin* tool, QActionGroup& group)
{
    group.setExclusive(true);
    for (QAction* action : tool->toolButton()->menu()->actions())
        group.addAction(action);
}

// Chooses a mode from the tool button's menu: the action is triggered and
// the button reports it, as it does for a choice from its menu.
inline void chooseMode(IToolPlugin* tool, const QString& text)
{
    QAction* action = menuAction(tool->toolButton()->menu(), text);
    Q_ASSERT(action);
    action->trigger();
    emit tool->toolButton()->triggered(action);
}

} // namespace BrisleBar
