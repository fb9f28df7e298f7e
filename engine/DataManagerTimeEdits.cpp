// The time commands of the edit manager: insert silence, delete a time span
// or keep only one, on the whole Project group.

#include "engine/DataManager.h"

#include "dialogs/TimeEditDialog.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

void DataManager::insertTime()
{
    editTime(TimeEdit::Insert);
}

void DataManager::deleteTime()
{
    editTime(TimeEdit::Delete);
}

void DataManager::cropTime()
{
    editTime(TimeEdit::Crop);
}

// Asks for the span and passes it to editTimeBy. A cancelled dialog or a span out of range changes
// nothing.
void DataManager::editTime(TimeEdit edit)
{
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    if (project->isEmpty())
        return;

    QString title;
    switch (edit) {
    case TimeEdit::Insert:
        title = QStringLiteral("Insert Time");
        break;
    case TimeEdit::Delete:
        title = tr("Delete Time");
        break;
    case TimeEdit::Crop:
        title = tr("Crop Time");
        break;
    }

    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    // The dialog opens on the selection's span; without a selection it proposes the transport
    // position with length 0, leaving the length to be typed.
    const Range proposed =
        selection->isEmpty() ? Range{m_transportPosition, 0} : selection->range(false);
    TimeEditDialog dialog(title, m_format, m_transform, m_timeUnit, proposed, parentWidgetOf(this));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::optional<Range> range = dialog.range();
    if (!range) {
        Prompt::warning(parentWidgetOf(this), title, tr("The start or the length is out of range."));
        return;
    }
    editTimeBy(edit, *range);
}

// Applies the edit to the whole Project group without a dialog, so it checks for an empty project
// itself. For a range starting at 100 with length 50, Delete takes out samples 100 to 149 and Crop
// keeps only those.
void DataManager::editTimeBy(TimeEdit edit, Range range)
{
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    if (project->isEmpty())
        return;
    QString name;
    switch (edit) {
    case TimeEdit::Insert:
        project->insertTime(range);
        name = tr("Insert Time");
        break;
    case TimeEdit::Delete:
        project->removeTime(range);
        name = tr("Delete Time");
        break;
    case TimeEdit::Crop:
        project->crop(range);
        name = tr("Crop Time");
        break;
    }
    // The edit shifted the project's samples but not the selection's, which would now lie over
    // other sound; it is emptied before the commit, within the same step.
    m_layerRoot.layer(LayerRoot::Selection)->clear();
    commit(name, menuIcon());
}
