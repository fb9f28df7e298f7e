#pragma once

#include <QString>
#include <QStringList>

// How far a listing may go. A folder below the depth limit is not entered;
// once the listing has met the count limit of entries (files and folders),
// it ends. Either cut is logged as a warning.
struct FileListingLimits
{
    int maxDepth = 16;
    int maxEntries = 100000;
};

// Appends to `files` the absolute path of every file below `folder`, within
// `limits`. Each folder is listed sorted by name with directories first,
// hidden entries left out, and each directory is descended into at once, so
// a folder's subfolders' files come before its own files. A symbolic link to
// a folder is followed only when it leads to a folder inside `folder` that is
// not being listed already: the listing never leaves the tree, and a link
// cycle ends. A missing folder adds nothing.
void listFilesRecursive(const QString& folder, QStringList& files, const FileListingLimits& limits = {});
