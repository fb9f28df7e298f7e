// The selection commands of the edit manager: select all, deselect,
// reselect, invert, and the four ways of modifying the selection.

#include "engine/DataManager.h"

#include "core/Layer.h"
#include "widgets/Prompt.h"
#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"
#include "core/VectorKernels.h"

#include "pluginapi/ILayer.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum class Modification { Expand, Contract, Smooth, Sharpen };

Modification modificationOf(bool grow, bool soft)
{
    if (soft)
        return grow ? Modification::Smooth : Modification::Sharpen;
    return grow ? Modification::Expand : Modification::Contract;
}

// The dialog's title (also the step's name) and its two field labels.
struct ModificationTexts
{
    QString title;
    QString horizontal;
    QString vertical;
};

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

// One analysis frame of one channel as the window sees it: the selected
// fraction per bin in bin order (complex frames from -N*R/2 to N*R/2, both
// ends reading the same stored bin), with `radius` zeros on either side for
// the bins outside the frame, and the same values gathered over the
// vertical window.
struct WindowRow
{
    std::vector<Complex> active;   // the active layer's spectrum, stored order
    std::vector<float> fraction;   // padded, bin order
    std::vector<double> gathered;  // bin order, one per output bin
};

class SelectionWindow
{
public:
    SelectionWindow(Modification modification, int bins, bool real, int horizontal, int vertical)
        : m_modification(modification),
          m_bins(bins),
          m_real(real),
          m_horizontal(horizontal),
          m_vertical(vertical),
          m_span(real ? bins : bins + 1),
          m_rows(size_t(2 * horizontal + 1)),
          m_power(size_t(bins)),
          m_selectionPower(size_t(bins)),
          m_selection(size_t(bins))
    {
        for (WindowRow& row : m_rows) {
            row.active.resize(size_t(bins));
            row.fraction.assign(size_t(m_span + 2 * vertical), 0.0f);
            row.gathered.resize(size_t(m_span));
        }
    }

    // Reads frame `frame` of `channel` into the row of the ring it belongs to.
    void load(ISpectralBuffer* active, ISpectralBuffer* selection, int frame, int channel)
    {
        WindowRow& row = rowOf(frame);
        active->spectrum(frame, channel, row.active.data());
        selection->spectrum(frame, channel, m_selection.data());
        complexPowerSpectrum(m_power.data(), row.active.data(), m_bins);
        complexPowerSpectrum(m_selectionPower.data(), m_selection.data(), m_bins);
        const bool rooted = m_modification == Modification::Smooth || m_modification == Modification::Sharpen;
        float* fraction = row.fraction.data() + m_vertical;
        for (int position = 0; position < m_span; ++position) {
            const int stored = storedIndex(position);
            const float ratio = m_selectionPower[size_t(stored)] / (m_power[size_t(stored)] + 1e-12f);
            fraction[position] = std::clamp(ratio, 0.0f, 1.0f);
        }
        if (rooted)
            sqrtFloats(fraction, fraction, m_span);
        gatherVertically(row);
    }

    // The new spectrum of frame `frame`: every bin of the active layer scaled
    // by the gain its window gives.
    void write(int frame, Complex* output) const
    {
        const WindowRow& centre = rowOf(frame);
        const int cells = (2 * m_vertical + 1) * (2 * m_horizontal + 1);
        // Complex frames: -N*R/2 and N*R/2 are one stored bin; it is written
        // once, from the positive end.
        const int firstPosition = m_real ? 0 : 1;
        for (int position = firstPosition; position < m_span; ++position) {
            double gathered = m_modification == Modification::Contract ? 1.0 : 0.0;
            for (const WindowRow& row : m_rows) {
                const double value = row.gathered[size_t(position)];
                switch (m_modification) {
                case Modification::Expand:
                    gathered = std::max(gathered, value);
                    break;
                case Modification::Contract:
                    gathered = std::min(gathered, value);
                    break;
                case Modification::Smooth:
                case Modification::Sharpen:
                    gathered += value;
                    break;
                }
            }
            float gain = 0.0f;
            switch (m_modification) {
            case Modification::Expand:
            case Modification::Contract:
                gain = std::sqrt(float(gathered));
                break;
            case Modification::Smooth:
                gain = float(gathered) / float(cells);
                break;
            case Modification::Sharpen: {
                float own = centre.fraction[size_t(position + m_vertical)];
                if (double(own) < 0.01)
                    own = 0.0f;
                gain = std::clamp(float(cells + 1) * own - float(gathered), 0.0f, 1.0f);
                break;
            }
            }
            const int stored = storedIndex(position);
            const Complex value = centre.active[size_t(stored)];
            output[stored] = Complex{value.re * gain, value.im * gain};
        }
    }

private:
    int storedIndex(int position) const
    {
        if (m_real)
            return position;
        const int bin = position - m_bins / 2;
        return bin < 0 ? bin + m_bins : bin;
    }

    WindowRow& rowOf(int frame)
    {
        const int count = int(m_rows.size());
        return m_rows[size_t(((frame % count) + count) % count)];
    }
    const WindowRow& rowOf(int frame) const { return const_cast<SelectionWindow*>(this)->rowOf(frame); }

    // Maximum, minimum or sum over the bins k - V .. k + V of one frame; the
    // padding stands for the bins outside the frame, which read as 0.
    void gatherVertically(WindowRow& row) const
    {
        const float* fraction = row.fraction.data();
        const int width = 2 * m_vertical + 1;
        for (int position = 0; position < m_span; ++position) {
            const float* cells = fraction + position;
            double gathered = 0.0;
            switch (m_modification) {
            case Modification::Expand:
                gathered = *std::max_element(cells, cells + width);
                break;
            case Modification::Contract:
                gathered = std::min(1.0f, *std::min_element(cells, cells + width));
                break;
            case Modification::Smooth:
            case Modification::Sharpen:
                for (int i = 0; i < width; ++i)
                    gathered += double(cells[i]);
                break;
            }
            row.gathered[size_t(position)] = gathered;
        }
    }

    Modification m_modification;
    int m_bins;
    bool m_real;
    int m_horizontal;
    int m_vertical;
    int m_span;
    std::vector<WindowRow> m_rows;
    std::vector<float> m_power;
    std::vector<float> m_selectionPower;
    std::vector<Complex> m_selection;
};

} // namespace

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
    if (projectIsEmpty() || !m_selectionBackup || m_selectionBackup->format() != m_format
        || m_selectionBackup->isEmpty())
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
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
    const LayerPtr old = Layer::createCopy(selection, true);
    if (!old)
        return;
    selection->copyAllFrom(active);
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

void DataManager::modifySelection(bool grow, bool soft)
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (projectIsEmpty() || !active || !m_layerRoot.contains(active))
        return;
    if (m_layerRoot.layer(LayerRoot::Selection)->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("Select something first."));
        return;
    }

    const ModificationTexts texts = textsOf(modificationOf(grow, soft));
    QDialog dialog(parentWidgetOf(this), Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(texts.title);
    auto* layout = new QVBoxLayout(&dialog);
    QLineEditExt* fields[2];
    for (int i = 0; i < 2; ++i) {
        auto* field = new QLineEditExt(QStringLiteral("0"));
        field->setObjectName(i == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical"));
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
    const Modification modification = modificationOf(grow, soft);

    const LayerPtr temporary = m_layerRoot.layer(LayerRoot::Temporary);
    SpectralBuffer* activeBuffer = buffer(active);
    SpectralBuffer* selectionBuffer = buffer(selection);
    SpectralBuffer* temporaryBuffer = buffer(temporary);
    if (!activeBuffer || !selectionBuffer || !temporaryBuffer || m_transform.hop() < 1 || !m_transform.hasPlan())
        return;

    const int h = std::clamp(horizontal, 0, 5);
    const int v = std::clamp(vertical, 0, 5);
    const Range span = selection->range(false);
    const int first = int(m_transform.frameOf(span.start));
    const int last = int(m_transform.frameOf(span.end()));
    temporaryBuffer->clear();

    const QBitArray everyChannel(m_format.channels, true);
    activeBuffer->prefetch(first - h, last - first + 1 + 2 * h, everyChannel);
    selectionBuffer->prefetch(first - h, last - first + 1 + 2 * h, everyChannel);

    const int bins = m_transform.binCount();
    SelectionWindow window(modification, bins, m_transform.isReal(), h, v);
    std::vector<Complex> output(static_cast<size_t>(bins));
    for (int channel = 0; channel < m_format.channels; ++channel) {
        for (int frame = first - h; frame < first + h; ++frame)
            window.load(activeBuffer, selectionBuffer, frame, channel);
        for (int frame = first; frame <= last; ++frame) {
            window.load(activeBuffer, selectionBuffer, frame + h, channel);
            window.write(frame, output.data());
            temporaryBuffer->setSpectrum(frame, channel, output.data());
        }
    }

    temporaryBuffer->flush();
    selectionBuffer->dropAll();
    selection->copyAllFrom(temporary);
    commit(textsOf(modification).title, menuIcon());
}
