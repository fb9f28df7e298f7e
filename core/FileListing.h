#pragma once

#include <QString>
#include <QStringList>

// Appends to `files` the absolute path of every file below `folder`, at any
// depth. Each folder is listed sorted by name with directories first, hidden
// entries left out, and each directory is descended into at once, so a
// folder's subfolders' files come before its own files. A symbolic link that
// leads back into a folder being listed is not followed again, so a link
// cycle ends. A missing folder adds nothing.
void listFilesRecursive(const QString& folder, QStringList& files);
