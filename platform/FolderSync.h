#pragma once

// Makes the entries of the folder that holds `path` (a file's name made,
// renamed or removed there) durable, as fsync does for a file's bytes: until
// then a power cut may lose a name the file system already shows. False,
// with errno set, when the folder cannot be opened or synced. Any thread.
bool syncFolderOf(const char* path);
