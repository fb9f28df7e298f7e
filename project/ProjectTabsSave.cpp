// Saving a tab's project as a project file, and the format remembered from
// the last copy for the next new project.

#include "project/ProjectTabs.h"

#include "core/AppProperties.h"
#include "project/LastFolder.h"
#include "project/ProjectCommandSupport.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using ProjectCommandSupport::fileBrowsingCrashMessage;

bool ProjectTabs::save(int tab)
{
    return saveTab(tab, false);
}

bool ProjectTabs::saveAs(int tab)
{
    return saveTab(tab, true);
}

bool ProjectTabs::saveClipboardFormat(int tab)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    const LayerPtr selection = m_projects.at(index).layerRoot.layer(LayerRoot::Selection);
    m_clipboardFormat = selection->format();
    m_clipboardLength = selection->range(false).length;
    return true;
}

bool ProjectTabs::saveTab(int tab, bool askName)
{
    int index = commandTab(tab);
    if (index < 0)
        return false;
    const quint32 number = m_projects.at(index).number;
    QString path = m_projects.at(index).filePath;
    // A project read from a damaged file is saved under a name of the
    // user's choice, never over the file it came from.
    if (askName || fileKind(path) != FileKind::Binary || m_projects.at(index).partlyRead) {
        path = askProjectName(path);
        if (path.isEmpty())
            return false;
        LastFolder::store(QFileInfo(path).absolutePath());
        // The dialog ran an event loop: the tab may have moved.
        index = tabOfNumber(number);
        if (index < 0)
            return false;
    }

    FileKind kind = fileKind(path);
    if (kind == FileKind::Audio) {
        // Only project files are written here: any other name becomes one.
        // The file dialog asked about the name as chosen, not this one.
        path += QLatin1Char('.') + appProperty("fileextension").toString();
        kind = FileKind::Binary;
        if (QFileInfo::exists(path)
            && Prompt::question(parentWidget(), tr("Save Project"),
                                tr("%1 already exists.\nDo you want to replace it?")
                                    .arg(QDir::toNativeSeparators(path)),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   != QMessageBox::Yes)
            return false;
    }
    ProjectState& state = m_projects[index];
    const bool written =
        kind == FileKind::Binary ? writeBinaryProject(state, path) : writeXmlProject(state, path, true);
    if (!written) {
        Prompt::critical(parentWidget(), tr("Error Writing File"),
                         tr("The project could not be written to %1.").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    state.filePath = path;
    state.modified = false;
    state.partlyRead = false;
    updateTabTitle(index);
    // The backup names the project's file: a project lost after its save
    // comes back under the name it was saved as.
    backup(index);
    emit recentFileUpdated(path);
    return true;
}

QString ProjectTabs::askProjectName(const QString& filePath)
{
    QString folder = LastFolder::read();
    if (!QFileInfo::exists(folder))
        folder = LastFolder::documentsFolder();
    const QString proposed = folder + QDir::separator() + QFileInfo(filePath).completeBaseName();
    const QString filter = QStringLiteral("%1 Project (*.%2)")
                               .arg(QCoreApplication::applicationName(), appProperty("fileextension").toString());
    installCrashGuard(fileBrowsingCrashMessage());
    const QString file = Prompt::saveFileName(parentWidget(), tr("Save Project"), proposed, filter);
    removeCrashGuard();
    return file;
}
