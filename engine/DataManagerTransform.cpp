// The Move and Scale tools and the numeric transform: the manager's moves of
// the selection or the active layer in time and frequency.

#include "engine/DataManager.h"
#include "pluginapi/Rounding.h"

#include "core/AppProperties.h"
#include "engine/BinOrder.h"
#include "core/Layer.h"
#include "widgets/QLineEditExt.h"
#include "core/SpectralBuffer.h"

#include "pluginapi/ILayer.h"

#include <QDialog>
#include <QLabel>
#include <QProgressDialog>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

const double Tiny = 1e-12;

bool isIdentityDisplay(const LayerPtr& layer)
{
    const QPointF offset = layer->offset();
    const QVector2D scale = layer->scale();
    return std::abs(offset.x()) <= Tiny && std::abs(offset.y()) <= Tiny && scale.x() == 1.0f && scale.y() == 1.0f;
}

// Every layer of the program is a Layer, whose display transform is public data.
void setDisplay(const LayerPtr& layer, const ToolTransform& display)
{
    if (auto* plain = dynamic_cast<Layer*>(layer.data()))
        plain->m_display = display;
}

QSharedPointer<SpectralBuffer> newBuffer(const LayerPtr& layer, const Transform* transform, int megabytes)
{
    auto created = QSharedPointer<SpectralBuffer>::create();
    created->setLayer(layer);
    created->setTransform(transform);
    created->setMaxSize(megabytes);
    return created;
}

float magnitude(Complex value)
{
    return std::sqrt(value.re * value.re + value.im * value.im);
}

// The per-frame work of transformLayer for one channel: finds the peak
// regions of the source's magnitudes, gives every bin its region's shift and
// phase, and builds the target spectrum from the rotated, shifted bins with
// the magnitudes spread linearly between the two nearest target bins.
class PeakShifter
{
public:
    PeakShifter(const BinOrder& order, int channels, float binFactor, float binOffset, float phaseStep)
        : m_order(order),
          m_last(order.count - 1),
          m_binFactor(binFactor),
          m_binOffset(binOffset),
          m_phaseStep(phaseStep),
          m_phases(size_t(channels) * size_t(order.count), 0.0f),
          m_magnitude(size_t(order.count)),
          m_shift(size_t(order.count)),
          m_newMagnitude(size_t(order.count))
    {
    }

    // Adds the moved source spectrum `x` into `y` (both in storage order).
    void run(int channel, const Complex* x, Complex* y)
    {
        float* phase = m_phases.data() + size_t(channel) * size_t(m_order.count);
        std::fill(m_magnitude.begin(), m_magnitude.end(), 0.0f);
        std::fill(m_shift.begin(), m_shift.end(), 0.0f);
        std::fill(m_newMagnitude.begin(), m_newMagnitude.end(), 0.0f);
        for (int p = 0; p <= m_last; ++p)
            m_magnitude[size_t(p)] = magnitude(x[at(p)]);
        if (m_last < 2)
            return;

        regionPass(phase, 1, m_last - 1, 1);
        regionPass(phase, m_last - 1, 1, -1);
        m_shift[0] = m_shift[1];
        phase[0] = phase[1];
        m_shift[size_t(m_last)] = m_shift[size_t(m_last - 1)];
        phase[m_last] = phase[m_last - 1];

        for (int p = 0; p <= m_last; ++p) {
            const float s = m_shift[size_t(p)];
            const float n = std::floor(s);
            const float f = s - n;
            const qint64 t = p + qint64(n);
            if (t >= 0 && t + 1 <= m_last) {
                m_newMagnitude[size_t(t)] += (1.0f - f) * m_magnitude[size_t(p)];
                m_newMagnitude[size_t(t + 1)] += f * m_magnitude[size_t(p)];
            }
        }

        // The bins of one peak region share an angle: the sine and cosine are
        // recomputed only when it changes.
        float cachedAngle = 0.0f;
        float cosine = 1.0f;
        float sine = 0.0f;
        for (int p = 0; p <= m_last; ++p) {
            const qint64 n = nearestShift(p);
            const float angle = phase[p] + float(n) * float(M_PI);
            if (angle != cachedAngle) {
                cachedAngle = angle;
                cosine = std::cos(angle);
                sine = std::sin(angle);
            }
            const qint64 t = p + n;
            if (t < 0 || t > m_last)
                continue;
            const Complex source = x[at(p)];
            Complex& target = y[at(int(t))];
            target.re += source.re * cosine - source.im * sine;
            target.im += source.re * sine + source.im * cosine;
        }
        for (int p = 0; p <= m_last; ++p) {
            const qint64 t = p + nearestShift(p);
            if (t < 0 || t > m_last)
                continue;
            Complex& target = y[at(int(t))];
            const float length = magnitude(target);
            const float gain = length > 0.0f ? m_newMagnitude[size_t(t)] / length : 0.0f;
            target.re *= gain;
            target.im *= gain;
        }

        // Wrapped, so that long runs keep the precision of the phases.
        for (int p = 0; p <= m_last; ++p)
            phase[p] = float(std::remainder(double(phase[p]) + double(m_shift[size_t(p)]) * m_phaseStep, 2.0 * M_PI));
    }

private:
    size_t at(int position) const { return size_t(m_order.index[size_t(position)]); }
    qint64 nearestShift(int p) const { return qint64(std::floor(m_shift[size_t(p)] + 0.5f)); }

    // One pass over the positions from `begin` to `end`: a peak sets the
    // shift of its fractional position and takes its phase; every bin after
    // it up to the next valley (that included) takes both.
    void regionPass(float* phase, int begin, int end, int step)
    {
        float d = 0.0f;
        float p0 = 0.0f;
        float g = 0.0f;
        for (int p = begin; step > 0 ? p <= end : p >= end; p += step) {
            const float a = m_magnitude[size_t(p - 1)];
            const float m = m_magnitude[size_t(p)];
            const float z = m_magnitude[size_t(p + 1)];
            if (m > a && m > z) {
                g = m;
                const float curvature = a - 2.0f * m + z;
                float delta = float(0.5 * (a - z) / (double(curvature) + Tiny));
                delta = std::max(-1.0f, std::min(1.0f, delta));
                if (curvature / 2.0f > 0.0f)
                    delta = a > z ? -1.0f : 1.0f;
                const float q = float(p - m_order.zero) + delta;
                d = q * m_binFactor + m_binOffset - q;
                p0 = phase[p];
            }
            if (g > 0.0f) {
                m_shift[size_t(p)] = d;
                phase[p] = p0;
            }
            if (m < a && m < z) {
                d = 0.0f;
                p0 = 0.0f;
                g = 0.0f;
            }
        }
    }

    const BinOrder& m_order;
    int m_last;
    float m_binFactor;
    float m_binOffset;
    double m_phaseStep;
    std::vector<float> m_phases; // channel by channel, in frequency order
    std::vector<float> m_magnitude;
    std::vector<float> m_shift;
    std::vector<float> m_newMagnitude;
};

} // namespace

// ---------------------------------------------------------------------------
// Beginning and ending a move

void DataManager::beginMoveScale()
{
    // The state being copied afresh is the one a later end goes back to.
    m_activeBeforeDrag.reset();
    m_unmovedCopies.clear();
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (selection->isEmpty()) {
        if (active) {
            for (const LayerPtr& leaf : m_layerRoot.leafLayers(active))
                m_unmovedCopies.insert(leaf, Layer::createCopy(leaf, false));
            m_moveOrigin = active->range(false).start;
        }
    } else {
        if (active && !active->isGroup()) {
            const LayerPtr background = Layer::createCopy(active, false);
            if (background) {
                subtractSelection(background, selection);
                m_unmovedCopies.insert(active, background);
            }
        }
        m_unmovedCopies.insert(selection, Layer::createCopy(selection, false));
        m_moveOrigin = selection->range(false).start;
    }
    // A copy that could not be made (no session storage) is no copy at all.
    for (auto it = m_unmovedCopies.begin(); it != m_unmovedCopies.end();)
        it = it.value() ? std::next(it) : m_unmovedCopies.erase(it);
    IEvent::send(this, ToolTransformChange, ToolTransform{}, this);
}

void DataManager::endMoveScale()
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const bool unreleased = m_dragUnreleased;
    m_dragUnreleased = false;
    // Where the views last drew the layers displaced.
    const Range shownActive = active ? active->range(false) : Range();
    const Range shownSelection = selection->range(false);
    if (active)
        setDisplay(active, ToolTransform{});
    setDisplay(selection, ToolTransform{});
    // A drag left the active layer holding only the background under the
    // displaced selection; without a release the layer is put back as it
    // was. (Background plus selection is no substitute: the subtraction
    // clips where the selection is louder than the layer, as at its edges.)
    if (unreleased && m_activeBeforeDrag && active) {
        active->copyAllFrom(m_activeBeforeDrag);
        layerSamplesChanged(active);
    }
    m_activeBeforeDrag.reset();
    m_unmovedCopies.clear();
    // After an unreleased drag the views redraw both where a layer was shown
    // and where it is.
    auto announce = [this, unreleased](const LayerPtr& layer, Range shown) {
        LayerRange changed = layer->takeModifiedRange();
        if (unreleased) {
            const Range united =
                Layer::unite(Layer::unite({changed.start, changed.length}, shown), layer->range(false));
            changed.start = united.start;
            changed.length = united.length;
        }
        IEvent::send(this, LayerContentChange, changed, this);
    };
    if (active)
        announce(active, shownActive);
    announce(selection, shownSelection);
}

// ---------------------------------------------------------------------------
// Drag and release

void DataManager::onToolTransformChange(int id, const ToolTransform& transform)
{
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (id == ToolTransformDone) {
        // Typed values from the option bars arrive without a drag before
        // them: with a selection, the active layer must hold the background
        // (the active layer without the selection) before the moved selection
        // is added to it, or the selection would be doubled.
        if (active && !selection->isEmpty() && m_unmovedCopies.contains(active) && isIdentityDisplay(active)) {
            active->copyAllFrom(m_unmovedCopies.value(active));
            layerSamplesChanged(active);
        }
        applyTransformTool(transform.timeOffset, transform.freqOffset, transform.timeScale, transform.freqScale);
        return;
    }
    if (id != ToolTransformChange)
        return;
    m_dragUnreleased = true;

    for (auto it = m_unmovedCopies.cbegin(); it != m_unmovedCopies.cend(); ++it) {
        if (!isIdentityDisplay(it.key()))
            continue;
        // The background replaces the active layer's own content: keep that
        // for a move that ends without its release.
        if (it.key() == active && !selection->isEmpty() && !m_activeBeforeDrag) {
            m_activeBeforeDrag = Layer::createCopy(active, false);
            if (!m_activeBeforeDrag)
                continue;
        }
        it.key()->copyAllFrom(it.value());
        layerSamplesChanged(it.key());
    }
    const LayerPtr displaced = selection->isEmpty() ? active : selection;
    if (displaced) {
        setDisplay(displaced, transform);
        IEvent::send(this, LayerExternalSettingChange, displaced, this);
    }
}

void DataManager::applyTransformTool(double timeOffset, double freqOffset, float timeScale, float freqScale)
{
    m_dragUnreleased = false;
    m_activeBeforeDrag.reset();
    const LayerPtr selection = m_layerRoot.layer(LayerRoot::Selection);
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (active)
        setDisplay(active, ToolTransform{});
    setDisplay(selection, ToolTransform{});

    if (selection->isEmpty()) {
        // The copies are taken afresh by the commit below: iterate over a copy.
        const QHash<LayerPtr, LayerPtr> copies = m_unmovedCopies;
        for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
            transformLayer(it.value(), it.key(), timeOffset, freqOffset, timeScale, freqScale, m_moveOrigin);
            layerSamplesChanged(it.key());
        }
    } else {
        if (const LayerPtr unmoved = m_unmovedCopies.value(selection))
            transformLayer(unmoved, selection, timeOffset, freqOffset, timeScale, freqScale, m_moveOrigin);
        if (active && !active->isGroup()) {
            active->mixFrom(selection, false, 1.0f);
            layerSamplesChanged(active);
        }
    }

    const bool unshifted = std::abs(timeOffset) <= Tiny && std::abs(freqOffset) <= Tiny;
    const bool unscaled = timeScale == 1.0f && freqScale == 1.0f;
    QString name;
    QString iconPath;
    if (unshifted && !unscaled) {
        name = tr("Scale");
        iconPath = QStringLiteral(":/icons/scale.png");
    } else if (!unshifted && unscaled) {
        name = tr("Move");
        iconPath = QStringLiteral(":/icons/move.png");
    } else {
        name = tr("Transform");
        iconPath = QStringLiteral(":/icons/scale.png");
    }
    commit(name, commandIcon(iconPath));
}

// ---------------------------------------------------------------------------
// Spectral work

void DataManager::subtractSelection(const LayerPtr& copy, const LayerPtr& selection)
{
    if (!copy || !selection)
        return;
    const Range span = selection->range(false);
    const qint64 first = m_transform.frameOf(span.start);
    const qint64 last = m_transform.frameOf(span.start + span.length);
    const int megabytes = appProperty("maxbuffersizemb", 300).toInt();

    QSharedPointer<SpectralBuffer> selectionBuffer = m_buffers.value(selection);
    if (!selectionBuffer)
        selectionBuffer = newBuffer(selection, &m_transform, megabytes);
    const QSharedPointer<SpectralBuffer> copyBuffer = newBuffer(copy, &m_transform, megabytes);

    copyBuffer->dropAll();
    const QBitArray writable = m_channelsMode.writableChannels();
    selectionBuffer->prefetch(int(first), int(last - first + 1), writable);
    copyBuffer->prefetch(int(first), int(last - first + 1), writable);

    const int bins = m_transform.binCount();
    std::vector<Complex> x(size_t(std::max(bins, 1)));
    std::vector<float> selected(size_t(std::max(bins, 1)));
    const int channels = copy->format().channels;
    for (qint64 i = first; i <= last; ++i) {
        for (int c = 0; c < channels; ++c) {
            selectionBuffer->spectrum(int(i), c, x.data());
            for (int j = 0; j < bins; ++j)
                selected[size_t(j)] = magnitude(x[size_t(j)]);
            Complex* y = copyBuffer->spectrum(int(i), c, nullptr);
            // Every bin, the negative frequencies of complex frames included.
            for (int j = 0; j < bins; ++j) {
                const float length = magnitude(y[j]);
                if (length > 0.0f) {
                    const float gain = std::max(length - selected[size_t(j)], 0.0f) / length;
                    y[j].re *= gain;
                    y[j].im *= gain;
                } else {
                    y[j] = Complex();
                }
            }
            copyBuffer->setSpectrum(int(i), c, y);
        }
    }
    copyBuffer->flush();
}

void DataManager::transformLayer(const LayerPtr& source, const LayerPtr& target, double timeOffset,
                                 double freqOffset, float timeScale, float freqScale, qint64 origin)
{
    if (!source || !target)
        return;
    QSharedPointer<SpectralBuffer> sourceBuffer = m_buffers.value(source);
    if (!sourceBuffer)
        sourceBuffer = newBuffer(source, &m_transform, 0);
    QSharedPointer<SpectralBuffer> targetBuffer = m_buffers.value(target);
    if (!targetBuffer)
        targetBuffer = newBuffer(target, &m_transform, appProperty("maxbuffersizemb", 300).toInt());

    if (timeOffset != 0.0 && freqOffset == 0.0 && timeScale == 1.0f && freqScale == 1.0f) {
        targetBuffer->dropAll();
        target->copyAllFrom(source);
        target->moveBy(qint64(timeOffset));
        layerSamplesChanged(target);
        return;
    }
    // Without a transform there are no frames to rebuild the target from.
    const int hop = m_transform.hop();
    if (!m_transform.hasPlan() || hop < 1 || m_transform.zeroPadding < 1)
        return;

    const Range sourceRange = source->range(false);
    targetBuffer->clear();
    target->setRange(sourceRange);

    LayerPtr keptSource;
    if (timeScale > 1.0f) {
        keptSource = Layer::createCopy(source, false);
        sourceBuffer->dropAll();
        source->resample(timeScale);
    }

    const int size = m_transform.size;
    const int padding = m_transform.zeroPadding;
    const float binFactor = freqScale * timeScale;
    const float binOffset = float((freqOffset / (m_format.sampleRate * 0.5)) * (padding * size * 0.5));
    const qint64 frameShift = m_transform.frameOf(qint64(timeOffset));
    const float phaseStep = float(2.0 * M_PI / (double(padding) * m_transform.overlap));
    const BinOrder order(m_transform);
    const int channels = std::min(m_format.channels, source->format().channels);
    PeakShifter shifter(order, std::max(channels, 0), binFactor, binOffset, phaseStep);
    std::vector<Complex> x(size_t(order.count));

    const qint64 firstFrame = m_transform.frameOf(sourceRange.start);
    QProgressDialog progress(tr("Transform..."), QString(), int(firstFrame),
                             int(m_transform.frameOf(sourceRange.start + sourceRange.length)), parentWidgetOf(this),
                             Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    progress.setMinimumDuration(1000);
    progress.setWindowModality(Qt::WindowModal);

    auto endFrame = [&] {
        const Range now = source->range(false);
        return m_transform.frameOf(now.start + now.length);
    };
    for (qint64 i = firstFrame; i <= endFrame(); ++i) {
        if (i % 500 == 0)
            progress.setValue(int(i));
        for (int c = 0; c < channels; ++c) {
            sourceBuffer->spectrum(int(i), c, x.data());
            Complex* y = targetBuffer->spectrum(int(i + frameShift), c, nullptr);
            shifter.run(c, x.data(), y);
            targetBuffer->setSpectrum(int(i + frameShift), c, y);
        }
    }
    targetBuffer->flush();

    if (keptSource) {
        source->copyAllFrom(keptSource);
        sourceBuffer->dropAll();
    }
    // Moved before it is shortened: the move marks the whole extent it had
    // and the one it takes as changed, while resampling marks nothing, so
    // the views also redraw the tail the shortening drops.
    target->moveBy(origin + roundHalfUp(double(sourceRange.start - origin) * timeScale) - sourceRange.start);
    if (timeScale < 1.0f) {
        targetBuffer->dropAll();
        target->resample(timeScale);
    }
    progress.close();
    // The resampling and the move shifted the frames the buffer may hold.
    layerSamplesChanged(target);
}

// ---------------------------------------------------------------------------
// Numeric transform

void DataManager::transformNumeric()
{
    const LayerPtr active = m_layerRoot.layer(LayerRoot::Active);
    if (m_layerRoot.layer(LayerRoot::Project)->isEmpty() || !active)
        return;

    QDialog dialog(parentWidgetOf(this), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                             | Qt::WindowCloseButtonHint);
    dialog.setWindowTitle(tr("Transform"));
    auto* layout = new QVBoxLayout(&dialog);

    struct FieldSpec
    {
        const char* label;
        double minimum;
        double maximum;
        int decimals;
        bool clamped;
        double defaultValue;
        const char* unit;
        double step;
        double fineStep;
    };
    const FieldSpec specs[] = {
        {QT_TR_NOOP("Time Shift:"), -1.0, 1.0, 3, false, 0.0, QT_TR_NOOP("s"), 1.0, 0.1},
        {QT_TR_NOOP("Frequency Shift:"), -1.0, 1.0, 1, false, 0.0, QT_TR_NOOP("Hz"), 10.0, 1.0},
        {QT_TR_NOOP("Time Scale:"), 10.0, 1000.0, 1, true, 100.0, QT_TR_NOOP("%"), 10.0, 1.0},
        {QT_TR_NOOP("Frequency Scale:"), 10.0, 1000.0, 1, true, 100.0, QT_TR_NOOP("%"), 10.0, 1.0},
    };
    QList<QLineEditExt*> fields;
    for (const FieldSpec& row : specs) {
        auto* field = new QLineEditExt(&dialog);
        field->setRange(row.minimum, row.maximum, row.decimals, row.clamped, row.clamped);
        field->setDefaultValue(row.defaultValue);
        field->setLabelAndUnit(QString(), tr(row.unit), false, 0, Qt::AlignCenter);
        field->setStep(row.step, row.fineStep);
        layout->addWidget(new QLabel(tr(row.label), &dialog));
        layout->addWidget(field);
        fields.append(field);
    }
    addOkAndCancel(&dialog, layout);

    if (dialog.exec() != QDialog::Accepted)
        return;
    // A field still being edited has not been corrected yet.
    for (QLineEditExt* field : qAsConst(fields))
        field->endEdit();

    beginMoveScale();
    if (const LayerPtr background = m_unmovedCopies.value(active)) {
        active->copyAllFrom(background);
        layerSamplesChanged(active);
    }
    const double timeOffset = double(roundHalfUp(fields[0]->value() * m_format.sampleRate));
    const double freqOffset = fields[1]->value();
    const float timeScale = float(fields[2]->value() / 100.0);
    const float freqScale = float(fields[3]->value() / 100.0);
    applyTransformTool(timeOffset, freqOffset, timeScale, freqScale);
    endMoveScale();
    // With the Move or Scale tool still chosen, the next drag needs copies
    // of the state just committed.
    if (mode() == ToolMoveActivate || mode() == ToolScaleActivate)
        beginMoveScale();
}
