// Closing tabs: the questions about the host's file and unsaved work, the
// host's notice, and the session backup that goes with the tab.

#include "project/ProjectTabs.h"

#include "project/HostNotice.h"
#include "project/SessionBackup.h"
#include "widgets/Prompt.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>

bool ProjectTabs::close(int tab, bool force)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    const quint32 number = m_projects.at(index).number;
    if (!force) {
        // The host's file is rewritten only with edits it lacks: a file that
        // was opened and left as it was stays untouched, without a question.
        if (!m_projects.at(index).hostFile.isEmpty() && m_projects.at(index).hostFileOutdated) {
            const QMessageBox::StandardButton answer =
                Prompt::question(parentWidget(), tr("Close Project"),
                                 tr("Update %1 File ?").arg(m_projects.at(index).hostName),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::Cancel)
                return false;
            if (answer == QMessageBox::Yes) {
                // A host file that was not written must not be reported to
                // the host as closed: the edits would be lost without a word.
                if (!exportProjectBack(index))
                    return false;
                if (QMainWindow* window = mainWindow())
                    window->setWindowModified(false);
            }
        }
        if (m_projects.at(index).modified) {
            const QMessageBox::StandardButton answer = Prompt::question(
                parentWidget(), tr("Close Project"),
                tr("Save %1 ?").arg(QFileInfo(m_projects.at(index).filePath).completeBaseName()),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::Cancel)
                return false;
            if (answer == QMessageBox::Yes && !save(index))
                return false;
        }
    }

    // The questions ran event loops: the project is found again by number.
    const int closing = tabOfNumber(number);
    if (closing < 0)
        return false;
    const ProjectState& state = m_projects.at(closing);
    if (!state.hostFile.isEmpty())
        sendHostNotice(state.hostServer, HostNotice::Closed, state.hostFile);
    // Removing the tab lets go of the sample files the backup kept.
    const QString backupFile = SessionBackup::fileName(number);
    if (!backupFile.isEmpty()) {
        // A backup still going in place would come back after the removal.
        SessionBackup::finish(backupFile);
        QFile::remove(backupFile);
    }
    removeProject(closing);
    return true;
}

bool ProjectTabs::closeAll()
{
    for (int tab = m_projects.size() - 1; tab >= 0; --tab) {
        if (!close(tab, false))
            return false;
    }
    return m_projects.isEmpty();
}
