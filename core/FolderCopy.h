#pragma once

#include <QString>

// Copies the folder tree `source` into `target`, which is created with every
// missing parent. Files that already exist in the target are left untouched,
// never overwritten, so copying over an earlier copy only adds what it
// lacks. A symbolic link to a file is re-created as a link whose target is
// written relative to the folder that holds it, so a link inside the tree
// keeps pointing inside the copy; a link that cannot be made is skipped.
// Links to folders are copied as folders, but each folder is copied once:
// a link to a folder that was copied already, or is being copied (one back
// up the tree), is re-created as a relative link to that copy, and so is a
// folder mounted back inside itself. So a tree of links costs no more than
// its folders, and a cycle ends.
//
// Files are copied first, hidden ones included, then each sub-folder: the
// real ones first, then the links to folders. True
// when the whole tree was copied; false when the source folder does not
// exist, the target cannot be created, or at the first file that cannot be
// copied, leaving what was copied before in place. Synchronous; any thread,
// one copy per target at a time.
bool copyFolder(const QString& source, const QString& target);
