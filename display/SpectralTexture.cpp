/*
 * Holds the requesting side of the texture thread: it turns a view's parameters into a request,
 * decides whether the worker must wake, and manages the frame slots and tile queue that the pass
 * uses. A request is built without a lock, then compared and stored under m_parameterMutex, from
 * which the pass copies it. The slots and spares belong to m_passMutex instead, so clean() stops
 * the worker before taking that mutex and dropping them. Finished tiles come back through
 * queueTile(), which signals the view.
 */
#include "display/SpectralTexture.h"

#include "core/Layer.h"
#include "core/Transform.h"
#include "display/DisplayProperties.h"
#include "display/ISpectralTextureTransform.h"
#include "display/InputState.h"
#include "display/SpectralTextureData.h"
#include "pluginapi/ILayer.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Positions beyond 2^53 samples are not whole numbers in a double.
constexpr double LargestPosition = 9007199254740992.0;
constexpr int LargestSupersampling = 32;

bool isUsable(const Area& area, QSize size)
{
    // The sum is tested as well, since two values in range can add up to one beyond it: 9.0e15
    // plus 1.0e13 exceeds 2^53, about 9.007e15.
    const double values[] = {area.time, area.timeLength, area.time + area.timeLength, area.frequency,
                             area.frequencyLength};
    for (const double value : values) {
        if (!std::isfinite(value) || std::fabs(value) > LargestPosition)
            return false;
    }
    return area.timeLength > 0.0 && size.width() > 0 && size.height() > 0;
}

bool isPointView(Qt::KeyboardModifiers modifiers)
{
    // All three keys must be down together; further modifiers make no difference.
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    return (modifiers & all) == all;
}

} // namespace

SpectralTexture::SpectralTexture(LayerPtr layer, int channel, const Transform* transform)
    : m_layer(std::move(layer)),
      m_channel(channel),
      m_transform(transform),
      m_plainLayer(dynamic_cast<const Layer*>(m_layer.data()))
{
    // The table itself waits for the first pass: a project keeps a texture
    // for every channel of every layer, and most are never drawn.
    const int slotCount = DisplayProperties::maxTextureSize();
    // Masking with count - 1 picks a slot correctly only for a power of two: with 4096 slots,
    // frame 4097 lands in slot 1.
    m_slotMask = slotCount - 1;
    m_slotCount = slotCount;
}

SpectralTexture::~SpectralTexture()
{
    clean();
    // clean() returns early when no pass has cached frames, yet empty tiles of unusable requests
    // may be queued by then.
    m_queue.clear();
}

SpectralTexture::Counters SpectralTexture::counters() const
{
    Counters counters;
    counters.passes = m_passes;
    counters.transforms = m_transforms;
    counters.framesCreated = m_framesCreated;
    return counters;
}

int SpectralTexture::slotCount() const
{
    return m_slotCount;
}

void SpectralTexture::requestTex(Area area, QSize textureSize, float timeSharpen, float freqSharpen,
                                 Convert::FreqScale freqScale, Convert::Filtering filtering, Range modifiedRange)
{
    const int size = m_transform->size;
    const int hop = m_transform->hop();
    Request request;
    request.area = area;
    request.size = textureSize;
    request.timeSharpen = timeSharpen;
    request.freqSharpen = freqSharpen;
    request.freqScale = freqScale;
    request.filtering = filtering;
    // Recorded here: the worker must not ask the window system.
    request.pointView = isPointView(InputState::current().keyboardModifiers());
    request.layerOffset = m_layer->offset();
    request.layerScale = m_layer->scale();
    request.layerName = m_layer->name();
    request.valid = isUsable(area, textureSize) && m_transform->hasPlan() && hop >= 1 && m_transform->length() >= 2;
    // An unusable request keeps step 0 and is still handed over, so that the view receives an
    // empty tile. The check also keeps the division by the width from meeting zero.
    if (request.valid) {
        const double pixel = area.timeLength / textureSize.width();
        request.step = std::max(double(hop), pixel);
        // Whole tile columns per frame step: 10000 samples over 1000 pixels give 10 samples a
        // pixel, so a hop of 256 yields floor(25.6) = 25 columns.
        if (filtering == Convert::FilteringCubic)
            request.supersampling = int(std::clamp(std::floor(request.step / pixel), 1.0, double(LargestSupersampling)));
    }

    // Every frame that reads a modified sample: a frame reads N / 2 samples
    // on either side of its centre, and its start is truncated.
    Range modified;
    if (modifiedRange.length > 0) {
        // With N = 1024 and hop 128 this is max(768, 513) = 768, so 10 samples changed at 1000
        // become the range from 232 of length 1546.
        const qint64 widening = std::max<qint64>(qint64(size) - 2 * qint64(hop), qint64(size) / 2 + 1);
        modified = {modifiedRange.start - widening, modifiedRange.length + 2 * widening};
    }

    QMutexLocker locker(&m_parameterMutex);
    const bool same = sameAsRequested(request);
    // Kept even when no pass follows: cached padding frames may lie in it.
    m_pendingModified = Layer::unite(m_pendingModified, modified);
    if (same && !touchesVisible(modified, area))
        return;
    m_requested = request;
    m_hasRequest = true;
    wakeWorker();
    start();
}

bool SpectralTexture::sameAsRequested(const Request& request) const
{
    const Request& last = m_requested;
    return m_hasRequest && request.area == last.area && request.size == last.size && request.step == last.step
        && request.supersampling == last.supersampling && request.timeSharpen == last.timeSharpen
        && request.freqSharpen == last.freqSharpen && request.freqScale == last.freqScale
        && request.filtering == last.filtering && request.pointView == last.pointView
        && request.valid == last.valid && samePlacementAsPass(request.layerOffset, request.layerScale);
}

bool SpectralTexture::touchesVisible(Range modified, const Area& area)
{
    // Rounded outwards to whole samples and treated as half-open: an area from 100.5 to 150.5
    // covers 100 up to 151, and a range that ends at 100 misses it.
    const double first = std::floor(area.time);
    const double end = std::ceil(area.time + area.timeLength);
    if (modified.length <= 0 || !(end > first))
        return false;
    return double(modified.start) < end && double(modified.end()) > first;
}

QQueue<SpectralTextureData*>* SpectralTexture::getTexQueue()
{
    return m_queue.items();
}

void SpectralTexture::lockTexQueue()
{
    m_queue.lock();
}

void SpectralTexture::unlockTexQueue()
{
    m_queue.unlock();
}

std::unique_ptr<SpectralTextureData> SpectralTexture::takeNewestTile()
{
    return m_queue.takeNewest();
}

void SpectralTexture::clean()
{
    // Also when the transform that made the last tiles empty has changed,
    // the next request counts as new.
    stopWorker();
    QMutexLocker locker(&m_passMutex);
    if (!m_cacheValid)
        return;
    dropFrames();
    {
        QMutexLocker parameters(&m_parameterMutex);
        forgetPass();
    }
    m_cacheValid = false;
    m_queue.clear();
}

void SpectralTexture::dropFrames()
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].reset();
        // Zero is also a real frame index, so an empty slot is recognised by its null pointer, not
        // by this number.
        m_slotFrames[i] = 0;
    }
    m_spares.clear();
}

void SpectralTexture::growSlots(qint64 frameCount)
{
    qint64 count = m_slotMask + 1;
    // The size test fails before the first pass, when the mask is set but the table is still
    // empty, and so leads to its allocation.
    if (frameCount <= count && m_slots.size() == size_t(count))
        return;
    // Doubling keeps the mask usable: 5000 frames take a table of 4096 to 8192.
    while (count < frameCount)
        count *= 2;
    // Slot positions depend on the table size: the cached frames become
    // spares.
    for (std::unique_ptr<ISpectralTextureTransform>& frame : m_slots) {
        if (frame)
            m_spares.push_back(std::move(frame));
    }
    m_slots.clear();
    m_slots.resize(size_t(count));
    m_slotFrames.assign(size_t(count), 0);
    m_slotMask = count - 1;
    m_slotCount = int(std::min<qint64>(count, INT_MAX));
}

void SpectralTexture::queueTile(std::unique_ptr<SpectralTextureData> tile)
{
    // The tile is queued before the signal, so a receiver that reacts at once finds it.
    m_queue.enqueue(std::move(tile));
    ++m_passes;
    emit textureAvailable();
}
