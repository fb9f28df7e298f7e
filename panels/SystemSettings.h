#pragma once

#include "panels/SettingsPage.h"

class QCheckBox;
class QLineEdit;
class QLineEditExt;
class QPushButton;

// The "System" page: where session files and logs go and how many of them
// are kept, the lengths of the recent-projects list and of the undo history,
// the brush tools' preview limit, an external wave editor, and the two
// start-up checks (web notifications and the workstation plug-in). Each
// widget is named after its key (QObject::objectName), and OK writes, in
// this order:
//
// | key                     | widget                                  | stored as              |
// |-------------------------|-----------------------------------------|------------------------|
// | "sessionpath"           | path field, "Browse..." picks a folder  | string                 |
// | "logspath"              | path field, "Browse..." picks a folder  | string                 |
// | "maxsessiondays"        | 0 to 30                                 | int, rounded           |
// | "maxlogs"               | 0 to 30                                 | int, rounded           |
// | "maxrecentprojects"     | 1 to 16                                 | int, rounded           |
// | "maxhistory"            | 5 to 100                                | int, rounded           |
// | "wysiwyglimit"          | 1.0 to 10.0 millions of samples ("M")   | 64-bit int, samples    |
// | "externalwaveeditor"    | path field, "Browse..." picks a file    | string                 |
// | "aaxcheck"              | check box, hidden without the bundle    | bool                   |
// | "webnotificationscheck" | check box                               | bool                   |
//
// The page emits nothing: readers take the values where they next need them.
// A chooser starts at the field's folder or file when that exists, and a
// chosen path replaces the text (a cancelled one leaves it); nothing is
// stored before OK. A path field too narrow for its path shows the path's
// start while it is not being edited, and the whole path as its tool tip.
// Paths are not checked; a field emptied or out of its range is clamped as
// the field clamps it (an emptied days field stores 0).
//
// The workstation plug-in's controls (install, uninstall, the start-up
// check box) are shown only when the installer found its folders when the
// page was built. Install and Uninstall act at once, on disk, whatever OK or
// Cancel do later; each enables the other button when it succeeded. Since
// the start-up offer may install the plug-in or switch its check off after
// the page was built, showing the dialog enables the buttons anew and takes
// a changed "aaxcheck" into the box.
// "Check Notifications..." sends a manual check, which shows a notice even
// while the start-up check is off; its network objects are children of the
// page. GUI thread only.
class SystemSettings : public SettingsPage
{
    Q_OBJECT

public:
    explicit SystemSettings(QWidget* parent = nullptr);
    ~SystemSettings() override;

public slots:
    void display() override;
    // Sets every widget from "defaultsettings" (the limit in millions);
    // stores nothing and leaves the plug-in buttons and the fields' own
    // double-click defaults alone.
    void reset() override;
    void accept() override;

private:
    QLineEditExt* addPathField(const char* key);
    QLineEditExt* addNumberField(const char* key);
    void browseFolder(QLineEdit* field, const QString& title);
    void browseFile(QLineEdit* field, const QString& title);
    void installHostPluginNow();
    void uninstallHostPluginNow();

    QLineEditExt* m_sessionPath = nullptr;
    QLineEditExt* m_maxSessionDays = nullptr;
    QLineEditExt* m_logsPath = nullptr;
    QLineEditExt* m_maxLogs = nullptr;
    QLineEditExt* m_maxRecentProjects = nullptr;
    QLineEditExt* m_maxHistory = nullptr;
    QLineEditExt* m_wysiwygLimit = nullptr;
    QLineEditExt* m_externalEditor = nullptr;
    QCheckBox* m_notificationCheck = nullptr;
    QCheckBox* m_hostPluginCheck = nullptr;
    QPushButton* m_install = nullptr;
    QPushButton* m_uninstall = nullptr;
    // "aaxcheck" as the page last read or wrote it.
    bool m_hostPluginCheckSeen = false;
};
