#pragma once

#include <QString>
#include <QStringList>

// How far a listing may go. A folder below the depth limit is not entered.
// A budget counts the entries read (files and folders) and the files listed
// (what the caller goes on to open or probe); once either is spent, that
// budget's part of the walk ends. Every cut is logged as a warning.
struct FileListingLimits
{
    int maxDepth = 16;
    int maxEntries = 100000;
    int maxFiles = 100000;
    // Only files whose names end in this text (case matters) are listed and
    // counted as files; empty: every file.
    QString fileEnding;
    // Names of folders directly inside the root that are listed with a
    // budget of their own (maxEntries and maxFiles each), so that a cut in
    // one of them, or in the rest of the tree, never drops the files of
    // another. Each is listed at its own place only: a link elsewhere in the
    // tree that leads to one is not followed.
    QStringList ownBudgets;
};

// Appends to `files` the absolute path of every file below `folder`, within
// `limits`. Each folder is listed sorted by name with directories first,
// hidden entries left out, and each directory is descended into at once, so
// a folder's subfolders' files come before its own files. Every folder is
// listed once, however many names lead to it (links, bind mounts): the name
// nearest the root lists it, the first by name among equals. A symbolic link
// to a folder is followed only when it leads to a folder inside `folder`:
// the listing never leaves the tree. A missing folder adds nothing.
//
// Folders are read nearest the root first, so where a bound cuts, the files
// nearer the root are kept over deeper ones. A folder that holds more
// entries than its budget has left is read only as far as the budget goes,
// in the order the file system gives, so a huge folder costs no more than
// its budget.
void listFilesRecursive(const QString& folder, QStringList& files, const FileListingLimits& limits = {});
