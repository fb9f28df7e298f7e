// The commands that change a project as a whole or copy it: the format
// change, Duplicate Project and Duplicate To.

#include "project/ProjectTabs.h"

#include "core/ChannelMapping.h"
#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/LayerTreeConversion.h"
#include "dialogs/ChannelMappingDialogs.h"
#include "project/ProjectCommandSupport.h"
#include "project/ProjectProgress.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QDebug>
#include <QFileInfo>
#include <QInputDialog>

using ProjectCommandSupport::historyEntry;

namespace {

// A free function has no translation context of its own, so the text is looked up in that of
// ProjectTabs.
QString samplesNotWritten()
{
    return ProjectTabs::tr("The samples could not be written to the session folder.");
}

// The remix dialog reports a cancel through its result: a matrix with neither inputs nor outputs.
// A remix from 2 channels to 1 therefore counts as an answer.
bool isCancelled(const Matrix& remix)
{
    return remix.inputs == 0 && remix.outputs == 0;
}

// The default remix between two formats: their common channels type, the
// generic one when they differ.
Matrix defaultRemix(const SamplingFormat& from, const SamplingFormat& to)
{
    const int channelsType = from.channelsType == to.channelsType ? to.channelsType : SamplingFormat::Generic;
    return ChannelMapping::remixMatrix(channelsType, from.channelsMask, to.channelsMask, true);
}

// A layer alone, or a group with all below it; null when a copy failed.
LayerPtr copyOfLayer(const LayerPtr& layer)
{
    return layer->isGroup() ? duplicateLayer(layer, true) : Layer::createCopy(layer, true);
}

QString baseName(const QString& filePath)
{
    // Drops the folder and the last suffix only: "songs/mix.v2.prj" becomes "mix.v2".
    return QFileInfo(filePath).completeBaseName();
}

} // namespace

// Asks everything first and changes nothing until the last answer: the new format, then the remix
// unless the samples are reinterpreted, then the confirmation. Any refusal leaves the project as
// it was; the work itself is done by changeFormat.
bool ProjectTabs::format(int tab)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    const ProjectState& state = m_projects.at(index);
    // Its host expects the file back in the format it sent.
    if (!state.hostFile.isEmpty()) {
        Prompt::warning(parentWidget(), tr("Format Change"),
                        tr("The format of a project edited for %1 cannot be changed.").arg(state.hostName));
        return false;
    }
    // Number and format are copied out because state refers into m_projects and may no longer be
    // valid once a dialog has run its event loop.
    const quint32 number = state.number;
    const SamplingFormat current = state.format;

    bool reinterpret = false;
    const SamplingFormat chosen = ChannelMappingDialogs::formatDialog(current, nullptr, &reinterpret, tr("Format"),
                                                                      tr("Change Format"), parentWidget());
    // The format it already has: nothing to convert, and the history stays.
    if (ProjectState::isUnset(chosen) || chosen == current)
        return false;
    // Stays at its default when reinterpreting; changeFormat does not read it in that case.
    Matrix remix;
    if (!reinterpret) {
        remix = ChannelMappingDialogs::remixDialog(current, chosen, defaultRemix(current, chosen), parentWidget());
        if (isCancelled(remix))
            return false;
    }
    // The warning is meant literally: changeFormat clears the project's history.
    if (Prompt::question(parentWidget(), tr("Format Change"), tr("Are you sure (you can't undo this action) ?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return false;
    // The dialogs ran event loops: the project is found again by number.
    const int changing = tabOfNumber(number);
    return changing >= 0 && changeFormat(changing, chosen, reinterpret, remix);
}

// Works on a copy of the state while an empty project is posted to the views. As long as the tab
// still exists, each way out after that must post a project again, the old one on failure and the
// new one on success, or the views would stay on the empty one.
bool ProjectTabs::changeFormat(int tab, const SamplingFormat& format, bool reinterpret, const Matrix& remix)
{
    const int index = commandTab(tab);
    if (index < 0 || ProjectState::isUnset(format))
        return false;
    const quint32 number = m_projects.at(index).number;
    // Views and managers let go of the layers before they change. What they
    // announce meanwhile would land in the project: it is changed on a copy
    // and put back whole.
    ProjectState state = m_projects.at(index);
    postProject(ProjectState(0));

    bool converted = true;
    if (reinterpret) {
        state.setFormat(format);
    } else {
        // The progress object ends with this block, before a failure is reported.
        ProjectProgress progress(parentWidget(), tr("Resampling..."), state.layerRoot.allLayers().size(), 0);
        converted = state.convertFormat(format, remix, progress.dialog());
    }
    const int changed = tabOfNumber(number);
    // The entry in m_projects is not replaced before this point, so it is the one posted again
    // after a failed conversion. If the tab has gone there is nothing to post, and the warning
    // alone remains.
    if (!converted || changed < 0) {
        if (changed >= 0)
            postProject(m_projects.at(changed));
        Prompt::warning(parentWidget(), tr("Format Change"), samplesNotWritten());
        return false;
    }

    // The history starts over with a single entry, and row 0 points at it; a row kept from the
    // longer list would point past the end.
    state.history.clear();
    state.history.append(historyEntry(tr("Format Change"), QStringLiteral(":/icons/menu.png")));
    state.historyRow = 0;
    state.markModified();
    // Stored before the title and the backup are updated, as those calls receive just the tab
    // index.
    m_projects[changed] = state;
    postProject(state);
    updateTabTitle(changed);
    backup(changed);
    return true;
}

bool ProjectTabs::duplicateProject(int tab)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    // Refers into m_projects, so it must not be used after addProject has made the list grow.
    const ProjectState& source = m_projects.at(index);
    qInfo().noquote() << "Duplicate Project" << baseName(source.filePath);

    bool copied = false;
    ProjectState copy = ProjectState::duplicate(source, &copied);
    if (!copied) {
        Prompt::warning(parentWidget(), tr("Duplicate Project"), samplesNotWritten());
        return false;
    }
    copy.filePath = baseName(source.filePath) + QStringLiteral(" (copy)");
    // A number of its own is essential: tabs are found again by it after event loops, and the
    // session backup's file name is derived from it. With a shared number, closing the copy would
    // remove the original's backup.
    copy.number = m_nextNumber++;
    copy.markModified();
    // Never written back to a workstation.
    copy.hostFile.clear();
    // The empty hostFile is what frees the copy: format() then allows a change, close() sends no
    // notice and exportProjectBack refuses. Name and server are cleared along with it.
    copy.hostName.clear();
    copy.hostServer.clear();
    copy.history.append(historyEntry(tr("Duplicate"), QStringLiteral(":/icons/copy.png")));

    addProject(copy, currentIndex() + 1);
    updateTabTitle(-1);
    backup(-1);
    return true;
}

// Offers the other open projects and a new one as the target, then hands over to
// duplicateToProject or duplicateToNewProject. The source is left out of the list, which shifts
// the positions after it.
bool ProjectTabs::duplicateTo(int tab)
{
    const int index = commandTab(tab);
    if (index < 0 || !m_projects.at(index).layerRoot.layer(LayerRoot::Active))
        return false;
    QStringList names;
    for (int i = 0; i < m_projects.size(); ++i) {
        if (i != index)
            names << baseName(m_projects.at(i).filePath);
    }
    names << tr("New Project");
    const quint32 number = m_projects.at(index).number;

    bool chosen = false;
    const QString choice = QInputDialog::getItem(parentWidget(), tr("Duplicate To..."), tr("Select a Project:"),
                                                 names, 0, false, &chosen,
                                                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                     | Qt::WindowCloseButtonHint);
    if (!chosen)
        return false;
    // The dialog ran an event loop, so the source may have moved or been closed.
    const int source = tabOfNumber(number);
    if (source < 0)
        return false;
    if (choice == names.last())
        return duplicateToNewProject(source);
    // Equal names: the first of them, in tab order.
    int target = names.indexOf(choice);
    if (target < 0)
        return false;
    // Undoes the gap left by the source. With tabs A, B, C and B as the source, the list reads A,
    // C, New Project: choosing C gives 1, which is not below the source's 1 and becomes tab 2,
    // while A stays 0.
    if (target >= source)
        ++target;
    return duplicateToProject(source, target);
}

bool ProjectTabs::duplicateToNewProject(int sourceTab)
{
    const LayerPtr active = m_projects.at(sourceTab).layerRoot.layer(LayerRoot::Active);
    if (!active || active->range(false).length <= 0) {
        Prompt::warning(parentWidget(), tr("Empty Layer"), tr("Cannot duplicate empty layer to a new project."));
        return false;
    }
    const LayerPtr copy = copyOfLayer(active);
    if (!copy) {
        Prompt::warning(parentWidget(), tr("Duplicate To..."), samplesNotWritten());
        return false;
    }
    ProjectState state = newProjectState();
    // The new project adopts the layer's format, so no remix or conversion is needed here, unlike
    // in duplicateToProject.
    state.setFormat(copy->format());
    state.markModified();
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    project->appendChild(copy, false);
    project->resetChanges(2);
    state.layerRoot.setActiveLayer(copy);
    state.history.append(historyEntry(tr("Duplicate To..."), QStringLiteral(":/icons/copy.png")));
    // Read after the copy has been appended, so that the area covers it.
    state.area = project->area(false).clippedFrom(0.0);

    addProject(state);
    updateTabTitle(-1);
    backup(-1);
    return true;
}

// Copies the active layer, brings the copy into the target's format if the two differ, and only
// then touches the target. A cancel or a failure up to that point costs nothing but the copy.
bool ProjectTabs::duplicateToProject(int sourceTab, int targetTab)
{
    const quint32 targetNumber = m_projects.at(targetTab).number;
    const LayerPtr copy = copyOfLayer(m_projects.at(sourceTab).layerRoot.layer(LayerRoot::Active));
    if (!copy) {
        Prompt::warning(parentWidget(), tr("Duplicate To..."), samplesNotWritten());
        return false;
    }
    const SamplingFormat from = copy->format();
    const SamplingFormat to = m_projects.at(targetTab).format;
    if (from != to) {
        const Matrix remix = ChannelMappingDialogs::remixDialog(from, to, defaultRemix(from, to), parentWidget());
        if (isCancelled(remix))
            return false;
        // Converts the copy, so the source project keeps its layer in the original format.
        if (!convertLayerTrees({copy}, to, remix, nullptr)) {
            Prompt::warning(parentWidget(), tr("Duplicate To..."), samplesNotWritten());
            return false;
        }
    }
    // The remixer ran an event loop: the target is found again by number.
    const int target = tabOfNumber(targetNumber);
    if (target < 0)
        return false;
    // The target becomes the current tab first, because the history record and the backup below
    // are not given its index.
    setCurrentIndex(target);

    // Taken after the dialog and the tab change, since a reference into m_projects held across
    // them could dangle.
    LayerRoot& root = m_projects[target].layerRoot;
    const LayerPtr project = root.layer(LayerRoot::Project);
    // When the group refuses the copy, the active layer stays as it was and nothing is announced
    // or recorded.
    if (!project->prependChild(copy, true))
        return false;
    root.setActiveLayer(copy);
    // The changed content is announced before the activation, so that receivers hear of the
    // insertion before the new layer is named as the active one.
    IEvent::send(this, LayerContentChange, project->takeModifiedRange(), this);
    IEvent::send(this, LayerActivate, copy, this);
    sendHistoryRecord(historyEntry(tr("Duplicate To..."), QStringLiteral(":/icons/copy.png")));
    backup(-1);
    return true;
}
