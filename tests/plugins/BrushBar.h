#pragma once

// The brush tools' option bar and menu as a user reaches them. The tools'
// widget classes are their own build, so tests reach them through the Qt
// base classes, by their place on the bar: the selection brush's three mode
// buttons and a separator come first, the pen-pressure button last.

#include "pluginapi/IToolPlugin.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

namespace BrushBar {

enum Entry { Shape, Unit, Size, Ratio, Width, Height, Hardness, Separator, Strength };

// The selection brush's mode buttons, in front of the brush entries.
enum ModeEntry { Replace, Add, Subtract, ModeSeparator, ModeEntryCount };

inline bool hasModeButtons(IToolPlugin* tool)
{
    return tool->name() == QLatin1String("Selection Brush");
}

inline QAction* entryAction(IToolPlugin* tool, Entry entry)
{
    return tool->toolBar()->actions().value((hasModeButtons(tool) ? ModeEntryCount : 0) + entry);
}

inline QWidget* widget(IToolPlugin* tool, Entry entry)
{
    return tool->toolBar()->widgetForAction(entryAction(tool, entry));
}

inline QLineEdit* field(IToolPlugin* tool, Entry entry)
{
    return qobject_cast<QLineEdit*>(widget(tool, entry));
}

inline QComboBox* box(IToolPlugin* tool, Entry entry)
{
    return qobject_cast<QComboBox*>(widget(tool, entry));
}

inline QAbstractButton* modeButton(IToolPlugin* tool, ModeEntry entry)
{
    return qobject_cast<QAbstractButton*>(tool->toolBar()->widgetForAction(tool->toolBar()->actions().value(entry)));
}

inline QAbstractButton* penButton(IToolPlugin* tool)
{
    return qobject_cast<QAbstractButton*>(tool->toolBar()->widgetForAction(tool->toolBar()->actions().last()));
}

// Types a value into a field and finishes the edit, as a user does.
inline void type(IToolPlugin* tool, Entry entry, const QString& text)
{
    QLineEdit* edit = field(tool, entry);
    edit->setText(text);
    emit edit->editingFinished();
}

inline QAction* menuAction(IToolPlugin* tool, const QString& text)
{
    for (QAction* action : tool->menu()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace BrushBar
