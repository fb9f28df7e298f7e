#include "core/SpectralBuffer.h"

#include "core/AppProperties.h"
#include "core/RunRunnable.h"
#include "pluginapi/ILayer.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"

#include <QRunnable>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

// One cached frame of one channel. run() analyses it once and, while it is
// modified, synthesises its change back into the layer.
class ISpectralBufferTransform : public QRunnable
{
public:
    ISpectralBufferTransform() { setAutoDelete(false); }
    virtual Complex bin(int bin) const = 0;
    virtual void setBin(int bin, Complex value) = 0;
    virtual Complex* spectrum(Complex* destination) = 0;
    virtual void setSpectrum(const Complex* source) = 0;
    // Makes this object another frame of the same transform and layer, to
    // be analysed afresh; its buffers are kept (no allocation per frame).
    virtual void retarget(qint64 firstSample, int channel) = 0;
};

namespace {

// Element-type dispatch of the kernels: float for real layers, Complex for
// complex ones (a complex sample scaled or windowed in both parts).
void zeroSamples(float* dst, qint64 n) { zeroFloats(dst, n); }
void zeroSamples(Complex* dst, qint64 n) { zeroComplex(dst, n); }
void windowSamples(float* dst, const float* w, qint64 n) { multiplyFloats(dst, dst, w, n); }
void windowSamples(Complex* dst, const float* w, qint64 n) { multiplyComplexByFloats(dst, dst, w, n); }
void scaleSamples(float* dst, float value, qint64 n) { scaleFloats(dst, dst, value, n); }
void scaleSamples(Complex* dst, float value, qint64 n) { scaleComplex(dst, dst, value, n); }
void subtractSamples(float* dst, const float* a, const float* b, qint64 n) { subtractFloats(dst, a, b, n); }
void subtractSamples(Complex* dst, const Complex* a, const Complex* b, qint64 n) { subtractComplex(dst, a, b, n); }

float* asFloats(float* samples) { return samples; }
float* asFloats(Complex* samples) { return reinterpret_cast<float*>(samples); }

// floor(a / b) for b > 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

template <typename T>
class SpectralBufferTransform final : public ISpectralBufferTransform
{
public:
    SpectralBufferTransform(const Transform* transform, ILayer* layer, qint64 firstSample, int channel)
        : m_transform(transform),
          m_highest(transform->length() / 2),
          m_lowest(transform->isReal() ? 0 : -transform->length() / 2),
          m_length(transform->length()),
          m_size(transform->size),
          m_hop(transform->hop()),
          m_layer(layer),
          m_firstSample(firstSample),
          m_channel(channel)
    {
    }

    void retarget(qint64 firstSample, int channel) override
    {
        m_firstSample = firstSample;
        m_channel = channel;
        m_analysed = false;
        m_modified = false;
    }

    Complex bin(int bin) const override
    {
        if (bin < m_lowest || bin > m_highest)
            return Complex();
        return m_spectrum[bin < 0 ? bin + m_length : bin];
    }

    void setBin(int bin, Complex value) override
    {
        if (bin < m_lowest || bin > m_highest)
            return;
        m_spectrum[bin < 0 ? bin + m_length : bin] = value;
        m_modified = true;
    }

    Complex* spectrum(Complex* destination) override
    {
        if (destination && destination != m_spectrum.data) {
            copyComplex(destination, m_spectrum.data, m_spectrum.count);
            return nullptr;
        }
        return m_spectrum.data;
    }

    void setSpectrum(const Complex* source) override
    {
        m_modified = true;
        if (source && source != m_spectrum.data)
            copyComplex(m_spectrum.data, source, m_spectrum.count);
    }

    void run() override
    {
        // Allocated by the first run, so a prefetch batch touches its fresh
        // memory on the pool threads rather than serially on the caller's.
        // Every other use of a frame follows its first run.
        if (!m_spectrum.data) {
            m_spectrum.resize(m_transform->binCount());
            m_input.resize(m_length);
            m_output.resize(m_length);
            m_difference.resize(2 * m_hop);
        }
        if (!m_analysed)
            analyse();
        if (m_modified)
            synthesise();
    }

private:
    int padding() const { return (m_length / m_size - 1) * m_size / 2; }

    // Whether the layer still stores samples of this frame's type: a layer
    // converted since the frame was laid out would read or take more floats
    // than the frame holds.
    bool layerSuits() const { return m_layer->format().sampleType == sampleType; }

    void analyse()
    {
        const int offset = padding();
        const Range range = m_layer->range(false);
        const bool meets = range.length > 0 && m_length > 0 && range.start < m_firstSample + m_length
            && m_firstSample < range.start + range.length && layerSuits();
        if (meets) {
            m_layer->readSamples(asFloats(m_input.data + offset), Range{m_firstSample, m_size}, m_channel, true,
                                 false, 1.0f);
            if (m_transform->isSilent(asFloats(m_input.data + offset))) {
                zeroComplex(m_spectrum.data, m_spectrum.count);
            } else {
                zeroSamples(m_input.data, offset);
                windowSamples(m_input.data + offset, m_transform->analysisWindow().data, m_size);
                zeroSamples(m_input.data + offset + m_size, m_length - offset - m_size);
                m_transform->forward(asFloats(m_input.data), m_spectrum.data);
                // The baseline in the units of the unnormalised inverse, so a
                // later synthesis measures only what changed.
                scaleSamples(m_input.data + offset + m_size / 2 - m_hop, float(m_length), 2 * m_hop);
            }
        } else {
            zeroSamples(m_input.data, m_length);
            zeroComplex(m_spectrum.data, m_spectrum.count);
        }
        m_analysed = true;
    }

    void synthesise()
    {
        m_modified = false;
        // The 2 * hop samples around the centre must lie inside the frame.
        if (m_hop < 1 || 2 * m_hop > m_size || !layerSuits())
            return;
        m_transform->inverse(m_spectrum.data, asFloats(m_output.data));
        const int offset = padding() + m_size / 2 - m_hop;
        subtractSamples(m_difference.data, m_output.data + offset, m_input.data + offset, 2 * m_hop);
        windowSamples(m_difference.data, m_transform->synthesisWindow().data + m_size / 2 - m_hop, 2 * m_hop);
        m_layer->writeSamples(asFloats(m_difference.data), Range{m_firstSample + m_size / 2 - m_hop, 2 * m_hop},
                              m_channel, false);
        std::swap(m_input.data, m_output.data);
    }

    static constexpr int sampleType = std::is_same_v<T, float> ? SamplingFormat::Real : SamplingFormat::Complex;

    const Transform* m_transform;
    int m_highest;
    int m_lowest;
    int m_length;
    int m_size;
    int m_hop;
    ILayer* m_layer;
    qint64 m_firstSample;
    int m_channel;
    ArrayTemplate<Complex> m_spectrum;
    ArrayTemplate<T> m_input;
    ArrayTemplate<T> m_output;
    ArrayTemplate<T> m_difference;
    bool m_analysed = false;
    bool m_modified = false;
};

} // namespace

SpectralBuffer::SpectralBuffer()
{
    // Sized for a complex frame of the largest transform at zero padding 2
    // (and so for a real one at 4); grown when a larger transform is set.
    const int maxSize = std::max(1, appProperty("maxtransformsize", 32768).toInt());
    m_scratch.resize(2 * maxSize);
}

SpectralBuffer::~SpectralBuffer()
{
    dropFrames();
}

bool SpectralBuffer::suits(const TransformSettings& transform, const SamplingFormat& format)
{
    return transform.isReal() == (format.sampleType == SamplingFormat::Real);
}

void SpectralBuffer::setLayer(const LayerPtr& layer)
{
    if (layer == m_layer)
        return;
    dropFrames();
    m_layer = layer;
    layOut();
}

void SpectralBuffer::setMaxSize(int megabytes)
{
    const qint64 bytes = qint64(megabytes) << 20;
    if (bytes == m_maxBytes)
        return;
    m_maxBytes = bytes;
    layOut();
}

void SpectralBuffer::setTransform(const Transform* transform)
{
    dropFrames();
    m_transform = transform;
    if (m_transform && m_transform->binCount() > m_scratch.count)
        m_scratch.resize(m_transform->binCount());
    layOut();
}

void SpectralBuffer::layOut()
{
    if (hasSlots() && m_layer)
        dropFrames();
    m_slots.clear();
    m_keys.clear();
    m_dirty.clear();
    m_dirtyKeys.clear();
    m_slotCount = 0;
    m_mask = 0;
    m_dirtyCount = 0;
    m_loaded = false;
    const SamplingFormat format = m_layer ? m_layer->format() : SamplingFormat();
    m_channels = m_layer ? format.channels : 0;
    m_sampleType = m_layer ? format.sampleType : 0;
    // Without a plan, a hop or channels there is no frame to cache (and the
    // arithmetic below and in the key decoding would divide by zero); a
    // frame of the other sample type would not hold the layer's samples.
    if (!m_transform || !m_layer || !m_transform->hasPlan() || m_transform->hop() < 1
        || !suits(*m_transform, format))
        return;
    const int channels = m_channels;
    if (channels < 1)
        return;
    const qint64 n = m_transform->size;
    const qint64 frameFloats = (2 * n) / m_transform->overlap + 3 * n * m_transform->zeroPadding;
    const qint64 frames = m_maxBytes / (frameFloats * 4);
    int count = 2;
    if (frames > 4) {
        while (qint64(count) * 2 < frames && count < (1 << 30))
            count *= 2;
    }
    m_slotCount = count;
    m_mask = count - 1;
    m_slots.resize(size_t(count));
    m_keys.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_keys[size_t(i)] = i + 1;
    m_dirty.assign(size_t(count), 0);
    m_dirtyKeys.assign(size_t(count), 0);
}

bool SpectralBuffer::acceptsChanges() const
{
    return hasSlots() && !m_layer->isGroup();
}

qint64 SpectralBuffer::keyOf(int frame, int channel) const
{
    return qint64(frame) * m_channels + channel;
}

qint64 SpectralBuffer::frameOfKey(qint64 key) const
{
    return floorDiv(key, m_channels);
}

ISpectralBufferTransform* SpectralBuffer::placeFrame(qint64 key)
{
    // Floor division keeps negative frames consistent: key -1 is the last
    // channel of frame -1, never a channel of frame 0.
    const qint64 frame = frameOfKey(key);
    const int channel = int(key - frame * m_channels);
    const qint64 firstSample = m_transform->hop() * frame - m_transform->size / 2;
    const size_t pos = size_t(key & m_mask);
    // Every cached frame belongs to the current transform and layer (a change
    // of either drops them all), so an evicted frame's buffers are reused:
    // freeing and allocating them per frame costs more than the analysis.
    if (m_slots[pos])
        m_slots[pos]->retarget(firstSample, channel);
    else
        m_slots[pos] = createFrame(firstSample, channel);
    m_keys[pos] = key;
    return m_slots[pos].get();
}

std::unique_ptr<ISpectralBufferTransform> SpectralBuffer::createFrame(qint64 firstSample, int channel) const
{
    if (m_transform->isReal())
        return std::make_unique<SpectralBufferTransform<float>>(m_transform, m_layer.data(), firstSample, channel);
    return std::make_unique<SpectralBufferTransform<Complex>>(m_transform, m_layer.data(), firstSample, channel);
}

ISpectralBufferTransform* SpectralBuffer::frameFor(qint64 key)
{
    const size_t pos = size_t(key & m_mask);
    if (m_keys[pos] == key)
        return m_slots[pos].get();
    if (m_dirty[pos])
        flush();
    ISpectralBufferTransform* frame = placeFrame(key);
    frame->run();
    m_loaded = true;
    return frame;
}

void SpectralBuffer::markDirty(qint64 key)
{
    const size_t pos = size_t(key & m_mask);
    if (m_dirty[pos])
        return;
    m_dirty[pos] = 1;
    if (m_dirtyCount == 0) {
        m_lowestDirtyKey = key;
        m_highestDirtyKey = key;
    } else {
        m_lowestDirtyKey = std::min(m_lowestDirtyKey, key);
        m_highestDirtyKey = std::max(m_highestDirtyKey, key);
    }
    m_dirtyKeys[size_t(m_dirtyCount++)] = key;
}

Complex* SpectralBuffer::zeroScratch()
{
    // Callers may have written into the block they were handed last time.
    zeroComplex(m_scratch.data, m_scratch.count);
    return m_scratch.data;
}

Complex SpectralBuffer::bin(int frame, int channel, int bin)
{
    if (!hasSlots())
        return Complex();
    return frameFor(keyOf(frame, channel))->bin(bin);
}

void SpectralBuffer::setBin(int frame, int channel, int bin, Complex value)
{
    if (!acceptsChanges())
        return;
    const qint64 key = keyOf(frame, channel);
    frameFor(key)->setBin(bin, value);
    markDirty(key);
}

Complex* SpectralBuffer::spectrum(int frame, int channel, Complex* destination)
{
    if (!hasSlots()) {
        if (destination && m_transform)
            zeroComplex(destination, m_transform->binCount());
        return zeroScratch();
    }
    return frameFor(keyOf(frame, channel))->spectrum(destination);
}

void SpectralBuffer::setSpectrum(int frame, int channel, const Complex* source)
{
    if (!acceptsChanges())
        return;
    const qint64 key = keyOf(frame, channel);
    frameFor(key)->setSpectrum(source);
    markDirty(key);
}

void SpectralBuffer::prefetch(int frame, int count, QBitArray channels)
{
    if (!hasSlots())
        return;
    const qint64 first = qint64(frame) * m_channels;
    const qint64 keys = std::clamp(qint64(count) * m_channels, qint64(0), qint64(m_slotCount));
    QVector<QRunnable*> loaded;
    for (qint64 key = first; key < first + keys; ++key) {
        const int channel = int(key - frameOfKey(key) * m_channels);
        if (channel >= channels.size() || !channels.testBit(channel))
            continue;
        const size_t pos = size_t(key & m_mask);
        if (m_keys[pos] == key)
            continue;
        if (m_dirty[pos])
            flush();
        loaded.append(placeFrame(key));
    }
    runRunnables(loaded);
    m_loaded = true;
}

void SpectralBuffer::flush()
{
    if (!m_layer || m_dirtyCount == 0)
        return;
    const qint64 hop = m_transform->hop();
    const qint64 halfSize = m_transform->size / 2;
    // Grow the layer once over everything the frames can write, so no frame
    // has to grow the storage while the others write.
    const qint64 start = frameOfKey(m_lowestDirtyKey) * hop - halfSize;
    const qint64 end = frameOfKey(m_highestDirtyKey) * hop + halfSize;
    // Frames of an overlap below 2 write nothing (see synthesise()).
    if (2 * hop <= m_transform->size)
        m_layer->extendRange(Range{start, end - start});
    // A frame writes 2 * hop samples around its centre: frames of one parity
    // never share a sample, so each batch runs without locks.
    for (const qint64 parity : {0, 1}) {
        QVector<QRunnable*> batch;
        for (int i = 0; i < m_dirtyCount; ++i) {
            const qint64 key = m_dirtyKeys[size_t(i)];
            if ((frameOfKey(key) & 1) != parity)
                continue;
            const size_t pos = size_t(key & m_mask);
            m_dirty[pos] = 0;
            batch.append(m_slots[pos].get());
        }
        runRunnables(batch);
    }
    m_dirtyCount = 0;
}

void SpectralBuffer::dropAll()
{
    dropFrames();
    // A conversion of the layer to another channel count keeps the layer but
    // changes what every key means: the keys of the frames read from now on
    // follow its new channels. Another sample type may no longer suit the
    // transform, or suit it again.
    if (!m_layer)
        return;
    const SamplingFormat format = m_layer->format();
    if (format.channels != m_channels || format.sampleType != m_sampleType)
        layOut();
}

void SpectralBuffer::dropFrames()
{
    if (!m_layer || !m_loaded)
        return;
    flush();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].reset();
        m_keys[i] = qint64(i) + 1;
    }
    m_loaded = false;
}

void SpectralBuffer::clear()
{
    if (!m_layer)
        return;
    dropAll();
    m_layer->clear();
}
