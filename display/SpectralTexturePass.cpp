// The worker's pass of SpectralTexture: from the newest request to a queued tile.
#include "display/SpectralTexture.h"

#include "core/RunRunnable.h"
#include "core/Transform.h"
#include "display/ISpectralTextureTransform.h"
#include "display/ReassignmentPointView.h"
#include "display/SpectralTextureCubic.h"
#include "display/SpectralTextureData.h"
#include "display/SpectralTextureProject.h"
#include "display/SpectralTextureTransform.h"
#include "pluginapi/ILayer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

Q_LOGGING_CATEGORY(lcSpectralTexture, "korvane.spectraltexture")

} // namespace

void SpectralTexture::runPass()
{
    Request request;
    Range modified;
    bool keepsScale = false;
    {
        QMutexLocker locker(&m_parameterMutex);
        request = m_requested;
        keepsScale = beginPass(request.step, request.layerOffset, request.layerScale, modified);
    }
    m_passTimeSharpen = request.timeSharpen;
    m_passFreqSharpen = request.freqSharpen;

    auto tile = std::make_unique<SpectralTextureData>();
    tile->layer = m_layer;
    if (!request.valid) {
        queueTile(std::move(tile));
        return;
    }

    // The frames that cover the visible samples with two steps of padding
    // on either side, within the layer widened by half a frame.
    const double step = request.step;
    const int supersampling = request.supersampling;
    const int size = m_transform->size;
    Range layerRange = m_layer->range(true);
    if (layerRange.length > 0)
        layerRange = {layerRange.start - size / 2, layerRange.length + 2 * (size / 2)};
    const Range frames = coveringIndices(request.area.time, request.area.timeLength, step, layerRange);
    const qint64 firstFrame = frames.start;
    const qint64 frameCount = frames.length;
    const qint64 width = (frameCount - 1) * supersampling + 1;
    const int height = request.size.height();
    if (frameCount < 1 || width <= 0 || width > INT_MAX / std::max(height, 1) || height <= 0) {
        queueTile(std::move(tile));
        return;
    }
    const Area tileArea{double(firstFrame) * step - 0.5 * double(frameCount) * step / double(width),
                        request.area.frequency, double(width) / supersampling * step, request.area.frequencyLength};

    // Reuse: while the step, offset and scale stay, every frame of this pass
    // that is cached and lies outside the modified frames is kept; every
    // other frame goes, so the slots hold only frames of this pass.
    growSlots(frameCount);
    std::vector<char> kept(m_slots.size(), 0);
    if (keepsScale) {
        kept = keptSlots(m_slots.size(), m_slotMask, firstFrame, frameCount, step, modified,
                         [this](size_t slot, qint64 i) { return m_slots[slot] && m_slotFrames[slot] == i; });
    }
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!kept[slot])
            m_slots[slot].reset();
    }

    QElapsedTimer timer;
    timer.start();
    std::vector<const ISpectralTextureTransform*> passFrames;
    passFrames.reserve(size_t(frameCount));
    QVector<QRunnable*> batch;
    batch.reserve(int(frameCount));
    for (qint64 i = firstFrame; i < firstFrame + frameCount; ++i) {
        const size_t slot = size_t(i & m_slotMask);
        if (!m_slots[slot]) {
            const qint64 start = qint64(double(i) * step - double(size / 2));
            m_slots[slot] = createSpectralTextureTransform(m_transform, m_layer.data(), start, m_channel,
                                                           &m_passTimeSharpen, &m_passFreqSharpen, &m_transforms);
            ++m_framesCreated;
        }
        m_slotFrames[slot] = i;
        batch.append(m_slots[slot].get());
        passFrames.push_back(m_slots[slot].get());
    }
    runRunnables(batch);
    m_cacheValid = true;

    // The rows of every column; the layout of the columns follows the
    // transform's sample type whatever the layer holds.
    SamplingFormat format = m_layer->format();
    format.sampleType = m_transform->isReal() ? SamplingFormat::Real : SamplingFormat::Complex;
    Convert convert(&format, m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                    request.freqScale, request.filtering);
    const QSize tileSize(int(width), height);
    convert.setProjection(tileArea, tileSize, true, nullptr, {1.0f, 1.0f});
    tile->area = tileArea;
    tile->size = tileSize;
    tile->filtering = request.filtering;
    tile->data.assign(size_t(width) * size_t(height), 0.0f);
    float* data = tile->data.data();
    const size_t columnStride = size_t(supersampling) * size_t(height);

    if (request.pointView && m_transform->isReal()) {
        drawReassignmentPoints(*m_transform, passFrames, m_passTimeSharpen, m_passFreqSharpen, supersampling, convert,
                               data, height);
    } else {
        batch.clear();
        for (qint64 i = 0; i < frameCount; ++i) {
            const bool last = i + 1 == frameCount;
            const ISpectralTextureTransform* neighbour = nullptr;
            if (!last)
                neighbour = passFrames[size_t(i + 1)];
            else if (i > 0)
                neighbour = passFrames[size_t(i - 1)];
            batch.append(new SpectralTextureProject(m_transform, float(last ? -step : step), &m_passTimeSharpen,
                                                    &m_passFreqSharpen, passFrames[size_t(i)], neighbour, &convert,
                                                    data + size_t(i) * columnStride));
        }
        runRunnables(batch);
    }

    // Columns between frame columns, by cubic interpolation in time.
    if (supersampling > 1 && frameCount > 2) {
        convert.setInterpolationFactor(supersampling);
        batch.clear();
        const qint64 s = supersampling;
        batch.append(new SpectralTextureCubic(&convert, data, height, -1));
        for (qint64 column = 0; column < width - 3 * s; column += s)
            batch.append(new SpectralTextureCubic(&convert, data + size_t(column) * size_t(height), height, 0));
        batch.append(new SpectralTextureCubic(&convert, data + size_t(width - 2 * s - 1) * size_t(height), height, 1));
        runRunnables(batch);
    } else if (supersampling > 1 && frameCount == 2) {
        convert.setInterpolationFactor(supersampling);
        convert.interpolateColumns(data, height, -2);
    }

    queueTile(std::move(tile));
    qCDebug(lcSpectralTexture).noquote() << QStringLiteral("time to render %1 on channel %2 : %3ms")
                                                .arg(request.layerName)
                                                .arg(m_channel)
                                                .arg(timer.elapsed());
}
