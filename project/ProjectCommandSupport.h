#pragma once

#include "core/HistoryEntry.h"

#include <QString>

// Texts and values the project commands share.
namespace ProjectCommandSupport {

// The message a crash inside a native file dialog leaves for the restart.
QString fileBrowsingCrashMessage();

// A history step of the project commands, its icon built from `iconPath`.
HistoryEntry historyEntry(const QString& name, const QString& iconPath);

} // namespace ProjectCommandSupport
