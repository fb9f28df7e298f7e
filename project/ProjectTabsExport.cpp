// Export of a project's mix through the file plug-ins, the export back to a
// workstation's file with its notices, and the filter lists of the file
// dialogs.

#include "project/ProjectTabs.h"

#include "core/AppProperties.h"
#include "core/Layer.h"
#include "project/FileFilters.h"
#include "project/HostNotice.h"
#include "project/LastFolder.h"
#include "project/MarkerTransfer.h"
#include "widgets/Prompt.h"

#include "pluginapi/IFilePlugin.h"
#include "pluginapi/ILayer.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Exports a project's mix through the file plug-ins, either to a file the user picks or back to
// the workstation file the project is tied to. Both ways end in exportFile, which renders the
// project layer into a temporary mix and hands its sample file to the plug-in that matches the
// filter, with the metadata and the markers in range. The export back takes its filter from the
// host file's suffix, tells the host before and after the write, and clears the outdated flag that
// close() asks about.
QStringList ProjectTabs::exportFilterList() const
{
    return FileFilters::exportFilterList(m_filePlugins);
}

QStringList ProjectTabs::importFilterList(bool withProjects) const
{
    return FileFilters::importFilterList(m_filePlugins, withProjects);
}

QStringList ProjectTabs::matchingFilters(const QStringList& filters, const QString& fileName)
{
    return FileFilters::matchingFilters(filters, fileName);
}

void ProjectTabs::sendHostNotice(const QString& serverName, qint16 code, const QString& path)
{
    HostNotice::send(serverName, code, path);
}

bool ProjectTabs::exportFile(const ProjectState& state, const QString& target, const QString& filter, bool back)
{
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    const Range whole = project->range(false);
    // Time before zero is not exported. A mix that starts at -100 and ends at 400 gives start 0
    // and length 400; one that ends at -20 gives length 0 and stops at the warning below.
    const qint64 start = std::max<qint64>(whole.start, 0);
    const Range range{start, std::max<qint64>(whole.end() - start, 0)};
    if (range.isEmpty()) {
        Prompt::warning(parentWidget(), QStringLiteral("Nothing to export"), QStringLiteral("No data to export."));
        return false;
    }
    // The mix as the group yields it, in a sample file of its own that the
    // plug-in reads; it goes with this function.
    const LayerPtr mix = Layer::createFromRange(project, range, false);
    if (!mix) {
        Prompt::critical(parentWidget(), QStringLiteral("Error Writing File"),
                         QStringLiteral("The file you selected could not be written."));
        return false;
    }

    IFilePlugin* plugin = FileFilters::exportPlugin(m_filePlugins, filter);
    if (!plugin)
        return false;

    const MarkerList markers = MarkerTransfer::inRange(state.markers, range);
    const SpectralMarkerList spectralMarkers = MarkerTransfer::inRange(state.spectralMarkers, range);
    // The export back passes on the bit depth and float flag kept with the project; an ordinary
    // export passes 0 and false.
    const int bits = back ? state.sourceBits : 0;
    const bool isFloat = back ? state.sourceFloat : false;
    if (!plugin->exportFile(filter, mix->fileName(), target, mix->format(), state.metaData, markers, spectralMarkers,
                            bits, isFloat)) {
        Prompt::critical(parentWidget(), QStringLiteral("Error Writing File"),
                         QStringLiteral("The file you selected could not be written."));
        return false;
    }
    return true;
}

bool ProjectTabs::exportProject(int tab)
{
    const int index = tab == -1 ? currentIndex() : tab;
    if (index < 0 || index >= m_projects.size())
        return false;
    const QStringList filters = exportFilterList();
    QString folder = LastFolder::read();
    // The remembered folder may have been deleted or unmounted since the last dialog.
    if (!QFileInfo::exists(folder))
        folder = LastFolder::documentsFolder();
    const QString proposed =
        folder + QDir::separator() + QFileInfo(m_projects.at(index).filePath).completeBaseName();
    // Goes in as the preselected filter and comes back as the one the user picked, which then
    // decides the plug-in.
    QString filter = appProperty("defaultexportformat").toString();

    installCrashGuard(QStringLiteral("A critical error happened during file browsing.<br/>Check shell extensions."));
    const QString file =
        Prompt::saveFileName(parentWidget(), tr("Export File"), proposed, filters.join(QStringLiteral(";;")), &filter);
    // Taken off before the answer is looked at, so that a cancelled dialog does not leave the
    // guard installed.
    removeCrashGuard();
    if (file.isEmpty())
        return false;
    LastFolder::store(QFileInfo(file).absolutePath());
    // The dialog may have run the event loop: the tab is looked up again.
    if (index >= m_projects.size())
        return false;
    return exportFile(m_projects.at(index), file, filter, false);
}

// A false return makes close() keep the tab open, so true is returned only once the host file has
// been written.
bool ProjectTabs::exportProjectBack(int tab)
{
    const int index = tab == -1 ? currentIndex() : tab;
    if (index < 0 || index >= m_projects.size())
        return false;
    // A copy, not a reference: the list may change while the export runs, and the host's server,
    // the path and the number are still needed afterwards.
    const ProjectState state = m_projects.at(index);
    if (state.hostFile.isEmpty())
        return false;
    const QStringList filters = exportFilterList();
    if (filters.isEmpty())
        return false;
    const QString filter = FileFilters::lastFilterForSuffix(filters, state.hostFile);
    if (filter.isEmpty()) {
        Prompt::critical(parentWidget(), tr("Unsupported Extension"), tr("The export format is not supported."));
        return false;
    }
    sendHostNotice(state.hostServer, HostNotice::ExportBackStarted, state.hostFile);
    if (!exportFile(state, state.hostFile, filter, true))
        return false;
    // The export may have run the event loop: the tab is found again.
    const int written = tabOfNumber(state.number);
    if (written >= 0)
        m_projects[written].hostFileOutdated = false;
    // Sent even when the tab has gone meanwhile, because the file itself has been written.
    sendHostNotice(state.hostServer, HostNotice::ExportBackDone, state.hostFile);
    return true;
}
