#pragma once

#include <QString>

// Deletes the oldest session logs of `folder` until maxLogs - 1 remain, the
// open one among them (with maxLogs 0 or 1 only the open one stays). The
// session logs are the files directly in the folder named like
// "2024.05.01-09.30.12.345.txt"; the smallest name is the oldest. The log at `openLog` is never deleted; no other file and
// nothing in a sub-folder is touched, so a folder the user chose keeps its
// documents. Deletion failures are ignored.
void pruneLogs(const QString& folder, int maxLogs, const QString& openLog);

// Whether `fileName` (no folder) is the name of a session log.
bool isSessionLogName(const QString& fileName);
