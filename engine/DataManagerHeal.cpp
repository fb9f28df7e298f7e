// Heal: fills the selected bins of the active layer with noise at the level
// of the noise-like peaks around the selection.

#include "engine/DataManager.h"

#include "engine/BinOrder.h"
#include "widgets/Prompt.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"

#include <QProgressDialog>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Frames analysed on either side of the reconstructed ones, and the frames
// over which a level is averaged in time.
const int Margin = 12;
// Frames a peak is followed backwards and forwards.
const int TrackedFrames = 7;
// Bins on either side of a peak in its power profile.
const int ProfileHalfWidth = 6;
const int ProfileSize = 2 * ProfileHalfWidth + 1;
// Above this summed profile distance a peak is noise, not a stable partial.
const float NoiseDistance = 20.0f;
// Bins on either side over which the level is smoothed in frequency.
const int SmoothHalfWidth = 16;
// Cells at or above this unselected share are left alone and count as
// surroundings when the level is gathered.
const float Unselected = 0.95f;
// The step between the cells that the level is gathered from, and how many
// unselected cells end a direction.
const int GatherStep = 4;
const int GatherCells = 6;
const int ProgressStep = 64;

float squaredMagnitude(Complex value)
{
    return value.re * value.re + value.im * value.im;
}

float magnitude(Complex value)
{
    return std::sqrt(squaredMagnitude(value));
}

// The selected share of a bin, |S| / |A|. A silent selection selects
// nothing; a selection where the active layer is silent selects all.
float selectedShare(float selection, float active)
{
    if (selection <= 0.0f)
        return 0.0f;
    if (active <= 0.0f)
        return 1.0f;
    return selection / active;
}

// Column-major grids of cells (frame column, bin position), one per channel.
// Reading outside gives 0.
template <int Values>
class Grid
{
public:
    Grid(int channels, qint64 columns, int rows)
        : m_columns(columns), m_rows(rows), m_cells(size_t(channels))
    {
        for (auto& cells : m_cells)
            cells.assign(size_t(columns) * size_t(rows) * Values, 0.0f);
    }
    float at(int channel, qint64 column, int row, int value = 0) const
    {
        if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
            return 0.0f;
        return m_cells[size_t(channel)][(size_t(column) * size_t(m_rows) + size_t(row)) * Values + size_t(value)];
    }
    float* cell(int channel, qint64 column, int row)
    {
        return m_cells[size_t(channel)].data() + (size_t(column) * size_t(m_rows) + size_t(row)) * Values;
    }

private:
    qint64 m_columns;
    int m_rows;
    std::vector<std::vector<float>> m_cells;
};

// The powers |A|^2 of the frames around the analysed one, per channel, in
// bin order, loaded through the buffer as the analysis walks forwards.
class PowerWindow
{
public:
    PowerWindow(SpectralBuffer* buffer, const BinOrder& bins, int channels)
        : m_buffer(buffer),
          m_bins(bins),
          m_spectrum(size_t(bins.count)),
          m_frames(size_t(channels), std::vector<qint64>(Slots, 0)),
          m_loaded(size_t(channels), std::vector<bool>(Slots, false)),
          m_powers(size_t(channels), std::vector<std::vector<float>>(Slots, std::vector<float>(size_t(bins.count))))
    {
    }

    const std::vector<float>& frame(qint64 frame, int channel)
    {
        const size_t slot = size_t(((frame % Slots) + Slots) % Slots);
        std::vector<float>& powers = m_powers[size_t(channel)][slot];
        if (!m_loaded[size_t(channel)][slot] || m_frames[size_t(channel)][slot] != frame) {
            m_buffer->spectrum(int(frame), channel, m_spectrum.data());
            for (int p = 0; p < m_bins.count; ++p)
                powers[size_t(p)] = squaredMagnitude(m_spectrum[size_t(m_bins.index[size_t(p)])]);
            m_frames[size_t(channel)][slot] = frame;
            m_loaded[size_t(channel)][slot] = true;
        }
        return powers;
    }

private:
    static const int Slots = 2 * TrackedFrames + 1;
    SpectralBuffer* m_buffer;
    const BinOrder& m_bins;
    std::vector<Complex> m_spectrum;
    std::vector<std::vector<qint64>> m_frames;
    std::vector<std::vector<bool>> m_loaded;
    std::vector<std::vector<std::vector<float>>> m_powers;
};

float powerAt(const std::vector<float>& powers, int position)
{
    return position < 0 || position >= int(powers.size()) ? 0.0f : powers[size_t(position)];
}

// The 13 powers around a bin divided by their largest; all zero when the
// largest is (silence has no shape to compare).
std::array<float, ProfileSize> profile(const std::vector<float>& powers, int position)
{
    std::array<float, ProfileSize> values{};
    float largest = 0.0f;
    for (int k = 0; k < ProfileSize; ++k) {
        values[size_t(k)] = powerAt(powers, position - ProfileHalfWidth + k);
        largest = std::max(largest, values[size_t(k)]);
    }
    if (largest > 0.0f) {
        for (float& value : values)
            value /= largest;
    } else {
        values.fill(0.0f);
    }
    return values;
}

// The nearest local maximum from `position`, climbing downwards first and
// then upwards, at most `reach` bins away.
int climb(const std::vector<float>& powers, int position, int reach)
{
    float best = powerAt(powers, position);
    int bestPosition = position;
    for (int direction : {-1, 1}) {
        for (int distance = 1; distance <= reach; ++distance) {
            const float power = powerAt(powers, position + direction * distance);
            if (!(power > best))
                break;
            best = power;
            bestPosition = position + direction * distance;
        }
    }
    return bestPosition;
}

class HealProgress
{
public:
    HealProgress(const QString& label, qint64 minimum, qint64 maximum, QWidget* parent)
        : m_dialog(label, DataManager::tr("Cancel"), int(minimum), int(maximum), parent)
    {
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(250);
    }
    ~HealProgress() { m_dialog.close(); }
    // Serves the dialog every 64th frame; true when the user cancelled.
    bool canceledAt(qint64 frame)
    {
        if (frame % ProgressStep != 0)
            return false;
        m_dialog.setValue(int(frame));
        return m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

void DataManager::heal()
{
    heal(Qt::Horizontal | Qt::Vertical);
}

void DataManager::healHorizontal()
{
    heal(Qt::Horizontal);
}

void DataManager::healVertical()
{
    heal(Qt::Vertical);
}

void DataManager::heal(QFlags<Qt::Orientation> orientation)
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    // A group's buffer takes no spectra: healing it would only drop the
    // selection under a step that changed nothing.
    if (m_layerRoot.layer(LayerRoot::Project)->isEmpty() || !m_layerRoot.contains(active) || active->isGroup())
        return;
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    if (selection->isEmpty()) {
        Prompt::warning(parentWidgetOf(this), tr("No Selection"), tr("Select something first."));
        return;
    }

    const Transform saved = m_transform;
    Transform healTransform = m_transform;
    if (healTransform.overlap != 16)
        healTransform.setup(healTransform.type, healTransform.window, healTransform.size, 16,
                            healTransform.zeroPadding);
    if (healTransform.zeroPadding != 4)
        healTransform.setup(healTransform.type, healTransform.window, healTransform.size, healTransform.overlap, 4);

    // The manager takes a transform over at once, also when heal runs inside
    // a delivery (where the bus would queue the event): the buffers must
    // analyse with the heal transform from here on.
    auto announce = [this](const Transform& transform) {
        onTransformChange(TransformChange, transform);
        IEvent::send(this, TransformChange, transform, this);
    };
    announce(healTransform);

    // Shared, so that a layer-root change while a dialog serves events
    // cannot free them under the passes.
    const QSharedPointer<SpectralBuffer> selectionBuffer = m_buffers.value(selection);
    const QSharedPointer<SpectralBuffer> activeBuffer = m_buffers.value(active);
    const int hop = m_transform.hop();
    if (!selectionBuffer || !activeBuffer || hop < 1 || !m_transform.hasPlan()) {
        announce(saved);
        return;
    }

    const Range span = selection->range(false);
    const qint64 h = m_transform.frameOf(span.start);
    const qint64 o = m_transform.frameOf(span.start + span.length);
    const qint64 first = h - Margin;
    const qint64 last = o + Margin;
    const int channels = std::max(0, m_format.channels);
    const BinOrder bins(m_transform);
    const int reach = 5 * m_transform.zeroPadding;
    QWidget* parent = parentWidgetOf(this);
    std::vector<Complex> spectrum(size_t(bins.count));
    std::vector<Complex> selected(size_t(bins.count));

    // Pass 1: the peaks that do not hold their shape over 14 neighbouring
    // frames are noise; keep their level and unselected share.
    Grid<2> peaks(channels, last - first + 1, bins.count);
    {
        HealProgress progress(tr("Analyzing..."), first, last, parent);
        PowerWindow powers(activeBuffer.data(), bins, channels);
        for (qint64 k = first; k <= last; ++k) {
            if (progress.canceledAt(k)) {
                announce(saved);
                return;
            }
            for (int c = 0; c < channels; ++c) {
                selectionBuffer->spectrum(int(k), c, selected.data());
                for (int n = 0; n < bins.count; ++n) {
                    const std::vector<float>& here = powers.frame(k, c);
                    const float power = here[size_t(n)];
                    if (!(power > powerAt(here, n - 1) && power > powerAt(here, n + 1)))
                        continue;
                    const std::array<float, ProfileSize> shape = profile(here, n);
                    float distance = 0.0f;
                    int tracked = n;
                    for (int direction : {-1, 1}) {
                        qint64 frame = k;
                        for (int step = 0; step < TrackedFrames; ++step) {
                            frame += direction;
                            const std::vector<float>& there = powers.frame(frame, c);
                            tracked = climb(there, tracked, reach);
                            const std::array<float, ProfileSize> other = profile(there, tracked);
                            for (int i = 0; i < ProfileSize; ++i)
                                distance += std::abs(shape[size_t(i)] - other[size_t(i)]);
                        }
                    }
                    if (distance > NoiseDistance) {
                        const float level = std::sqrt(power);
                        const float share =
                            selectedShare(magnitude(selected[size_t(bins.index[size_t(n)])]), level);
                        float* cell = peaks.cell(c, k - first, n);
                        cell[0] = level;
                        cell[1] = 1.0f - std::min(share, 1.0f);
                    }
                }
            }
        }
    }

    // Pass 2: the noise level of every cell to reconstruct, averaged over
    // 25 frames and then over 33 bins, and the unselected share of the cell.
    const qint64 columns = o - h + 1;
    Grid<1> unselected(channels, columns, bins.count);
    Grid<2> levels(channels, columns, bins.count);
    Grid<2> smooth(channels, columns, bins.count);
    {
        HealProgress progress(tr("Synthesizing..."), h, o, parent);
        for (qint64 q = h; q <= o; ++q) {
            if (progress.canceledAt(q)) {
                announce(saved);
                return;
            }
            for (int c = 0; c < channels; ++c) {
                activeBuffer->spectrum(int(q), c, spectrum.data());
                selectionBuffer->spectrum(int(q), c, selected.data());
                for (int b = 0; b < bins.count; ++b) {
                    double levelSum = 0.0;
                    double weightSum = 0.0;
                    for (qint64 frame = q - Margin; frame <= q + Margin; ++frame) {
                        const float weight = peaks.at(c, frame - first, b, 1);
                        levelSum += double(peaks.at(c, frame - first, b, 0)) * weight;
                        weightSum += weight;
                    }
                    float* cell = levels.cell(c, q - h, b);
                    cell[0] = float(3.333 * levelSum);
                    cell[1] = float(weightSum);
                    const size_t at = size_t(bins.index[size_t(b)]);
                    const float share = selectedShare(magnitude(selected[at]), magnitude(spectrum[at]));
                    *unselected.cell(c, q - h, b) = 1.0f - std::min(share, 1.0f);
                }
                for (int b = 0; b < bins.count; ++b) {
                    double levelSum = 0.0;
                    double weightSum = 0.0;
                    for (int near = b - SmoothHalfWidth; near <= b + SmoothHalfWidth; ++near) {
                        levelSum += levels.at(c, q - h, near, 0);
                        weightSum += levels.at(c, q - h, near, 1);
                    }
                    float* cell = smooth.cell(c, q - h, b);
                    cell[0] = float(levelSum);
                    cell[1] = float(weightSum);
                }
            }
        }
    }

    // Pass 3: random-phase noise of the gathered level into the selected
    // share of every selected cell. A cancel keeps the frames done so far.
    {
        HealProgress progress(tr("Reconstructing..."), h, o, parent);
        QRandomGenerator random(QRandomGenerator::global()->generate());
        const float spread = std::sqrt(float(m_transform.zeroPadding));
        const bool horizontal = orientation.testFlag(Qt::Horizontal);
        const bool vertical = orientation.testFlag(Qt::Vertical);
        const int lastBin = bins.count - 1;
        for (qint64 q = h; q <= o; ++q) {
            if (progress.canceledAt(q))
                break;
            for (int c = 0; c < channels; ++c) {
                Complex* frame = activeBuffer->spectrum(int(q), c, nullptr);
                bool changed = false;
                for (int n = 0; n < bins.count; ++n) {
                    const float u = unselected.at(c, q - h, n);
                    if (u >= Unselected)
                        continue;
                    double level = 0.0;
                    double weight = 0.0;
                    auto gather = [&](qint64 column, int row, double distance, int& found) {
                        level += smooth.at(c, column - h, row, 0) / distance;
                        weight += smooth.at(c, column - h, row, 1) / distance;
                        if (unselected.at(c, column - h, row) > Unselected)
                            ++found;
                    };
                    if (horizontal) {
                        int found = 0;
                        for (qint64 f = q - 1; f >= h && found < GatherCells; f -= GatherStep)
                            gather(f, n, double(q - f), found);
                        found = 0;
                        for (qint64 f = q + 1; f <= o && found < GatherCells; f += GatherStep)
                            gather(f, n, double(f - q), found);
                    }
                    if (vertical) {
                        int found = 0;
                        for (int b = n - 1; b >= 0 && found < GatherCells; b -= GatherStep)
                            gather(q, b, double(n - b), found);
                        found = 0;
                        for (int b = n + 1; b <= lastBin && found < GatherCells; b += GatherStep)
                            gather(q, b, double(b - n), found);
                    }
                    const float gain = spread * float(level / std::max(weight, 0.5));
                    const float imaginary = 2.0f * float(random.bounded(32768)) / 32767.0f - 1.0f;
                    const float real = 2.0f * float(random.bounded(32768)) / 32767.0f - 1.0f;
                    Complex& x = frame[bins.index[size_t(n)]];
                    x.re = u * x.re + (1.0f - u) * gain * real;
                    x.im = u * x.im + (1.0f - u) * gain * imaginary;
                    changed = true;
                }
                // Frames without a changed bin stay untouched, bit for bit.
                if (changed)
                    activeBuffer->setSpectrum(int(q), c, frame);
            }
        }
    }

    selectionBuffer->clear();
    QString name;
    QString iconPath;
    if (int(orientation) == Qt::Horizontal) {
        name = tr("Heal Horizontally");
        iconPath = QStringLiteral(":/icons/healhorizontal.png");
    } else if (int(orientation) == Qt::Vertical) {
        name = tr("Heal Vertically");
        iconPath = QStringLiteral(":/icons/healvertical.png");
    } else {
        name = tr("Heal");
        iconPath = QStringLiteral(":/icons/heal.png");
    }
    commit(name, commandIcon(iconPath));
    announce(saved);
}
