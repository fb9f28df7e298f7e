// The selection commands of the edit manager: select all, deselect,
// reselect, invert, and the four ways of modifying the selection.

#include "engine/DataManager.h"

#include "core/Layer.h"
#include "core/SpectralBuffer.h"
#include "engine/SelectionModifier.h"
#include "widgets/Prompt.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Modification = SelectionModifier::Modification;

// The dialog's title (also the step's name) and its two field labels.
struct ModificationTexts
{
    QString title;
    QString horizontal;
    QString vertical;
};

// The switch has no default, so a compiler can warn when a new modification lacks its texts.
// Sharpen breaks out to the last return, which gives the function a value on every path.
ModificationTexts textsOf(Modification modification)
{
    switch (modification) {
    case Modification::Expand:
        return {DataManager::tr("Expand Selection"), DataManager::tr("Expand Horizontally:"),
                DataManager::tr("Expand Vertically:")};
    case Modification::Contract:
        return {DataManager::tr("Contract Selection"), DataManager::tr("Contract Horizontally:"),
                DataManager::tr("Contract Vertically:")};
    case Modification::Smooth:
        return {DataManager::tr("Smooth Selection"), DataManager::tr("Smooth Horizontally:"),
                DataManager::tr("Smooth Vertically:")};
    case Modification::Sharpen:
        break;
    }
    return {DataManager::tr("Sharpen Selection"), DataManager::tr("Sharpen Horizontally:"),
            DataManager::tr("Sharpen Vertically:")};
}

} // namespace

// The selection is a layer of samples, not a mask: selecting all means giving it a full copy of
// the active layer. The old content is cleared through the buffer first, so that neither samples
// nor frames of it remain.
void DataManager::selectAll()
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (projectIsEmpty() || !active || !m_layerRoot.contains(active))
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    clearThroughBuffer(selection);
    selection->copyAllFrom(active);
    commit(tr("Select All"), menuIcon());
}

void DataManager::deselect()
{
    if (projectIsEmpty())
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    clearThroughBuffer(selection);
    commit(tr("Deselect"), menuIcon());
}

void DataManager::reselect()
{
    // With no backup, an empty one or one in another format than the project's, the current
    // selection stays as it is and no step is recorded.
    if (projectIsEmpty() || !m_selectionBackup || m_selectionBackup->format() != m_format
        || m_selectionBackup->isEmpty())
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    // The buffer's frames belong to the samples about to be replaced; kept, they would no longer
    // match the layer after the copy.
    if (SpectralBuffer* selectionBuffer = buffer(selection))
        selectionBuffer->dropAll();
    selection->copyAllFrom(m_selectionBackup);
    commit(tr("Reselect"), menuIcon());
}

void DataManager::invertSelection()
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (projectIsEmpty() || !active || !m_layerRoot.contains(active))
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (SpectralBuffer* selectionBuffer = buffer(selection))
        selectionBuffer->dropAll();
    // The old selection has to be copied before the next step overwrites it. If no copy can be
    // made, the command ends with the selection layer's samples untouched.
    const LayerPtr old = Layer::createCopy(selection, true);
    if (!old)
        return;
    selection->copyAllFrom(active);
    // Mixing at gain -1 leaves the active layer minus the old selection, sample by sample: where
    // the layer holds 0.8 and the selection held 0.3, the new selection holds 0.5. A fully
    // selected part becomes silent, an unselected one is selected whole.
    selection->mixFrom(old, false, -1.0f);
    commit(tr("Invert Selection"), menuIcon());
}

void DataManager::expandSelection()
{
    modifySelection(true, false);
}

void DataManager::contractSelection()
{
    modifySelection(false, false);
}

void DataManager::smoothSelection()
{
    modifySelection(true, true);
}

void DataManager::sharpenSelection()
{
    modifySelection(false, true);
}

// Asks for the two amounts, then leaves the work to modifySelectionBy. The two flags choose among
// four commands: grow alone expands, neither contracts, both smooth, and soft alone sharpens.
void DataManager::modifySelection(bool grow, bool soft)
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (projectIsEmpty() || !active || !m_layerRoot.contains(active))
        return;
    if (m_layerRoot.layer(LayerRoot::Selection)->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("Select something first."));
        return;
    }

    const ModificationTexts texts = textsOf(SelectionModifier::modificationOf(grow, soft));
    QDialog dialog(parentWidgetOf(this), Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(texts.title);
    // The layout is installed on the dialog, so the labels and fields added to it become the
    // dialog's children and are freed with it. The pointers in the array are good only while the
    // dialog lives.
    auto* layout = new QVBoxLayout(&dialog);
    QLineEditExt* fields[2];
    for (int i = 0; i < 2; ++i) {
        auto* field = new QLineEditExt(QStringLiteral("0"));
        field->setObjectName(i == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
        // Both amounts run from 0 to 5 pixels and start at 0.
        field->setRange(0.0, 5.0, 0, true, true);
        field->setDefaultValue(0.0);
        field->setStep(1.0, 0.0);
        field->setLabelAndUnit(QString(), tr("pixels"), true, 0, Qt::AlignCenter);
        fields[i] = field;
        layout->addWidget(new QLabel(i == 0 ? texts.horizontal : texts.vertical));
        layout->addWidget(field);
    }
    addOkAndCancel(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The validator corrects a typed value only when an edit ends.
    fields[0]->endEdit();
    fields[1]->endEdit();
    // The layers are looked up and checked again in there, as the dialog served events since the
    // checks above.
    modifySelectionBy(grow, soft, fields[0]->intValue(), fields[1]->intValue());
}

void DataManager::modifySelectionBy(bool grow, bool soft, int horizontal, int vertical)
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (projectIsEmpty() || !active || !m_layerRoot.contains(active))
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (selection->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("Select something first."));
        return;
    }
    const Modification modification = SelectionModifier::modificationOf(grow, soft);

    const LayerPtr temporary = m_layerRoot.layer(LayerRoot::Temporary);
    SpectralBuffer* activeBuffer = buffer(active);
    SpectralBuffer* selectionBuffer = buffer(selection);
    SpectralBuffer* temporaryBuffer = buffer(temporary);
    if (!activeBuffer || !selectionBuffer || !temporaryBuffer || m_transform.hop() < 1 || !m_transform.hasPlan())
        return;

    // The selection's span in samples becomes a span of frames, the unit the modifier works in.
    // With a hop below 1 or no plan the method has already returned.
    const Range span = selection->range(false);
    const int first = int(m_transform.frameOf(span.start));
    const int last = int(m_transform.frameOf(span.end()));
    // The result is built in the temporary layer, because the modifier still reads the selection
    // while it writes. Clearing first keeps leftovers of earlier work out of it.
    temporaryBuffer->clear();
    SelectionModifier(modification, horizontal, vertical)
        .run(*activeBuffer, *selectionBuffer, *temporaryBuffer, m_transform, m_format.channels, first, last);
    temporaryBuffer->flush();
    // The order matters: the flush above puts the finished frames into the temporary layer's
    // samples, the selection's outdated frames are dropped, and only then are the samples copied
    // over.
    selectionBuffer->dropAll();
    selection->copyAllFrom(temporary);
    commit(textsOf(modification).title, menuIcon());
}
