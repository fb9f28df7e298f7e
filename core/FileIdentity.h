#pragma once

#include "platform/FilesInUse.h"

#include <QString>

// The file or folder that `path` leads to, links followed, as the kernel
// names it (device and inode), so that two names of one folder (a link, a
// bind mount) are told to be one. False when the path leads nowhere.
bool fileIdentity(const QString& path, FileId* id);
