#include "core/SpectralBuffer.h"

#include "core/AppProperties.h"
#include "core/Layer.h"
#include "core/RunRunnable.h"
#include "core/SpectralFrameKernels.h"
#include "core/SpectralNeighbourChanges.h"
#include "core/Transform.h"
#include "core/VectorKernels.h"
#include "pluginapi/ILayer.h"

#include <QLoggingCategory>
#include <QRunnable>

#include <algorithm>
#include <cmath>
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
    // Makes this object another frame (its buffer's `key`) of the same
    // transform and layer, to be analysed afresh; its buffers are kept (no
    // allocation per frame).
    virtual void retarget(qint64 firstSample, int channel, qint64 key) = 0;
    // Puts what changed since the frame was analysed or last written back
    // into `difference` (the 2 * hop samples around its centre, as floats)
    // and takes the new samples as its baseline. False when there is nothing
    // to write: nothing changed, an overlap below 2, or a layer that no
    // longer suits the frame.
    virtual bool takeChange(float* difference) = 0;
    // Adds a change that takeChange() gave into the layer. When the layer
    // refuses it (it records why), the frame is analysed afresh at its next
    // use: its baseline took a change the layer does not hold.
    virtual void addChange(const float* difference) = 0;
};

namespace {

float* asFloats(float* samples) { return samples; }
float* asFloats(Complex* samples) { return reinterpret_cast<float*>(samples); }

constexpr size_t roundUp64(size_t bytes) { return (bytes + 63) / 64 * 64; }

// floor(a / b) for b > 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// What a frame needs only while it runs, once per pool thread rather than
// once per frame: the zero-padded block the forward transform reads, the
// spectrum it writes (streamed into the slot from there), and the inverse
// transform's output with the difference that is written back. The padding
// zeros of the block are written only when this thread's frame layout
// changes; every analysis writes the `size` samples between them.
template <typename T>
class FrameScratch
{
public:
    T* windowed(int size, int length, int offset)
    {
        if (size != m_size || length != m_length || offset != m_offset) {
            m_windowed.resize(length);
            std::memset(static_cast<void*>(m_windowed.data), 0, sizeof(T) * size_t(length));
            m_size = size;
            m_length = length;
            m_offset = offset;
        }
        return m_windowed.data;
    }
    T* output(int length)
    {
        if (m_output.count < length)
            m_output.resize(length);
        return m_output.data;
    }
    Complex* spectrum(int count)
    {
        if (m_spectrum.count < count)
            m_spectrum.resize(count);
        return m_spectrum.data;
    }
    T* difference(int count)
    {
        if (m_difference.count < count)
            m_difference.resize(count);
        return m_difference.data;
    }

private:
    ArrayTemplate<T> m_windowed;
    ArrayTemplate<T> m_output;
    ArrayTemplate<T> m_difference;
    ArrayTemplate<Complex> m_spectrum;
    int m_size = -1;
    int m_length = -1;
    int m_offset = -1;
};

template <typename T>
FrameScratch<T>& frameScratch()
{
    thread_local FrameScratch<T> scratch;
    return scratch;
}

// The baseline of a silent frame is its raw samples, all +0 or -0; the
// windowed copy holds x * w, whose sign is the sign of x flipped where the
// window's is negative.
bool signOf(float x) { return std::signbit(x); }
void rawZeros(float* baseline, const float* windowed, const float* window, int n)
{
    for (int k = 0; k < n; ++k)
        baseline[k] = signOf(windowed[k]) != signOf(window[k]) ? -0.0f : 0.0f;
}
void rawZeros(Complex* baseline, const Complex* windowed, const float* window, int n)
{
    for (int k = 0; k < n; ++k) {
        const bool flip = signOf(window[k]);
        baseline[k] = Complex{signOf(windowed[k].re) != flip ? -0.0f : 0.0f,
                              signOf(windowed[k].im) != flip ? -0.0f : 0.0f};
    }
}

// windowed[k] -= change[k] * window[k]: a change kept for the frame taken
// out of its windowed samples (the change in floats, a complex sample as
// two).
void subtractWindowed(float* windowed, const float* change, const float* window, int n)
{
    for (int k = 0; k < n; ++k)
        windowed[k] -= change[k] * window[k];
}
void subtractWindowed(Complex* windowed, const float* change, const float* window, int n)
{
    for (int k = 0; k < n; ++k) {
        windowed[k].re -= change[2 * k] * window[k];
        windowed[k].im -= change[2 * k + 1] * window[k];
    }
}

void zeroSamples(float* dst, qint64 n) { zeroFloats(dst, n); }
void zeroSamples(Complex* dst, qint64 n) { zeroComplex(dst, n); }
void scaleSamples(float* dst, const float* src, float value, qint64 n) { scaleFloats(dst, src, value, n); }
void scaleSamples(Complex* dst, const Complex* src, float value, qint64 n) { scaleComplex(dst, src, value, n); }

// One cached frame. Its spectrum and its baseline (the 2 * hop time samples
// around its centre that a later synthesis measures the change against, in
// the units of the unnormalised inverse DFT) live in the buffer's slot
// memory; everything else a run needs is per-thread scratch.
template <typename T>
class SpectralBufferTransform final : public ISpectralBufferTransform
{
public:
    SpectralBufferTransform(const Transform* transform, ILayer* layer, Layer* plainLayer,
                            const SpectralHeldStorage* held, const SpectralNeighbourChanges* neighbours, char* slot,
                            qint64 firstSample, int channel, qint64 key)
        : m_transform(transform),
          m_highest(transform->length() / 2),
          m_lowest(transform->isReal() ? 0 : -transform->length() / 2),
          m_length(transform->length()),
          m_size(transform->size),
          m_hop(transform->hop()),
          m_binCount(transform->binCount()),
          m_layer(layer),
          m_plainLayer(plainLayer),
          m_held(held),
          m_neighbours(neighbours),
          m_spectrum(reinterpret_cast<Complex*>(slot)),
          m_baseline(reinterpret_cast<T*>(slot + spectrumBytes(*transform))),
          m_firstSample(firstSample),
          m_channel(channel),
          m_key(key)
    {
    }

    // The slot memory one frame of `transform` needs: its spectrum, then its
    // baseline, each 64-byte aligned.
    static size_t spectrumBytes(const Transform& transform)
    {
        return roundUp64(sizeof(Complex) * size_t(transform.binCount()));
    }
    static size_t slotBytes(const Transform& transform)
    {
        return spectrumBytes(transform) + roundUp64(sizeof(T) * 2 * size_t(transform.hop()));
    }

    void retarget(qint64 firstSample, int channel, qint64 key) override
    {
        m_firstSample = firstSample;
        m_channel = channel;
        m_key = key;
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
        if (destination && destination != m_spectrum) {
            copyComplex(destination, m_spectrum, m_binCount);
            return nullptr;
        }
        return m_spectrum;
    }

    void setSpectrum(const Complex* source) override
    {
        m_modified = true;
        if (source && source != m_spectrum)
            copyComplex(m_spectrum, source, m_binCount);
    }

    void run() override
    {
        if (!m_analysed)
            analyse();
        if (m_modified)
            synthesise();
    }

    bool takeChange(float* difference) override
    {
        if (!m_analysed)
            analyse();
        if (!m_modified)
            return false;
        m_modified = false;
        // A held write has checked the layer's sample type for the batch.
        if (!writesBack() || (!m_held->write && !layerSuits()))
            return false;
        T* output = frameScratch<T>().output(m_length);
        m_transform->inverse(m_spectrum, asFloats(output));
        const int centre = m_size / 2 - m_hop;
        // The new time signal becomes the baseline in the same pass, so a
        // later synthesis of this frame adds only what changed since.
        differenceAndRebase(reinterpret_cast<T*>(difference), m_baseline, output + padding() + centre,
                            m_transform->synthesisWindow().data + centre, 2 * m_hop);
        return true;
    }

    void addChange(const float* difference) override
    {
        const int centre = m_size / 2 - m_hop;
        const Range range{m_firstSample + centre, 2 * m_hop};
        if (m_held->write)
            m_plainLayer->addHeldSamples(difference, range, m_channel);
        else if (!m_layer->writeSamples(difference, range, m_channel, false))
            m_analysed = false;
    }

private:
    int padding() const { return (m_length / m_size - 1) * m_size / 2; }
    // Whether the baseline lies inside the frame: frames of a smaller
    // overlap are never synthesised.
    bool writesBack() const { return m_hop >= 1 && 2 * m_hop <= m_size; }

    // Whether the layer still stores samples of this frame's type: a layer
    // converted since the frame was laid out would read or take more floats
    // than the frame holds.
    bool layerSuits() const { return m_layer->format().sampleType == sampleType; }

    // Reads, windows and tests the frame's N samples in one pass straight
    // from a plain layer's storage: under the batch's hold of it, or else
    // under its lock taken once (which also checks what the layer stores),
    // so that the pool threads do not meet on the layer's locks several
    // times a frame. False when the storage cannot be read so (another kind
    // of layer, a display transform, another sample type). Sets the silence
    // bits of windowChannel (0: every sample was +0 or -0); a frame beside
    // the stored samples reads as zeros.
    bool readStoredWindowed(T* samples, quint32& sound) const
    {
        const float* window = m_transform->analysisWindow().data;
        sound = 0;
        const auto visit = [&](const float* stored, qint64 frameFloats, qint64 offset, qint64 count) {
            const int from = int(offset);
            const int n = int(count);
            windowZeros(samples, window, from);
            if (n > 0)
                sound = windowChannel(samples + from, reinterpret_cast<const T*>(stored),
                                      frameFloats / sampleType, window + from, n);
            windowZeros(samples + from + n, window + from + n, m_size - from - n);
        };
        const Range range{m_firstSample, m_size};
        if (m_held->read) {
            // A channel the layer no longer has reads as zeros; nothing
            // else of the layer may be asked inside the batch.
            if (!m_plainLayer->visitHeldChannel(range, m_channel, visit))
                windowZeros(samples, window, m_size);
            return true;
        }
        return m_plainLayer && m_plainLayer->visitStoredChannel(range, m_channel, sampleType, visit);
    }

    // The same through the layer's reading, for any layer that overlaps the
    // frame and stores samples of its type.
    quint32 readWindowed(T* samples) const
    {
        m_layer->readSamples(asFloats(samples), Range{m_firstSample, m_size}, m_channel, true, false, 1.0f);
        return windowChannel(samples, samples, 1, m_transform->analysisWindow().data, m_size);
    }

    bool meetsLayer() const
    {
        const Range range = m_layer->range(false);
        return range.length > 0 && m_length > 0 && range.start < m_firstSample + m_length
            && m_firstSample < range.start + range.length && layerSuits();
    }

    void analyse()
    {
        m_analysed = true;
        const int offset = padding();
        // The forward transform reads a block in per-thread scratch whose
        // zeros stay from frame to frame, and writes its spectrum there; the
        // spectrum then goes into the slot past the caches. Transforming in
        // the slot would rewrite the padding for every frame and first read
        // every line of a slot table larger than the caches.
        T* frame = frameScratch<T>().windowed(m_size, m_length, offset);
        quint32 sound = 0;
        if (!readStoredWindowed(frame + offset, sound)) {
            if (!meetsLayer()) {
                zeroComplex(m_spectrum, m_binCount);
                if (writesBack())
                    zeroSamples(m_baseline, 2 * m_hop);
                return;
            }
            sound = readWindowed(frame + offset);
        }
        const int centre = m_size / 2 - m_hop;
        if (writesBack() && subtractNeighbourChanges(frame + offset + centre, centre))
            sound = 1;
        if (sound == 0) {
            zeroComplex(m_spectrum, m_binCount);
            if (writesBack())
                rawZeros(m_baseline, frame + offset + centre, m_transform->analysisWindow().data + centre, 2 * m_hop);
            return;
        }
        Complex* spectrum = frameScratch<T>().spectrum(m_binCount);
        m_transform->forward(asFloats(frame), spectrum);
        streamFloats(asFloats(m_spectrum), asFloats(spectrum), 2 * qint64(m_binCount));
        if (writesBack())
            scaleSamples(m_baseline, frame + offset + centre, float(m_length), 2 * m_hop);
    }

    // Takes what the neighbours wrote back into the 2 * hop samples around
    // the centre (at `central`, windowed from window position `centre` on)
    // since this frame last wrote back, if anything is kept: true then.
    bool subtractNeighbourChanges(T* central, int centre) const
    {
        const SpectralNeighbourChanges::Halves written = m_neighbours->of(m_key);
        if (!written.before && !written.after)
            return false;
        const float* window = m_transform->analysisWindow().data + centre;
        if (written.before)
            subtractWindowed(central, written.before, window, m_hop);
        if (written.after)
            subtractWindowed(central + m_hop, written.after, window + m_hop, m_hop);
        return true;
    }

    void synthesise()
    {
        float* difference = asFloats(frameScratch<T>().difference(2 * m_hop));
        if (takeChange(difference))
            addChange(difference);
    }

    static constexpr int sampleType = std::is_same_v<T, float> ? SamplingFormat::Real : SamplingFormat::Complex;

    const Transform* m_transform;
    int m_highest;
    int m_lowest;
    int m_length;
    int m_size;
    int m_hop;
    int m_binCount;
    ILayer* m_layer;
    Layer* m_plainLayer;
    // What the buffer's running batch holds of the plain layer's storage,
    // and so while this frame runs in it.
    const SpectralHeldStorage* m_held;
    const SpectralNeighbourChanges* m_neighbours;
    Complex* m_spectrum;
    T* m_baseline;
    qint64 m_firstSample;
    int m_channel;
    qint64 m_key;
    bool m_analysed = false;
    bool m_modified = false;
};

size_t slotBytesFor(const Transform& transform)
{
    return transform.isReal() ? SpectralBufferTransform<float>::slotBytes(transform)
                              : SpectralBufferTransform<Complex>::slotBytes(transform);
}

// Up to this limit a buffer gets every slot the limit allows, whatever its
// layer's length: a stroke must find its frames cached while it runs, also
// in a layer that is still empty (a preview, a selection about to be
// filled). It is the limit the program ships with.
constexpr qint64 UnconditionalBytes = qint64(300) << 20;

// The largest power of two below the frames of `bytes` (at least 2).
int slotsForBytes(const Transform& transform, qint64 bytes)
{
    const qint64 n = transform.size;
    const qint64 frameFloats = (2 * n) / transform.overlap + 3 * n * transform.zeroPadding;
    const qint64 frames = bytes / (frameFloats * 4);
    int count = 2;
    while (qint64(count) * 2 < frames && count < (1 << 30))
        count *= 2;
    return count;
}

// The slots of a layout: as many as the memory limit allows, but past
// UnconditionalBytes only as many as give every frame that meets the
// layer's `length` samples a slot of its own, so that a large limit never
// sizes tables for frames a layer does not have.
int slotCountFor(const Transform& transform, qint64 maxBytes, qint64 length, int channels)
{
    const int count = slotsForBytes(transform, maxBytes);
    const int unconditional = slotsForBytes(transform, std::min(maxBytes, UnconditionalBytes));
    // Each frame reads n samples around hop * frame; the cap stops well
    // short of where the product could overflow.
    const qint64 hop = transform.hop();
    const qint64 layerFrames = length > 0 ? std::min<qint64>(length / hop + transform.size / hop + 2, 1 << 30) : 0;
    const qint64 keys = layerFrames * channels;
    int mapped = 2;
    while (mapped < keys && mapped < count)
        mapped *= 2;
    return std::max(unconditional, std::min(count, mapped));
}

Q_LOGGING_CATEGORY(lcSpectralBuffer, "korvane.spectralbuffer")

} // namespace

SpectralBuffer::SpectralBuffer()
    // Sized for a complex frame of the largest transform at zero padding 2
    // (and so for a real one at 4); grown when a larger transform is set.
    : m_scratchCount(2 * std::max(1, appProperty("maxtransformsize", 32768).toInt()))
{
}

SpectralBuffer::~SpectralBuffer()
{
    settlePending();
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
    if (m_transform)
        m_scratchCount = std::max(m_scratchCount, m_transform->binCount());
    layOut();
}

void SpectralBuffer::layOut()
{
    settlePending();
    if (hasSlots() && m_layer)
        dropFrames();
    forgetSlots();
    const SamplingFormat format = m_layer ? m_layer->format() : SamplingFormat();
    m_channels = m_layer ? format.channels : 0;
    m_plainLayer = dynamic_cast<Layer*>(m_layer.data());
    m_sampleType = m_layer ? format.sampleType : 0;
    // Without a plan, a hop or channels there is no frame to cache (and the
    // arithmetic below and in the key decoding would divide by zero); a
    // frame of the other sample type would not hold the layer's samples.
    if (!m_transform || !m_layer || !m_transform->hasPlan() || m_transform->hop() < 1
        || !suits(*m_transform, format) || m_channels < 1) {
        m_slotMemory.reserve(0);
        return;
    }
    const int count = slotCountFor(*m_transform, m_maxBytes, m_layer->range(false).length, m_channels);
    // The frames' memory is one block, reserved when the first frame is
    // placed (most buffers of a project never place one), and kept when
    // the layout is the same as before (a buffer moved to another layer of
    // the same format). Frames first touch their part of it on the pool
    // threads of a prefetch.
    const size_t slotBytes = slotBytesFor(*m_transform);
    if (m_slotMemory.size() != slotBytes * size_t(count))
        m_slotMemory.reserve(0);
    m_slotBytes = slotBytes;
    m_slotCount = count;
    m_mask = count - 1;
    m_slots.resize(size_t(count));
    m_keys.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_keys[size_t(i)] = i + 1;
    m_dirty.assign(size_t(count), 0);
    m_dirtyKeys.assign(size_t(count), 0);
    m_oddFrames = std::make_unique<OddFrame[]>(size_t(count));
    m_neighbourChanges.layOut(count, int(m_transform->hop()) * m_sampleType);
}

bool SpectralBuffer::readySlots()
{
    if (!hasSlots())
        return false;
    const size_t bytes = m_slotBytes * size_t(m_slotCount);
    if (m_slotMemory.size() == bytes || m_slotMemory.reserve(bytes))
        return true;
    qCWarning(lcSpectralBuffer) << "no memory for" << m_slotCount << "frames of" << m_slotBytes << "bytes";
    forgetSlots();
    return false;
}

void SpectralBuffer::forgetSlots()
{
    settlePending();
    m_pendingSlots.clear();
    m_slots.clear();
    m_keys.clear();
    m_dirty.clear();
    m_dirtyKeys.clear();
    m_oddFrames.reset();
    m_neighbourChanges.layOut(0, 0);
    m_slotCount = 0;
    m_mask = 0;
    m_dirtyCount = 0;
    m_loaded = false;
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
        m_slots[pos]->retarget(firstSample, channel, key);
    else
        m_slots[pos] = createFrame(pos, firstSample, channel, key);
    m_keys[pos] = key;
    return m_slots[pos].get();
}

std::unique_ptr<ISpectralBufferTransform> SpectralBuffer::createFrame(size_t pos, qint64 firstSample, int channel,
                                                                      qint64 key)
{
    char* slot = m_slotMemory.data() + pos * m_slotBytes;
    if (m_transform->isReal())
        return std::make_unique<SpectralBufferTransform<float>>(m_transform, m_layer.data(), m_plainLayer,
                                                                &m_heldStorage, &m_neighbourChanges, slot,
                                                                firstSample, channel, key);
    return std::make_unique<SpectralBufferTransform<Complex>>(m_transform, m_layer.data(), m_plainLayer,
                                                              &m_heldStorage, &m_neighbourChanges, slot,
                                                              firstSample, channel, key);
}

ISpectralBufferTransform* SpectralBuffer::frameFor(qint64 key)
{
    settlePending();
    const size_t pos = size_t(key & m_mask);
    if (m_keys[pos] == key)
        return m_slots[pos].get();
    if (m_dirty[pos])
        writeBackChanges(WriteBack::Evicting);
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
    // Allocated at the first use, not with the buffer: a project keeps a
    // buffer for every layer, and most never hand out a spectrum without
    // slots.
    if (m_scratch.count < m_scratchCount)
        m_scratch.resize(m_scratchCount);
    // Callers may have written into the block they were handed last time.
    zeroComplex(m_scratch.data, m_scratch.count);
    return m_scratch.data;
}

Complex SpectralBuffer::bin(int frame, int channel, int bin)
{
    if (!readySlots())
        return Complex();
    return frameFor(keyOf(frame, channel))->bin(bin);
}

void SpectralBuffer::setBin(int frame, int channel, int bin, Complex value)
{
    if (!acceptsChanges() || !readySlots())
        return;
    const qint64 key = keyOf(frame, channel);
    frameFor(key)->setBin(bin, value);
    markDirty(key);
}

Complex* SpectralBuffer::spectrum(int frame, int channel, Complex* destination)
{
    if (!readySlots()) {
        if (destination && m_transform)
            zeroComplex(destination, m_transform->binCount());
        return zeroScratch();
    }
    return frameFor(keyOf(frame, channel))->spectrum(destination);
}

void SpectralBuffer::setSpectrum(int frame, int channel, const Complex* source)
{
    if (!acceptsChanges() || !readySlots())
        return;
    const qint64 key = keyOf(frame, channel);
    frameFor(key)->setSpectrum(source);
    markDirty(key);
}

void SpectralBuffer::prefetch(int frame, int count, QBitArray channels)
{
    settlePending();
    if (!readySlots())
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
            writeBackChanges(WriteBack::Evicting);
        loaded.append(placeFrame(key));
    }
    runLoaded(loaded);
    m_loaded = true;
}

void SpectralBuffer::placePrefetch(int frame, int count, QBitArray channels)
{
    if (!readySlots())
        return;
    m_pendingSlots.resize(size_t(m_slotCount), 0);
    const qint64 first = qint64(frame) * m_channels;
    const qint64 keys = std::clamp(qint64(count) * m_channels, qint64(0), qint64(m_slotCount));
    auto placed = [&](qint64 key) {
        const int channel = int(key - frameOfKey(key) * m_channels);
        return channel >= channels.size() || !channels.testBit(channel) || m_keys[size_t(key & m_mask)] == key;
    };
    // The frames earlier placements left pending analyse before this one
    // evicts any of them or writes back beside them, as they would have
    // when each prefetch ran at once.
    for (qint64 key = first; key < first + keys && !m_pending.isEmpty(); ++key) {
        const size_t pos = size_t(key & m_mask);
        if (!placed(key) && (m_pendingSlots[pos] || m_dirty[pos]))
            settlePending();
    }
    // This placement's own frames analyse after a write-back it causes, as
    // those of one prefetch() do.
    for (qint64 key = first; key < first + keys; ++key) {
        if (placed(key))
            continue;
        const size_t pos = size_t(key & m_mask);
        if (m_dirty[pos])
            writeBackChanges(WriteBack::Evicting);
        m_pending.append(placeFrame(key));
        m_pendingSlots[pos] = 1;
    }
    m_loaded = true;
}

bool SpectralBuffer::prefetchesCleanly(int frame, int count, const QBitArray& channels) const
{
    if (!hasSlots() || m_keys.empty() || !m_pending.isEmpty())
        return false;
    const qint64 first = qint64(frame) * m_channels;
    const qint64 keys = qint64(count) * m_channels;
    if (count < 0 || keys > qint64(m_slotCount))
        return false;
    for (qint64 key = first; key < first + keys; ++key) {
        const int channel = int(key - frameOfKey(key) * m_channels);
        if (channel >= channels.size() || !channels.testBit(channel))
            continue;
        const size_t pos = size_t(key & m_mask);
        if (m_keys[pos] != key && m_dirty[pos])
            return false;
    }
    return true;
}

bool SpectralBuffer::holds(int frame, int channel) const
{
    if (!hasSlots() || m_keys.empty())
        return false;
    const qint64 key = keyOf(frame, channel);
    const size_t pos = size_t(key & m_mask);
    return m_keys[pos] == key && !(pos < m_pendingSlots.size() && m_pendingSlots[pos]);
}

QVector<QRunnable*> SpectralBuffer::takePending()
{
    std::fill(m_pendingSlots.begin(), m_pendingSlots.end(), 0);
    QVector<QRunnable*> pending;
    pending.swap(m_pending);
    return pending;
}

void SpectralBuffer::settlePending()
{
    if (m_pending.isEmpty())
        return;
    runLoaded(takePending());
}

struct SpectralBuffer::PendingRead::Hold
{
    Hold(const Layer& layer, int sampleType) : read(layer, sampleType) {}
    Layer::StoredRead read;
};

SpectralBuffer::PendingRead::PendingRead(SpectralBuffer& buffer) : m_buffer(buffer)
{
    if (!buffer.m_plainLayer)
        return;
    m_hold = std::make_unique<Hold>(*buffer.m_plainLayer, buffer.m_sampleType);
    buffer.m_heldStorage.read = m_hold->read.allowsStoredRead();
}

SpectralBuffer::PendingRead::~PendingRead()
{
    m_buffer.m_heldStorage.read = false;
}

void SpectralBuffer::runLoaded(const QVector<QRunnable*>& loaded)
{
    if (!m_plainLayer || loaded.size() < 2) {
        runRunnables(loaded);
        return;
    }
    // The frames only analyse here, so they read the layer's storage under
    // one hold for the whole batch instead of meeting on its lock each.
    const Layer::StoredRead hold(*m_plainLayer, m_sampleType);
    m_heldStorage.read = hold.allowsStoredRead();
    runRunnables(loaded);
    m_heldStorage.read = false;
}

void SpectralBuffer::flush()
{
    settlePending();
    writeBackChanges(WriteBack::Flushing);
}

void SpectralBuffer::writeBackChanges(WriteBack kind)
{
    // Once everything is written back, every frame analysed from now on
    // reads the layer as it is.
    if (kind == WriteBack::Flushing)
        m_neighbourChanges.clear();
    if (!m_layer || m_dirtyCount == 0)
        return;
    const qint64 hop = m_transform->hop();
    const qint64 halfSize = m_transform->size / 2;
    // Grow the layer once over everything the frames can write, so no frame
    // has to grow the storage while the others write.
    const qint64 start = frameOfKey(m_lowestDirtyKey) * hop - halfSize;
    const qint64 end = frameOfKey(m_highestDirtyKey) * hop + halfSize;
    // Frames of an overlap below 2 write nothing (see synthesise()).
    const bool writes = 2 * hop <= m_transform->size;
    const Range span{start, end - start};
    if (writes)
        m_layer->extendRange(span);
    // A frame writes the 2 * hop samples around its centre: the first half
    // shared with the frame before, the second with the frame after. Every
    // sample takes its even frame's change first, then its odd frame's,
    // whichever threads run them, so the sums are the same bit for bit each
    // time. An odd frame's change is held until its changed even neighbours
    // have written theirs; whoever comes last of them writes it. No thread
    // waits for another.
    prepareOddFrames();
    prepareNeighbourChanges(kind);
    runWriteBack(writes ? span : Range());
    m_dirtyCount = 0;
}

void SpectralBuffer::runWriteBack(Range span)
{
    const auto run = [this] { runChunked(m_dirtyCount, [this](qint64 begin, qint64 end) { writeBack(begin, end); }); };
    if (!m_plainLayer || m_dirtyCount < 2 || span.isEmpty()) {
        run();
        return;
    }
    // The frames add into the storage under one hold for the batch instead
    // of each taking the layer's locks: the span is already backed up and
    // grown, so the samples, the backup and the changed range end as the
    // single writes would leave them.
    const Layer::StoredWrite hold(*m_plainLayer, span, m_sampleType);
    m_heldStorage.write = hold.allowsStoredWrite();
    m_heldStorage.read = m_heldStorage.write;
    run();
    m_heldStorage = SpectralHeldStorage();
}

bool SpectralBuffer::isEvenFrame(qint64 key) const
{
    return (frameOfKey(key) & 1) == 0;
}

void SpectralBuffer::prepareOddFrames()
{
    const auto dirty = [this](qint64 key) {
        const size_t pos = size_t(key & m_mask);
        return m_keys[pos] == key && m_dirty[pos];
    };
    m_heldStride = roundUp64(sizeof(float) * size_t(2 * m_transform->hop() * m_sampleType)) / sizeof(float);
    int held = 0;
    for (int i = 0; i < m_dirtyCount; ++i) {
        const qint64 key = m_dirtyKeys[size_t(i)];
        if (isEvenFrame(key))
            continue;
        OddFrame& odd = m_oddFrames[size_t(key & m_mask)];
        odd.waitsFor = 1 + int(dirty(key - m_channels)) + int(dirty(key + m_channels));
        odd.arrived.store(0, std::memory_order_relaxed);
        odd.held = held++;
    }
    const size_t floats = size_t(held) * m_heldStride;
    if (m_held.size() < floats)
        m_held.resize(floats);
}

void SpectralBuffer::prepareNeighbourChanges(WriteBack kind)
{
    // Evicting writes back some frames and not others: the frames next to
    // the written ones that are not written now keep what these write into
    // their samples (see SpectralNeighbourChanges).
    const auto written = [this](qint64 key) {
        const size_t pos = size_t(key & m_mask);
        return m_keys[pos] == key && m_dirty[pos];
    };
    // The written frames measured their changes against their samples
    // without what was kept for them, and analyse nothing more before
    // their slots take other frames: their slots are free for those.
    if (kind == WriteBack::Evicting) {
        for (int i = 0; i < m_dirtyCount; ++i)
            m_neighbourChanges.release(m_dirtyKeys[size_t(i)]);
    }
    for (int i = 0; i < m_dirtyCount; ++i) {
        const qint64 key = m_dirtyKeys[size_t(i)];
        std::optional<qint64> previous;
        std::optional<qint64> next;
        if (kind == WriteBack::Evicting) {
            if (!written(key - m_channels))
                previous = key - m_channels;
            if (!written(key + m_channels))
                next = key + m_channels;
        }
        m_neighbourChanges.target(size_t(key & m_mask), previous, next);
    }
}

void SpectralBuffer::writeBack(qint64 begin, qint64 end)
{
    // Per thread: an even frame's change, written at once.
    thread_local std::vector<float> t_change;
    t_change.resize(size_t(2 * m_transform->hop() * m_sampleType));
    // The piece's even frames first, so that most of its odd ones find
    // their neighbours written and write at once.
    for (const bool even : {true, false}) {
        for (qint64 i = begin; i < end; ++i) {
            const qint64 key = m_dirtyKeys[size_t(i)];
            if (isEvenFrame(key) != even)
                continue;
            const size_t pos = size_t(key & m_mask);
            m_dirty[pos] = 0;
            ISpectralBufferTransform* frame = m_slots[pos].get();
            if (even) {
                if (frame->takeChange(t_change.data())) {
                    frame->addChange(t_change.data());
                    m_neighbourChanges.add(pos, t_change.data());
                }
                for (const qint64 neighbour : {key - m_channels, key + m_channels}) {
                    const size_t at = size_t(neighbour & m_mask);
                    // The slot's key is fixed while the frames are written;
                    // only a waiting odd neighbour counts this frame.
                    if (m_keys[at] == neighbour && m_oddFrames[at].waitsFor > 0)
                        arrive(neighbour);
                }
            } else {
                OddFrame& odd = m_oddFrames[pos];
                odd.writes = frame->takeChange(heldChange(odd));
                if (odd.writes)
                    m_neighbourChanges.add(pos, heldChange(odd));
                arrive(key);
            }
        }
    }
}

void SpectralBuffer::arrive(qint64 oddKey)
{
    const size_t pos = size_t(oddKey & m_mask);
    OddFrame& odd = m_oddFrames[pos];
    // Every other arrival happened before the last one, which so sees the
    // held change and the neighbours' writes. The count it waits for is read
    // before arriving: the last arrival clears it.
    const int waitsFor = odd.waitsFor;
    if (odd.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 != waitsFor)
        return;
    odd.waitsFor = 0;
    if (odd.writes)
        m_slots[pos]->addChange(heldChange(odd));
}

float* SpectralBuffer::heldChange(const OddFrame& odd)
{
    return m_held.data() + size_t(odd.held) * m_heldStride;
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
    // A layer that grew past what its slots map directly (an empty
    // selection filled, a recording) gets the slots its limit allows.
    else if (hasSlots()
             && slotCountFor(*m_transform, m_maxBytes, m_layer->range(false).length, m_channels) > m_slotCount)
        layOut();
}

void SpectralBuffer::dropFrames()
{
    settlePending();
    if (!m_layer || !m_loaded)
        return;
    flush();
    // The frame objects stay for frames placed from now on: they belong to
    // this layer and transform, and layOut() deletes them when either
    // changes.
    for (size_t i = 0; i < m_keys.size(); ++i)
        m_keys[i] = qint64(i) + 1;
    m_loaded = false;
}

void SpectralBuffer::clear()
{
    if (!m_layer)
        return;
    dropAll();
    m_layer->clear();
}
