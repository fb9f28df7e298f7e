// The time commands of the edit manager: insert silence, delete a time span
// or keep only one, on the whole Project group.

#include "engine/DataManager.h"

#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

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

void DataManager::editTime(TimeEdit edit)
{
    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    if (project->isEmpty())
        return;

    // Only the time texts are used, in the unit the views show.
    const Convert convert(&m_format, &m_transform, m_timeUnit, Convert::PowerNormalized, Convert::FreqHertz,
                          Convert::ScaleLinear, Convert::FilteringLinear);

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
    const bool hasSelection = !selection->isEmpty();
    const Range span = selection->range(false);

    QDialog dialog(parentWidgetOf(this), Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* startField = new QLineEditExt(convert.timeText(double(hasSelection ? span.start : m_transportPosition)));
    startField->setObjectName(QStringLiteral("start"));
    auto* lengthField = new QLineEditExt(convert.timeText(double(hasSelection ? span.length : 0)));
    lengthField->setObjectName(QStringLiteral("length"));
    layout->addWidget(new QLabel(tr("Start:")));
    layout->addWidget(startField);
    layout->addWidget(new QLabel(tr("Length:")));
    layout->addWidget(lengthField);
    addOkAndCancel(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;

    const Range range{convert.timeFromText(startField->text()), convert.timeFromText(lengthField->text())};
    switch (edit) {
    case TimeEdit::Insert:
        project->insertTime(range);
        break;
    case TimeEdit::Delete:
        project->removeTime(range);
        break;
    case TimeEdit::Crop:
        project->crop(range);
        break;
    }
    selection->clear();
    commit(edit == TimeEdit::Insert ? tr("Insert Time") : title, menuIcon());
}
