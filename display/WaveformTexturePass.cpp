// The worker's pass of WaveformTexture: from the newest request to a queued row.
#include "display/WaveformTexture.h"

#include "core/Layer.h"
#include "core/RunnableScratch.h"
#include "core/VectorKernels.h"
#include "display/HeldLayerStorage.h"
#include "display/WaveformColumn.h"
#include "display/WaveformTextureData.h"
#include "pluginapi/ILayer.h"

#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace {

// Fills the texels between the knots (one every `s` texels) by cubic
// interpolation, one segment after the other.
void interpolateRow(std::vector<QVector4D>& texels, qint64 columnCount, int s)
{
    // Knots are taken in overlapping groups: a row of two has a single segment and its own call
    // (-2); longer rows use -1 for the start, 0 for inner segments and 1 for the end. Five columns
    // with s = 4 make 17 texels, so the inner calls start at texels 0 and 4 and the last at 17 - 8
    // - 1 = 8, the third knot from the end. With three columns the loop does not run. The caller
    // rules out a single column.
    Convert convert;
    convert.setInterpolationFactor(s);
    QVector4D* row = texels.data();
    const qint64 width = qint64(texels.size());
    if (columnCount == 2) {
        convert.interpolateVectors(row, -2);
        return;
    }
    convert.interpolateVectors(row, -1);
    for (qint64 z = 0; z < width - 3 * qint64(s); z += s)
        convert.interpolateVectors(row + z, 0);
    convert.interpolateVectors(row + (width - 2 * qint64(s) - 1), 1);
}

} // namespace

// Decides which cached columns can stay, has computeColumns fill the others and spreads the slots
// into a row. An invalid request or an empty span still queues a row, the empty one; a pass that
// computeColumns reports as incomplete queues nothing.
void WaveformTexture::runPass()
{
    Request request;
    Range modified;
    bool keepsScale = false;
    {
        // The request is copied and beginPass called under one lock, so the reuse decision belongs
        // to exactly this request. The lock is released before the long work starts.
        QMutexLocker locker(&m_parameterMutex);
        request = m_requested;
        keepsScale = beginPass(request.step, request.layerOffset, request.layerScale, modified);
    }

    auto row = std::make_unique<WaveformTextureData>();
    row->layer = m_layer;
    if (!request.valid) {
        queueRow(std::move(row));
        return;
    }

    // The columns that cover the visible samples with two steps of margin on
    // either side, within the layer.
    const double step = request.step;
    const int supersampling = request.supersampling;
    const Range columns = coveringIndices(request.range.start, request.range.length, step, m_layer->range(true));
    const qint64 firstColumn = columns.start;
    const qint64 columnCount = columns.length;
    // Neighbouring knots lie `supersampling` texels apart: 5 columns at 4 give 17 texels. No
    // columns give 0 or less, and the upper bound is there because the row stores its width as an
    // int.
    const qint64 width = (columnCount - 1) * supersampling + 1;
    if (columnCount < 1 || width <= 0 || width > INT_MAX) {
        queueRow(std::move(row));
        return;
    }

    // Reuse: while the step, offset and scale stay, every column of this
    // pass that is cached and lies outside the modified columns is kept;
    // every other slot is emptied, so the slots hold only this pass's columns.
    growSlots(columnCount);
    // Indexed by slot, not by column. It starts with nothing kept, so a changed scale recomputes
    // the whole span.
    std::vector<char> kept(m_slots.size(), 0);
    if (keepsScale) {
        kept = keptSlots(m_slots.size(), m_slotMask, firstColumn, columnCount, step, modified,
                         [this](size_t slot, qint64 i) { return m_slotFilled[slot] && m_slotColumns[slot] == i; });
    }
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!kept[slot])
            m_slotFilled[slot] = 0;
    }
    // Set before the columns are computed: the slots of other passes are emptied by now, so a
    // filled slot belongs to this scale even if the pass stops halfway.
    m_cacheValid = true;
    if (!computeColumns(firstColumn, columnCount, step, kept))
        return;

    row->width = int(width);
    row->length = double(width) / supersampling * step;
    // Column i is centred on sample i * step. Without supersampling the width equals columnCount,
    // so the row starts half a step earlier: first column 10 at step 100 gives 950.
    row->start = double(firstColumn) * step - 0.5 * double(columnCount) * step / double(width);
    row->texels.assign(size_t(width), QVector4D());
    for (qint64 k = 0; k < columnCount; ++k)
        row->texels[size_t(k * supersampling)] = m_slots[size_t((firstColumn + k) & m_slotMask)];
    if (supersampling > 1 && columnCount > 1)
        interpolateRow(row->texels, columnCount, supersampling);

    queueRow(std::move(row));
}

bool WaveformTexture::computeColumns(qint64 firstColumn, qint64 columnCount, double step,
                                     const std::vector<char>& kept)
{
    const bool complex = m_layer->format().sampleType != SamplingFormat::Real;
    const int parts = complex ? 2 : 1;
    // A column reads at least one sample, also when step is below 1, and at most MaxColumnSamples,
    // however far the view is zoomed out. A step of 2.5 reads 3.
    const int n = int(std::clamp(std::ceil(step), 1.0, double(MaxColumnSamples)));
    std::atomic<qint64> computed{0};
    const auto computeTexels = [&](qint64 begin, qint64 end) {
        float* samples = RunnableScratch::forThisThread().column(parts * n);
        qint64 count = 0;
        for (qint64 i = firstColumn + begin; i < firstColumn + end; ++i) {
            const size_t slot = size_t(i & m_slotMask);
            if (kept[slot])
                continue;
            // Centres the n samples on the column's position: column 10 at step 2.5 with n = 3
            // reads from 25 - 1 = 24, so samples 24 to 26.
            const Range range{qint64(double(i) * step - double(n / 2)), n};
            if (const Layer* held = HeldLayerStorage::onThisThread(m_layer.data())) {
                m_slots[slot] = heldColumnTexel(*held, range, complex, samples);
            } else {
                m_layer->readSamples(samples, range, m_channel, true, true, 1.0f);
                m_slots[slot] = waveformColumnTexel(samples, n, complex);
            }
            // The number and the flag are what runPass tests for reuse, so they are set after the
            // texel is complete.
            m_slotColumns[slot] = i;
            m_slotFilled[slot] = 1;
            ++count;
        }
        // Runs may work on several threads, so each adds its tally once at its end instead of
        // touching the shared counter per column.
        computed += count;
    };
    const int sampleType = complex ? SamplingFormat::Complex : SamplingFormat::Real;
    const bool complete = readInRuns(columnCount, m_plainLayer, sampleType, computeTexels);
    m_columnsComputed += computed;
    return complete;
}

// Measures the column in the layer's stored samples without copying when they cover the whole
// range. Otherwise the stored part is copied to its offset in a zeroed scratch column, closing the
// stride from frameFloats to `parts` floats per sample.
QVector4D WaveformTexture::heldColumnTexel(const Layer& held, Range range, bool complex, float* scratch) const
{
    const int parts = complex ? 2 : 1;
    const int n = int(range.length);
    QVector4D texel;
    const auto visit = [&](const float* stored, qint64 frameFloats, qint64 offset, qint64 count) {
        if (count == n) {
            texel = waveformColumnTexel(stored, frameFloats, n, complex, scratch);
            return;
        }
        // Beside the stored samples the layer reads zeros.
        zeroFloats(scratch, qint64(n) * parts);
        for (qint64 i = 0; i < count; ++i) {
            for (int part = 0; part < parts; ++part)
                scratch[(offset + i) * parts + part] = stored[i * frameFloats + part];
        }
        texel = waveformColumnTexel(scratch, n, complex);
    };
    if (!held.visitHeldChannel(range, m_channel, visit)) {
        // A channel the layer no longer has reads as zeros.
        zeroFloats(scratch, qint64(n) * parts);
        texel = waveformColumnTexel(scratch, n, complex);
    }
    return texel;
}
