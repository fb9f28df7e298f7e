// The clipboard commands of the edit manager: copy, copy from all, cut,
// delete, paste and paste to a new layer.

#include "engine/DataManager.h"

#include "core/ChannelMapping.h"
#include "core/Layer.h"
#include "core/LayerNumber.h"
#include "widgets/Prompt.h"
#include "widgets/QColorTool.h"
#include "core/SpectralBuffer.h"
#include "core/VectorKernels.h"
#include "dialogs/ChannelMappingDialogs.h"

#include "pluginapi/ILayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The factor is real and callers pass 0 to 1, so a bin only gets quieter and its phase stays as it
// was.
Complex scaled(const Complex& value, float factor)
{
    return Complex{value.re * factor, value.im * factor};
}

} // namespace

// Asks the root's Project group. Callers treat an empty project as a reason to return silently,
// before any warning about layers or selection can appear.
bool DataManager::projectIsEmpty() const
{
    return m_layerRoot.layer(LayerRoot::Project)->isEmpty();
}

// True means the command must stop, and the user has already been told why. An empty groupTitle
// switches the group test off, which is how copy() accepts a group as its source while cut, delete
// and paste refuse one.
bool DataManager::refuseActiveLayer(const QString& noActiveText, const QString& groupTitle, const QString& groupText)
{
    QWidget* parent = parentWidgetOf(this);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    // A layer that is set as active but is not part of the layer root is refused just like a null
    // one.
    if (!active || !m_layerRoot.contains(active)) {
        Prompt::warning(parent, tr("No Active Layer"), noActiveText);
        return true;
    }
    if (!groupTitle.isEmpty() && active->isGroup()) {
        Prompt::warning(parent, groupTitle, groupText);
        return true;
    }
    if (!m_layerRoot.isAudible(active)) {
        Prompt::warning(parent, tr("Active Layer not visible"), tr("Active Layer is not visible."));
        return true;
    }
    return false;
}

// Visits every frame of the Selection's span in every channel once and
// applies the per-bin rule between the source's bin a and the Selection's
// bin s: the extracted part keeps a's phase at min(|a|, |s|), the remainder
// keeps it at max(|a| - |s|, 0). Every bin of a frame is processed: a
// complex frame's negative frequencies are as much part of the sound as its
// positive ones. Returns the sum of the selected amounts.
double DataManager::selectionFramePass(const LayerPtr& source, SelectionRule rule, const QBitArray& sourceChannels)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    SpectralBuffer* selectionBuffer = buffer(selection);
    SpectralBuffer* sourceBuffer = buffer(source);
    // Without both buffers, a positive hop and a transform plan there are no frames to work on.
    // Returning here leaves both layers as they are, and callers read the 0.0 as nothing selected.
    if (!selectionBuffer || !sourceBuffer || m_transform.hop() < 1 || !m_transform.hasPlan())
        return 0.0;

    const Range span = selection->range(false);
    // Both caches are emptied before the prefetch, so the pass works on frames made from the
    // layers' current samples and not on spectra kept from earlier.
    selectionBuffer->dropAll();
    sourceBuffer->dropAll();
    const int first = int(m_transform.frameOf(span.start));
    const int last = int(m_transform.frameOf(span.end()));
    // Both end frames belong to the pass, hence the + 1: frames 4 to 9 make a count of 6.
    const int count = last - first + 1;
    // The caller chooses the source's channels: writable ones when it will change the source,
    // audible ones when it only reads. The Selection is prefetched in its writable channels in
    // either case.
    selectionBuffer->prefetch(first, count, m_channelsMode.writableChannels());
    sourceBuffer->prefetch(first, count, sourceChannels);

    // Each flag is off for just the one rule that excludes it, so ExtractAndRemove turns both on.
    const bool extract = rule != SelectionRule::Remove;
    const bool remove = rule != SelectionRule::Extract;
    const int bins = m_transform.binCount();
    std::vector<float> sourceMagnitude(static_cast<size_t>(bins));
    std::vector<float> selectionMagnitude(static_cast<size_t>(bins));
    double selected = 0.0;
    for (int frame = first; frame <= last; ++frame) {
        for (int channel = 0; channel < m_format.channels; ++channel) {
            Complex* s = selectionBuffer->spectrum(frame, channel, nullptr);
            Complex* a = sourceBuffer->spectrum(frame, channel, nullptr);
            // Magnitudes are taken for the whole frame before any bin is rewritten, since s and a
            // are then overwritten in place.
            complexMagnitude(sourceMagnitude.data(), a, bins);
            complexMagnitude(selectionMagnitude.data(), s, bins);
            for (int k = 0; k < bins; ++k) {
                const float magnitudeA = sourceMagnitude[size_t(k)];
                const float magnitudeS = selectionMagnitude[size_t(k)];
                // With |a| = 0.8 and |s| = 0.5 the amount is 0.5: the extracted bin is a times
                // 0.625 and the remainder a times 0.375, which together give a again. With |s| =
                // 1.0 the amount is 0.8, so all of a is extracted and the remainder is 0.
                const float amount = std::min(magnitudeA, magnitudeS);
                // No term is negative, so the sum is 0.0 only if every amount was zero. That is
                // why callers may compare it with 0.0 exactly.
                selected += amount;
                // Guards the divisions below. A silent source bin has no phase to keep, so its
                // results are set to zero; otherwise the Selection's own value would stay in the
                // extracted sound.
                if (magnitudeA > 0.0f) {
                    const Complex value = a[k];
                    if (extract)
                        s[k] = scaled(value, amount / magnitudeA);
                    if (remove)
                        a[k] = scaled(value, std::max(magnitudeA - magnitudeS, 0.0f) / magnitudeA);
                } else {
                    if (extract)
                        s[k] = Complex();
                    if (remove)
                        a[k] = Complex();
                }
            }
            // Only the side the rule changes is handed back: Extract never stores into the source,
            // and Remove never stores into the Selection.
            if (extract)
                selectionBuffer->setSpectrum(frame, channel, s);
            if (remove)
                sourceBuffer->setSpectrum(frame, channel, a);
        }
    }
    return selected;
}

// The synthesis of the Selection's frames reaches half a frame past its
// span; the clipboard holds the span only. A `prepared` layer already stores
// that span and is filled in place, so this step needs no new storage.
void DataManager::takeSelectionAsClipboard(const Range& selectionRange, const LayerPtr& prepared)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    // The pass left its result in the buffer's spectra. They must reach the Selection's samples
    // before the copy below reads them, and before setRange(), because the flush may write beyond
    // the span.
    if (SpectralBuffer* selectionBuffer = buffer(selection))
        selectionBuffer->flush();
    selection->setRange(selectionRange);
    LayerPtr copy = prepared;
    if (copy) {
        copy->mixFrom(selection, true, 1.0f);
        copy->takeModifiedRange();
    } else {
        copy = Layer::createCopy(selection, false);
    }
    // When no copy could be made, the previous clipboard stays in place and neither listeners nor
    // the transport hear of a change.
    if (!copy)
        return;
    m_clipboard = copy;
    emit clipboardEnabled(true);
    // With the transport left at the clipboard's start, a following paste shifts by zero and lands
    // where the sound came from.
    IEvent::send(this, TransportPositionChange, m_clipboard->range(false).start, nullptr);
}

// Shared by copy(), copyFromAll() and cut(), which check beforehand that the Selection is not
// empty. After a copy the Selection remains but now holds the extracted sound; after a cut it is
// emptied.
void DataManager::cutOrCopy(const LayerPtr& source, bool cut, bool fromAll)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    // Read before the pass, because the extracted frames can widen the Selection's range and this
    // span is what it is trimmed back to.
    const Range span = selection->range(false);
    // A cut must not remove sound that the clipboard cannot keep: its storage
    // is made before anything changes (it fails without session storage).
    LayerPtr prepared;
    if (cut) {
        prepared = Layer::createCopy(selection, false);
        if (!prepared) {
            Prompt::warning(parentWidgetOf(this), tr("Cannot cut"),
                            tr("The selection could not be copied to the clipboard."));
            return;
        }
    }
    // A cut changes the source and so keeps to writable channels; a copy only reads it and takes
    // what is audible.
    const QBitArray channels = cut ? m_channelsMode.writableChannels() : m_channelsMode.audibleChannels();
    const double selected =
        selectionFramePass(source, cut ? SelectionRule::ExtractAndRemove : SelectionRule::Extract, channels);
    takeSelectionAsClipboard(span, prepared);
    if (cut) {
        // Must follow takeSelectionAsClipboard(), which reads the clipboard's sound from the
        // Selection.
        clearThroughBuffer(selection);
        commit(tr("Cut"), commandIcon(QStringLiteral(":/icons/cut.png")));
        // The message comes after the commit and does not replace it: the clipboard and the
        // Selection have already changed by then.
        if (selected == 0.0)
            Prompt::information(parentWidgetOf(this), tr("Cut"), tr("Nothing to cut in the active layer."));
    } else if (fromAll) {
        commit(tr("Copy From All"), commandIcon(QStringLiteral(":/icons/copy.png")));
    } else {
        commit(tr("Copy"), commandIcon(QStringLiteral(":/icons/copy.png")));
        if (selected == 0.0)
            Prompt::information(parentWidgetOf(this), tr("Copy"), tr("Nothing to copy in the active layer."));
    }
}

void DataManager::copy()
{
    if (projectIsEmpty())
        return;
    if (refuseActiveLayer(tr("A layer must be active to copy from."), QString(), QString()))
        return;
    if (m_layerRoot.layer(LayerRoot::Selection)->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("You must select something to copy."));
        return;
    }
    cutOrCopy(m_layerRoot.layer(LayerRoot::Active), false, false);
}

// Needs no active layer, since its source is the whole Project group. It therefore tests that the
// format is usable instead of calling refuseActiveLayer().
void DataManager::copyFromAll()
{
    if (m_format.sampleRate == 0.0 || m_format.channels == 0 || m_format.channelsMask == 0)
        return;
    if (m_layerRoot.layer(LayerRoot::Selection)->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("You must select something to copy."));
        return;
    }
    cutOrCopy(m_layerRoot.layer(LayerRoot::Project), false, true);
}

void DataManager::cut()
{
    if (projectIsEmpty())
        return;
    if (refuseActiveLayer(tr("A layer must be active to cut from."), tr("Cannot cut from a group"),
                          tr("You can only cut from a layer, not from a group.")))
        return;
    if (m_layerRoot.layer(LayerRoot::Selection)->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("You must select something to cut."));
        return;
    }
    cutOrCopy(m_layerRoot.layer(LayerRoot::Active), true, false);
}

// Like cut() without the extraction: the clipboard keeps what it held, and no storage has to be
// prepared first.
void DataManager::del()
{
    if (projectIsEmpty())
        return;
    if (refuseActiveLayer(tr("A layer must be active to delete from."), tr("Cannot delete from a group"),
                          tr("You can only delete from a layer, not from a group.")))
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (selection->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("You must select something to delete."));
        return;
    }
    const double selected = selectionFramePass(m_layerRoot.layer(LayerRoot::Active), SelectionRule::Remove,
                                               m_channelsMode.writableChannels());
    clearThroughBuffer(selection);
    commit(tr("Delete"), commandIcon(QStringLiteral(":/icons/delete.png")));
    if (selected == 0.0)
        Prompt::information(parentWidgetOf(this), tr("Delete"), tr("Nothing to delete in the active layer."));
}

// The clipboard in the project's format: the clipboard itself when the
// formats agree (a copy with its backup when `withBackup`), else a converted
// copy after the remix dialog. Null when the dialog is cancelled or a copy
// cannot be made.
LayerPtr DataManager::clipboardForProject(bool withBackup)
{
    const SamplingFormat from = m_clipboard->format();
    // Without a backup this hands out the clipboard layer itself, so the caller's moveBy() moves
    // the clipboard too. paste() copes by measuring its shift from the layer's current start each
    // time.
    if (from == m_format)
        return withBackup ? Layer::createCopy(m_clipboard, true) : m_clipboard;
    // Differing channel types have no common layout to match by, so the proposal falls back to
    // Generic.
    const int channelsType = m_format.channelsType == from.channelsType ? m_format.channelsType
                                                                        : int(SamplingFormat::Generic);
    const Matrix proposed =
        ChannelMapping::remixMatrix(channelsType, from.channelsMask, m_format.channelsMask, true);
    const Matrix remix = ChannelMappingDialogs::remixDialog(from, m_format, proposed, parentWidgetOf(this));
    // A matrix with neither inputs nor outputs is the dialog's sign for cancel.
    if (remix.inputs == 0 && remix.outputs == 0)
        return {};
    // The conversion works on a copy, so the clipboard keeps its own format and a later paste
    // converts from the original sound again.
    const LayerPtr converted = Layer::createCopy(m_clipboard, withBackup);
    if (converted)
        converted->convertFormat(m_format, remix, nullptr);
    return converted;
}

void DataManager::paste()
{
    if (projectIsEmpty())
        return;
    if (refuseActiveLayer(tr("A layer must be active to paste to."), tr("Cannot paste to a group"),
                          tr("You can only paste to a layer, not to a group.")))
        return;
    if (!m_clipboard) {
        Prompt::warning(parentWidgetOf(this), tr("Empty Clipboard"), tr("Nothing to paste."));
        return;
    }
    const LayerPtr pasted = clipboardForProject(false);
    if (!pasted)
        return;

    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (!selection->isEmpty()) {
        // Sent before the shift is computed, because that is taken from m_transportPosition and
        // the paste should begin where the selection does.
        IEvent::send(this, TransportPositionChange, selection->range(false).start, nullptr);
        selectionFramePass(active, SelectionRule::Remove, m_channelsMode.writableChannels());
    }
    if (SpectralBuffer* activeBuffer = buffer(active))
        activeBuffer->dropAll();
    // The shift is target minus current start: with the transport at 48000 and the clipboard
    // starting at 12000 it is 36000, and with the transport at 5000 it is -7000.
    pasted->moveBy(m_transportPosition - pasted->range(false).start);
    active->mixFrom(pasted, false, 1.0f);
    commit(tr("Paste"), commandIcon(QStringLiteral(":/icons/paste.png")));
}

void DataManager::pasteToNew()
{
    if (projectIsEmpty())
        return;
    if (!m_clipboard) {
        Prompt::warning(parentWidgetOf(this), tr("Empty Clipboard"), tr("Nothing to paste."));
        return;
    }
    // Asking for a backup always yields a separate layer. It joins the project's tree below, so it
    // must not be the clipboard layer itself.
    const LayerPtr created = clipboardForProject(true);
    if (!created)
        return;
    created->moveBy(m_transportPosition - created->range(false).start);
    if (auto* plain = dynamic_cast<Layer*>(created.data())) {
        // The prefix is compared case-sensitively here, unlike a view's "New Layer...".
        const qint64 number = nextLayerNumber(m_layerRoot.layer(LayerRoot::Project), Qt::CaseSensitive);
        plain->m_name = QStringLiteral("Layer %1").arg(number);
        plain->m_color = QColorTool::nextColor();
    }

    const LayerPtr project = m_layerRoot.layer(LayerRoot::Project);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    LayerPtr parent = active ? project->ancestorOf(active, 2) : LayerPtr();
    if (parent) {
        // The new layer takes the active layer's index within the same group; without such a group
        // it becomes the first child of Project.
        parent->insertChild(int(parent->children(0).indexOf(active)), created, true);
    } else {
        // parent is set here too, since the change announcements and the removal after a refused
        // commit go through the group that received the layer.
        parent = project;
        project->insertChild(0, created, true);
    }

    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (!selection->isEmpty()) {
        IEvent::send(this, TransportPositionChange, selection->range(false).start, nullptr);
        clearThroughBuffer(selection);
    }
    IEvent::send(this, LayerContentChange, parent->takeModifiedRange(), nullptr);
    // A refused commit puts samples back but leaves the tree of groups alone, so the insertion has
    // to be undone here and announced once more.
    if (!commit(tr("Paste To New"), commandIcon(QStringLiteral(":/icons/paste.png")))) {
        // Refused: the new layer goes again, as the rest was put back.
        parent->removeChild(created, 0);
        IEvent::send(this, LayerContentChange, parent->takeModifiedRange(), nullptr);
        return;
    }

    // Activated only after the commit succeeded, so a refused paste leaves the previous layer
    // active.
    m_layerRoot.setActiveLayer(created);
    IEvent::send(this, LayerActivate, created, this);
}
