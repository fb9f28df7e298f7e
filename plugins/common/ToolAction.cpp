/*
 * Builds a tool's single checkable action and puts it on the tool's button.
 */
#include "plugins/common/ToolAction.h"

#include "plugins/common/PluginIcon.h"

#include "pluginapi/IToolPlugin.h"

#include <QAction>

QAction* addToolAction(IToolPlugin& tool, const char* iconPath, const QString& text)
{
    QIcon icon;
    makePluginIcon(icon, QString::fromLatin1(iconPath), 0, 0, true, QIcon::Off);
    auto* action = new QAction(icon, text, &tool);
    action->setCheckable(true);
    tool.toolButton()->setDefaultAction(action);
    // setDefaultAction copies the action's text to the button, so the name follows it.
    tool.toolButton()->setText(tool.name());
    return action;
}
