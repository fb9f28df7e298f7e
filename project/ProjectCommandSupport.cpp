/*
 * Wraps an icon made from a path into a history entry, and holds a crash text whose line break
 * needs rich-text display.
 */
#include "project/ProjectCommandSupport.h"

#include "widgets/IconBuilder.h"

#include <QIcon>

namespace ProjectCommandSupport {

QString fileBrowsingCrashMessage()
{
    return QStringLiteral("A critical error happened during file browsing.<br/>Check shell extensions.");
}

HistoryEntry historyEntry(const QString& name, const QString& iconPath)
{
    QIcon icon;
    makeIcon(icon, iconPath);
    return HistoryEntry(name, icon);
}

} // namespace ProjectCommandSupport
