/*
 * Takes requests for waveform rows, manages the table of cached columns and hands finished rows to
 * the view. A request is stored under m_parameterMutex and wakes the worker, whose pass ends in
 * queueRow(). The cache belongs to m_passMutex; where both mutexes are needed, clean() takes
 * m_passMutex first.
 */
#include "display/WaveformTexture.h"

#include "core/Layer.h"
#include "display/DisplayProperties.h"
#include "display/WaveformTextureData.h"
#include "pluginapi/ILayer.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Positions beyond 2^53 samples are not whole numbers in a double.
constexpr double LargestPosition = 9007199254740992.0;

// The end is tested as well as start and length, since the sum of two valid values can still pass
// the limit.
bool isUsable(const FRange& range, int width)
{
    const double values[] = {range.start, range.length, range.start + range.length};
    for (const double value : values) {
        if (!std::isfinite(value) || std::fabs(value) > LargestPosition)
            return false;
    }
    return range.length > 0.0 && width > 0;
}

// Clamped while still a double, so a huge step cannot overflow the int: 2.3 gives 3, 0 gives 1 and
// 100000 gives 32768.
int columnSamples(double step)
{
    return int(std::clamp(std::ceil(step), 1.0, double(WaveformTexture::MaxColumnSamples)));
}

} // namespace

WaveformTexture::WaveformTexture(LayerPtr layer, int channel)
    : m_layer(std::move(layer)), m_channel(channel), m_plainLayer(dynamic_cast<const Layer*>(m_layer.data()))
{
    // The table itself waits for the first pass: a project keeps a texture
    // for every channel of every layer, and most are never drawn.
    const int slotCount = DisplayProperties::maxTextureSize();
    // The mask picks a slot by the low bits of the column number, which works only for a power of
    // two: 4096 slots give the mask 4095.
    m_slotMask = slotCount - 1;
    m_slotCount = slotCount;
}

WaveformTexture::~WaveformTexture()
{
    clean();
    // clean() leaves the queue alone when no columns are cached, so remaining rows are freed here,
    // once the worker has stopped.
    m_queue.clear();
}

WaveformTexture::Counters WaveformTexture::counters() const
{
    Counters counters;
    counters.passes = m_passes;
    counters.columnsComputed = m_columnsComputed;
    return counters;
}

int WaveformTexture::slotCount() const
{
    return m_slotCount;
}

void WaveformTexture::requestTex(FRange range, int textureWidth, Convert::Filtering filtering, Range modifiedRange)
{
    Request request;
    request.range = range;
    request.width = textureWidth;
    request.filtering = filtering;
    request.layerOffset = m_layer->offset();
    request.layerScale = m_layer->scale();
    request.valid = isUsable(range, textureWidth);
    if (request.valid) {
        const double pixel = range.length / textureWidth;
        request.step = std::max(1.0, pixel);
        if (filtering == Convert::FilteringCubic)
            request.supersampling = int(std::clamp(std::floor(request.step / pixel), 1.0, double(MaxSupersampling)));
    }

    // Every column that reads a modified sample: a column reads n / 2
    // samples on either side of its centre, and its start is truncated.
    Range modified;
    if (modifiedRange.length > 0) {
        // A step of 2.3 reads 3 samples and widens by 3 / 2 + 1 = 2, so {100, 10} becomes {98,
        // 14}.
        const qint64 widening = columnSamples(request.step) / 2 + 1;
        modified = {modifiedRange.start - widening, modifiedRange.length + 2 * widening};
    }

    QMutexLocker locker(&m_parameterMutex);
    // Compared before m_requested is overwritten below.
    const bool same = sameAsRequested(request);
    // Kept even when no pass follows: cached margin columns may lie in it.
    m_pendingModified = Layer::unite(m_pendingModified, modified);
    if (same && !touchesSpan(modified, range))
        return;
    m_requested = request;
    m_hasRequest = true;
    wakeWorker();
    start();
}

bool WaveformTexture::sameAsRequested(const Request& request) const
{
    const Request& last = m_requested;
    return m_hasRequest && request.range == last.range && request.width == last.width && request.step == last.step
        && request.supersampling == last.supersampling && request.valid == last.valid
        && samePlacementAsPass(request.layerOffset, request.layerScale);
}

bool WaveformTexture::touchesSpan(Range modified, const FRange& range)
{
    if (modified.length <= 0 || !(range.length > 0.0))
        return false;
    // Strict comparisons: a modified range that ends exactly where the span starts does not touch
    // it.
    return double(modified.start) < range.start + range.length && double(modified.end()) > range.start;
}

QQueue<WaveformTextureData*>* WaveformTexture::getTexQueue()
{
    return m_queue.items();
}

void WaveformTexture::lockTexQueue()
{
    m_queue.lock();
}

void WaveformTexture::unlockTexQueue()
{
    m_queue.unlock();
}

std::unique_ptr<WaveformTextureData> WaveformTexture::takeNewestRow()
{
    return m_queue.takeNewest();
}

bool WaveformTexture::hasRows()
{
    return !m_queue.isEmpty();
}

void WaveformTexture::clean()
{
    // Must come before the lock and the clearing, so that no pass can refill the cache afterwards.
    stopWorker();
    QMutexLocker locker(&m_passMutex);
    if (!m_cacheValid)
        return;
    dropColumns();
    {
        QMutexLocker parameters(&m_parameterMutex);
        // A usable request has a step of at least 1, so the next one cannot equal this and be
        // dropped.
        m_requested.step = 0.0;
        forgetPass();
    }
    m_cacheValid = false;
    m_queue.clear();
}

void WaveformTexture::dropColumns()
{
    std::fill(m_slots.begin(), m_slots.end(), QVector4D());
    std::fill(m_slotFilled.begin(), m_slotFilled.end(), 0);
}

void WaveformTexture::growSlots(qint64 columnCount)
{
    qint64 count = m_slotMask + 1;
    // The size test forces the first allocation, as the constructor sets only the mask.
    if (columnCount <= count && m_slots.size() == size_t(count))
        return;
    // From 4096 slots, 5000 columns lead to 8192; consecutive columns of one pass then never share
    // a slot.
    while (count < columnCount)
        count *= 2;
    // Slot positions depend on the table size: the cached columns go.
    m_slots.assign(size_t(count), QVector4D());
    m_slotColumns.assign(size_t(count), 0);
    m_slotFilled.assign(size_t(count), 0);
    m_slotMask = count - 1;
    m_slotCount = int(std::min<qint64>(count, INT_MAX));
}

void WaveformTexture::queueRow(std::unique_ptr<WaveformTextureData> row)
{
    // Queued before the signal, so that its receiver can find the row.
    m_queue.enqueue(std::move(row));
    ++m_passes;
    emit textureAvailable();
}
