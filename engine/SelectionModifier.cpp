#include "engine/SelectionModifier.h"

#include "core/Transform.h"
#include "core/VectorKernels.h"

#include "pluginapi/ISpectralBuffer.h"

#include <QBitArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Modification = SelectionModifier::Modification;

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

SelectionModifier::Modification SelectionModifier::modificationOf(bool grow, bool soft)
{
    if (soft)
        return grow ? Modification::Smooth : Modification::Sharpen;
    return grow ? Modification::Expand : Modification::Contract;
}

SelectionModifier::SelectionModifier(Modification modification, int horizontal, int vertical)
    : m_modification(modification), m_horizontal(std::clamp(horizontal, 0, 5)), m_vertical(std::clamp(vertical, 0, 5))
{
}

void SelectionModifier::run(ISpectralBuffer& active, ISpectralBuffer& selection, ISpectralBuffer& output,
                            const Transform& transform, int channels, int firstFrame, int lastFrame) const
{
    const int h = m_horizontal;
    const QBitArray everyChannel(channels, true);
    active.prefetch(firstFrame - h, lastFrame - firstFrame + 1 + 2 * h, everyChannel);
    selection.prefetch(firstFrame - h, lastFrame - firstFrame + 1 + 2 * h, everyChannel);

    const int bins = transform.binCount();
    SelectionWindow window(m_modification, bins, transform.isReal(), h, m_vertical);
    std::vector<Complex> rebuilt(static_cast<size_t>(bins));
    for (int channel = 0; channel < channels; ++channel) {
        for (int frame = firstFrame - h; frame < firstFrame + h; ++frame)
            window.load(&active, &selection, frame, channel);
        for (int frame = firstFrame; frame <= lastFrame; ++frame) {
            window.load(&active, &selection, frame + h, channel);
            window.write(frame, rebuilt.data());
            output.setSpectrum(frame, channel, rebuilt.data());
        }
    }
}
