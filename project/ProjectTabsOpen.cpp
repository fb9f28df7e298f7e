// The commands that bring a project into a tab: a new empty project, a file
// chosen in the open dialog, and a file handed over by the command line, a
// drop or a host.

#include "project/ProjectTabs.h"

#include "core/AppProperties.h"
#include "core/ChannelMapping.h"
#include "core/Layer.h"
#include "core/SettingWords.h"
#include "core/SettingsBounds.h"
#include "dialogs/ChannelMappingDialogs.h"
#include "project/HostNotice.h"
#include "project/LastFolder.h"
#include "project/ProjectCommandSupport.h"
#include "widgets/Prompt.h"
#include "widgets/QColorTool.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/Rounding.h"

#include <QDebug>
#include <QFileInfo>

using ProjectCommandSupport::fileBrowsingCrashMessage;
using ProjectCommandSupport::historyEntry;

namespace {

// The values match the plain int that parse() receives. They are compared only with Replace and
// Merge there, so any other number acts as Edit.
enum SessionType { Edit = 0, Merge = 1, Replace = 2 };

// The format and length a new project proposes when nothing was copied.
SamplingFormat defaultFormat(qint64* length)
{
    SamplingFormat format;
    format.sampleType = sampleTypeFromWord(appProperty("sampletype").toString());
    format.sampleRate = SettingsBounds::number("defaultsamplerate");
    format.channelsType = channelsTypeFromString(appProperty("channelstype").toString());
    format.channels = SettingsBounds::count("defaultchannels");
    // The mask is derived from the type and the count, so both must be set before this call.
    format.channelsMask = ChannelMapping::defaultMask(format.channelsType, format.channels);
    *length = roundHalfAwayFromZero(SettingsBounds::number("defaultprojectsizems") * format.sampleRate / 1000.0);
    return format;
}

} // namespace

// Nothing reaches the tabs until addProject(): the state is a local variable, so a dismissed
// dialog or a failed layer leaves the open projects as they were.
bool ProjectTabs::newProject()
{
    // Counted in samples. defaultFormat() derives it from milliseconds and the rate: 1500 ms at
    // 48000 Hz proposes 72000.
    qint64 length = 0;
    SamplingFormat proposed = defaultFormat(&length);
    // Format and length are taken together or not at all, because a number of samples means a
    // duration only at the rate it was counted in.
    if (!ProjectState::isUnset(m_clipboardFormat) && m_clipboardLength > 0) {
        proposed = m_clipboardFormat;
        length = m_clipboardLength;
    }
    // The length goes in by pointer, so the dialog can change it as well as the format; the value
    // used below is the one it leaves.
    const SamplingFormat format = ChannelMappingDialogs::formatDialog(proposed, &length, nullptr,
                                                                      tr("New Project Format"), tr("Create"),
                                                                      parentWidget());
    if (ProjectState::isUnset(format))
        return false;
    qInfo().nospace() << "New Project " << format << " " << length << " samples)";

    ProjectState state = newProjectState();
    // Must come before nextColor(), so that the first layer of each new project takes its colour
    // from the start of the cycle.
    QColorTool::resetColorCycle();
    const LayerPtr layer = Layer::create(format, QStringLiteral("Layer 1"), true, false, 1, 1.0f,
                                         QColorTool::nextColor(), 0, QString(), false, true);
    if (!layer)
        return false;
    if (length > 0)
        layer->setRange(Range{0, length});
    state.setFormat(format);
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    project->appendChild(layer, false);
    project->resetChanges(2);
    state.layerRoot.setActiveLayer(layer);
    // Put in directly, not through the undo history: a new project has
    // nothing to save yet.
    state.history.append(historyEntry(tr("New"), QStringLiteral(":/icons/new.png")));
    // Read after the layer has been added, since the area comes from the project layer.
    state.area = project->area(false).clippedFrom(0.0);

    addProject(state);
    updateTabTitle(-1);
    backup(-1);
    return true;
}

// Returns false both when the user cancels and when the file cannot be read. In either case
// addProject() is not reached, so no tab appears.
bool ProjectTabs::open()
{
    const QStringList filters = importFilterList(true);
    QString folder = LastFolder::read();
    if (!QFileInfo::exists(folder))
        folder.clear();

    // The guard covers the file dialog alone. It is removed before the result is examined, so the
    // return on cancel cannot leave it installed.
    installCrashGuard(fileBrowsingCrashMessage());
    const QString file = Prompt::openFileName(parentWidget(), tr("Open Project"), folder,
                                              filters.join(QStringLiteral(";;")));
    removeCrashGuard();
    if (file.isEmpty())
        return false;
    // Stored before the file is read, so the folder is remembered even if opening then fails.
    LastFolder::store(QFileInfo(file).absolutePath());
    qInfo().noquote() << "opening " + file + "...";

    const QStringList matching = matchingFilters(filters, file);
    ProjectState state = newProjectState();
    // importFile() draws the layer's colour from this cycle, so the reset has to precede the
    // import.
    QColorTool::resetColorCycle();
    const FileKind kind = fileKind(file);
    // Both branches are negated, so the condition holds on failure. Only audio uses the matching
    // filters; the two project kinds go to their own readers.
    if (kind == FileKind::Audio ? !importWithFilters(state, file, matching) : !readProjectFile(state, file, kind))
        return false;
    // Also for an imported audio file: saving then asks for a project name.
    state.filePath = file;
    showFromStart(state);

    addProject(state);
    updateTabTitle(-1);
    emit recentFileUpdated(file);
    // Through the undo history, which answers with the list and marks the
    // project modified.
    sendHistoryRecord(historyEntry(tr("Open"), QStringLiteral(":/icons/open.png")));
    backup(-1);
    return true;
}

// Returns true only once the file is in a tab. The server gets OpeningStarted before reading and
// Opened after success; a failed read returns between the two. Replace closes the tabs that hold
// the file and carries on as Edit.
bool ProjectTabs::parse(QString fileName, qlonglong startSmp, int sessionType, QString parent, QString server)
{
    if (startSmp != 0)
        qInfo().noquote() << "start sample" << startSmp << "given with" << fileName << "not used: read from sample 0";

    // With no tab holding this host file there is nothing to replace, so no question is asked and
    // the file simply opens.
    if (sessionType == Replace) {
        bool held = false;
        for (const ProjectState& state : qAsConst(m_projects))
            held = held || state.hostFile == fileName;
        if (held) {
            const QMessageBox::StandardButton answer = Prompt::question(
                parentWidget(), tr("Replace Project"), tr("Replace with new data from %1 ?").arg(parent),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            if (answer != QMessageBox::Yes)
                return false;
            // Runs from the last tab to the first because closing one shifts those behind it. With
            // matches at 1 and 3, closing 3 first leaves 1 where it was.
            for (int tab = m_projects.size() - 1; tab >= 0; --tab) {
                if (m_projects.at(tab).hostFile == fileName)
                    close(tab, true);
            }
        }
        sessionType = Edit;
    }

    const QStringList filters = importFilterList(true);
    const QStringList matching = matchingFilters(filters, fileName);
    // Must precede the call of first() below, which needs a list that is not empty. The server has
    // not been notified yet at this point.
    if (matching.isEmpty()) {
        Prompt::critical(parentWidget(), tr("Unsupported Extension"), tr("The file you selected is not supported."));
        return false;
    }
    // A project file always gets a tab of its own, and a merge needs a
    // project to merge into.
    if (matching.first() == filters.value(1) || currentIndex() < 0 || m_projects.isEmpty())
        sessionType = Edit;
    const bool merge = sessionType == Merge;

    ProjectState state = newProjectState();
    if (merge) {
        // The copy brings the current project's format along, so if one is set, importFile()
        // converts the new audio to it instead of adopting the file's format.
        state = m_projects.at(currentIndex());
    } else {
        // Only for a tab of its own: a merge keeps the project's path and continues its colour
        // cycle.
        QColorTool::resetColorCycle();
        state.filePath = fileName;
    }

    sendHostNotice(server, HostNotice::OpeningStarted, fileName);
    const FileKind kind = fileKind(fileName);
    if (kind == FileKind::Audio) {
        // A later Replace finds this tab by hostFile. A merge leaves these fields alone, so the
        // project stays tied to the host it came from.
        if (!merge && !parent.isEmpty()) {
            state.hostFile = fileName;
            state.hostName = parent;
            state.hostServer = server;
        }
        // On failure a merge returns before the state is copied back, so the markers in the open
        // tab stay unchanged.
        if (!importWithFilters(state, fileName, matching))
            return false;
    } else if (!readProjectFile(state, fileName, kind)) {
        return false;
    }
    sendHostNotice(server, HostNotice::Opened, fileName);

    if (merge) {
        ProjectState& target = m_projects[currentIndex()];
        // Copied before the assignment overwrites them, to tell afterwards whether the merge
        // changed either list.
        const MarkerList oldMarkers = target.markers;
        const SpectralMarkerList oldSpectralMarkers = target.spectralMarkers;
        // The import added its layer to the tree both states share; the rest
        // of the state (markers merged in) is copied back.
        target = state;
        // No history step for a merge, but the new layer is unsaved work
        // that closing must ask about.
        target.markModified();
        const LayerPtr project = target.layerRoot.layer(LayerRoot::Project);
        IEvent::send(this, LayerContentChange, project->takeModifiedRange(), this);
        IEvent::send(this, LayerActivate, target.layerRoot.layer(LayerRoot::Active), this);
        // The views and the undo history keep their own copies of the lists:
        // without these, the next marker edit would drop the merged markers.
        if (target.markers != oldMarkers)
            IEvent::send(this, MarkerListChange, target.markers, this);
        if (target.spectralMarkers != oldSpectralMarkers)
            IEvent::send(this, SpectralMarkerListChange, target.spectralMarkers, this);
        updateTabTitle(-1);
    } else {
        // Appended directly, unlike in open(), so the freshly opened project is not marked
        // modified by the undo history.
        state.history.append(historyEntry(tr("Open"), QStringLiteral(":/icons/open.png")));
        showFromStart(state);
        addProject(state);
        emit recentFileUpdated(fileName);
        updateTabTitle(-1);
    }
    backup(-1);
    return true;
}

// The comparison ignores case. Whatever is neither of the two configured project extensions counts
// as audio, and whether it can be read is left to the plug-ins.
ProjectTabs::FileKind ProjectTabs::fileKind(const QString& path)
{
    // suffix() gives only what follows the last dot: "take.v2.WAV" becomes "wav".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == appProperty("fileextension").toString().toLower())
        return FileKind::Binary;
    if (suffix == appProperty("backupextension").toString().toLower())
        return FileKind::Xml;
    return FileKind::Audio;
}

// Any kind other than Binary is read as XML, so callers must send audio to importWithFilters()
// instead. A failure is only logged here, without a message to the user.
bool ProjectTabs::readProjectFile(ProjectState& state, const QString& path, FileKind kind)
{
    const bool read = kind == FileKind::Binary ? readBinaryProject(state, path) : readXmlProject(state, path, true);
    if (!read)
        qWarning().noquote() << "the project" << path << "could not be read";
    return read;
}

// Tries the filters in order until one settles the matter. importFile() returns Unreadable only
// before it touches the state, so each further attempt starts from the same project.
bool ProjectTabs::importWithFilters(ProjectState& state, const QString& path, const QStringList& filters)
{
    for (const QString& filter : filters) {
        const ImportOutcome outcome = importFile(state, path, filter);
        if (outcome == ImportOutcome::Imported)
            return true;
        // Declined and Reported end the search: the user has said no or has already seen an error,
        // and another filter would only ask again.
        if (outcome != ImportOutcome::Unreadable)
            return false;
    }
    // Reached when each filter proved unreadable, or when the list was empty.
    Prompt::critical(parentWidget(), tr("Unsupported Format"),
                     tr("The file you selected could not be read (unsupported format)."));
    return false;
}

void ProjectTabs::showFromStart(ProjectState& state)
{
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    const Range range = project->range(false);
    // A range from 4410 to 88200 puts the position at 4410. A range that is empty or starts before
    // 0 puts it at 0.
    state.transportPosition = range.start >= 0 && range.start < range.end() ? range.start : 0;
    state.area = project->area(false).clippedFrom(0.0);
}
