#pragma once

#include <QString>

// The folder of the last file dialog, shared by every file dialog of the
// program: the setting "lastfolder" of the user's stored settings (see
// UserSettings). GUI thread only.
class LastFolder
{
public:
    // The stored folder; the user's documents folder when none was stored.
    static QString read();
    // Stores `folder`; a store that cannot be written is logged.
    static void store(const QString& folder);

    static QString documentsFolder();

private:
    LastFolder() = delete;
};
