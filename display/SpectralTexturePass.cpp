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
#include <atomic>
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
    // other frame leaves its slot, so the slots hold only frames of this
    // pass, and becomes a spare for the frames that enter.
    growSlots(frameCount);
    std::vector<char> kept(m_slots.size(), 0);
    if (keepsScale) {
        kept = keptSlots(m_slots.size(), m_slotMask, firstFrame, frameCount, step, modified,
                         [this](size_t slot, qint64 i) { return m_slots[slot] && m_slotFrames[slot] == i; });
    }
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!kept[slot] && m_slots[slot])
            m_spares.push_back(std::move(m_slots[slot]));
    }
    // From here on the slots may hold frames that are not computed yet,
    // which clean() must drop should the pass be stopped.
    m_cacheValid = true;

    QElapsedTimer timer;
    timer.start();

    // The rows of every column; the layout of the columns follows the
    // transform's sample type whatever the layer holds.
    SamplingFormat format = m_layer->format();
    const int sampleType = m_transform->isReal() ? SamplingFormat::Real : SamplingFormat::Complex;
    format.sampleType = sampleType;
    Convert convert(&format, m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                    request.freqScale, request.filtering);
    const QSize tileSize(int(width), height);
    convert.setProjection(tileArea, tileSize, true, nullptr, {1.0f, 1.0f});
    tile->area = tileArea;
    tile->size = tileSize;
    tile->filtering = request.filtering;
    tile->data.resize(size_t(width) * size_t(height));
    float* data = tile->data.data();
    const size_t columnStride = size_t(supersampling) * size_t(height);

    // Unsharpened columns need their own frame alone: each is projected on
    // the thread that computed its frame, while the frame is at hand.
    const bool pointView = request.pointView && m_transform->isReal();
    const bool columnsWithFrames =
        !pointView && !SpectralTextureProject::sharpens(m_passTimeSharpen, m_passFreqSharpen);
    std::vector<const ISpectralTextureTransform*> passFrames(size_t(frameCount), nullptr);
    const auto projectColumn = [&](qint64 i, bool withNeighbour) {
        const bool last = i + 1 == frameCount;
        const ISpectralTextureTransform* neighbour = nullptr;
        if (withNeighbour && !last)
            neighbour = passFrames[size_t(i + 1)];
        else if (withNeighbour && i > 0)
            neighbour = passFrames[size_t(i - 1)];
        SpectralTextureProject column(m_transform, float(last ? -step : step), &m_passTimeSharpen, &m_passFreqSharpen,
                                      passFrames[size_t(i)], neighbour, &convert, data + size_t(i) * columnStride);
        column.run();
    };

    // Sharpened columns need their frame's neighbour too: a run projects
    // those whose neighbour it computed itself. A column at the edge between
    // two runs needs a frame of the other run: of the two runs, the one
    // that finishes second projects it (the count of arrivals at the edge
    // also orders the first run's frames before those reads).
    const bool columnsWithNeighbours = !pointView && !columnsWithFrames;
    std::vector<std::atomic<int>> edgeArrivals(columnsWithNeighbours ? size_t(frameCount) : 0);
    const auto projectRun = [&](qint64 begin, qint64 end) {
        for (qint64 i = begin; i < end; ++i) {
            const bool neighbourInRun = i + 1 < frameCount ? i + 1 < end : i == 0 || i > begin;
            if (neighbourInRun)
                projectColumn(i, true);
        }
        // `edge` is the first frame of the later run.
        const auto arrive = [&](qint64 edge) {
            if (edgeArrivals[size_t(edge)].fetch_add(1, std::memory_order_acq_rel) != 1)
                return;
            projectColumn(edge - 1, true);
            if (edge == frameCount - 1)
                projectColumn(edge, true); // the last column's neighbour comes before it
        };
        if (begin > 0)
            arrive(begin);
        if (end < frameCount)
            arrive(end);
    };

    std::atomic<size_t> sparesTaken{0};
    std::atomic<qint64> placedFrames{0};
    const auto computeFrames = [&](qint64 begin, qint64 end) {
        qint64 placed = 0;
        for (qint64 i = begin; i < end; ++i) {
            ISpectralTextureTransform* frame = placeFrame(firstFrame + i, step, sparesTaken, placed);
            frame->run();
            passFrames[size_t(i)] = frame;
            if (columnsWithFrames)
                projectColumn(i, false);
        }
        placedFrames += placed;
        if (columnsWithNeighbours)
            projectRun(begin, end);
    };
    const bool complete = readInRuns(frameCount, m_plainLayer, sampleType, computeFrames);
    m_framesCreated += placedFrames;
    if (!complete)
        return;

    if (pointView) {
        drawReassignmentPoints(*m_transform, passFrames, m_passTimeSharpen, m_passFreqSharpen, supersampling, convert,
                               data, height);
    }

    // Columns between frame columns, by cubic interpolation in time: the
    // first segment, the inner ones from every s-th column while it lies
    // below width - 3s, and the last.
    if (supersampling > 1 && frameCount > 2) {
        convert.setInterpolationFactor(supersampling);
        const qint64 s = supersampling;
        const qint64 innerSpan = width - 3 * s;
        const qint64 inner = innerSpan > 0 ? (innerSpan + s - 1) / s : 0;
        runChunked(inner + 2, [&](qint64 first, qint64 last) {
            for (qint64 k = first; k < last; ++k) {
                const qint64 column = k == 0 ? 0 : k <= inner ? (k - 1) * s : width - 2 * s - 1;
                const int mode = k == 0 ? -1 : k <= inner ? 0 : 1;
                SpectralTextureCubic segment(&convert, data + size_t(column) * size_t(height), height, mode);
                segment.run();
            }
        });
    } else if (supersampling > 1 && frameCount == 2) {
        convert.setInterpolationFactor(supersampling);
        convert.interpolateColumns(data, height, -2);
    }

    queueTile(std::move(tile));
    qCDebug(lcSpectralTexture).noquote() << QStringLiteral("time to render %1 on channel %2 : %3ms")
                                                .arg(request.layerName)
                                                .arg(m_channel)
                                                .arg(timer.elapsed());
    // Spares that no frame of this pass took, freed after the tile is out.
    m_spares.clear();
}

ISpectralTextureTransform* SpectralTexture::placeFrame(qint64 i, double step, std::atomic<size_t>& sparesTaken,
                                                       qint64& placed)
{
    const size_t slot = size_t(i & m_slotMask);
    std::unique_ptr<ISpectralTextureTransform>& frame = m_slots[slot];
    if (!frame) {
        const qint64 start = qint64(double(i) * step - double(m_transform->size / 2));
        const size_t spare = sparesTaken.fetch_add(1, std::memory_order_relaxed);
        if (spare < m_spares.size()) {
            frame = std::move(m_spares[spare]);
            frame->moveTo(start);
        } else {
            frame = createSpectralTextureTransform(m_transform, m_layer.data(), start, m_channel, &m_passTimeSharpen,
                                                   &m_passFreqSharpen, &m_transforms);
        }
        ++placed;
    }
    m_slotFrames[slot] = i;
    return frame.get();
}
