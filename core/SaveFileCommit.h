#pragma once

#include <QString>

class QSaveFile;

// Ends the write of a save file: puts out what is still buffered, syncs it to
// the disk and only then renames it over its target. A write that failed,
// the last buffered bytes included (a full disk shows up there, and a plain
// commit does not look at them), and a failed sync cancel the save: the
// temporary file is removed and the target stays as it was. True when the
// target now holds everything that was written; otherwise false with the
// reason in `error` (when given). The file must be open.
bool commitSaveFile(QSaveFile& file, QString* error = nullptr);
