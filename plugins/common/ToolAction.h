#pragma once

#include <QString>

class IToolPlugin;
class QAction;

// The tool action of a tool with one mode: checkable, owned by the plug-in
// object, with the tinted image at `iconPath` (not scaled) and `text`. It
// becomes the tool button's default action, whose text names the tool's
// history steps, and the button shows the tool's name. GUI thread only.
QAction* addToolAction(IToolPlugin& tool, const char* iconPath, const QString& text);
